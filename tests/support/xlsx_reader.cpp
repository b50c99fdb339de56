// A small zip and spreadsheet XML reader for checking written workbooks.
#include "tests/support/xlsx_reader.h"

#include <zlib.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <regex>

#include "tests/support/test_support.h"

namespace tallorex::test {

namespace {

// Unpacks a zip archive held in memory, then scans the XML inside with regular expressions to
// rebuild the first sheet of a workbook. ReadWorkbook drives it: ReadZipEntries gives a map from
// entry name to content, Tags turns each XML text into a flat list of tags, and TextAfter fetches
// the text behind a tag. Nesting is not kept, so the loops over tags rely on document order and on
// neighbouring tags. Shared strings and styles must be read before the cells, which refer to both
// by index. Numbers in the zip records are little-endian, and U16 and U32 leave bounds checks to
// their callers.
std::uint32_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}
// Joins two 16-bit halves, low half first: the bytes 01 02 03 04 give 0x04030201. The caller must
// make sure that four bytes are there from `at`.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return U16(b, at) | (U16(b, at + 2) << 16);
}

// Unpacks in one call into a buffer of exactly the expected size, so data that ends early, runs
// longer or is corrupt gives none instead of a partial text.
std::optional<std::string> Inflate(const std::uint8_t* data, std::size_t size,
                                   std::size_t expected) {
  std::string out(expected, '\0');
  z_stream stream{};
  // Negative window bits select raw deflate: zip entries carry no zlib header or checksum, and
  // inflate would reject them without this.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  // Released before the result is judged, so the failing path frees zlib's state too. The
  // total_out counter can still be read afterwards.
  inflateEnd(&stream);
  if (result != Z_STREAM_END || stream.total_out != expected) return std::nullopt;
  return out;
}

// One tag as found in the text. `</x>` sets closing and `<x/>` sets empty; an opening tag with
// content has neither, and its text starts at `end`.
struct Tag {
  std::string name;
  std::map<std::string, std::string> attributes;
  bool closing = false;
  bool empty = false;
  std::size_t end = 0;  // just past the '>'
};

// Replaces one entity at a time over the whole text. `&amp;` has to come last: `&amp;lt;` must
// become the text `&lt;`, while decoding the ampersand first would turn it into `<`. The search
// resumes after the character just written, so that character is not decoded twice.
std::string Unescape(std::string text) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : kEntities) {
    for (std::size_t at = text.find(entity); at != std::string::npos;
         at = text.find(entity, at + 1))
      text.replace(at, std::string(entity).size(), plain);
  }
  return text;
}

// Lists the tags in document order. Names and attribute names may hold only letters and colons,
// and values must be in double quotes; anything else, such as the `<?xml ...?>` line, does not
// match and is passed over.
std::vector<Tag> Tags(const std::string& xml) {
  std::vector<Tag> tags;
  static const std::regex kTag(R"(<(/?)([A-Za-z:]+)((?:\s+[A-Za-z:]+="[^"]*")*)\s*(/?)>)");
  // The pattern holds `)"`, which would end a plain raw string, hence the `re` delimiter.
  static const std::regex kAttribute(R"re(([A-Za-z:]+)="([^"]*)")re");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), kTag); it != std::sregex_iterator();
       ++it) {
    Tag tag;
    tag.closing = (*it)[1] == "/";
    tag.name = (*it)[2];
    tag.empty = (*it)[4] == "/";
    tag.end = static_cast<std::size_t>(it->position() + it->length());
    const std::string attributes = (*it)[3];
    for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(), kAttribute);
         a != std::sregex_iterator(); ++a)
      tag.attributes[(*a)[1]] = Unescape((*a)[2]);
    tags.push_back(std::move(tag));
  }
  return tags;
}

// The text between an opening tag and the next '<'.
std::string TextAfter(const std::string& xml, const Tag& tag) {
  return Unescape(xml.substr(tag.end, xml.find('<', tag.end) - tag.end));
}

// Turns a reference such as "AB12" into a 0-based (row, column). The letters count in base 26 with
// A as 1: A gives 1, then B gives 1 * 26 + 2 = 28, so the column is 27; the digits give row 11.
std::pair<int, int> CellPosition(const std::string& reference) {
  int column = 0;
  std::size_t i = 0;
  while (i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z')
    column = column * 26 + (reference[i++] - 'A' + 1);
  return {std::atoi(reference.c_str() + i) - 1, column - 1};
}

// Numbers in the XML are written with '.', whatever the process locale.
double ParseXmlNumber(const std::string& text) {
  double value = 0;
  // from_chars ignores the locale, unlike strtod. It leaves the value alone on failure, so text
  // that is no number reads as 0.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Drops the two leading alpha digits of an eight-digit colour: "FF336699" becomes "336699". A text
// of another length is returned as it is.
std::string Rgb(const std::string& argb) {
  return argb.size() == 8 ? argb.substr(2) : argb;
}

// The look of a cell with the font, fill and format indices already resolved, so that ReadWorkbook
// only has to copy it.
struct Style {
  std::string numberFormat = "General";
  bool bold = false;
  bool wrap = false;
  std::string fill;
  std::string fontColour;
};

// Resolves the cell formats in a single pass. This works because the stylesheet places number
// formats, fonts and fills ahead of cellXfs, so each list is complete when an xf refers to it. The
// position in the result is the index that a cell's `s` attribute holds.
std::vector<Style> Styles(const std::string& xml) {
  std::map<int, std::string> formats = {{0, "General"}, {1, "0"}, {2, "0.00"}};
  struct Font {
    bool bold = false;
    std::string colour;
  };
  std::vector<Font> fonts;
  std::vector<std::string> fills;
  std::vector<Style> styles;
  std::string section;
  const std::vector<Tag> tags = Tags(xml);
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const Tag& tag = tags[i];
    if (tag.name == "fonts" || tag.name == "fills" || tag.name == "cellXfs" ||
        tag.name == "cellStyleXfs") {
      // cellStyleXfs holds xf tags as well; tracking the section keeps them out of the list, where
      // they would shift every cell's style index. Font tags outside the fonts section are ignored
      // for the same reason.
      section = tag.closing ? "" : tag.name;
    } else if (tag.name == "numFmt") {
      formats[std::atoi(tag.attributes.at("numFmtId").c_str())] = tag.attributes.at("formatCode");
    } else if (section == "fonts" && tag.name == "font" && !tag.closing) {
      fonts.emplace_back();
    } else if (section == "fonts" && tag.name == "b" && !fonts.empty()) {
      fonts.back().bold = true;
    } else if (section == "fonts" && tag.name == "color" && !fonts.empty() &&
               tag.attributes.count("rgb")) {
      fonts.back().colour = Rgb(tag.attributes.at("rgb"));
    } else if (section == "fills" && tag.name == "fill" && !tag.closing) {
      fills.emplace_back();
    } else if (section == "fills" && tag.name == "fgColor" && !fills.empty() &&
               tag.attributes.count("rgb")) {
      fills.back() = Rgb(tag.attributes.at("rgb"));
    } else if (section == "cellXfs" && tag.name == "xf" && !tag.closing) {
      Style style;
      auto number = [&](const char* name) {
        auto found = tag.attributes.find(name);
        // A missing attribute counts as index 0, the first entry of its list.
        return found == tag.attributes.end() ? 0 : std::atoi(found->second.c_str());
      };
      style.numberFormat = formats[number("numFmtId")];
      const auto font = static_cast<std::size_t>(number("fontId"));
      // A negative index turns into a huge unsigned one, so this single check covers both ends.
      // The style then keeps its defaults.
      if (font < fonts.size()) {
        style.bold = fonts[font].bold;
        style.fontColour = fonts[font].colour;
      }
      const auto fill = static_cast<std::size_t>(number("fillId"));
      if (fill < fills.size()) style.fill = fills[fill];
      styles.push_back(style);
      // With a flat tag list, the child of an xf is simply the next tag. An xf closed in itself
      // has no child to look at.
      if (!tag.empty && i + 1 < tags.size() && tags[i + 1].name == "alignment")
        styles.back().wrap = tags[i + 1].attributes.count("wrapText") > 0;
    }
  }
  return styles;
}

}  // namespace

// Gives null for a position the sheet has no cell for. The pointer refers into `cells` and lasts
// only as long as that entry.
const WorkbookCell* WorkbookSheet::Find(int row, int column) const {
  auto found = cells.find({row, column});
  return found == cells.end() ? nullptr : &found->second;
}

// Starts from the end record at the tail, follows it to the central directory, and from each
// directory entry goes to the local header and the data. One bad signature, range or unsupported
// method rejects the whole archive.
std::optional<std::map<std::string, std::string>> ReadZipEntries(
    const std::vector<std::uint8_t>& b) {
  constexpr std::size_t kEndRecordSize = 22;
  if (b.size() < kEndRecordSize) return std::nullopt;
  std::size_t end = b.size() - kEndRecordSize;
  // The end record may be followed by a comment of any length, so the search starts at the last
  // place it fits and steps back. The size check above keeps the first read in range.
  while (U32(b, end) != 0x06054b50) {
    if (end == 0) return std::nullopt;
    --end;
  }
  const std::size_t entries = U16(b, end + 10);
  std::size_t at = U32(b, end + 16);
  std::map<std::string, std::string> files;
  for (std::size_t n = 0; n < entries; ++n) {
    if (at + 46 > b.size() || U32(b, at) != 0x02014b50) return std::nullopt;
    const std::uint32_t method = U16(b, at + 10);
    const std::size_t packed = U32(b, at + 20);
    // Sizes come from the directory, since a local header may leave them zero when the archive was
    // written as a stream.
    const std::size_t size = U32(b, at + 24);
    const std::size_t nameLength = U16(b, at + 28);
    const std::size_t skip = nameLength + U16(b, at + 30) + U16(b, at + 32);
    const std::size_t local = U32(b, at + 42);
    if (at + 46 + nameLength > b.size()) return std::nullopt;
    const std::string name(b.begin() + static_cast<std::ptrdiff_t>(at + 46),
                           b.begin() + static_cast<std::ptrdiff_t>(at + 46 + nameLength));
    at += 46 + skip;
    if (local + 30 > b.size() || U32(b, local) != 0x04034b50) return std::nullopt;
    // The local header has its own name and extra lengths, and its extra field can differ from the
    // directory's, so the data offset is worked out from the local ones.
    const std::size_t data = local + 30 + U16(b, local + 26) + U16(b, local + 28);
    if (data + packed > b.size()) return std::nullopt;
    if (method == 0) {
      files[name] = std::string(b.begin() + static_cast<std::ptrdiff_t>(data),
                                b.begin() + static_cast<std::ptrdiff_t>(data + packed));
    } else if (method == 8) {
      auto inflated = Inflate(b.data() + data, packed, size);
      if (!inflated) return std::nullopt;
      files[name] = std::move(*inflated);
    } else {
      return std::nullopt;
    }
  }
  return files;
}

// Only the first sheet's XML and the styles are required; without shared strings, workbook or core
// properties the matching fields stay at their defaults.
std::optional<WorkbookSheet> ReadWorkbook(const std::string& path) {
  auto files = ReadZipEntries(ReadFile(path));
  if (!files || !files->count("xl/worksheets/sheet1.xml") || !files->count("xl/styles.xml"))
    return std::nullopt;
  WorkbookSheet sheet;
  std::vector<std::string> shared;
  if (files->count("xl/sharedStrings.xml")) {
    const std::string& xml = files->at("xl/sharedStrings.xml");
    for (const Tag& tag : Tags(xml)) {
      if (tag.name == "si" && !tag.closing) shared.emplace_back();
      // Rich text splits one entry into several `t` runs, which are joined here. Starting an entry
      // at each `si`, even an empty one, keeps the indices used by the cells in step.
      if (tag.name == "t" && !tag.closing && !shared.empty()) shared.back() += TextAfter(xml, tag);
    }
  }
  if (files->count("xl/workbook.xml")) {
    for (const Tag& tag : Tags(files->at("xl/workbook.xml")))
      if (tag.name == "sheet") {
        sheet.name = tag.attributes.at("name");
        break;
      }
  }
  if (files->count("docProps/core.xml")) {
    const std::string& xml = files->at("docProps/core.xml");
    for (const Tag& tag : Tags(xml))
      if (tag.name == "dc:title" && !tag.closing) sheet.title = TextAfter(xml, tag);
  }
  const std::vector<Style> styles = Styles(files->at("xl/styles.xml"));
  const std::string& xml = files->at("xl/worksheets/sheet1.xml");
  const std::vector<Tag> tags = Tags(xml);
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const Tag& tag = tags[i];
    if (tag.name == "pane" && tag.attributes.count("ySplit")) {
      sheet.frozenRows = std::atoi(tag.attributes.at("ySplit").c_str());
    } else if (tag.name == "col") {
      // One `col` tag covers an inclusive, 1-based range: min 2 and max 4 set the width of columns
      // 1, 2 and 3.
      const int first = std::atoi(tag.attributes.at("min").c_str()) - 1;
      const int last = std::atoi(tag.attributes.at("max").c_str()) - 1;
      for (int c = first; c <= last; ++c)
        sheet.columnWidths[c] = ParseXmlNumber(tag.attributes.at("width"));
    } else if (tag.name == "oddHeader" && !tag.closing) {
      sheet.pageHeader = TextAfter(xml, tag);
    } else if (tag.name == "c" && !tag.closing) {
      WorkbookCell cell;
      const auto position = CellPosition(tag.attributes.at("r"));
      const auto style = static_cast<std::size_t>(
          tag.attributes.count("s") ? std::atoi(tag.attributes.at("s").c_str()) : 0);
      if (style < styles.size()) {
        cell.numberFormat = styles[style].numberFormat;
        cell.bold = styles[style].bold;
        cell.wrap = styles[style].wrap;
        cell.fill = styles[style].fill;
        cell.fontColour = styles[style].fontColour;
      }
      const std::string type = tag.attributes.count("t") ? tag.attributes.at("t") : "n";
      // A cell stays blank unless a value is found below, so a cell that carries only a style is
      // still recorded.
      cell.type = 'b';
      if (!tag.empty && i + 1 < tags.size()) {
        const Tag& inner = tags[i + 1];
        const std::string value = TextAfter(xml, inner);
        if (type == "s") {
          cell.type = 's';
          const auto index = static_cast<std::size_t>(std::atoi(value.c_str()));
          // For shared text the value is an index into the list; one beyond its end gives empty
          // text.
          cell.text = index < shared.size() ? shared[index] : std::string();
        } else if (type == "inlineStr" || type == "str") {
          cell.type = 's';
          // Joins the text runs up to the next `c` tag, which is this cell's own closing tag, so
          // no text of the following cell is taken in.
          for (std::size_t j = i + 1; j < tags.size() && tags[j].name != "c"; ++j)
            if (tags[j].name == "t" && !tags[j].closing) cell.text += TextAfter(xml, tags[j]);
        } else if (inner.name == "v") {
          cell.type = 'n';
          cell.number = ParseXmlNumber(value);
          cell.text = value;
        }
      }
      sheet.cells[position] = cell;
    }
  }
  return sheet;
}

}  // namespace tallorex::test
