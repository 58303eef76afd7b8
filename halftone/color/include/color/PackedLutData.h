#pragma once
// The colour converter's block operations around the block codec: any block to its plain bytes,
// and a block packed when that makes it smaller (a LUT container's clut table made planar first).
#include <cstdint>
#include <memory>

namespace color {

// Packer and unpacker codes.
inline constexpr int32_t kPackOk = 0;
inline constexpr int32_t kPackBadInput = 0x20000;
inline constexpr int32_t kPackNoMemory = 0x10001;
inline constexpr int32_t kPackBadTable = 0x80003;
inline constexpr int32_t kPackOtherFailure = 0x7FFFFFFE;

struct ByteBlock {
  std::unique_ptr<uint8_t[]> data;
  uint32_t length = 0;

  // A new zeroed buffer of n bytes in place of the old one; false for n 0 or no memory.
  bool Allocate(uint32_t n);
  void Free();
};

// The block exists, holds data and is longer than `n`.
bool IsByteBlockValid(const ByteBlock* block, uint32_t n);
int32_t CopyByteBlock(const ByteBlock& from, ByteBlock& to);

struct CodecSignatures {
  ByteBlock plain;   // ends B9
  ByteBlock planar;  // ends BA
};
int32_t MakeCodecSignatures(CodecSignatures& out);

// `out` receives a copy of the plain bytes of `data` (packed or not).
int32_t UnpackDataBlock(const uint8_t* data, int32_t length, ByteBlock* out);
// `out` receives the packed block, or a copy of the input when it is packed already or does not
// shrink.
int32_t PackDataBlock(const uint8_t* data, int32_t length, ByteBlock* out);
// Rewrites a LUT container's clut table channel by channel, in place.
int32_t PlanarizeClutTable(ByteBlock* container);

} // namespace color
