// Names as the disk spells them, matched ignoring ASCII case, and wildcard search.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>

#include "core/platform/directory_listing.h"
#include "core/platform/file_system.h"

namespace tallorex::platform {
namespace {

using listing::Listing;
using listing::PathStatus;
using listing::Exists;
using listing::ListDirectory;
using listing::KnownType;
using listing::StatPathStatus;

using listing::LowerAscii;
using listing::LowerAsciiWord;

// The entry of `dir` whose name equals `name`, else the last one equal to it ignoring case, or
// an empty string.
std::string FindNameIgnoringCase(const std::string& dir, const std::string& name) {
  auto listing = ListDirectory(dir);
  const Listing::Item* found = listing->FindIgnoringCase(name);
  return found ? std::string(found->name) : std::string();
}

bool FillEntry(const std::string& path, std::string_view name, DirEntry& out) {
  std::optional<PathStatus> status = StatPathStatus(path);
  if (!status) return false;
  out.name = name;
  out.path = path;
  out.isDirectory = status->isDirectory;
  out.size = status->size;
  out.modified = status->modified;
  out.readOnly = status->readOnly;
  return true;
}

std::string JoinPath(const std::string& dir, std::string_view name) {
  std::string path;
  path.reserve(dir.size() + 1 + name.size());
  path = dir;
  if (!dir.empty() && !listing::IsSeparator(dir.back())) path += '/';
  path += name;
  return path;
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

namespace {

bool HasStar(std::string_view pattern) { return pattern.find('*') != std::string_view::npos; }

// A pattern without '*': each of its characters stands for one character of the name. Taken
// apart once for a whole listing: its length and, eight characters to a word, the bits of each
// word of a name that must hold given values once its ASCII letters are in lower case (a '?'
// leaves its byte free; a letter matches in either case, any other byte only itself, as
// LowerAscii leaves it). A name is then judged by its length and a compare or two of whole
// words instead of a branch per character. The words are taken from the end (where the names of
// one directory differ most: a site's files share their first letters and differ in the channel
// and kind that end them), the first one overlapping the next where the length is no multiple
// of eight, so that each is read whole.
class FixedLengthPattern {
 public:
  // The longest pattern taken apart so, in words kept in the pattern itself.
  static constexpr std::size_t kMostWords = 4;
  static constexpr std::size_t kLongest = 8 * kMostWords;

  // Of at most kLongest characters.
  explicit FixedLengthPattern(std::string_view pattern) : size_(pattern.size()) {
    if (size_ < 8) {
      Add(pattern, 0);
      return;
    }
    for (std::size_t at = size_ - 8;; at -= 8) {
      Add(pattern, at);
      if (at < 8) {
        if (at > 0) Add(pattern, 0);
        break;
      }
    }
  }

  bool Matches(std::string_view name) const {
    if (name.size() != size_) return false;
    for (std::size_t i = 0; i < wordCount_; ++i) {
      const Word& w = words_[i];
      std::uint64_t word = 0;  // a name shorter than a word padded with zeros, left out by the mask
      if (size_ >= 8)
        std::memcpy(&word, name.data() + w.at, 8);
      else
        std::memcpy(&word, name.data(), size_);
      if ((LowerAsciiWord(word) & w.mask) != w.value) return false;
    }
    return true;
  }

 private:
  struct Word {
    std::size_t at;
    std::uint64_t mask;
    std::uint64_t value;
  };

  // The word of up to eight characters of the pattern from `at` on, unless all are '?'.
  void Add(std::string_view pattern, std::size_t at) {
    char mask[8] = {};
    char value[8] = {};
    for (std::size_t i = 0; i < 8 && at + i < pattern.size(); ++i) {
      if (pattern[at + i] == '?') continue;
      mask[i] = static_cast<char>(0xFF);
      value[i] = LowerAscii(pattern[at + i]);
    }
    Word word{at, 0, 0};
    std::memcpy(&word.mask, mask, 8);
    std::memcpy(&word.value, value, 8);
    if (word.mask != 0) words_[wordCount_++] = word;
  }

  std::size_t size_;
  std::array<Word, kMostWords> words_;  // from the end of the pattern to its start
  std::size_t wordCount_ = 0;
};

// A pattern with '*': an iterative match with one back-track point for the last '*'.
bool StarMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// A wildcard pattern looked at once for all the names it is matched against.
// (A pattern without '*' too long to be taken apart in words is matched as one with '*', which
// then compares it character by character.)
class NamePattern {
 public:
  explicit NamePattern(std::string_view pattern)
      : pattern_(pattern),
        inWords_(!HasStar(pattern) && pattern.size() <= FixedLengthPattern::kLongest),
        fixed_(inWords_ ? pattern : std::string_view()) {}

  bool Matches(std::string_view name) const {
    return inWords_ ? fixed_.Matches(name) : StarMatch(pattern_, name);
  }

 private:
  std::string_view pattern_;
  bool inWords_;
  FixedLengthPattern fixed_;
};

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  return NamePattern(pattern).Matches(name);
}

namespace listing {

bool RejoinsAsSpelled(std::string_view path) {
#ifdef _WIN32
  (void)path;
  return false;
#else
  return !path.empty() && path.back() != '/' && !HasDoubledSlash(path);
#endif
}

}  // namespace listing

namespace {

// ResolvePath past what the listing of the path's directory settles.
std::string ResolveComponentwise(const std::string& path);

// ResolvePath of a path the caller hands over, kept (not copied) where it is the answer.
std::string ResolveOwnPath(std::string path) {
  if (path.empty()) return path;
  // Within a listed directory, the usual case of a report's opens, its listing alone answers.
  if (auto resolved = listing::ResolveInParentListing(path))
    return resolved->respelled.empty() ? std::move(path) : std::move(resolved->respelled);
  return ResolveComponentwise(path);
}

}  // namespace

std::string ResolvePath(const std::string& path) { return ResolveOwnPath(path); }

namespace {

std::string ResolveComponentwise(const std::string& path) {
  if (Exists(path)) return path;
  std::filesystem::path p(path);
  std::vector<std::string> names;
  for (const auto& part : p.relative_path())
    if (std::string name = part.string(); !name.empty()) names.push_back(std::move(name));
#ifdef _WIN32
  // "C:/", "C:", "/" or "//server/share/".
  const std::string root = p.root_path().string();
#else
  const std::string root = p.is_absolute() ? "/" : "";
#endif
  // The components up to the deepest directory that exists as spelled need no search: a
  // missing file in an existing folder, the usual case, costs one more status call and one
  // listing instead of a status call per component.
  std::vector<std::string> prefixes{root};
  for (const std::string& name : names) prefixes.push_back(JoinPath(prefixes.back(), name));
  std::size_t known = names.size() - (names.empty() ? 0 : 1);
  while (known > 0 && !Exists(prefixes[known])) --known;
  std::string resolved = prefixes[known];
  bool lost = false;  // once a component is missing, the rest is kept as given
  for (std::size_t i = known; i < names.size(); ++i) {
    std::string name = names[i];
    if (!lost && name != "." && name != "..") {
      std::string candidate = JoinPath(resolved, name);
      if (candidate == path || !Exists(candidate)) {  // the whole path is known to be missing
        std::string match = FindNameIgnoringCase(resolved, name);
        if (match.empty())
          lost = true;
        else
          name = match;
      }
    }
    resolved = JoinPath(resolved, name);
  }
  return resolved;
}

struct PatternParts {
  std::string dir;   // resolved ignoring case
  std::string name;  // the wildcard
};

PatternParts SplitPattern(const std::string& pattern) {
  // A plain "directory/name" splits at its last separator as the path class would split it.
  const std::size_t slash = listing::LastSeparator(pattern);
  if (slash != std::string::npos && slash > 0 && slash + 1 < pattern.size() &&
      !listing::IsSeparator(pattern[slash - 1]) && !listing::HasDoubledSlash(pattern)) {
    const std::string name = pattern.substr(slash + 1);
    if (name != "." && name != "..") return {ResolveOwnPath(pattern.substr(0, slash)), name};
  }
  std::filesystem::path p(pattern);
  std::string dirPart = p.has_parent_path() ? p.parent_path().string() : std::string();
  return {ResolveOwnPath(std::move(dirPart)), p.filename().string()};
}

}  // namespace

std::vector<DirEntry> FindEntries(const std::string& pattern) {
  std::vector<DirEntry> result;
  const PatternParts parts = SplitPattern(pattern);
  auto listing = ListDirectory(parts.dir);
  const NamePattern wanted(parts.name);
  for (const Listing::Item& item : listing->items) {
    if (!wanted.Matches(item.name)) continue;
    DirEntry entry;
    if (FillEntry(JoinPath(parts.dir, item.name), item.name, entry))
      result.push_back(std::move(entry));
  }
  std::sort(result.begin(), result.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return result;
}

void ForEachFileName(const std::string& pattern,
                     const std::function<void(std::string_view name)>& visit) {
  const PatternParts parts = SplitPattern(pattern);
  auto listing = ListDirectory(parts.dir);
  const NamePattern wanted(parts.name);
  for (const Listing::Item& item : listing->items) {
    if (!wanted.Matches(item.name)) continue;
    bool file = item.type == listing::kEntryFile;
    if (!KnownType(item.type)) {
      std::optional<PathStatus> status = StatPathStatus(JoinPath(parts.dir, item.name));
      file = status && !status->isDirectory;
    }
    if (file) visit(item.name);
  }
}

std::vector<std::string> FindFileNames(const std::string& pattern) {
  std::vector<std::string> names;
  ForEachFileName(pattern, [&](std::string_view name) { names.emplace_back(name); });
  std::sort(names.begin(), names.end());
  return names;
}

bool StatPath(const std::string& path, DirEntry& out) {
  // The exact name is asked first, so a path that exists costs one status query, not a second
  // one to resolve it.
  if (FillEntry(path, std::filesystem::path(path).filename().string(), out)) return true;
  const std::string resolved = ResolvePath(path);
  if (resolved == path) return false;
  return FillEntry(resolved, std::filesystem::path(resolved).filename().string(), out);
}

}  // namespace tallorex::platform
