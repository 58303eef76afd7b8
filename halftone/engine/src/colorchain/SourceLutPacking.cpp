// PackLut8 / PackLut16.
#include "SourceLutPacking.h"

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "EngineCodes.h"
#include "EngineError.h"
#include "SharedTableCache.h"

namespace halftone {
namespace {

// Copies the source LUT into rows padded with zeros to whole 4-byte words and points the record at
// the result. The packed block comes from the process-wide table cache, and the pool's hold keeps
// it alive for the record. The record is written last, so a failure leaves it as it was.
constexpr uint64_t kMaxPoolBlock = std::numeric_limits<int32_t>::max() - kPoolBlockHeaderSize;

template <typename T>
int32_t PackRows(PreparedLut* lut, const KernelLutContext& ctx, EnginePool* pool, int32_t rowValues, bool record) {
  if (lut == nullptr || ctx.sourceLut == nullptr) return 1;
  if (ctx.dimension != 3 && ctx.dimension != 4) {
    // The 8-bit caller asks for this code to be recorded; a bad grid count is recorded for both
    // element sizes.
    if (record) RecordEngineError(kPackDimension);
    return 1;
  }
  if (ctx.sourceGridCount < 1 || ctx.sourceGridCount > kMaxSourceGrid) {
    RecordEngineError(kPackGrid);
    return 1;
  }
  if (ctx.outputCount < 1 || ctx.outputCount > kMaxLutOutputs) return 1;
  // With the grid and output counts already bounded, the 64-bit products cannot overflow.
  uint64_t points = 1;
  for (int32_t i = 0; i < ctx.dimension; ++i) points *= static_cast<uint64_t>(ctx.sourceGridCount);
  const uint64_t bytes = points * static_cast<uint64_t>(rowValues) * sizeof(T);
  if (bytes > kMaxPoolBlock) return 1;
  if (pool == nullptr) return 1;
  // Every instance of a page packs the same source: the pool holds a shared copy.
  const auto* in = static_cast<const T*>(ctx.sourceLut);
  TableKey key("packed source LUT");
  // Whatever shapes the rows belongs in the key, or a block with another layout could be returned.
  key.Add(sizeof(T)).Add(rowValues).Add(ctx.dimension).Add(ctx.sourceGridCount).Add(ctx.outputCount);
  key.AddSource(SharedTableCache::Process(), in,
                static_cast<size_t>(points) * static_cast<size_t>(ctx.outputCount) * sizeof(T));
  SharedTableCache::Table packed = SharedTableCache::Process().Find(key, [&]() -> SharedTableCache::Table {
    auto out = std::make_shared<std::vector<T>>(static_cast<size_t>(bytes / sizeof(T)), T{0});
    for (uint64_t p = 0; p < points; ++p) {
      // The source is tightly packed and the target is not: six 8-bit outputs fill a row of eight
      // whose last two values stay 0.
      std::memcpy(out->data() + p * static_cast<uint64_t>(rowValues), in + p * static_cast<uint64_t>(ctx.outputCount),
                  sizeof(T) * static_cast<size_t>(ctx.outputCount));
    }
    return std::shared_ptr<const std::vector<T>>(std::move(out));
  });
  if (packed == nullptr || !PoolHoldTable(pool, packed)) return 1;
  // The cast relies on sizeof(T) in the key, which keeps 8-bit and 16-bit vectors apart.
  lut->packedSourceLut = static_cast<const std::vector<T>*>(packed.get())->data();
  lut->sourceGridCount = ctx.sourceGridCount;
  // Counted in values, not bytes.
  lut->sourceRowSize = rowValues;
  return 0;
}

} // namespace

int32_t PackLut8(PreparedLut* lut, const KernelLutContext& context, EnginePool* pool) {
  return PackRows<uint8_t>(lut, context, pool, (context.outputCount + 3) / 4 * 4, true);
}

// Two 16-bit values fill a word, so 5 outputs take rows of 6.
int32_t PackLut16(PreparedLut* lut, const KernelLutContext& context, EnginePool* pool) {
  return PackRows<uint16_t>(lut, context, pool, (context.outputCount + 1) / 2 * 2, false);
}

} // namespace halftone
