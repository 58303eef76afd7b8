// Unpacking and packing colour LUT blocks.
#include "color/PackedLutData.h"

#include <cstring>
#include <new>

#include "common/BlockCodec.h"

namespace color {
namespace {

bool StartsWith(const uint8_t* data, uint32_t length, const ByteBlock& signature) {
  return length >= signature.length && std::memcmp(data, signature.data.get(), signature.length) == 0;
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int b = 0; b < 4; ++b) p[b] = static_cast<uint8_t>(v >> (8 * b));
}

int32_t CopyBytes(const uint8_t* data, uint32_t length, ByteBlock& out) {
  if (!out.Allocate(length)) return kPackNoMemory;
  std::memcpy(out.data.get(), data, length);
  return kPackOk;
}

} // namespace

bool ByteBlock::Allocate(uint32_t n) {
  Free();
  if (n == 0) return false;
  data.reset(new (std::nothrow) uint8_t[n]());
  if (!data) return false;
  length = n;
  return true;
}

void ByteBlock::Free() {
  data.reset();
  length = 0;
}

bool IsByteBlockValid(const ByteBlock* block, uint32_t n) {
  return block != nullptr && block->data != nullptr && block->length > n;
}

int32_t CopyByteBlock(const ByteBlock& from, ByteBlock& to) {
  if (!IsByteBlockValid(&from, 0)) return kPackBadInput;
  return CopyBytes(from.data.get(), from.length, to);
}

int32_t MakeCodecSignatures(CodecSignatures& out) {
  if (!out.plain.Allocate(8) || !out.planar.Allocate(8)) return kPackNoMemory;
  std::memcpy(out.plain.data.get(), blockcodec::kBlockSignature, 8);
  std::memcpy(out.planar.data.get(), blockcodec::kBlockSignature, 8);
  out.planar.data[7] = blockcodec::kInterleavedSignatureEnd;
  return kPackOk;
}

int32_t UnpackDataBlock(const uint8_t* data, int32_t length, ByteBlock* out) {
  if (data == nullptr || length <= 0 || out == nullptr) return kPackBadInput;
  out->Free();
  try {
    // The work area is large; it lives only for this call.
    std::unique_ptr<blockcodec::BlockUnpackWork> work(new (std::nothrow) blockcodec::BlockUnpackWork);
    if (!work) return kPackBadTable;
    const uint8_t* plain = nullptr;
    if (blockcodec::UnpackBlock(work.get(), data, static_cast<size_t>(length), &plain) != blockcodec::kUnpackOk)
      return kPackBadTable;
    uint32_t plainLength = static_cast<uint32_t>(length);
    if (work->wasPacked == 1) {
      if (work->unpackedSize <= 0) return kPackBadTable;
      plainLength = static_cast<uint32_t>(work->unpackedSize);
    }
    return CopyBytes(plain, plainLength, *out);
  } catch (...) {
    return kPackOtherFailure;
  }
}

int32_t PackDataBlock(const uint8_t* data, int32_t length, ByteBlock* out) {
  if (data == nullptr || length <= 0 || out == nullptr) return kPackBadInput;
  try {
    CodecSignatures signatures;
    if (MakeCodecSignatures(signatures) != kPackOk) return kPackNoMemory;
    const uint32_t n = static_cast<uint32_t>(length);
    if (n <= 8) return kPackBadInput;
    if (StartsWith(data, n, signatures.plain) || StartsWith(data, n, signatures.planar))
      return CopyBytes(data, n, *out);
    ByteBlock copy;
    if (CopyBytes(data, n, copy) != kPackOk) return kPackNoMemory;
    ByteBlock output;
    if (n > UINT32_MAX - 12 || !output.Allocate(n + 12)) return kPackNoMemory;
    const ByteBlock* signature = &signatures.plain;
    if (n > 2 && data[0] == 'K' && data[1] == 'X') {
      const int32_t code = PlanarizeClutTable(&copy);
      if (code != kPackOk) return code;
      signature = &signatures.planar;
    }
    std::memcpy(output.data.get(), signature->data.get(), 8);
    const size_t packed = blockcodec::BlockEncode(copy.data.get(), n, output.data.get() + 12, n);
    // What does not shrink is kept as it came, never as the planar copy.
    if (packed >= n) return CopyBytes(data, n, *out);
    PutU32(output.data.get() + 8, static_cast<uint32_t>(packed));
    return CopyBytes(output.data.get(), static_cast<uint32_t>(12 + packed), *out);
  } catch (...) {
    return kPackOtherFailure;
  }
}

int32_t PlanarizeClutTable(ByteBlock* container) {
  if (!IsByteBlockValid(container, 0)) return kPackBadTable;
  const uint8_t* c = container->data.get();
  const bool older = container->length > 15 && (c[14] == ' ' || c[14] == '2');
  if (!older && (container->length <= 16 || c[15] != '5' || c[16] != '5')) return kPackBadTable;
  // The locator keeps the record and the whole table inside the block, sizes in 64 bits.
  blockcodec::ClutTablePlace place;
  if (blockcodec::LocateClutTable(c, container->length, place) != blockcodec::kUnpackOk || place.channels == 0)
    return kPackBadTable;
  if (place.size == 0) return kPackOk;
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[place.size]);
  if (!scratch) return kPackBadTable;
  uint8_t* table = container->data.get() + place.offset;
  const size_t nodes = place.size / place.channels;
  for (size_t node = 0; node < nodes; ++node)
    for (size_t k = 0; k < place.channels; ++k) scratch[k * nodes + node] = table[node * place.channels + k];
  std::memcpy(table, scratch.get(), place.size);
  return kPackOk;
}

} // namespace color
