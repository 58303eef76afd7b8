#include "testkit/WeaveResourceBuilder.h"

#include <stdexcept>

#include "common/BlockCodec.h"

namespace testkit {

std::vector<uint8_t> CompressWeaveBlock(const std::vector<uint8_t>& data) {
  constexpr size_t kPrefix = 4;
  std::vector<uint8_t> stream(data.size() * 2 + 64);
  size_t written = blockcodec::BlockEncode(data.data(), static_cast<uint32_t>(data.size()), stream.data(), stream.size());
  if (written < kPrefix || written >= stream.size()) throw std::runtime_error("block encoder output does not fit");
  return std::vector<uint8_t>(stream.begin() + kPrefix, stream.begin() + static_cast<std::ptrdiff_t>(written));
}

std::vector<uint8_t> WeaveResourceBuilder::Build() const {
  ByteBuilder body;
  for (const WeaveBlock& block : blocks_) {
    std::vector<uint8_t> stored = block.codec == 1 ? CompressWeaveBlock(block.items) : block.items;
    body.I32(block.selectorA).I32(block.selectorB).I32(block.selectorC);
    body.U32(block.codecField.value_or(block.codec));
    body.U32(block.unpackedSize.value_or(static_cast<uint32_t>(block.items.size())));
    body.U32(block.storedSize.value_or(static_cast<uint32_t>(stored.size())));
    body.Bytes(stored.data(), stored.size());
  }
  ByteBuilder blob;
  blob.U16(major_).U16(minor_).U8(0);
  blob.U32(static_cast<uint32_t>(static_cast<int64_t>(body.Size()) + 7 + declaredDelta_));
  blob.Bytes(signature_.data(), signature_.size());
  blob.U8(0).U8(0).U16(0);
  blob.Bytes(body.Data().data(), body.Size());
  return blob.Take();
}

} // namespace testkit
