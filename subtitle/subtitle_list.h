// The track: the one timeline of subtitle entries that is shown, filled from
// a file at once or from an embedded stream entry by entry, asked what is due
// at a time. It holds no lock and knows nothing of what is on screen: the
// presenter (subtitle_presenter.h) owns it, with the lock that guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/text.h"
#include "subtitle/entry_tree.h"
#include "subtitle/fade_state.h"
#include "subtitle/subtitle_entry.h"
#include "subtitle/subtitle_formats.h"
#include "subtitle/text_decoding.h"

namespace zorvi {

// An entry FindEntryAt found due, and how it is shown.
struct EntryMatch {
  int index = -1;  // -1: nothing is due
  FadeState fade = kFadeNone;
};

class SubtitleList {
 public:
  SubtitleList() = default;
  SubtitleList(const SubtitleList&) = delete;
  SubtitleList& operator=(const SubtitleList&) = delete;

  // Replaces the entries with those of the file; 0 when it cannot be read or
  // holds none, and the list is then empty. The file's bytes are decoded a
  // slice at a time (see DecodeSubtitleSlices), so that only one slice's text
  // is held beside the entries.
  int LoadFile(const Text& path);

  // LoadFile of a file's bytes already in memory, read as `kind`.
  int LoadBytes(const std::uint8_t* data, std::size_t size, SubtitleFileKind kind);

  // About how many bytes a load decodes at a time; set before loading. Tests
  // make it tiny, to cut the text at every line.
  void SetLoadSliceBytes(std::size_t bytes) { loadSliceBytes_ = bytes; }
  std::size_t LoadSliceBytes() const { return loadSliceBytes_; }

  // Removes every entry and gives the storage back.
  void Clear();

  // Exchanges the entries of the two lists.
  void Swap(SubtitleList& other) noexcept;

  // Adds an entry of an embedded stream at its place by start, or appends its
  // text as a new line to an entry of the same times and place. Costs a
  // logarithmic time, once the entries of a file that were there have moved
  // to the tree. Throws std::bad_alloc, the entry not added, when memory runs out.
  void AddEntry(const SubtitleEntry& entry) { Place(entry); }

  // Removes the entries whose end is not after `deadline`; returns how many.
  // Logarithmic for each entry removed. Throws std::bad_alloc, nothing
  // removed, when memory runs out moving the entries of a file to the tree.
  std::size_t DropEndedBy(std::uint32_t deadline);

  // Appends, in order, the entries that start at or before `startAtMost` and
  // end after `endAbove` (the ones a window of time touches): the last `cap`
  // of them, if there are more. Costs a search and the entries found, plus
  // those passed over in the shadow of a long entry before them.
  void CollectOverlapping(std::int64_t startAtMost, std::int64_t endAbove,
                          std::vector<const SubtitleEntry*>& out, std::size_t cap) const;

  // The index of the first entry starting after `time` (Count() if none).
  int FirstStartingAfter(std::int64_t time) const;

  // The entry due at `time` by the rules of a single entry on screen: one
  // that covers it, else within `fadeWindow` ms before its start (fading in)
  // or after its end (fading out). Only the first entry starting at or after
  // `time` and the one before it are looked at. A time below 0 (a delay not
  // yet passed) is before every entry.
  EntryMatch FindEntryAt(std::int64_t time, std::uint32_t fadeWindow) const;

  // Rebuilds the entries from a whole subtitle text; returns their count.
  int ParseText(TextView text, SubtitleFileKind kind);

  // AddEntry that returns the index the entry went to, or was merged into.
  int InsertOrMerge(const SubtitleEntry& entry) { return Place(entry).index; }

  int Count() const { return static_cast<int>(entries_.size() + streamed_.Size()); }
  // `index` must be below Count(). Logarithmic for the entries of a stream.
  const SubtitleEntry& Entry(int index) const {
    const auto i = static_cast<std::size_t>(index);
    return entries_.empty() ? streamed_.At(i) : entries_[i];
  }

 private:
  struct Placement {
    int index;
    bool inserted;  // a new entry, not a merge
  };
  Placement Place(const SubtitleEntry& entry);
  void TakeLoaded(SubtitleEntries& entries, std::vector<std::uint32_t>& starts);
  void RemoveAll();
  void ReleaseStorage();
  std::size_t FirstStartingAtOrAfter(std::uint32_t time) const;
  void MoveEntriesIntoTree();

  std::size_t loadSliceBytes_ = kDefaultSliceBytes;
  // The entries are in one of two places, the other empty: those of a file
  // in an array, where they take least memory, or, from the first entry added
  // one by one on, in a tree, where adding one anywhere and dropping ended
  // ones never costs a pass over them all.
  SubtitleEntries entries_;
  // The array's starts side by side: the searches touch far less memory.
  std::vector<std::uint32_t> starts_;
  // The latest end among the array's entries up to each one: a search back
  // for the entries still running stops where none before can be.
  std::vector<std::uint32_t> latestEnds_;
  CEntryTree streamed_;
};

}  // namespace zorvi
