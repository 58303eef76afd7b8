// The code construction that encoder and decoder share. Every step, including the order in which
// the unstable Shell sort leaves equal counts, belongs to the stream format.

#include "common/BlockCodec.h"

namespace blockcodec {
namespace {

constexpr int kShellGaps[] = {196, 98, 49, 24, 12, 6, 3, 1};

uint32_t CountOf(uint32_t entry) { return entry >> 16; }

// Insertion by gap with the moving entry held aside: the same moves as swapping it down while the
// entry before it has a strictly smaller count.
void SortByCount(const uint16_t* count, CodeScratch& s) {
  for (uint32_t i = 0; i < kSymbolCount; ++i) s.sorted[i] = uint32_t{count[i]} << 16 | i;
  for (int gap : kShellGaps) {
    for (int i = gap; i < kSymbolCount; ++i) {
      const uint32_t moving = s.sorted[i];
      int j = i - gap;
      for (; j >= 0 && CountOf(s.sorted[j]) < CountOf(moving); j -= gap) s.sorted[j + gap] = s.sorted[j];
      s.sorted[j + gap] = moving;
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
      if (nodeLeft && (!leafLeft || s.nodes[nextNode].weight < CountOf(s.sorted[nextLeaf]))) {
        node.weight += s.nodes[nextNode].weight;
        child = static_cast<uint16_t>(kSymbolCount + nextNode++);
      } else {
        node.weight += CountOf(s.sorted[nextLeaf]);
        child = static_cast<uint16_t>(nextLeaf--);
      }
    }
  }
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

// A tree of 392 leaves is at most 391 deep.
CodeStatus CountTreeDepths(const CodeScratch& s, uint16_t* leavesAtDepth) {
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
    if (v.node >= kTreeNodeCount || ++visits > kTreeNodeCount) return CodeStatus::kBadNode;
    for (int c = 1; c >= 0; --c) {
      const uint16_t child = s.nodes[v.node].child[c];
      const uint16_t depth = static_cast<uint16_t>(v.depth + 1);
      if (child < kSymbolCount) {
        ++leavesAtDepth[depth];
      } else {
        if (child >= kSymbolCount + kTreeNodeCount) return CodeStatus::kBadChild;
        if (top > kTreeNodeCount) return CodeStatus::kBadNode;
        stack[top++] = {static_cast<uint16_t>(child - kSymbolCount), depth};
      }
    }
  }
  return CodeStatus::kBuilt;
}

CodeStatus BuildCode(const uint16_t* count, CodeScratch& scratch, uint8_t* codeLength, uint16_t* codeValue) {
  SortByCount(count, scratch);
  BuildTree(scratch);
  uint16_t leavesAtDepth[kSymbolCount] = {};
  if (CodeStatus walked = CountTreeDepths(scratch, leavesAtDepth); walked != CodeStatus::kBuilt) return walked;
  int deepest = kSymbolCount - 1;
  while (leavesAtDepth[deepest] == 0) --deepest;
  if (!LimitDepths(leavesAtDepth, deepest)) return CodeStatus::kBadNode;

  // Canonical codes in sorted order; the code doubles at every length step, empty lengths too.
  int length = 1;
  uint32_t code = 0;
  int leftAtLength = leavesAtDepth[1];
  for (int i = 0; i < kSymbolCount; ++i) {
    while (leftAtLength == 0) {
      if (++length > kMaxCodeLength) return CodeStatus::kBadNode;
      code <<= 1;
      leftAtLength = leavesAtDepth[length];
    }
    const uint32_t symbol = scratch.sorted[i] & 0xFFFF;
    codeLength[symbol] = static_cast<uint8_t>(length);
    codeValue[symbol] = static_cast<uint16_t>(code);
    ++code;
    --leftAtLength;
  }
  // A complete code ends exactly at 2^length, so every lookup range lies inside the table.
  return code == (uint32_t{1} << length) ? CodeStatus::kBuilt : CodeStatus::kBadNode;
}

} // namespace blockcodec
