// The entries of an embedded stream, ordered by start in a balanced tree
// (a treap) that knows each subtree's size and earliest and latest end: an
// entry goes in anywhere, is found by its place in the order, the entries
// that have ended come out, each in logarithmic time, however the stream
// orders them, and those running at a time are found without a pass over all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "subtitle/subtitle_entry.h"

namespace zorvi {

class CEntryTree {
 public:
  CEntryTree() = default;
  CEntryTree(const CEntryTree&) = delete;
  CEntryTree& operator=(const CEntryTree&) = delete;
  ~CEntryTree() { Clear(); }

  std::size_t Size() const { return SizeOf(root_); }
  void Clear();
  void Swap(CEntryTree& other) noexcept;

  // `rank` must be below Size().
  const SubtitleEntry& At(std::size_t rank) const;
  SubtitleEntry& At(std::size_t rank);

  // Where entries starting at `start` begin: the rank of the first entry
  // whose start is not below it (Size() if none), that entry and the one
  // just before it (null where there is none).
  struct Bound {
    std::size_t rank;
    const SubtitleEntry* next;
    const SubtitleEntry* previous;
  };
  Bound FindBound(std::uint32_t start) const;

  // Inserts the entry before every entry of the same start, at `Bound.rank`.
  // Throws std::bad_alloc, leaving the tree as it was, when memory runs out.
  void InsertBeforeEqualStarts(const SubtitleEntry& entry);

  // Takes over the entries, which must be sorted by start, in their order,
  // leaving `sorted` empty. Throws std::bad_alloc, leaving both as they were,
  // when memory runs out. The tree must be empty.
  void Assign(SubtitleEntries& sorted);

  // Removes every entry whose end is not above `now`; returns how many of
  // them stood at or below rank `rank` before (the ranks count from 0).
  std::size_t DropEnded(std::uint32_t now, std::size_t rank);

  // Appends, in order, the entries that start at or before `startAtMost` and
  // end after `endAbove`: the last `cap` of them, if there are more.
  void CollectOverlapping(std::int64_t startAtMost, std::int64_t endAbove,
                          std::vector<const SubtitleEntry*>& out, std::size_t cap) const;

 private:
  struct Node;
  static std::size_t SizeOf(const Node* node);
  static void Update(Node* node);
  static void Split(Node* node, std::uint32_t start, Node*& below, Node*& rest);
  static Node* Merge(Node* left, Node* right);
  static Node* Build(Node** nodes, std::size_t count);
  static void HeapOrderPriorities(Node* node);
  static void CollectIn(const Node* node, std::int64_t startAtMost, std::int64_t endAbove,
                        std::vector<const SubtitleEntry*>& out, std::size_t& left);
  static Node* DropEndedIn(Node* node, std::uint32_t now, std::size_t firstRank, std::size_t rank,
                           std::size_t& removedAtOrBelow);
  std::uint32_t NextPriority();

  Node* root_ = nullptr;
  std::uint32_t random_ = 0x9E3779B9u;
};

}  // namespace zorvi
