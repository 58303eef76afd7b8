#pragma once
// The compressed block format shared by the colour conversion, the halftone engine and the
// microweave resource: LZ77 over a 16 KB history with an adaptive canonical Huffman code of 392
// symbols. The stream decoder works on caller-owned state of fixed size, so that modules which
// allocate only through their caller's memory functions can hold it wherever they must.
//
// A block is an 8-byte signature, a u32 LE `packedLength` and `packedLength` bytes of stream; a
// stream is a u32 LE `unpackedLength` followed by the bit stream (most significant bit first).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace blockcodec {

inline constexpr int kSymbolCount = 392;
inline constexpr int kTreeNodeCount = kSymbolCount - 1;
inline constexpr int kLookupBits = 12;
inline constexpr size_t kLookupSize = size_t{1} << kLookupBits;
inline constexpr size_t kHistorySize = 16384;
inline constexpr int kMaxCodeLength = kLookupBits;

// Symbol alphabet: literals, the end symbol that no encoder writes, and the copies.
inline constexpr int kEndSymbol = 256;
inline constexpr int kFirstCopySymbol = 257;
inline constexpr int kLengthClasses = 9;

// Adaptive model: the first code is built from all-ones counts with the counter at 3000; the code
// is rebuilt when the counter reaches 4096, after which counts restart at 1 and the counter at 392.
inline constexpr uint16_t kFirstSymbolCounter = 3000;
inline constexpr uint16_t kRebuildSymbolCounter = 4096;
inline constexpr uint16_t kSymbolCounterAfterRebuild = kSymbolCount;

// Block signature; a last byte of kInterleavedSignatureEnd marks a channel-planar LUT container.
inline constexpr uint8_t kBlockSignature[8] = {0x7A, 0xCF, 0x86, 0x5C, 0x7D, 0x90, 0x3C, 0xB9};
inline constexpr uint8_t kInterleavedSignatureEnd = 0xBA;
inline constexpr size_t kBlockHeaderSize = 12; // signature and packedLength
inline constexpr size_t kStreamPrefixSize = 4; // unpackedLength

// A u32 LE length word (packedLength, unpackedLength).
inline uint32_t ReadLengthWord(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// UnpackBlock results.
inline constexpr int32_t kUnpackOk = 0;
inline constexpr int32_t kUnpackBadStream = -200;
inline constexpr int32_t kUnpackBadContainer = -300;
inline constexpr int32_t kUnpackNoMemory = 257;

// One internal node of the code tree: its two children and its weight. A child below
// kSymbolCount is a leaf (its place in the sorted symbol order); above, it is node child -
// kSymbolCount.
struct TreeNode {
  uint16_t child[2];
  uint32_t weight;
};

// Scratch of the code construction.
struct CodeScratch {
  uint32_t sorted[kSymbolCount];   // count << 16 | symbol, sorted by count, largest first
  TreeNode nodes[kTreeNodeCount]; // node kTreeNodeCount - 1 is the root
};

// How a code construction ended. A tree walk tells a node index out of its range (or a node met
// twice) from a child index beyond the nodes; a code that cannot be limited or completed counts
// as a bad node.
enum class CodeStatus { kBuilt, kBadNode, kBadChild };

// Builds the canonical code of at most 12 bits per symbol from the symbol counts, exactly as
// encoder and decoder must agree on it: Shell sort, two-queue tree, depth limit, canonical
// assignment in sorted order.
CodeStatus BuildCode(const uint16_t* count, CodeScratch& scratch, uint8_t* codeLength, uint16_t* codeValue);

// The leaves per depth of the tree in scratch.nodes, walked from the root (the last node);
// leavesAtDepth holds kSymbolCount counters, cleared by the caller.
CodeStatus CountTreeDepths(const CodeScratch& scratch, uint16_t* leavesAtDepth);

// Everything a decode needs between two symbols. Plain data: it may be placed in memory that a
// caller's allocator gave out; DecodeStream clears it before it starts. The output buffer itself
// serves as the history, so the state holds no ring.
struct BlockDecoderState {
  uint16_t lookup[kLookupSize];       // for each value of the next 12 bits: symbol | length << 9
  uint8_t codeLength[kSymbolCount];   // bits of each symbol's code
  uint16_t codeValue[kSymbolCount];   // each symbol's code
  uint16_t count[kSymbolCount];       // adaptive symbol counts
  uint16_t symbolCounter;             // rebuild when it reaches 4096
  CodeScratch scratch;                // of the code construction
};
static_assert(std::is_trivial_v<BlockDecoderState> && std::is_standard_layout_v<BlockDecoderState>);

// How a bare stream decode ended.
enum class StreamStatus {
  kOk,              // exactly the requested number of bytes was produced
  kEndSymbol,       // the stream holds symbol 256, which no encoder writes
  kOutputOverrun,   // a byte would have gone past the output (a null output with outSize > 0)
  kNothingProduced, // the stream produced no byte (outSize 0)
  kBadTree,         // a node index left its range while a code was built
  kBadChild,        // a child index left its range while a code was built
};

// Decodes a bare symbol stream (no signature, no length words) into `out` until `outSize` bytes
// are produced; a copy is cut to the bytes still wanted. Bytes past `inSize` read as zero (a null
// `in` reads as an empty stream). `produced` receives the bytes written, also on failure (the
// output then holds what was produced so far).
StreamStatus DecodeStream(BlockDecoderState& state, const uint8_t* in, size_t inSize, uint8_t* out,
                          size_t outSize, size_t& produced);

// The unpacker's work object: decoder state and an output buffer kept between calls and grown
// only when too small. The result of UnpackBlock stays valid until the next call with the same
// work or until the work is destroyed.
struct BlockUnpackWork {
  BlockDecoderState decoder;
  std::unique_ptr<uint8_t[]> outputBuffer;
  int32_t outputCapacity = 0;
  int32_t unpackedSize = 0;
  uint8_t wasPacked = 0; // 1 when the last block was unpacked, 0 when it was used unchanged
};

// Decodes a stream (from a block's byte 12: `unpackedLength` and bit stream) into `output`.
// Answers the bytes produced, the stream length for an empty stream, and 0 on failure: a null
// argument, a stream shorter than its prefix, an `unpackedLength` above `capacity`, or a stream
// that does not decode.
size_t BlockDecode(const uint8_t* stream, size_t streamLength, uint8_t* output, size_t capacity,
                   BlockUnpackWork* work);

// The same decode on bare decoder state, for callers that keep the state in memory of their own.
size_t BlockDecodeWith(BlockDecoderState& state, const uint8_t* stream, size_t streamLength, uint8_t* output,
                       size_t capacity);

// What a block's head says, once checked against the block's own length.
struct BlockHead {
  bool packed = false; // false: not a block, used as it is
  bool planar = false; // a channel-planar LUT container, to be re-interleaved
  uint32_t packedLength = 0;
  uint32_t unpackedLength = 0;
};

// kUnpackOk (also for bytes that are no block), or kUnpackBadStream for a null block, a
// `packedLength` beyond the block or an `unpackedLength` that the stream cannot hold.
int32_t ReadBlockHead(const uint8_t* block, size_t blockLength, BlockHead& head);

// Encodes `input` into `output` as a stream (`unpackedLength` prefix and bit stream; the caller
// adds signature and packedLength). Nothing is written past `capacity`: the result counts the
// bytes written, so a result below `capacity` is a complete stream and a result equal to it may
// be a cut one. Uses no heap memory.
size_t BlockEncode(const uint8_t* input, uint32_t inputLength, uint8_t* output, size_t capacity);

// Unpacks a block of `blockLength` bytes. A block without the signature is used unchanged
// (`wasPacked` 0, `result` = `block`); a packed one is decoded into the work's buffer (`wasPacked`
// 1, `result` = that buffer, `unpackedSize` its length). A channel-planar LUT block (last
// signature byte kInterleavedSignatureEnd) has its colour table re-interleaved after decoding.
// kUnpackBadStream for a null argument, a `packedLength` beyond the block, an `unpackedLength`
// that the stream cannot hold, or a stream that does not decode; kUnpackNoMemory when a buffer
// cannot be had; kUnpackBadContainer for a planar block whose container is malformed. On
// failure `result` is null.
int32_t UnpackBlock(BlockUnpackWork* work, const uint8_t* block, size_t blockLength, const uint8_t** result);

// Where a LUT container keeps its colour table: `size` bytes from `offset`, `channels` planes.
struct ClutTablePlace {
  size_t offset = 0;
  size_t size = 0;
  uint32_t channels = 0;
};

// Finds the colour table of a LUT container of `length` bytes ("KX"; the older fixed layout or
// the current tagged one). kUnpackOk, or kUnpackBadContainer when the container is malformed or
// the table does not lie inside it.
int32_t LocateClutTable(const uint8_t* container, size_t length, ClutTablePlace& place);

// Rewrites a table stored plane by plane (channel k's bytes for every point, then k + 1) point by
// point: byte (p, k) = planar byte k x (size / channels) + p. `scratch` holds `place.size` bytes.
void InterleaveClutTable(uint8_t* container, const ClutTablePlace& place, uint8_t* scratch);

} // namespace blockcodec
