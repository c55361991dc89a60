// The one timeline of subtitle entries that is shown: filled from a file at
// once or from an embedded stream entry by entry, asked about every frame
// which entry is due.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "subtitle/entry_tree.h"
#include "subtitle/fade_state.h"
#include "subtitle/subtitle_entry.h"
#include "subtitle/subtitle_formats.h"
#include "subtitle/text_decoding.h"

namespace zorvi {

// What the list needs to know of the playing filter when an entry arrives.
// Called with the render lock held, so it must not take that lock.
class IPlaybackPosition {
 public:
  virtual ~IPlaybackPosition() = default;
  virtual bool IsRunning() const = 0;
  // The media time now, in ms, for the output pin's segment.
  virtual std::uint32_t CurrentTimeMs() const = 0;
};

// An entry FindEntryAt found due, and how it is shown.
struct EntryMatch {
  int index = -1;  // -1: nothing is due
  FadeState fade = kFadeNone;
};

// Values of the current index besides the index of the entry on screen.
inline constexpr int kSelectionInvalid = -2;  // select and draw afresh
inline constexpr int kNothingShown = -1;

class SubtitleList {
 public:
  SubtitleList() = default;
  SubtitleList(const SubtitleList&) = delete;
  SubtitleList& operator=(const SubtitleList&) = delete;

  // Guards the entries, the current index and the pin's drawing state.
  std::mutex& RenderLock() { return renderLock_; }

  // Not owned; null means the filter is never running. Set before streaming.
  void SetPlaybackPosition(const IPlaybackPosition* position) { position_ = position; }

  // Replaces the entries with those of the file and invalidates the selection;
  // 0 when it cannot be read or holds none, and the list is then empty.
  // Reading, decoding, parsing and sorting run without the render lock, into
  // storage of the call's own, so frames go on meanwhile; the lock is taken
  // only to swap that storage in, and the old entries are freed after it
  // (both are held for that moment). An AddEntry or Clear meanwhile acts on
  // the old entries, as if it had come first; of two loads at once the one
  // that swaps last stays.
  // The file's bytes are decoded a slice at a time (see DecodeSubtitleSlices),
  // so that only one slice's text is held beside the entries.
  int LoadFile(const Text& path);

  // LoadFile of a file's bytes already in memory, read as `kind`.
  int LoadBytes(const std::uint8_t* data, std::size_t size, SubtitleFileKind kind);

  // About how many bytes a load decodes at a time; set before loading. Tests
  // make it tiny, to cut the text at every line.
  void SetLoadSliceBytes(std::size_t bytes) { loadSliceBytes_ = bytes; }

  // Removes every entry. Takes the render lock.
  void Clear();

  // Adds an entry of an embedded stream after dropping the entries that have
  // ended, keeping the current index on the same entry. A merge into the
  // entry on screen marks its text changed. Takes the render lock. Costs a
  // logarithmic time for the entry and for each entry dropped, once the
  // entries of a file that were there have moved to the tree. Throws
  // std::bad_alloc, the entry not added, when memory runs out.
  void AddEntry(const SubtitleEntry& entry);

  // The rest need the render lock held by the caller.

  // The entry due at `time`: one that covers it, else within `fadeWindow` ms
  // before its start (fading in) or after its end (fading out). Only the
  // first entry starting at or after `time` and the one before it are looked
  // at. A time below 0 (a delay not yet passed) is before every entry.
  EntryMatch FindEntryAt(std::int64_t time, std::uint32_t fadeWindow) const;

  // Rebuilds the entries from a whole subtitle text; returns their count.
  int ParseText(TextView text, SubtitleFileKind kind);

  // Puts the entry at its place by start, or appends its text as a new line
  // to an entry with the same start and end, within the ceiling of an
  // entry's text. Returns the index it went to.
  int InsertOrMerge(const SubtitleEntry& entry);

  int Count() const { return static_cast<int>(entries_.size() + streamed_.Size()); }
  // `index` must be below Count(). Logarithmic for the entries of a stream.
  const SubtitleEntry& Entry(int index) const {
    const auto i = static_cast<std::size_t>(index);
    return entries_.empty() ? streamed_.At(i) : entries_[i];
  }

  // kSelectionInvalid, kNothingShown or the index of the entry on screen.
  int CurrentIndex() const { return currentIndex_; }
  // Also forgets a text change of the entry that was on screen.
  void SetCurrentIndex(int index) {
    currentIndex_ = index;
    shownTextChanged_ = false;
  }
  // True once after a merge changed the text of the entry on screen, which
  // must then be drawn again.
  bool TakeShownTextChanged() { return std::exchange(shownTextChanged_, false); }

 private:
  struct Placement {
    int index;
    bool inserted;     // a new entry, not a merge
    bool textChanged;  // a merge that added text (a full one adds none)
  };
  Placement Place(const SubtitleEntry& entry);
  int TakeLoaded(SubtitleEntries& entries, std::vector<std::uint32_t>& starts);
  void RemoveAll();
  void ReleaseStorage();
  std::size_t FirstStartingAtOrAfter(std::uint32_t time) const;
  void MoveEntriesIntoTree();
  void DropEndedEntries(std::uint32_t now);

  std::mutex renderLock_;
  const IPlaybackPosition* position_ = nullptr;
  std::size_t loadSliceBytes_ = kDefaultSliceBytes;
  // The entries are in one of two places, the other empty: those of a file
  // in an array, where they take least memory, or, from the first entry added
  // one by one on, in a tree, where adding one anywhere and dropping ended
  // ones never costs a pass over them all.
  SubtitleEntries entries_;
  // The array's starts side by side: the searches touch far less memory.
  std::vector<std::uint32_t> starts_;
  CEntryTree streamed_;
  int currentIndex_ = kSelectionInvalid;
  bool shownTextChanged_ = false;
};

}  // namespace zorvi
