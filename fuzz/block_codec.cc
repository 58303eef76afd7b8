// The block codec on arbitrary bytes: the input, behind the block signature, is unpacked; the
// same bytes as a bare stream are decoded to a size taken from the first two bytes (at most
// eight bytes a stream byte: past its end a bare stream reads zeros, which only repeat one
// symbol); and the input is encoded and must decode back exactly. One work object serves every
// input, as it serves a reader's blocks one after another.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/BlockCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto work = std::make_unique<blockcodec::BlockUnpackWork>();

  std::vector<uint8_t> block(blockcodec::kBlockSignature, blockcodec::kBlockSignature + 8);
  block.insert(block.end(), data, data + size);
  const uint8_t* result = nullptr;
  if (blockcodec::UnpackBlock(work.get(), block.data(), block.size(), &result) == blockcodec::kUnpackOk &&
      work->wasPacked == 1 && work->unpackedSize > 0)
    // The reported size must lie inside the buffer.
    std::memset(work->outputBuffer.get(), 0, static_cast<size_t>(work->unpackedSize));

  if (size >= 2) {
    // Exact bounds, so the sanitizers see any read or write past them.
    std::vector<uint8_t> stream(data + 2, data + size);
    std::vector<uint8_t> out((size_t{data[0]} << 8 | data[1]) % (8 * stream.size() + 1) + 1);
    size_t produced = 0;
    blockcodec::DecodeStream(work->decoder, stream.data(), stream.size(), out.data(), out.size(), produced);
    if (produced > out.size()) std::abort();
  }

  std::vector<uint8_t> encoded(size * 3 / 2 + 16);
  const size_t length = blockcodec::BlockEncode(data, static_cast<uint32_t>(size), encoded.data(), encoded.size());
  if (length >= encoded.size()) std::abort();
  std::vector<uint8_t> decoded(size);
  encoded.resize(length);
  const size_t produced =
      blockcodec::BlockDecode(encoded.data(), encoded.size(), decoded.data(), decoded.size(), work.get());
  if (size > 0 && (produced != size || std::memcmp(decoded.data(), data, size) != 0)) std::abort();
  return 0;
}
