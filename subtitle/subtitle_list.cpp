#include "subtitle/subtitle_list.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>

#include "platform/trace.h"
#include "subtitle/bounded_text.h"
#include "subtitle/text_decoding.h"

namespace zorvi {
namespace {

// Stable by start. Sorting (start, position) keys and then moving each entry
// once along the cycles of the new order costs 8 bytes an entry, where a merge
// sort of the entries would want room for half of them. Positions fit in 32
// bits: a file under 1 GiB holds far fewer entries.
void SortByStart(SubtitleEntries& entries) {
  const auto byStart = [](const SubtitleEntry& a, const SubtitleEntry& b) {
    return a.start < b.start;
  };
  // Files are nearly always in order already; the check saves the sort.
  if (std::is_sorted(entries.begin(), entries.end(), byStart)) return;
  std::vector<std::uint64_t> source(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    source[i] = std::uint64_t{entries[i].start} << 32 | i;
  std::sort(source.begin(), source.end());
  for (std::uint64_t& key : source) key &= 0xFFFFFFFFu;  // where each place takes its entry from
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] == i) continue;
    SubtitleEntry held = std::move(entries[i]);
    std::size_t place = i;
    for (;;) {
      const auto from = static_cast<std::size_t>(source[place]);
      source[place] = place;
      if (from == i) {
        entries[place] = std::move(held);
        break;
      }
      entries[place] = std::move(entries[from]);
      place = from;
    }
  }
}

// Sorts the entries just read and lists their starts in `starts`.
void SortAndListStarts(SubtitleEntries& entries, std::vector<std::uint32_t>& starts) {
  SortByStart(entries);
  std::vector<std::uint32_t> made(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) made[i] = entries[i].start;
  starts.swap(made);
}

// An empty result holds no storage.
void ReleaseIfEmpty(SubtitleEntries& entries, std::vector<std::uint32_t>& starts) {
  if (!entries.empty()) return;
  SubtitleEntries().swap(entries);
  std::vector<std::uint32_t>().swap(starts);
}

// Reads the entries of a whole text into the empty `entries`, sorted by start,
// and their starts into `starts`. Throws std::bad_alloc when memory runs out.
void ReadSortedEntries(TextView text, SubtitleFileKind kind, SubtitleEntries& entries,
                       std::vector<std::uint32_t>& starts) {
  const SubtitleFileReader& reader = FormatOfKind(kind).reader;
  // Counted first, the array is allocated once at its size: growing it by
  // doubling would want three times its size while it moves.
  const std::size_t count = reader.count(text);
  if (entries.capacity() < count) {
    SubtitleEntries().swap(entries);
    entries.reserve(count);
  }
  reader.read(text, entries);
  try {
    entries.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    // The entries stay in their larger storage.
  }
  SortAndListStarts(entries, starts);
}

// ReadSortedEntries that fails as a whole: out of memory nothing of the text
// is kept.
void ReadSortedEntriesOrNone(TextView text, SubtitleFileKind kind, SubtitleEntries& entries,
                             std::vector<std::uint32_t>& starts) {
  try {
    ReadSortedEntries(text, kind, entries, starts);
  } catch (const std::bad_alloc&) {
    entries.clear();
  } catch (const std::length_error&) {
    entries.clear();
  }
  ReleaseIfEmpty(entries, starts);
}

// The entries of a text that decode(use) hands to use slice by slice, into
// the empty `entries`, sorted by start, and their starts into `starts`; false
// when decode finds no text. Only one slice of the text is held at a time,
// beside the entries. Fails as a whole: out of memory nothing is kept.
template <typename Decode>
bool ReadSlicedEntries(Decode decode, SubtitleFileKind kind, SubtitleEntries& entries,
                       std::vector<std::uint32_t>& starts) {
  bool decoded = false;
  try {
    CEntryChunks made;
    const std::unique_ptr<SubtitleSliceReader> reader = FormatOfKind(kind).reader.open(made);
    const auto read = [&reader](TextView slice) { reader->Read(slice); };
    decoded = decode(CTextSliceUse(read));
    if (decoded) {
      reader->Finish();
      made.MoveTo(entries);
      SortAndListStarts(entries, starts);
    }
  } catch (const std::bad_alloc&) {
    entries.clear();
  } catch (const std::length_error&) {
    entries.clear();
  }
  ReleaseIfEmpty(entries, starts);
  return decoded;
}

// The entries of the file at `path` into the empty `entries` and `starts`.
void ReadFileEntries(const Text& path, std::size_t sliceBytes, SubtitleEntries& entries,
                     std::vector<std::uint32_t>& starts) {
  const auto decode = [&](const CTextSliceUse& use) {
    return ReadSubtitleSlices(path, sliceBytes, use);
  };
  if (!ReadSlicedEntries(decode, KindFromPath(path), entries, starts)) {
    platform::Trace(ZT("load: the file cannot be read or decoded"), path);
    return;
  }
  if (entries.empty()) platform::Trace(ZT("load: no subtitle entries"), path);
}

// The latest end among entries[0..i], for each i.
std::vector<std::uint32_t> LatestEnds(const SubtitleEntries& entries) {
  std::vector<std::uint32_t> latest(entries.size());
  std::uint32_t running = 0;
  for (std::size_t i = 0; i < entries.size(); ++i)
    latest[i] = running = std::max(running, entries[i].end);
  return latest;
}

}  // namespace

int SubtitleList::LoadFile(const Text& path) {
  // Declared before the swap, the old storage is freed after it.
  SubtitleEntries entries;
  std::vector<std::uint32_t> starts;
  ReadFileEntries(path, loadSliceBytes_, entries, starts);
  TakeLoaded(entries, starts);
  return Count();
}

int SubtitleList::LoadBytes(const std::uint8_t* data, std::size_t size, SubtitleFileKind kind) {
  SubtitleEntries entries;
  std::vector<std::uint32_t> starts;
  const auto decode = [&](const CTextSliceUse& use) {
    DecodeSubtitleSlices(data, size, loadSliceBytes_, use);
    return true;
  };
  ReadSlicedEntries(decode, kind, entries, starts);
  TakeLoaded(entries, starts);
  return Count();
}

// Swaps in what a load read; the old entries come back in the arguments.
void SubtitleList::TakeLoaded(SubtitleEntries& entries, std::vector<std::uint32_t>& starts) {
  std::vector<std::uint32_t> latest;
  try {
    latest = LatestEnds(entries);
  } catch (const std::bad_alloc&) {
    entries.clear();  // out of memory nothing of the file is kept
    starts.clear();
  }
  CEntryTree streamed;
  entries_.swap(entries);
  starts_.swap(starts);
  latestEnds_.swap(latest);
  streamed_.Swap(streamed);
}

void SubtitleList::Clear() {
  RemoveAll();
  ReleaseStorage();
}

void SubtitleList::Swap(SubtitleList& other) noexcept {
  entries_.swap(other.entries_);
  starts_.swap(other.starts_);
  latestEnds_.swap(other.latestEnds_);
  streamed_.Swap(other.streamed_);
}

std::size_t SubtitleList::DropEndedBy(std::uint32_t deadline) {
  MoveEntriesIntoTree();
  const std::size_t before = streamed_.Size();
  streamed_.DropEnded(deadline, 0);
  return before - streamed_.Size();
}

void SubtitleList::CollectOverlapping(std::int64_t startAtMost, std::int64_t endAbove,
                                      std::vector<const SubtitleEntry*>& out,
                                      std::size_t cap) const {
  if (entries_.empty()) return streamed_.CollectOverlapping(startAtMost, endAbove, out, cap);
  if (startAtMost < 0) return;
  const auto bound = static_cast<std::uint32_t>(std::min<std::int64_t>(startAtMost, UINT32_MAX));
  std::size_t i = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), bound) -
                                           starts_.begin());
  const std::size_t first = out.size();
  while (i > 0 && latestEnds_[i - 1] > endAbove && out.size() - first < cap) {
    --i;
    if (entries_[i].end > endAbove) out.push_back(&entries_[i]);
  }
  std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

int SubtitleList::FirstStartingAfter(std::int64_t time) const {
  if (time < 0) return 0;
  if (time >= UINT32_MAX) return Count();
  const auto after = static_cast<std::uint32_t>(time) + 1;
  if (entries_.empty()) return static_cast<int>(streamed_.FindBound(after).rank);
  return static_cast<int>(FirstStartingAtOrAfter(after));
}

EntryMatch SubtitleList::FindEntryAt(std::int64_t time, std::uint32_t fadeWindow) const {
  // Entries start at 0 or later: a time before 0 finds the first as next.
  const auto from = static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(time, 0, std::numeric_limits<std::uint32_t>::max()));
  CEntryTree::Bound bound{};
  if (entries_.empty()) {
    bound = streamed_.FindBound(from);
  } else {
    bound.rank = FirstStartingAtOrAfter(from);
    bound.next = bound.rank < entries_.size() ? &entries_[bound.rank] : nullptr;
    bound.previous = bound.rank > 0 ? &entries_[bound.rank - 1] : nullptr;
  }
  const SubtitleEntry* q = bound.next;
  const SubtitleEntry* p = bound.previous;
  const int qIndex = static_cast<int>(bound.rank);
  if (q != nullptr && q->start <= time && time < q->end) return {qIndex, kFadeNone};
  if (p != nullptr && p->start <= time && time < p->end) return {qIndex - 1, kFadeNone};
  if (fadeWindow == 0) return {};
  // 64-bit sums: a window added near the end of the 32-bit range must not wrap.
  const std::int64_t windowEnd = time + fadeWindow;
  if (q != nullptr && windowEnd >= q->start) return {qIndex, kFadeIn};
  if (p != nullptr && time < std::int64_t{p->end} + fadeWindow) return {qIndex - 1, kFadeOut};
  return {};
}

int SubtitleList::ParseText(TextView text, SubtitleFileKind kind) {
  RemoveAll();
  ReadSortedEntriesOrNone(text, kind, entries_, starts_);
  try {
    latestEnds_ = LatestEnds(entries_);
  } catch (const std::bad_alloc&) {
    RemoveAll();
  }
  return Count();
}

SubtitleList::Placement SubtitleList::Place(const SubtitleEntry& entry) {
  MoveEntriesIntoTree();
  const CEntryTree::Bound bound = streamed_.FindBound(entry.start);
  const int index = static_cast<int>(bound.rank);
  const SubtitleEntry* same = bound.next;
  if (same != nullptr && same->start == entry.start && same->end == entry.end &&
      SamePlace(*same, entry)) {
    // A stream that repeats its times must not grow one entry without end.
    AppendLineBounded(streamed_.At(bound.rank).text, entry.text);
    return {index, false};
  }
  streamed_.InsertBeforeEqualStarts(entry);
  return {index, true};
}

// Once: the entries of a file that a stream adds to. Throws std::bad_alloc,
// the entries staying in the array, when memory runs out.
void SubtitleList::MoveEntriesIntoTree() {
  if (entries_.empty()) return;
  streamed_.Assign(entries_);
  ReleaseStorage();
}

// The array keeps its storage, so that a text parsed next reuses it, and the
// entry texts' memory goes straight to the allocator for the new entries.
void SubtitleList::RemoveAll() {
  entries_.clear();
  starts_.clear();
  latestEnds_.clear();
  streamed_.Clear();
}

// An empty array gives its memory back.
void SubtitleList::ReleaseStorage() {
  SubtitleEntries().swap(entries_);
  std::vector<std::uint32_t>().swap(starts_);
  std::vector<std::uint32_t>().swap(latestEnds_);
}

std::size_t SubtitleList::FirstStartingAtOrAfter(std::uint32_t time) const {
  return static_cast<std::size_t>(std::lower_bound(starts_.begin(), starts_.end(), time) -
                                  starts_.begin());
}

}  // namespace zorvi
