// The code construction that encoder and decoder share. Every step, including the order in which
// the unstable Shell sort leaves equal counts, is part of the stream format.
#include <utility>

#include "common/BlockCodec.h"

namespace blockcodec {
namespace {

constexpr int kShellGaps[] = {196, 98, 49, 24, 12, 6, 3, 1};

void SortByCount(const uint16_t* count, CodeScratch& s) {
  for (int i = 0; i < kSymbolCount; ++i) {
    s.order[i] = static_cast<uint16_t>(i);
    s.sortedCount[i] = count[i];
  }
  for (int gap : kShellGaps) {
    for (int i = gap; i < kSymbolCount; ++i) {
      for (int j = i - gap; j >= 0 && s.sortedCount[j] < s.sortedCount[j + gap]; j -= gap) {
        std::swap(s.sortedCount[j], s.sortedCount[j + gap]);
        std::swap(s.order[j], s.order[j + gap]);
      }
    }
  }
}

// Two queues: leaves from the end of the sorted list (smallest first) and internal nodes in
// creation order. The older node wins only when strictly lighter than the next leaf.
void BuildTree(CodeScratch& s) {
  int nextLeaf = kSymbolCount - 1;
  int nextNode = 0;
  for (int k = 0; k < kTreeNodeCount; ++k) {
    TreeNode& node = s.nodes[k];
    node.weight = 0;
    for (uint16_t& child : node.child) {
      const bool leafLeft = nextLeaf >= 0;
      const bool nodeLeft = nextNode < k;
      if (nodeLeft && (!leafLeft || s.nodes[nextNode].weight < s.sortedCount[nextLeaf])) {
        node.weight += s.nodes[nextNode].weight;
        child = static_cast<uint16_t>(kSymbolCount + nextNode++);
      } else {
        node.weight += s.sortedCount[nextLeaf];
        child = static_cast<uint16_t>(nextLeaf--);
      }
    }
  }
}

// Leaves per depth, walking from the root. A tree of 392 leaves is at most 391 deep.
bool CountDepths(const CodeScratch& s, uint16_t* leavesAtDepth) {
  struct Visit {
    uint16_t node;
    uint16_t depth;
  };
  Visit stack[kTreeNodeCount + 1];
  int top = 0;
  int visits = 0;
  stack[top++] = {kTreeNodeCount - 1, 0};
  while (top > 0) {
    const Visit v = stack[--top];
    if (v.node >= kTreeNodeCount || ++visits > kTreeNodeCount) return false;
    for (int c = 1; c >= 0; --c) {
      const uint16_t child = s.nodes[v.node].child[c];
      const uint16_t depth = static_cast<uint16_t>(v.depth + 1);
      if (child < kSymbolCount) {
        ++leavesAtDepth[depth];
      } else {
        if (top > kTreeNodeCount) return false;
        stack[top++] = {static_cast<uint16_t>(child - kSymbolCount), depth};
      }
    }
  }
  return true;
}

// Moves codes up from the deepest level, two at a time, keeping the code complete.
bool LimitDepths(uint16_t* leavesAtDepth, int deepest) {
  while (deepest > kMaxCodeLength) {
    int j = deepest - 2;
    while (j > 0 && leavesAtDepth[j] == 0) --j;
    if (j == 0) return false;
    leavesAtDepth[deepest] -= 2;
    leavesAtDepth[deepest - 1] += 1;
    leavesAtDepth[j] -= 1;
    leavesAtDepth[j + 1] += 2;
    while (leavesAtDepth[deepest] == 0) --deepest;
  }
  return true;
}

} // namespace

bool BuildCode(const uint16_t* count, CodeScratch& scratch, uint8_t* codeLength, uint16_t* codeValue) {
  SortByCount(count, scratch);
  BuildTree(scratch);
  uint16_t leavesAtDepth[kSymbolCount] = {};
  if (!CountDepths(scratch, leavesAtDepth)) return false;
  int deepest = kSymbolCount - 1;
  while (leavesAtDepth[deepest] == 0) --deepest;
  if (!LimitDepths(leavesAtDepth, deepest)) return false;

  // Canonical codes in sorted order; the code doubles at every length step, empty lengths too.
  int length = 1;
  uint32_t code = 0;
  int leftAtLength = leavesAtDepth[1];
  for (int i = 0; i < kSymbolCount; ++i) {
    while (leftAtLength == 0) {
      if (++length > kMaxCodeLength) return false;
      code <<= 1;
      leftAtLength = leavesAtDepth[length];
    }
    const uint16_t symbol = scratch.order[i];
    codeLength[symbol] = static_cast<uint8_t>(length);
    codeValue[symbol] = static_cast<uint16_t>(code);
    ++code;
    --leftAtLength;
  }
  // A complete code ends exactly at 2^length, so every lookup range lies inside the table.
  return code == (uint32_t{1} << length);
}

} // namespace blockcodec
