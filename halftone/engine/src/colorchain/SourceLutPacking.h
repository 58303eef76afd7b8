#pragma once
// The packed source LUT the package writers read: each grid point's N values in a row padded
// with zeros to a multiple of 4 bytes (8-bit) or an even u16 count (16-bit).
#include <cstdint>

#include "EnginePool.h"
#include "KernelLut.h"
#include "PreparedLut.h"

namespace halftone {

// From the context's source LUT into lut->packedSourceLut, sourceGridCount and sourceRowSize.
// 1 on failure: a dimension other than 3 or 4 (720010 recorded by the 8-bit packer), a grid
// outside 1..32 (720011), no outputs, a size past the pool's largest block or no memory.
int32_t PackLut8(PreparedLut* lut, const KernelLutContext& context, EnginePool* pool);
int32_t PackLut16(PreparedLut* lut, const KernelLutContext& context, EnginePool* pool);

} // namespace halftone
