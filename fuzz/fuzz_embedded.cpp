// An embedded subtitle stream from the input pin's point of view: a stream
// type, then samples with time stamps of any 64-bit value in segments of any
// start, in any order, each made into an entry and added to the list, with
// the playback position moving between them.
//
// Input: byte 0 the stream type: 0-4 the five text subtypes (UTF-8, SSF, SSA,
// ASS, ASS2), 5 the subtitle major type with the subtype from bytes 1-16,
// 6 the major type from bytes 1-16 with the UTF-8 subtype, 7 SSA events with
// the signed field count of byte 1. Then operations, each one byte and its
// arguments (bytes past the end read as 0):
//   op % 4 < 2: a sample. One byte tells how its start (bits 0-1) and stop
//     (bits 2-3) are given: 0 none, 1 two bytes of 250 ms, 2 eight bytes of
//     100 ns, 3 (stop only) the start plus two bytes of ms. Then two bytes of
//     length, one of repetitions less one (up to 63), and the bytes, repeated:
//     a short input makes a sample beyond the ceiling of an entry's text.
//   op % 4 == 2: a new segment, starting at eight bytes of 100 ns (op & 4:
//     two bytes of seconds); the filter clears the embedded entries.
//   op % 4 == 3: the playback position: running when op & 4, at four bytes of ms.
// Integers are little-endian.
#include <cstdlib>
#include <cstring>
#include <string>

#include "subtitle/embedded_text.h"
#include "subtitle/subtitle_presenter.h"
#include "subtitle/text_decoding.h"

using namespace zorvi;

namespace {

constexpr int kMaxOperations = 400;

class CInput {
 public:
  CInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return position_ >= size_; }

  std::uint64_t Number(int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t{Byte()} << (8 * i);
    return value;
  }
  std::uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
  std::string Bytes(std::size_t count) {
    const std::size_t taken = std::min(count, size_ - std::min(position_, size_));
    std::string bytes(reinterpret_cast<const char*>(data_ + position_), taken);
    position_ += taken;
    return bytes;
  }
  MediaGuid Guid() {
    MediaGuid guid{};
    const std::string bytes = Bytes(sizeof guid);
    std::memcpy(&guid, bytes.data(), bytes.size());
    return guid;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

struct CFuzzedPlayback {
  bool running = false;
  std::uint32_t now = 0;
};

// The stream type's format, or none for a type the pin refuses.
std::optional<EmbeddedStreamFormat> ReadStreamType(CInput& input) {
  static constexpr const MediaGuid* kSubtypes[] = {&kUtf8Subtype, &kSsfSubtype, &kSsaSubtype,
                                                   &kAssSubtype, &kAss2Subtype};
  const int type = input.Byte() % 8;
  if (type < 5) return EmbeddedStreamFormatOf(kSubtitleMajorType, *kSubtypes[type]);
  if (type == 5) return EmbeddedStreamFormatOf(kSubtitleMajorType, input.Guid());
  if (type == 6) return EmbeddedStreamFormatOf(input.Guid(), kUtf8Subtype);
  return EmbeddedStreamFormat{true, static_cast<std::int8_t>(input.Byte())};
}

std::int64_t ReadStamp(CInput& input, int how, std::int64_t start) {
  switch (how) {
    case 1:
      return static_cast<std::int64_t>(input.Number(2)) * 250 * kUnitsPerMs;
    case 2:
      return static_cast<std::int64_t>(input.Number(8));
    case 3:
      return static_cast<std::int64_t>(static_cast<std::uint64_t>(start) +
                                       input.Number(2) * kUnitsPerMs);
    default:
      return 0;
  }
}

// What the pin must make of a stamp, worked out in 128 bits.
std::uint32_t ExpectedMs(std::int64_t stamp, std::int64_t segmentStart) {
  __int128 sum = static_cast<__int128>(stamp) + segmentStart;
  const __int128 range = static_cast<__int128>(1) << 64;
  if (sum > INT64_MAX) sum -= range;
  if (sum < INT64_MIN) sum += range;
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(sum) / kUnitsPerMs);
}

void CheckEntry(const SubtitleEntry& entry, const std::string& bytes, std::int64_t start,
                std::int64_t stop, std::int64_t segmentStart, const EmbeddedStreamFormat& format) {
  const Text& text = entry.text;
  // Never more units than bytes nor than the ceiling, and already trimmed.
  if (text.empty() || text.size() > bytes.size() || text.size() > kMaxEntryTextUnits) std::abort();
  if (IsWhiteSpace(text.front()) || IsWhiteSpace(text.back())) std::abort();
  if (entry.colour != kNoColour && (entry.colour < 0 || entry.colour > 0xFFFFFF)) std::abort();
  // Only SubRip's tags set a look of its own.
  if ((entry.bold || entry.italic) && !format.subRipTags) std::abort();
  if (entry.alignment > 9) std::abort();
  if (entry.marginV < kMarginFromSettings || entry.marginV > kMaxEntryMargin) std::abort();
  if (entry.start != ExpectedMs(start, segmentStart)) std::abort();
  if (entry.end != ExpectedMs(stop, segmentStart)) std::abort();
}

// Ordered by start, every text shown and within the ceiling, no more entries
// than samples went in.
void CheckList(CSubtitlePresenter& presenter, int samplesSinceClear) {
  std::lock_guard<std::mutex> lock(presenter.Lock());
  const SubtitleList& list = presenter.Track();
  if (list.Count() > samplesSinceClear) std::abort();
  for (int i = 0; i < list.Count(); ++i) {
    const Text& text = list.Entry(i).text;
    if (text.empty() || text.size() > kMaxEntryTextUnits) std::abort();
    if (i > 0 && list.Entry(i - 1).start > list.Entry(i).start) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CInput input(data, size);
  std::optional<EmbeddedStreamFormat> format = ReadStreamType(input);
  if (!format) return 0;  // refused on connection: no sample ever comes
  // The format block, with the script header a splitter may put in it.
  const std::string block = input.Bytes(static_cast<std::size_t>(input.Number(2)));
  ReadEmbeddedScriptHeader(reinterpret_cast<const std::uint8_t*>(block.data()), block.size(),
                           *format);
  CFuzzedPlayback playback;
  CSubtitlePresenter list;
  std::int64_t segmentStart = 0;
  int samplesSinceClear = 0;
  for (int operations = 0; !input.AtEnd() && operations < kMaxOperations; ++operations) {
    const std::uint8_t op = input.Byte();
    if (op % 4 < 2) {
      const std::uint8_t how = input.Byte();
      const std::int64_t start = ReadStamp(input, how & 3, 0);
      const std::int64_t stop = ReadStamp(input, (how >> 2) & 3, start);
      const auto length = static_cast<std::size_t>(input.Number(2));
      const int repetitions = 1 + input.Byte() % 64;
      const std::string chunk = input.Bytes(length);
      std::string bytes;
      for (int i = 0; i < repetitions; ++i) bytes += chunk;
      SubtitleEntry entry;
      const EmbeddedSample sample{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                  start, stop};
      if (MakeEmbeddedEntry(sample, segmentStart, *format, entry)) {
        CheckEntry(entry, bytes, start, stop, segmentStart, *format);
        list.AddEntry(entry,
                      playback.running ? std::optional<std::uint32_t>(playback.now) : std::nullopt);
        ++samplesSinceClear;
      }
    } else if (op % 4 == 2) {
      segmentStart = (op & 4) != 0 ? static_cast<std::int64_t>(input.Number(2)) * 1000 * kUnitsPerMs
                                   : static_cast<std::int64_t>(input.Number(8));
      list.Clear();
      samplesSinceClear = 0;
    } else {
      playback.running = (op & 4) != 0;
      playback.now = static_cast<std::uint32_t>(input.Number(4));
    }
    CheckList(list, samplesSinceClear);
  }
  return 0;
}
