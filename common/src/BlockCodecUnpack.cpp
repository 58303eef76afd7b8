// Unpacking a block: signature check, bounded lengths, decoding into the work's buffer.
#include <cstring>
#include <memory>
#include <limits>
#include <new>

#include "common/BlockCodec.h"

namespace blockcodec {
namespace {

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

int32_t ReadBlockHead(const uint8_t* block, size_t blockLength, BlockHead& head) {
  head = BlockHead{};
  if (block == nullptr) return kUnpackBadStream;
  const size_t signatureSize = sizeof kBlockSignature;
  const bool prefixMatches = blockLength >= signatureSize && std::memcmp(block, kBlockSignature, signatureSize - 1) == 0;
  const uint8_t last = prefixMatches ? block[signatureSize - 1] : 0;
  if (!prefixMatches || (last != kBlockSignature[signatureSize - 1] && last != kInterleavedSignatureEnd))
    return kUnpackOk;
  head.packed = true;
  head.planar = last == kInterleavedSignatureEnd;
  if (blockLength < kBlockHeaderSize + kStreamPrefixSize) return kUnpackBadStream;
  head.packedLength = ReadLengthWord(block + signatureSize);
  if (head.packedLength < kStreamPrefixSize || head.packedLength > blockLength - kBlockHeaderSize)
    return kUnpackBadStream;
  head.unpackedLength = ReadLengthWord(block + kBlockHeaderSize);
  const uint64_t streamBytes = head.packedLength - kStreamPrefixSize;
  if (head.unpackedLength > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
      head.unpackedLength > streamBytes * kMaxBytesPerStreamByte)
    return kUnpackBadStream;
  return kUnpackOk;
}

int32_t UnpackBlock(BlockUnpackWork* work, const uint8_t* block, size_t blockLength, const uint8_t** result) {
  if (work == nullptr || block == nullptr || result == nullptr) return Fail(work, result, kUnpackBadStream);
  BlockHead head;
  if (ReadBlockHead(block, blockLength, head) != kUnpackOk) return Fail(work, result, kUnpackBadStream);
  if (!head.packed) {
    work->wasPacked = 0;
    *result = block;
    return kUnpackOk;
  }
  const uint32_t unpackedLength = head.unpackedLength;
  const uint32_t packedLength = head.packedLength;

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
  // A stream that yields exactly packedLength - 12 bytes is refused as well: the packer never
  // writes one (it keeps a block plain unless packing makes it smaller), so stored data that
  // claims it is taken as damaged.
  if (produced == 0 || (packedLength >= kBlockHeaderSize && produced == packedLength - kBlockHeaderSize))
    return Fail(work, result, kUnpackBadStream);
  if (head.planar) {
    ClutTablePlace place;
    if (LocateClutTable(work->outputBuffer.get(), unpackedLength, place) != kUnpackOk)
      return Fail(work, result, kUnpackBadContainer);
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[place.size > 0 ? place.size : 1]);
    if (!scratch) return Fail(work, result, kUnpackNoMemory);
    InterleaveClutTable(work->outputBuffer.get(), place, scratch.get());
  }
  work->wasPacked = 1;
  *result = work->outputBuffer.get();
  return kUnpackOk;
}

} // namespace blockcodec
