// Names of logger data files and the channel reads across part files. Each part file is read
// into memory once and its records walked in order.
#include "core/datastore/logger_data_files.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/datastore/file_image_cache.h"
#include "core/datastore/guarded_file.h"
#include "core/datastore/tagged_record_file.h"

namespace tallorex {
namespace {

using namespace logger_data;

// Overwrites the characters of `name` that start `fromEnd` characters before its end with
// `digits` decimal digits of value; empty when the name or the value does not fit.
std::string OverwriteDigits(std::string name, std::size_t fromEnd, std::size_t digits, int value) {
  int limit = 1;
  for (std::size_t i = 0; i < digits; ++i) limit *= 10;
  if (name.size() < fromEnd || value < 0 || value >= limit) return {};
  std::size_t at = name.size() - fromEnd;
  for (std::size_t i = digits; i-- > 0;) {
    name[at + i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return name;
}

int ParseDigits(std::string_view name, std::size_t fromEnd, std::size_t digits) {
  if (name.size() < kNameSuffixLength) return -1;
  int value = 0;
  for (std::size_t i = name.size() - fromEnd, end = i + digits; i < end; ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    value = value * 10 + (name[i] - '0');
  }
  return value;
}

std::string JoinDirectory(const std::string& directory, const char* name) {
  if (directory.empty()) return name;
  std::string path = directory;
  if (path.back() != '/') path += '/';
  return path + name;
}

bool IsChannelRecord(const RecordView& r, int channel) {
  return r.tag == kChannelTag && r.number != kGapNumber && r.number == channel;
}

bool IsGapRecord(const RecordView& r) {
  return r.tag == kChannelTag && r.number == kGapNumber;
}

struct Gap {
  std::uint8_t channel;
  std::uint32_t lengthBytes;
};

// A gap record whose payload is too short to hold its fields is passed over: its length would
// come from the bytes of the next record.
std::optional<Gap> ParseGap(ByteSpan payload) {
  if (payload.size() < kGapPayloadSize) return std::nullopt;
  return Gap{payload[kGapChannelOffset], ReadU32LE(payload.data() + kGapLengthOffset)};
}

// The records of one part file as the suite's streaming readers see them. Besides what
// RecordScanner delivers, the walk reports a last record that runs past the end of the file
// (flagged `truncated`, with the bytes present as payload and its declared payload size), and,
// where asked, steps over a record header of length 4 or less as a bare header instead of
// ending there.
class PartWalker {
 public:
  PartWalker(ByteSpan image, bool stepOverShortHeaders)
      : image_(image), scanner_(image), stepOverShortHeaders_(stepOverShortHeaders) {}

  struct Step {
    RecordView record;
    std::size_t declaredPayload = 0;
    bool truncated = false;
  };

  bool Next(Step& step) {
    while (!ended_) {
      if (scanner_.Next(step.record)) {
        step.declaredPayload = step.record.payload.size();
        step.truncated = false;
        return true;
      }
      const std::size_t at = scanner_.position();
      if (at > image_.size() || image_.size() - at < tagged_record::kRecordHeaderSize) break;
      const std::uint8_t* header = image_.data() + at;
      const std::size_t length = ReadU16LE(header + tagged_record::kRecordLengthOffset);
      if (length <= tagged_record::kRecordHeaderSize) {
        if (!stepOverShortHeaders_) break;
        scanner_ = RecordScanner(image_, at + tagged_record::kRecordHeaderSize);
        continue;
      }
      // Only a record running past the end stops RecordScanner with a longer length.
      ended_ = true;
      step.record.tag = header[tagged_record::kRecordTagOffset];
      step.record.number = header[tagged_record::kRecordNumberOffset];
      step.record.offset = at;
      step.record.payload = image_.subspan(at + tagged_record::kRecordHeaderSize);
      step.declaredPayload = length - tagged_record::kRecordHeaderSize;
      step.truncated = true;
      return true;
    }
    ended_ = true;
    return false;
  }

 private:
  ByteSpan image_;
  RecordScanner scanner_;
  bool stepOverShortHeaders_;
  bool ended_ = false;
};

// Loads the parts of a sequence one after the other, through the cache when there is one.
class PartSequence {
 public:
  explicit PartSequence(const std::string& firstPart, FileImageCache* files = nullptr)
      : name_(firstPart), part_(ParsePartNumber(firstPart)), files_(files) {}

  // The next part's whole contents; false when it cannot be opened (or read).
  bool Next(Bytes& image) {
    if (done_) return false;
    bool read = false;
    if (files_) {
      const std::optional<ByteSpan> cached = files_->Find(name_);
      if (cached) image.assign(cached->begin(), cached->end());
      read = cached.has_value();
    } else {
      read = ReadWholeFile(name_, image);
    }
    return Advance(read);
  }
  // The same without a copy; valid until the next call (or, from a cache, the cache's life).
  std::optional<ByteSpan> NextImage() {
    if (done_) return std::nullopt;
    const std::optional<ByteSpan> image =
        files_ ? files_->Find(name_)
               : (ReadWholeFile(name_, own_) ? std::optional<ByteSpan>(own_) : std::nullopt);
    return Advance(image.has_value()) ? image : std::nullopt;
  }
  void Stop() { done_ = true; }

 private:
  bool Advance(bool read) {
    if (!read) {
      done_ = true;
      return false;
    }
    // A name without part digits has no continuation.
    if (part_ < 0 || part_ >= kLastPart) {
      done_ = true;
    } else {
      name_ = WithPartNumber(std::move(name_), ++part_);  // rewritten in place
    }
    return true;
  }

  std::string name_;
  int part_;
  FileImageCache* files_;
  Bytes own_;
  bool done_ = false;
};

bool Verified(ByteSpan image) {
  return TaggedRecordFile::Verify(image) == VerifyResult::Valid;
}

}  // namespace

SampleEncoding DataTypeEncoding(std::uint8_t dataTypeCode) {
  switch (dataTypeCode) {
    case 5:
    case 85:
      return SampleEncoding::Int32;
    case 33:
    case 113:
      return SampleEncoding::Float32;
    default:
      return SampleEncoding::Int16;
  }
}

int DataTypeElementSize(std::uint8_t dataTypeCode) {
  return DataTypeEncoding(dataTypeCode) == SampleEncoding::Int16 ? 2 : 4;
}

std::string WithKindLetter(std::string name, char kind) {
  if (name.empty()) return {};
  name.back() = kind;
  return name;
}

std::string WithChannelAndKind(std::string name, int channel, char kind) {
  name = OverwriteDigits(std::move(name), kChannelAndKindLength, 2, channel);
  return WithKindLetter(std::move(name), kind);
}

std::string WithPartNumber(std::string name, int part) {
  return OverwriteDigits(std::move(name), kPartDigitsFromEnd, kPartDigits, part);
}

std::string WithSetNumber(std::string name, int set) {
  return OverwriteDigits(std::move(name), kSetDigitsFromEnd, kSetDigits, set);
}

std::string LoggerDataFileName(const std::string& directory, char family, int set, int part,
                               int channel, char kind) {
  if (set < 0 || set > 9999 || part < 0 || part > kLastPart || channel < 0 || channel > 99)
    return {};
  char tail[16];
  std::snprintf(tail, sizeof tail, "%c%04d%03d.%02d%c", family, set, part, channel, kind);
  return JoinDirectory(directory, tail);
}

std::string ChannelSettingsFileName(const std::string& directory, int settingsNumber) {
  if (settingsNumber < 0 || settingsNumber > 0xFFFF) return {};
  char tail[16];
  std::snprintf(tail, sizeof tail, "S%04d001.SOR", settingsNumber);
  return JoinDirectory(directory, tail);
}

int ParseSetNumber(std::string_view name) {
  return ParseDigits(name, kSetDigitsFromEnd, kSetDigits);
}

int ParsePartNumber(std::string_view name) {
  return ParseDigits(name, kPartDigitsFromEnd, kPartDigits);
}

Bytes GapPayload(std::uint8_t channel, std::uint32_t lengthBytes) {
  Bytes payload(kGapPayloadSize, 0);
  payload[kGapChannelOffset] = channel;
  WriteU32LE(payload.data() + kGapLengthOffset, lengthBytes);
  return payload;
}

namespace {

// The byte counts of ChannelByteCount for each of `channels`, in `totals`, from one walk of the
// parts; false when the first part cannot be opened.
template <std::size_t N>
bool CountChannelBytes(const std::string& firstPart, const std::array<int, N>& channels,
                       std::array<std::int64_t, N>& totals, FileImageCache* files) {
  totals.fill(0);
  PartSequence parts(firstPart, files);
  bool opened = false;
  while (const std::optional<ByteSpan> image = parts.NextImage()) {
    opened = true;
    PartWalker walker(*image, /*stepOverShortHeaders=*/true);
    PartWalker::Step step;
    while (walker.Next(step)) {
      for (std::size_t c = 0; c < N; ++c) {
        const int channel = channels[c];
        if (IsChannelRecord(step.record, channel)) {
          // The declared length counts, as the original skips the payload without reading it.
          totals[c] += static_cast<std::int64_t>(step.declaredPayload);
        } else if (IsGapRecord(step.record)) {
          std::optional<Gap> gap = ParseGap(step.record.payload);
          if (gap && gap->channel == channel) totals[c] += gap->lengthBytes;
        }
      }
    }
  }
  return opened;
}

}  // namespace

std::optional<std::int64_t> ChannelByteCount(const std::string& firstPart, int channel,
                                             FileImageCache* files) {
  std::array<std::int64_t, 1> total{};
  if (!CountChannelBytes(firstPart, std::array<int, 1>{channel}, total, files)) return std::nullopt;
  return total[0];
}

std::optional<std::array<std::int64_t, 2>> ChannelByteCounts(const std::string& firstPart,
                                                             std::array<int, 2> channels,
                                                             FileImageCache* files) {
  std::array<std::int64_t, 2> totals{};
  if (!CountChannelBytes(firstPart, channels, totals, files)) return std::nullopt;
  return totals;
}

namespace {

// The channel's elements after `skip`, up to `count` of them (elementSize > 0, skip >= 0), as
// ReadChannelRange comes to them: each piece from one record, the elements of a channel record
// where they lie in the part's image, or a gap's run of fill elements. A part is read when the
// walk comes to it, and none after the one that completes the count; reading stops at the
// first part that cannot be opened or fails verification.
class ChannelRangeWalk {
 public:
  ChannelRangeWalk(const std::string& firstPart, int channel, int elementSize, std::int64_t skip,
                   std::int64_t count, FileImageCache* files)
      : parts_(firstPart, files),
        channel_(channel),
        size_(elementSize),
        skip_(skip),
        remaining_(count) {}

  struct Piece {
    const std::uint8_t* bytes = nullptr;  // none for a gap's fill elements
    std::int64_t elements = 0;
  };
  // The next piece, of one element at least; false when the count is complete or the parts
  // end. A piece's bytes stay valid until the next call, or with a cache for the cache's life.
  bool Next(Piece& piece) {
    while (remaining_ > 0) {
      if (!walker_) {
        const std::optional<ByteSpan> image = parts_.NextImage();
        if (!image || !Verified(*image)) break;
        walker_.emplace(*image, /*stepOverShortHeaders=*/false);
      }
      PartWalker::Step step;
      if (!walker_->Next(step)) {
        walker_.reset();
        continue;
      }
      if (IsChannelRecord(step.record, channel_)) {
        const std::int64_t elements = static_cast<std::int64_t>(step.declaredPayload) / size_;
        if (elements <= skip_) {
          skip_ -= elements;
          continue;
        }
        // A record cut short by the end of the file gives the whole elements it holds.
        const auto present = static_cast<std::int64_t>(step.record.payload.size());
        const std::int64_t whole =
            present > skip_ * size_ ? (present - skip_ * size_) / size_ : 0;
        piece.bytes = step.record.payload.data() + skip_ * size_;
        piece.elements = std::min({elements - skip_, remaining_, whole});
      } else if (IsGapRecord(step.record)) {
        std::optional<Gap> gap = ParseGap(step.record.payload);
        if (!gap || gap->channel != channel_) continue;
        const std::int64_t elements = gap->lengthBytes / size_;
        if (elements <= skip_) {
          skip_ -= elements;
          continue;
        }
        piece.bytes = nullptr;
        piece.elements = std::min(elements - skip_, remaining_);
      } else {
        continue;
      }
      skip_ = 0;
      remaining_ -= piece.elements;
      if (piece.elements > 0) return true;
    }
    remaining_ = 0;
    return false;
  }

 private:
  PartSequence parts_;
  std::optional<PartWalker> walker_;
  int channel_;
  std::int64_t size_;
  std::int64_t skip_;
  std::int64_t remaining_;
};

// Copies the walk's pieces into `out`, the first of them already taken; the elements delivered.
std::int64_t CopyPieces(ChannelRangeWalk& walk, ChannelRangeWalk::Piece piece, std::uint8_t* out,
                        int elementSize, std::uint8_t fill) {
  std::int64_t delivered = 0;
  do {
    const auto bytes = static_cast<std::size_t>(piece.elements * elementSize);
    std::uint8_t* at = out + delivered * elementSize;
    if (piece.bytes)
      std::memcpy(at, piece.bytes, bytes);
    else
      std::memset(at, fill, bytes);
    delivered += piece.elements;
  } while (walk.Next(piece));
  return delivered;
}

}  // namespace

std::int64_t ReadChannelRange(const std::string& firstPart, int channel,
                              std::span<std::uint8_t> destination, int elementSize,
                              std::int64_t skip, std::int64_t count, std::uint8_t fill,
                              FileImageCache* files) {
  if (elementSize <= 0 || skip < 0) return 0;
  count = std::min(count, static_cast<std::int64_t>(destination.size()) / elementSize);
  if (count <= 0) return 0;
  ChannelRangeWalk walk(firstPart, channel, elementSize, skip, count, files);
  ChannelRangeWalk::Piece piece;
  if (!walk.Next(piece)) return 0;
  return CopyPieces(walk, piece, destination.data(), elementSize, fill);
}

ByteSpan ReadChannelRangeInPlace(const std::string& firstPart, int channel, int elementSize,
                                 std::int64_t skip, std::int64_t count, std::uint8_t fill,
                                 FileImageCache& files,
                                 const std::function<std::span<std::uint8_t>()>& room) {
  if (elementSize <= 0 || skip < 0 || count <= 0) return {};
  ChannelRangeWalk walk(firstPart, channel, elementSize, skip, count, &files);
  ChannelRangeWalk::Piece piece;
  if (!walk.Next(piece)) return {};
  const auto size = static_cast<std::size_t>(elementSize);
  if (piece.bytes && piece.elements == count)
    return ByteSpan(piece.bytes, static_cast<std::size_t>(count) * size);
  const std::span<std::uint8_t> destination = room();
  if (static_cast<std::int64_t>(destination.size() / size) < count) return {};
  const std::int64_t delivered = CopyPieces(walk, piece, destination.data(), elementSize, fill);
  return ByteSpan(destination.data(), static_cast<std::size_t>(delivered) * size);
}

ChannelContents ReadChannelAll(const std::string& firstPart, int channel) {
  // Each piece is a span of a part image, or a run of zeros for a gap (empty span).
  struct Piece {
    ByteSpan bytes;
    std::int64_t zeros;
  };
  ChannelContents contents;
  contents.result = 1;
  std::vector<Bytes> images;
  std::vector<Piece> pieces;
  std::int64_t total = 0;
  PartSequence parts(firstPart);
  Bytes image;
  while (parts.Next(image)) {
    if (!Verified(image)) {
      contents.result = 0;
      parts.Stop();
    }
    images.push_back(std::move(image));
    const Bytes& held = images.back();
    PartWalker walker(held, /*stepOverShortHeaders=*/false);
    PartWalker::Step step;
    while (walker.Next(step) && !step.truncated) {
      if (IsChannelRecord(step.record, channel)) {
        pieces.push_back({step.record.payload, 0});
        total += static_cast<std::int64_t>(step.record.payload.size());
      } else if (IsGapRecord(step.record)) {
        std::optional<Gap> gap = ParseGap(step.record.payload);
        if (!gap || gap->channel != channel) continue;
        pieces.push_back({ByteSpan(), gap->lengthBytes});
        total += gap->lengthBytes;
      }
    }
  }
  if (total <= 0 || total > kMaxAssembledBytes) {
    contents.result = 0;
    return contents;
  }
  contents.bytes.reserve(static_cast<std::size_t>(total));
  for (const Piece& piece : pieces) {
    if (piece.zeros > 0)
      contents.bytes.insert(contents.bytes.end(), static_cast<std::size_t>(piece.zeros), 0);
    else
      PutBytes(contents.bytes, piece.bytes);
  }
  return contents;
}

}  // namespace tallorex
