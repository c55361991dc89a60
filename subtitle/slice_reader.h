// Reading a subtitle text that arrives in slices, as a file load decodes it:
// the readers' common face and the chunked store of the entries they make.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "subtitle/subtitle_entry.h"
#include "subtitle/text_decoding.h"

namespace zorvi {

// Entries as a reader makes them, in chunks of a fixed size: none is moved
// while more come, and no array grows by doubling. Taken into one array of
// the exact size at the end, chunk by chunk.
class CEntryChunks {
 public:
  void push_back(SubtitleEntry&& entry) {
    if (chunks_.empty() || chunks_.back().size() == kChunkEntries) {
      chunks_.emplace_back();
      chunks_.back().reserve(kChunkEntries);
    }
    chunks_.back().push_back(std::move(entry));
    ++size_;
  }

  std::size_t size() const { return size_; }

  // Moves every entry, in order, into the empty `entries`, allocated once at
  // their number unless it has the room; each chunk is freed once moved.
  // Throws std::bad_alloc, the entries still here, when memory runs out.
  void MoveTo(SubtitleEntries& entries) {
    if (entries.capacity() < size_) {
      SubtitleEntries sized;
      sized.reserve(size_);
      entries.swap(sized);
    }
    for (SubtitleEntries& chunk : chunks_) {
      for (SubtitleEntry& entry : chunk) entries.push_back(std::move(entry));
      SubtitleEntries().swap(chunk);
    }
    chunks_.clear();
    size_ = 0;
  }

 private:
  // 48 KiB or so a chunk: small beside a file's entries, large beside an allocation.
  static constexpr std::size_t kChunkEntries = 1024;
  std::vector<SubtitleEntries> chunks_;
  std::size_t size_ = 0;
};

// A reader fed the slices of a text, each cut just after a CR or LF, which
// makes the entries the whole-text reader makes of their concatenation.
class SubtitleSliceReader {
 public:
  virtual ~SubtitleSliceReader() = default;
  // Throws std::bad_alloc when memory runs out.
  virtual void Read(TextView slice) = 0;
  // After the last slice: the last entry is made.
  virtual void Finish() = 0;
};

// Feeds each line of a whole text to a reader of lines (one with
// Line(content) and Finish(), as below) and returns what Finish returns.
template <typename LineReader>
auto FeedLines(TextView text, LineReader& reader) {
  CLineReader lines(text);
  TextLine line;
  while (lines.Next(line)) reader.Line(line.content);
  return reader.Finish();
}

// SubtitleSliceReader over a reader of lines: one with Line(content) for
// each line of the text in turn and Finish() at its end.
template <typename LineReader>
class CLineFedSliceReader final : public SubtitleSliceReader {
 public:
  explicit CLineFedSliceReader(CEntryChunks& entries) : reader_(entries) {}
  void Read(TextView slice) override {
    lines_.Read(slice, [this](TextView content) { reader_.Line(content); });
  }
  void Finish() override {
    lines_.Finish([this](TextView content) { reader_.Line(content); });
    reader_.Finish();
  }

 private:
  CSlicedLineReader lines_;
  LineReader reader_;
};

}  // namespace zorvi
