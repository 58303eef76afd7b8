#pragma once
// A weave resource blob: the 16-byte header, then blocks of items. Each block is stored plainly
// (codec 0) or compressed by the block codec's encoder (codec 1); its selectors make it always
// apply (selector_a < 0) or apply only where item 19 lists it.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "testkit/ByteBuilder.h"

namespace testkit {

struct WeaveBlock {
  WeaveBlock(int32_t a, int32_t b, int32_t c, uint32_t codecValue, std::vector<uint8_t> blockItems)
      : selectorA(a), selectorB(b), selectorC(c), codec(codecValue), items(std::move(blockItems)) {}
  WeaveBlock& CodecField(uint32_t v) { codecField = v; return *this; }
  WeaveBlock& UnpackedSize(uint32_t v) { unpackedSize = v; return *this; }
  WeaveBlock& StoredSize(uint32_t v) { storedSize = v; return *this; }

  int32_t selectorA = -1;
  int32_t selectorB = 0;
  int32_t selectorC = 0;
  uint32_t codec = 0;
  std::vector<uint8_t> items;
  // Header values written instead of the true ones, for malformed blocks.
  std::optional<uint32_t> codecField;
  std::optional<uint32_t> unpackedSize;
  std::optional<uint32_t> storedSize;
};

class WeaveResourceBuilder {
public:
  explicit WeaveResourceBuilder(uint16_t minor = 5) : minor_(minor) {}

  WeaveResourceBuilder& Major(uint16_t major) { major_ = major; return *this; }
  WeaveResourceBuilder& Signature(uint8_t a, uint8_t b, uint8_t c) { signature_ = {a, b, c}; return *this; }
  // Added to the true declared size (negative to declare less than follows).
  WeaveResourceBuilder& DeclaredSizeDelta(int32_t delta) { declaredDelta_ = delta; return *this; }
  WeaveResourceBuilder& Block(WeaveBlock block) { blocks_.push_back(std::move(block)); return *this; }
  // A plain, always-applying block of the items.
  WeaveResourceBuilder& Items(const std::vector<uint8_t>& items) { return Block(WeaveBlock(-1, 0, 0, 0, items)); }

  uint16_t Minor() const { return minor_; }
  uint32_t Version() const { return 0x20000u | minor_; }
  std::vector<uint8_t> Build() const;

private:
  uint16_t major_ = 2;
  uint16_t minor_;
  std::array<uint8_t, 3> signature_ = {0xAC, 0xCF, 0xA2};
  int32_t declaredDelta_ = 0;
  std::vector<WeaveBlock> blocks_;
};

// The bare block-codec stream of `data` as a compressed block stores it (the encoder's output
// without its unpacked-length prefix).
std::vector<uint8_t> CompressWeaveBlock(const std::vector<uint8_t>& data);

} // namespace testkit
