// tallorex-wordc: compiles a readable word source into a binary word file.
//
//   tallorex-wordc [--ascii] SOURCE OUTPUT
//
// A source holds "first-item N" and "item-count N", then one line per item: the item number, one
// tab, and the text exactly as the word file stores it (escapes such as <TAB> are applied when
// the program loads it). Blank lines and lines starting with '#' are comments. Items come in
// ascending order; the compiled file holds item-count records, those without a line empty.
// A fault of the source is reported as SOURCE:LINE: message (exit status 1), and nothing is
// written; a wrong command line gives the usage and exit status 2.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/word_file.h"
#include "core/config/word_file_writer.h"
#include "core/datastore/guarded_file.h"

namespace {

using tallorex::Bytes;

constexpr int kExitOk = 0;
constexpr int kExitBadSource = 1;
constexpr int kExitUsage = 2;
constexpr long kMaxItemCount = 32767;

struct SourceItem {
  long number;
  std::string text;
};

struct Source {
  long firstItem = -1;
  long itemCount = -1;
  std::vector<SourceItem> items;
};

// The fault of a source line; empty when the line is sound.
using Fault = std::string;

// A decimal number of at most nine digits, nothing else.
std::optional<long> ParseNumber(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

Fault CheckText(std::string_view text, long number, bool asciiOnly) {
  std::string item = "item " + std::to_string(number);
  if (text.empty()) return Fault(item + ": empty text (leave the line out for an unused item)");
  if (text.size() > tallorex::word_layout::kMaxFieldLength)
    return Fault(item + ": text longer than 32767 characters");
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == '\t') return Fault(item + ": tab inside the text (write <TAB> or \\t)");
    if (byte < 0x20 || byte == 0x7F) return Fault(item + ": control character in the text");
    if (asciiOnly && byte > 0x7F) return Fault(item + ": character outside 7-bit ASCII");
  }
  return {};
}

Fault ParseDirective(std::string_view line, Source& source) {
  std::size_t space = line.find(' ');
  std::string_view key = line.substr(0, space);
  std::optional<long> value =
      space == std::string_view::npos ? std::nullopt : ParseNumber(line.substr(space + 1));
  long* field = key == "first-item"   ? &source.firstItem
                : key == "item-count" ? &source.itemCount
                                      : nullptr;
  if (!field)
    return Fault(
        "unknown line: expected first-item, item-count, "
        "or an item number, a tab and the text");
  if (!value) return Fault(std::string(key) + " needs one decimal number");
  if (!source.items.empty()) return Fault(std::string(key) + " must come before the first item");
  if (*field >= 0) return Fault(std::string(key) + " given twice");
  if (field == &source.itemCount && (*value < 1 || *value > kMaxItemCount))
    return Fault("item-count must lie in 1..32767");
  *field = *value;
  return {};
}

Fault ParseItem(std::string_view line, bool asciiOnly, Source& source) {
  std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos)
    return Fault("item line needs a tab between the number and the text");
  std::optional<long> number = ParseNumber(line.substr(0, tab));
  if (!number) return Fault("item number must be a decimal number");
  if (source.firstItem < 0 || source.itemCount < 0)
    return Fault("first-item and item-count must come before the first item");
  long last = source.firstItem + source.itemCount - 1;
  if (*number < source.firstItem || *number > last)
    return Fault("item " + std::to_string(*number) + " lies outside " +
                 std::to_string(source.firstItem) + ".." + std::to_string(last));
  if (!source.items.empty() && *number <= source.items.back().number)
    return Fault("item " + std::to_string(*number) + " follows item " +
                 std::to_string(source.items.back().number) +
                 "; items must be unique and in ascending order");
  std::string_view text = line.substr(tab + 1);
  if (Fault fault = CheckText(text, *number, asciiOnly); !fault.empty()) return fault;
  source.items.push_back({*number, std::string(text)});
  return {};
}

// Parses the whole source; on a fault, `lineNumber` names the faulty line (0 for the whole).
Fault ParseSource(std::string_view content, bool asciiOnly, Source& source,
                  std::size_t& lineNumber) {
  lineNumber = 0;
  std::size_t at = 0;
  while (at < content.size()) {
    std::size_t end = content.find('\n', at);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (IsBlank(line) || line[line.find_first_not_of(" \t")] == '#') continue;
    Fault fault = (line[0] >= '0' && line[0] <= '9') ? ParseItem(line, asciiOnly, source)
                                                     : ParseDirective(line, source);
    if (!fault.empty()) return fault;
  }
  lineNumber = 0;  // a fault of the whole source, not of one line
  if (source.items.empty()) return Fault("the source holds no items");
  return {};
}

tallorex::WordFileImage Compile(const Source& source) {
  tallorex::WordFileImage image;
  image.records.resize(static_cast<std::size_t>(source.itemCount));
  for (const SourceItem& item : source.items)
    image.records[static_cast<std::size_t>(item.number - source.firstItem)].text = item.text;
  return image;
}

int Usage() {
  std::fputs("usage: tallorex-wordc [--ascii] SOURCE OUTPUT\n", stderr);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool asciiOnly = false;
  if (!args.empty() && args.front() == "--ascii") {
    asciiOnly = true;
    args.erase(args.begin());
  }
  if (args.size() != 2 || args[0].empty() || args[1].empty() || args[0][0] == '-') return Usage();
  const std::string& sourcePath = args[0];
  const std::string& outputPath = args[1];

  Bytes content;
  if (!tallorex::ReadWholeFile(sourcePath, content)) {
    std::fprintf(stderr, "%s: cannot be read\n", sourcePath.c_str());
    return kExitBadSource;
  }
  Source source;
  std::size_t lineNumber = 0;
  std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
  if (Fault fault = ParseSource(text, asciiOnly, source, lineNumber); !fault.empty()) {
    if (lineNumber == 0)
      std::fprintf(stderr, "%s: %s\n", sourcePath.c_str(), fault.c_str());
    else
      std::fprintf(stderr, "%s:%zu: %s\n", sourcePath.c_str(), lineNumber, fault.c_str());
    return kExitBadSource;
  }
  if (int cause = tallorex::WriteWordFile(outputPath, Compile(source)); cause != 0) {
    std::fprintf(stderr, "%s: cannot be written (cause %d)\n", outputPath.c_str(), cause);
    return kExitBadSource;
  }
  return kExitOk;
}
