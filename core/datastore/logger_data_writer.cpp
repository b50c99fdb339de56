// Logger data file sets and channel settings files built in memory and written file by file.
#include "core/datastore/logger_data_writer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/datastore/guarded_file.h"
#include "core/datastore/tagged_record_file.h"

namespace tallorex {
namespace {

using namespace logger_data;

// Room() returns this when parts have no limit, so that it drops out of the std::min calls that
// take it.
constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

// Rounds to the nearest integer, halves away from zero, and saturates at the limits of T. As
// int16, 40000.0 gives 32767 and -2.5 gives -3.
template <typename T>
T RoundClamped(double v) {
  // std::clamp would hand a NaN through, and std::llround has no defined result for it, so it is
  // stored as 0.
  if (std::isnan(v)) return 0;
  const double lo = static_cast<double>(std::numeric_limits<T>::min());
  const double hi = static_cast<double>(std::numeric_limits<T>::max());
  // Clamping has to come before rounding: a value outside the range of long long cannot be rounded
  // by std::llround.
  return static_cast<T>(std::llround(std::clamp(v, lo, hi)));
}

// The code picks both the encoding and the element size, so the bytes produced here match the
// elementSize that BuildDownloadSet passes to AddStream. Codes 5 and 85 give 32-bit integers, 33
// and 113 floats, and other codes 16-bit integers.
Bytes EncodeSamples(const std::vector<double>& samples, std::uint8_t dataTypeCode) {
  Bytes out;
  out.reserve(samples.size() * static_cast<std::size_t>(DataTypeElementSize(dataTypeCode)));
  switch (DataTypeEncoding(dataTypeCode)) {
    case SampleEncoding::Int16:
      for (double v : samples) PutI16LE(out, RoundClamped<std::int16_t>(v));
      break;
    case SampleEncoding::Int32:
      for (double v : samples) PutI32LE(out, RoundClamped<std::int32_t>(v));
      break;
    case SampleEncoding::Float32:
      // There is no rounding or clamping here, so a NaN stays a NaN, unlike in the integer
      // encodings.
      for (double v : samples) PutF32LE(out, static_cast<float>(v));
      break;
  }
  return out;
}

// A position equal to `elements` is allowed and means a gap after the last element. AddStream
// relies on this check: a position beyond the end would make it cut a span outside its elements.
bool ValidGaps(const std::vector<GapPlan>& gaps, std::size_t elements) {
  for (const GapPlan& g : gaps)
    if (g.position < 0 || g.length < 0 || static_cast<std::size_t>(g.position) > elements)
      return false;
  return true;
}

// Gap lengths count elements, not bytes, so the sum can be added to a sample count.
std::int64_t GapPositions(const std::vector<GapPlan>& gaps) {
  std::int64_t n = 0;
  for (const GapPlan& g : gaps) n += g.length;
  return n;
}

// The elements of a channel with its gaps placed before the elements they name, in records of
// the given channel number.
bool AddStream(ChannelFileBuilder& builder, std::uint8_t number, ByteSpan elements, int elementSize,
               std::vector<GapPlan> gaps) {
  // The sort is stable so that gaps naming the same element are written in the order the plan
  // lists them.
  std::stable_sort(gaps.begin(), gaps.end(),
                   [](const GapPlan& a, const GapPlan& b) { return a.position < b.position; });
  const auto size = static_cast<std::size_t>(elementSize);
  const std::size_t count = elements.size() / size;
  std::size_t done = 0;
  auto next = gaps.begin();
  // Each pass writes either one gap or the elements up to the next gap. With 5 elements and gaps
  // of 3 at position 2 and of 1 at position 5, it writes elements 0-1, the gap of 3, elements 2-4,
  // then the gap of 1. Testing `next` as well as `done` is what lets that last gap out after the
  // elements have run out.
  while (done < count || next != gaps.end()) {
    if (next != gaps.end() && static_cast<std::size_t>(next->position) <= done) {
      if (!builder.AddGap(number, next->length, elementSize)) return false;
      ++next;
      continue;
    }
    // The next gap lies beyond `done` here, so `until` is greater than `done` and the loop always
    // advances.
    const std::size_t until = next == gaps.end() ? count : static_cast<std::size_t>(next->position);
    if (!builder.AddSamples(number, elements.subspan(done * size, (until - done) * size),
                            elementSize))
      return false;
    done = until;
  }
  return true;
}

// Decides, for FirstSampleRecord::ByFamily, whether the first sample time goes into record A/16
// (these letters) or B/0 (other letters).
bool UsesFamilyARecord(char family) {
  return family == 'A' || family == 'a' || family == 'S' || family == 's';
}

// Gives nothing only when the interval does not fit its record. `count` is the total already
// settled by the caller, which is written as it stands.
std::optional<Bytes> HeaderImage(const DownloadSetPlan& download, std::uint32_t count) {
  ChannelFileBuilder builder;
  // Every record through the cuts the download set asks for: a cut record is stored short.
  struct CuttingBuilder {
    ChannelFileBuilder& to;
    const std::vector<HeaderRecordCut>& cuts;
    void AddRecord(std::uint8_t tag, std::uint8_t number, ByteSpan payload) {
      // Matching cuts are applied in turn, so the smallest one wins. A cut of size 0, or one not
      // below the payload size, leaves the record whole.
      for (const HeaderRecordCut& cut : cuts)
        if (cut.tag == tag && cut.number == number && cut.size > 0 && cut.size < payload.size())
          payload = payload.first(cut.size);
      to.AddRecord(tag, number, payload);
    }
  } header{builder, download.shortRecords};
  Bytes packed;
  PutPackedDateTime(packed, TimeToPacked(download.firstTime));
  const FirstSampleRecord which = download.firstSampleRecord;
  const bool familyA = UsesFamilyARecord(download.family);
  if (which == FirstSampleRecord::A16 || which == FirstSampleRecord::Both ||
      (which == FirstSampleRecord::ByFamily && familyA))
    header.AddRecord(kFamilyAFirstSampleTag, kFamilyAFirstSampleNumber, packed);
  if (which == FirstSampleRecord::B0 || which == FirstSampleRecord::Both ||
      (which == FirstSampleRecord::ByFamily && !familyA))
    header.AddRecord(kFirstSampleTag, kFirstSampleNumber, packed);

  if (download.writeInterval) {
    // The hours have a single byte, so the longest interval is 255:59:59, or 921599 seconds. A
    // negative interval would give negative remainders.
    if (download.interval < 0 || download.interval / 3600 > 255) return std::nullopt;
    // Stored as seconds, minutes, hours: 3725 seconds becomes 5, 2, 1.
    const std::uint8_t interval[kIntervalSize] = {
        static_cast<std::uint8_t>(download.interval % 60),
        static_cast<std::uint8_t>(download.interval / 60 % 60),
        static_cast<std::uint8_t>(download.interval / 3600)};
    header.AddRecord(kIntervalTag, kIntervalNumber, interval);
  }
  if (download.writeCount) {
    Bytes field;
    PutU32LE(field, count);
    header.AddRecord(kCountTag, kCountNumber, field);
  }
  if (download.inputType) {
    const std::uint8_t inputType[1] = {*download.inputType};
    header.AddRecord(kInputTypeTag, kInputTypeNumber, inputType);
  }
  if (download.conversion)
    header.AddRecord(kConversionTag, kConversionNumber, download.conversion->bytes());
  if (download.settingsNumber) {
    // The settings number fills the last two bytes of this record, and the rest stay zero.
    Bytes setup(kChannelSetupSize, 0);
    WriteU16LE(setup.data() + kSettingsNumberOffset, *download.settingsNumber);
    header.AddRecord(kChannelSetupTag, kChannelSetupNumber, setup);
  }
  if (download.writeDataTypeCode) {
    const std::uint8_t code[1] = {download.dataTypeCode};
    header.AddRecord(kDataTypeTag, kDataTypeNumber, code);
  }
  // One record per block, in plan order. The count follows the packed time directly, which puts it
  // at kBlockCountOffset.
  for (const BlockPlan& block : download.blocks) {
    Bytes payload;
    PutPackedDateTime(payload, TimeToPacked(block.firstTime));
    PutU32LE(payload, block.count);
    header.AddRecord(kBlockTag, kBlockNumber, payload);
  }
  // Finish() returns at least one image, so front() exists even without records. AddRecord never
  // starts a part, so the header is a single image.
  return std::move(builder.Finish().front());
}

// Adds the images of a part sequence under the names of its parts.
bool AddParts(std::vector<FileImage>& files, const std::string& firstPart,
              std::vector<Bytes> images) {
  // Part names have three digits; for part 1000 WithPartNumber would return an empty name.
  if (images.size() > static_cast<std::size_t>(kLastPart)) return false;
  for (std::size_t i = 0; i < images.size(); ++i)
    files.push_back(
        {WithPartNumber(firstPart, static_cast<int>(i) + kFirstPart), std::move(images[i])});
  return true;
}

// A plain write under the exact name. Opening through the case-matching layer would search the
// directory for every new file, which makes filling a directory with sets quadratic.
bool WritePlain(const std::string& path, ByteSpan bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may reach the disk only on closing, so the stream is tested after that. A
  // failed open also leaves the stream in a failed state and is reported by the same test.
  out.close();
  return !out.fail();
}

// Removes the parts of a sequence from `part` on, up to the first that is not there. Only the
// exact names are looked at: these are the leftovers of sets this writer wrote.
void RemovePartsFrom(const std::string& firstPart, int part) {
  // Readers follow a sequence until a part cannot be opened, so an old part left behind the new
  // ones would be read as their continuation. If a set had five parts and now has three, this
  // removes 004 and 005 and stops at 006. An error also ends the loop, as remove() then returns
  // false.
  for (; part <= kLastPart; ++part) {
    std::error_code error;
    if (!std::filesystem::remove(WithPartNumber(firstPart, part), error)) return;
  }
}

}  // namespace

// The first part is made on first use, so a builder nothing was added to has no parts. The
// reference still means the old part after StartNextPart, so callers ask for it again.
ChannelFileBuilder::Part& ChannelFileBuilder::Current() {
  if (parts_.empty()) parts_.emplace_back();
  return parts_.back();
}

// Positions still free in the current part, at least one. A full part is closed here, not when it
// fills up, so callers must ask only while they have something left to add; otherwise an empty
// part would follow.
std::size_t ChannelFileBuilder::Room() {
  if (maxPositionsPerPart_ == 0) return kUnlimited;
  if (Current().positions >= maxPositionsPerPart_) StartNextPart();
  return maxPositionsPerPart_ - Current().positions;
}

// Splits the elements into records by three limits: the payload size, samplesPerRecord_ (0 for as
// many as fit) and the room in the part. With 40 per record and 100 per part, 250 samples become
// records of 40, 40, 20, then 40, 40, 20, then 40, 10 in three parts. Number 255 is refused
// because it marks a gap record.
bool ChannelFileBuilder::AddSamples(std::uint8_t channel, ByteSpan elements, int elementSize) {
  if (channel == kGapNumber || elementSize <= 0) return false;
  const auto size = static_cast<std::size_t>(elementSize);
  if (elements.size() % size != 0) return false;
  const std::size_t fit = tagged_record::kMaxPayload / size;
  if (fit == 0) return false;
  const std::size_t perRecord = samplesPerRecord_ == 0 ? fit : std::min(samplesPerRecord_, fit);
  const std::size_t count = elements.size() / size;
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min({count - done, perRecord, Room()});
    AddRecord(kChannelTag, channel, elements.subspan(done * size, n * size));
    // Room() may have started a part, and AddRecord does not count positions, so they are added
    // here to the part that took the record.
    Current().positions += n;
    done += n;
  }
  return true;
}

// A gap uses up positions like samples do and is split at part limits in the same way. A gap of no
// elements adds no record and still succeeds.
bool ChannelFileBuilder::AddGap(std::uint8_t channel, std::int64_t elements, int elementSize) {
  if (elements < 0 || elementSize <= 0) return false;
  const auto size = static_cast<std::size_t>(elementSize);
  // The length is stored as a 32-bit byte count, so a record takes only as many whole elements as
  // that can express: 1073741823 of four bytes.
  const std::size_t fit = std::numeric_limits<std::uint32_t>::max() / size;
  for (auto left = static_cast<std::size_t>(elements); left > 0;) {
    const std::size_t n = std::min({left, fit, Room()});
    AddGapRecord(channel, static_cast<std::uint32_t>(n * size));
    Current().positions += n;
    left -= n;
  }
  return true;
}

bool ChannelFileBuilder::AddRecord(std::uint8_t tag, std::uint8_t number, ByteSpan payload) {
  if (payload.empty() || payload.size() > tagged_record::kMaxPayload) return false;
  Part& part = Current();
  // The record keeps an offset instead of a pointer, because `payloads` may move when it grows.
  part.records.push_back({tag, number, part.payloads.size(), payload.size()});
  PutBytes(part.payloads, payload);
  return true;
}

void ChannelFileBuilder::AddGapRecord(std::uint8_t channel, std::uint32_t lengthBytes) {
  AddRecord(kChannelTag, kGapNumber, GapPayload(channel, lengthBytes));
}

void ChannelFileBuilder::StartNextPart() {
  // Makes sure there is a part to leave: on an unused builder, the emplace_back alone would create
  // the first part, not the second.
  Current();
  parts_.emplace_back();
}

// Builds one container image per part and leaves the builder unchanged. Without parts it still
// gives one image with no records, so a sequence always has its first file.
std::vector<Bytes> ChannelFileBuilder::Finish() const {
  static const Part kEmpty;
  std::vector<Bytes> images;
  const std::size_t n = std::max<std::size_t>(parts_.size(), 1);
  for (std::size_t p = 0; p < n; ++p) {
    const Part& part = parts_.empty() ? kEmpty : parts_[p];
    std::vector<RecordDescriptor> descriptors;
    descriptors.reserve(part.records.size());
    for (const Record& r : part.records)
      descriptors.push_back(RecordDescriptor::Source(
          r.tag, r.number, ByteSpan(part.payloads).subspan(r.offset, r.size)));
    Bytes image = TaggedRecordFile::NewContainer();
    image.reserve(image.size() + part.payloads.size() +
                  part.records.size() * tagged_record::kRecordHeaderSize);
    // The descriptors refer to the bytes in part.payloads, which stay in place until this call is
    // done.
    TaggedRecordFile::ApplyWrites(image, descriptors, WriteMode::Append);
    images.push_back(std::move(image));
  }
  return images;
}

// Works in memory only and gives nothing for a plan that cannot be stored. The header comes first
// in `files`, then the data parts, then any status parts.
std::optional<DownloadSetImages> BuildDownloadSet(const DownloadSetPlan& download) {
  DownloadSetImages set;
  set.headerFile = LoggerDataFileName(download.directory, download.family, download.setNumber, kFirstPart,
                                      download.channel, kHeaderKind);
  if (set.headerFile.empty()) return std::nullopt;
  set.dataFile = WithKindLetter(set.headerFile, kDataKind);
  // The data type code also serves as the channel number of the data records, so it must not be
  // the gap number.
  if (!ValidGaps(download.gaps, download.samples.size()) || download.dataTypeCode == kGapNumber)
    return std::nullopt;

  const std::int64_t positions =
      static_cast<std::int64_t>(download.samples.size()) + GapPositions(download.gaps);
  // The total has to fit the header's 32-bit field only when it is derived here. A count given by
  // the plan is used as is and not compared with the samples.
  if (!download.count && positions > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  set.count = download.count.value_or(static_cast<std::uint32_t>(positions));

  std::optional<Bytes> header = HeaderImage(download, set.count);
  if (!header) return std::nullopt;
  set.files.push_back({set.headerFile, std::move(*header)});

  const int elementSize = DataTypeElementSize(download.dataTypeCode);
  ChannelFileBuilder data(download.samplesPerRecord, download.maxSamplesPerPart);
  if (!AddStream(data, download.dataTypeCode, EncodeSamples(download.samples, download.dataTypeCode),
                 elementSize, download.gaps))
    return std::nullopt;
  // Finish() gives one image even when the builder has no parts, so the number of files is then 1.
  set.dataParts = data.parts() == 0 ? 1 : data.parts();
  if (!AddParts(set.files, set.dataFile, data.Finish())) return std::nullopt;

  // `statusFile` stays empty here, which tells WriteDownloadSet that the set has no status file.
  if (download.statusWords.empty() && download.statusRuns.empty() && download.statusGaps.empty()) return set;
  std::vector<std::uint16_t> words = download.statusWords;
  if (!download.statusRuns.empty()) {
    // With runs, the words are padded with zeros to cover every position, gaps included, and
    // further if a run ends later: 100 positions and a run of 20 from 90 give 110 words. Without
    // runs the words are written as given.
    std::int64_t cover = positions;
    for (const StatusRunPlan& run : download.statusRuns) {
      if (run.first < 0 || run.length < 0) return std::nullopt;
      cover = std::max(cover, run.first + run.length);
    }
    if (static_cast<std::int64_t>(words.size()) < cover)
      words.resize(static_cast<std::size_t>(cover), 0);
    // Bits are combined with OR, so overlapping runs and the plan's own words keep theirs.
    for (const StatusRunPlan& run : download.statusRuns)
      for (std::int64_t i = run.first; i < run.first + run.length; ++i)
        words[static_cast<std::size_t>(i)] |= run.bits;
  }
  // Checked against the padded length, so a status gap may lie beyond the words the plan gave.
  if (!ValidGaps(download.statusGaps, words.size()) || download.statusNumber == kGapNumber)
    return std::nullopt;
  Bytes encoded;
  encoded.reserve(words.size() * 2);
  for (std::uint16_t w : words) PutU16LE(encoded, w);
  ChannelFileBuilder status(download.samplesPerRecord, download.maxSamplesPerPart);
  if (!AddStream(status, download.statusNumber, encoded, 2, download.statusGaps)) return std::nullopt;
  set.statusFile = WithKindLetter(set.headerFile, kStatusKind);
  set.statusParts = status.parts() == 0 ? 1 : status.parts();
  if (!AddParts(set.files, set.statusFile, status.Finish())) return std::nullopt;
  return set;
}

std::optional<DownloadSetImages> WriteDownloadSet(const DownloadSetPlan& download) {
  // The whole set is built before the disk is touched, so a plan that is turned down changes no
  // files.
  std::optional<DownloadSetImages> set = BuildDownloadSet(download);
  if (!set) return std::nullopt;
  if (!download.directory.empty()) {
    // The error can be ignored: if the directory is missing, writing the first file fails and is
    // reported.
    std::error_code ignored;
    std::filesystem::create_directories(download.directory, ignored);
  }
  for (FileImage& file : set->files) {
    const bool written = download.durable ? ReplaceFileContents(file.path, file.bytes) == 0
                                      : WritePlain(file.path, file.bytes);
    if (!written) return std::nullopt;
    // Frees each image once it is written, so the returned set lists the paths with empty
    // contents.
    file.bytes = Bytes();
  }
  // Old parts go only after every new file is written. With three data parts, removal starts at
  // 004.
  RemovePartsFrom(set->dataFile, static_cast<int>(set->dataParts) + kFirstPart);
  // A set without status words must also lose the status files of an earlier one, from part 001
  // on.
  if (set->statusFile.empty())
    RemovePartsFrom(WithKindLetter(set->headerFile, kStatusKind), kFirstPart);
  else
    RemovePartsFrom(set->statusFile, static_cast<int>(set->statusParts) + kFirstPart);
  return set;
}

bool WriteChannelSettings(const std::string& directory, std::uint16_t settingsNumber,
                          std::uint16_t fillMode, float fillValue, std::size_t recordSize) {
  Bytes payload(kFillSettingsSize, 0);
  WriteU16LE(payload.data() + kFillModeOffset, fillMode);
  WriteF32LE(payload.data() + kFillValueOffset, fillValue);
  // A `recordSize` of 0, or of 70 and more, keeps the full record. A smaller one cuts it from the
  // end, so 2 leaves the fill mode without the fill value.
  if (recordSize > 0 && recordSize < payload.size()) payload.resize(recordSize);
  const RecordDescriptor record =
      RecordDescriptor::Source(kFillSettingsTag, kFillSettingsNumber, payload);
  return TaggedRecordFile::WriteRecords(ChannelSettingsFileName(directory, settingsNumber),
                                        std::span(&record, 1), WriteMode::Replace);
}

}  // namespace tallorex
