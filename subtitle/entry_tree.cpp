#include "subtitle/entry_tree.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zorvi {

// A node is above its children in priority and after its left subtree in
// start: random priorities keep the depth logarithmic whatever the order of
// the starts.
struct CEntryTree::Node {
  Node(const SubtitleEntry& from, std::uint32_t rank) : entry(from), priority(rank) {}
  Node(SubtitleEntry&& from, std::uint32_t rank) noexcept
      : entry(std::move(from)), priority(rank) {}

  SubtitleEntry entry;
  Node* left = nullptr;
  Node* right = nullptr;
  std::size_t size = 1;              // of the subtree
  std::uint32_t minEnd = entry.end;  // of the subtree
  std::uint32_t maxEnd = entry.end;  // of the subtree
  std::uint32_t priority;
};

std::size_t CEntryTree::SizeOf(const Node* node) { return node != nullptr ? node->size : 0; }

void CEntryTree::Update(Node* node) {
  node->size = 1 + SizeOf(node->left) + SizeOf(node->right);
  node->minEnd = node->maxEnd = node->entry.end;
  for (const Node* child : {node->left, node->right}) {
    if (child == nullptr) continue;
    node->minEnd = std::min(node->minEnd, child->minEnd);
    node->maxEnd = std::max(node->maxEnd, child->maxEnd);
  }
}

// From the last entry back, entering only subtrees that can hold an entry
// still running after `endAbove` and skipping entries that start after
// `startAtMost`, until `left` are found. The depth is logarithmic, and so is
// the recursion.
void CEntryTree::CollectIn(const Node* node, std::int64_t startAtMost, std::int64_t endAbove,
                           std::vector<const SubtitleEntry*>& out, std::size_t& left) {
  if (node == nullptr || node->maxEnd <= endAbove || left == 0) return;
  if (node->entry.start <= startAtMost) {
    CollectIn(node->right, startAtMost, endAbove, out, left);
    if (left == 0) return;
    if (node->entry.end > endAbove) {
      out.push_back(&node->entry);
      --left;
    }
  }
  CollectIn(node->left, startAtMost, endAbove, out, left);
}

void CEntryTree::CollectOverlapping(std::int64_t startAtMost, std::int64_t endAbove,
                                    std::vector<const SubtitleEntry*>& out, std::size_t cap) const {
  const std::size_t first = out.size();
  std::size_t left = cap;
  CollectIn(root_, startAtMost, endAbove, out, left);
  std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

// Turns left children into right ones until there are none, deleting on the
// way: no recursion, however deep the tree.
void CEntryTree::Clear() {
  while (root_ != nullptr) {
    if (Node* left = root_->left) {
      root_->left = left->right;
      left->right = root_;
      root_ = left;
    } else {
      Node* next = root_->right;
      delete root_;
      root_ = next;
    }
  }
}

void CEntryTree::Swap(CEntryTree& other) noexcept {
  std::swap(root_, other.root_);
  std::swap(random_, other.random_);
}

const SubtitleEntry& CEntryTree::At(std::size_t rank) const {
  const Node* node = root_;
  for (;;) {
    const std::size_t before = SizeOf(node->left);
    if (rank == before) return node->entry;
    if (rank < before) {
      node = node->left;
    } else {
      rank -= before + 1;
      node = node->right;
    }
  }
}

SubtitleEntry& CEntryTree::At(std::size_t rank) {
  return const_cast<SubtitleEntry&>(std::as_const(*this).At(rank));
}

CEntryTree::Bound CEntryTree::FindBound(std::uint32_t start) const {
  Bound bound{0, nullptr, nullptr};
  for (const Node* node = root_; node != nullptr;) {
    if (node->entry.start < start) {
      bound.previous = &node->entry;
      bound.rank += SizeOf(node->left) + 1;
      node = node->right;
    } else {
      bound.next = &node->entry;
      node = node->left;
    }
  }
  return bound;
}

// `below` takes the entries starting before `start`, `rest` the others.
void CEntryTree::Split(Node* node, std::uint32_t start, Node*& below, Node*& rest) {
  if (node == nullptr) {
    below = rest = nullptr;
    return;
  }
  if (node->entry.start < start) {
    Split(node->right, start, node->right, rest);
    below = node;
  } else {
    Split(node->left, start, below, node->left);
    rest = node;
  }
  Update(node);
}

// Every entry of `left` comes before every entry of `right`.
CEntryTree::Node* CEntryTree::Merge(Node* left, Node* right) {
  if (left == nullptr) return right;
  if (right == nullptr) return left;
  if (left->priority > right->priority) {
    left->right = Merge(left->right, right);
    Update(left);
    return left;
  }
  right->left = Merge(left, right->left);
  Update(right);
  return right;
}

void CEntryTree::InsertBeforeEqualStarts(const SubtitleEntry& entry) {
  Node* node = new Node(entry, NextPriority());  // the one step that can fail
  Node* below = nullptr;
  Node* rest = nullptr;
  Split(root_, entry.start, below, rest);
  root_ = Merge(Merge(below, node), rest);
}

// A balanced tree of the nodes in their order.
CEntryTree::Node* CEntryTree::Build(Node** nodes, std::size_t count) {
  if (count == 0) return nullptr;
  const std::size_t middle = count / 2;
  Node* node = nodes[middle];
  node->left = Build(nodes, middle);
  node->right = Build(nodes + middle + 1, count - middle - 1);
  Update(node);
  return node;
}

// Moves the priorities, not the nodes, until each node is above its
// children, as a heap is built: the order and shape stay.
void CEntryTree::HeapOrderPriorities(Node* node) {
  if (node == nullptr) return;
  HeapOrderPriorities(node->left);
  HeapOrderPriorities(node->right);
  for (;;) {
    Node* higher = node;
    if (node->left != nullptr && node->left->priority > higher->priority) higher = node->left;
    if (node->right != nullptr && node->right->priority > higher->priority) higher = node->right;
    if (higher == node) return;
    std::swap(node->priority, higher->priority);
    node = higher;
  }
}

void CEntryTree::Assign(SubtitleEntries& sorted) {
  std::vector<Node*> nodes;
  nodes.reserve(sorted.size());
  try {
    for (SubtitleEntry& entry : sorted) nodes.push_back(new Node(std::move(entry), NextPriority()));
  } catch (...) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      sorted[i] = std::move(nodes[i]->entry);
      delete nodes[i];
    }
    throw;
  }
  root_ = Build(nodes.data(), nodes.size());
  HeapOrderPriorities(root_);
  sorted.clear();
}

std::size_t CEntryTree::DropEnded(std::uint32_t now, std::size_t rank) {
  std::size_t removedAtOrBelow = 0;
  root_ = DropEndedIn(root_, now, 0, rank, removedAtOrBelow);
  return removedAtOrBelow;
}

// Only subtrees holding an ended entry are entered, so the cost is the
// depth for each entry removed. `firstRank` is the rank its subtree's first
// entry had before anything was removed.
CEntryTree::Node* CEntryTree::DropEndedIn(Node* node, std::uint32_t now, std::size_t firstRank,
                                          std::size_t rank, std::size_t& removedAtOrBelow) {
  if (node == nullptr || node->minEnd > now) return node;
  const std::size_t ownRank = firstRank + SizeOf(node->left);
  node->left = DropEndedIn(node->left, now, firstRank, rank, removedAtOrBelow);
  node->right = DropEndedIn(node->right, now, ownRank + 1, rank, removedAtOrBelow);
  if (node->entry.end > now) {
    Update(node);
    return node;
  }
  if (ownRank <= rank) ++removedAtOrBelow;
  Node* joined = Merge(node->left, node->right);
  delete node;
  return joined;
}

std::uint32_t CEntryTree::NextPriority() {
  random_ ^= random_ << 13;
  random_ ^= random_ >> 17;
  random_ ^= random_ << 5;
  return random_;
}

}  // namespace zorvi
