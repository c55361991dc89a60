#include "subtitle/subtitle_list.h"

#include <algorithm>
#include <new>

#include "subtitle/srt_reader.h"
#include "subtitle/ssa_reader.h"
#include "subtitle/text_decoding.h"

namespace zorvi {
namespace {

TextUnit LowerAscii(TextUnit unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<TextUnit>(unit + (u'a' - u'A')) : unit;
}

bool EqualsIgnoringCase(TextView a, TextView b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](TextUnit x, TextUnit y) { return LowerAscii(x) == LowerAscii(y); });
}

}  // namespace

SubtitleFileKind KindFromPath(const Text& path) {
  const std::size_t dot = path.rfind(u'.');
  if (dot == Text::npos) return SubtitleFileKind::kOther;
  const TextView extension = TextView(path).substr(dot);
  if (EqualsIgnoringCase(extension, ZT(".srt"))) return SubtitleFileKind::kSrt;
  if (EqualsIgnoringCase(extension, ZT(".ssa")) || EqualsIgnoringCase(extension, ZT(".ass")))
    return SubtitleFileKind::kSsa;
  return SubtitleFileKind::kOther;
}

int SubtitleList::LoadFile(const Text& path) {
  std::lock_guard<std::mutex> lock(renderLock_);
  RemoveAll();
  Text text;
  if (!ReadSubtitleText(path, text)) {
    ReleaseStorage();
    return 0;
  }
  const int count = ParseText(text, KindFromPath(path));
  if (count == 0) ReleaseStorage();
  return count;
}

void SubtitleList::Clear() {
  std::lock_guard<std::mutex> lock(renderLock_);
  RemoveAll();
  ReleaseStorage();
}

void SubtitleList::AddEntry(const SubtitleEntry& entry) {
  std::lock_guard<std::mutex> lock(renderLock_);
  if (position_ != nullptr && position_->IsRunning()) DropEndedEntries(position_->CurrentTimeMs());
  const int countBefore = Count();
  const int index = InsertOrMerge(entry);
  if (Count() > countBefore) {
    if (currentIndex_ >= index) ++currentIndex_;
  } else if (currentIndex_ == index) {
    // Merged into the entry on screen: the index stays, the longer text is drawn.
    shownTextChanged_ = true;
  }
}

EntryMatch SubtitleList::FindEntryAt(std::uint32_t time, std::uint32_t fadeWindow) const {
  const std::size_t next = FirstStartingAtOrAfter(time);
  const SubtitleEntry* q = next < entries_.size() ? &entries_[next] : nullptr;
  const SubtitleEntry* p = next > 0 ? &entries_[next - 1] : nullptr;
  const auto indexOf = [this](const SubtitleEntry* entry) {
    return static_cast<int>(entry - entries_.data());
  };
  if (q != nullptr && q->start <= time && time < q->end) return {indexOf(q), kFadeNone};
  if (p != nullptr && p->start <= time && time < p->end) return {indexOf(p), kFadeNone};
  if (fadeWindow == 0) return {};
  // 64-bit sums: a window added near the end of the 32-bit range must not wrap.
  const std::uint64_t windowEnd = std::uint64_t{time} + fadeWindow;
  if (q != nullptr && windowEnd >= q->start) return {indexOf(q), kFadeIn};
  if (p != nullptr && time < std::uint64_t{p->end} + fadeWindow) return {indexOf(p), kFadeOut};
  return {};
}

int SubtitleList::ParseText(TextView text, SubtitleFileKind kind) {
  RemoveAll();
  if (kind == SubtitleFileKind::kSsa) {
    ReadSsa(text, entries_);
  } else {
    ReadSrt(text, entries_);
  }
  try {
    entries_.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    // The entries stay in their larger storage.
  }
  // Files are nearly always in order already; the check saves the sort.
  const auto byStart = [](const SubtitleEntry& a, const SubtitleEntry& b) {
    return a.start < b.start;
  };
  if (!std::is_sorted(entries_.begin(), entries_.end(), byStart))
    std::stable_sort(entries_.begin(), entries_.end(), byStart);
  std::vector<std::uint32_t> starts(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) starts[i] = entries_[i].start;
  starts_.swap(starts);
  return Count();
}

int SubtitleList::InsertOrMerge(const SubtitleEntry& entry) {
  const std::size_t index = FirstStartingAtOrAfter(entry.start);
  if (index < entries_.size() && entries_[index].start == entry.start &&
      entries_[index].end == entry.end) {
    entries_[index].text += u'\n';
    entries_[index].text += entry.text;
  } else {
    const auto offset = static_cast<std::ptrdiff_t>(index);
    entries_.insert(entries_.begin() + offset, entry);
    starts_.insert(starts_.begin() + offset, entry.start);
  }
  return static_cast<int>(index);
}

// The array keeps its storage, so that a file read next reuses it, and the
// entry texts' memory goes straight to the allocator for the new entries.
void SubtitleList::RemoveAll() {
  SetCurrentIndex(kSelectionInvalid);
  entries_.clear();
  starts_.clear();
}

// An empty list gives its memory back.
void SubtitleList::ReleaseStorage() {
  SubtitleEntries().swap(entries_);
  std::vector<std::uint32_t>().swap(starts_);
}

std::size_t SubtitleList::FirstStartingAtOrAfter(std::uint32_t time) const {
  return static_cast<std::size_t>(std::lower_bound(starts_.begin(), starts_.end(), time) -
                                  starts_.begin());
}

// Removing from the last entry to the first, each removal at k moves a current
// index >= k down by one; that equals subtracting the removals at or below it.
void SubtitleList::DropEndedEntries(std::uint32_t now) {
  const int current = currentIndex_;
  int removedAtOrBelowCurrent = 0;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].end <= now) {
      if (current >= 0 && i <= static_cast<std::size_t>(current)) ++removedAtOrBelowCurrent;
      continue;
    }
    if (kept != i) {
      entries_[kept] = std::move(entries_[i]);
      starts_[kept] = starts_[i];
    }
    ++kept;
  }
  entries_.resize(kept);
  starts_.resize(kept);
  currentIndex_ = current - removedAtOrBelowCurrent;
}

}  // namespace zorvi
