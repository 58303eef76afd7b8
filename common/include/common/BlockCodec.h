#pragma once
// The compressed block format shared by the colour conversion, the halftone engine and the
// microweave resource: LZ77 over a 16 KB history with an adaptive canonical Huffman code of 392
// symbols. The stream decoder works on caller-owned state of fixed size, so that modules which
// allocate only through their caller's memory functions can hold it wherever they must.
#include <cstddef>
#include <cstdint>

namespace blockcodec {

inline constexpr int kSymbolCount = 392;
inline constexpr int kTreeNodeCount = kSymbolCount - 1;
inline constexpr int kLookupBits = 12;
inline constexpr size_t kLookupSize = size_t{1} << kLookupBits;
inline constexpr size_t kHistorySize = 16384;

// One internal node of the code tree: its two children and its weight.
struct TreeNode {
  uint16_t child[2];
  uint16_t weight;
};

// Everything a decode needs between two symbols. Plain data: it may be placed in memory that a
// caller's allocator gave out; DecodeStream clears it before it starts.
struct BlockDecoderState {
  uint16_t lookup[kLookupSize];      // symbol for each value of the next 12 bits
  uint8_t codeLength[kSymbolCount];  // bits of each symbol's code
  uint16_t count[kSymbolCount];      // adaptive symbol counts
  uint16_t symbolCounter;            // rebuild when it reaches 4096
  uint16_t order[kSymbolCount];      // symbols sorted by count while a code is built
  TreeNode nodes[kTreeNodeCount];    // scratch of the code construction
  uint8_t history[kHistorySize];     // ring of the bytes produced
};

// How a bare stream decode ended.
enum class StreamStatus {
  kOk,              // exactly the requested number of bytes was produced
  kEndSymbol,       // the stream holds symbol 256, which no encoder writes
  kOutputOverrun,   // a byte would have gone past the output
  kNothingProduced, // the stream produced no byte
  kBadTree,         // a node or child index left its range while a code was built
};

// Decodes a bare symbol stream (no signature, no length words) into `out` until `outSize` bytes
// are produced. Bytes past `inSize` read as zero. `produced` receives the bytes written, also on
// failure (the output then holds what was produced so far).
StreamStatus DecodeStream(BlockDecoderState& state, const uint8_t* in, size_t inSize, uint8_t* out,
                          size_t outSize, size_t& produced);

} // namespace blockcodec
