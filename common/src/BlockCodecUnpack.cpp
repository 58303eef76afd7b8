// Unpacking a block: signature check, bounded lengths, decoding into the work's buffer.
#include <cstring>
#include <limits>
#include <new>

#include "common/BlockCodec.h"

namespace blockcodec {
namespace {

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Every symbol takes at least one stored bit and yields at most 257 bytes, so a stream can hold
// no more than this; a larger claim is refused before anything is allocated for it.
constexpr uint64_t kMaxBytesPerStreamByte = 8 * 257;

int32_t Fail(BlockUnpackWork* work, const uint8_t** result, int32_t code) {
  if (work) {
    work->wasPacked = 0;
    work->unpackedSize = 0;
  }
  if (result) *result = nullptr;
  return code;
}

} // namespace

int32_t UnpackBlock(BlockUnpackWork* work, const uint8_t* block, size_t blockLength, const uint8_t** result) {
  if (work == nullptr || block == nullptr || result == nullptr) return Fail(work, result, kUnpackBadStream);

  const size_t signatureSize = sizeof kBlockSignature;
  const bool signed7 = blockLength >= signatureSize && std::memcmp(block, kBlockSignature, signatureSize - 1) == 0;
  const uint8_t last = signed7 ? block[signatureSize - 1] : 0;
  if (!signed7 || (last != kBlockSignature[signatureSize - 1] && last != kInterleavedSignatureEnd)) {
    work->wasPacked = 0;
    *result = block;
    return kUnpackOk;
  }
  // Channel-planar LUT blocks need the container re-interleaved, which this unpacker does not do;
  // handing out their planar table as if it were interleaved would give wrong colours.
  if (last == kInterleavedSignatureEnd) return Fail(work, result, kUnpackBadContainer);

  if (blockLength < kBlockHeaderSize + kStreamPrefixSize) return Fail(work, result, kUnpackBadStream);
  const uint32_t packedLength = ReadU32(block + signatureSize);
  if (packedLength < kStreamPrefixSize || packedLength > blockLength - kBlockHeaderSize)
    return Fail(work, result, kUnpackBadStream);
  const uint32_t unpackedLength = ReadU32(block + kBlockHeaderSize);
  const uint64_t streamBytes = packedLength - kStreamPrefixSize;
  if (unpackedLength > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
      unpackedLength > streamBytes * kMaxBytesPerStreamByte)
    return Fail(work, result, kUnpackBadStream);

  // An empty block still gets a buffer, so its result is never null.
  const int32_t needed = unpackedLength > 0 ? static_cast<int32_t>(unpackedLength) : 1;
  if (work->outputCapacity < needed || !work->outputBuffer) {
    work->outputBuffer.reset();
    work->outputCapacity = 0;
    work->outputBuffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(needed)]);
    if (!work->outputBuffer) return Fail(work, result, kUnpackNoMemory);
    work->outputCapacity = needed;
  }
  work->unpackedSize = static_cast<int32_t>(unpackedLength);

  const size_t produced = BlockDecode(block + kBlockHeaderSize, packedLength, work->outputBuffer.get(),
                                      static_cast<size_t>(work->outputCapacity), work);
  if (produced == 0) return Fail(work, result, kUnpackBadStream);
  work->wasPacked = 1;
  *result = work->outputBuffer.get();
  return kUnpackOk;
}

} // namespace blockcodec
