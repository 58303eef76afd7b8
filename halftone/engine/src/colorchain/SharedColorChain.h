#pragma once
// A conversion's colour chain built once for every engine instance whose inputs are the same: on a
// chart page every conversion and every halftone worker starts an instance of its own, and each
// would build the same record from the same container.
#include <cstdint>

#include "ColorChain.h"

namespace halftone {

inline constexpr int32_t kMaxChainClasses = 64;

// What BuildColorChain reads (its stage record aside).
struct ColorChainInputs {
  const LutSet* set;
  int32_t inputDimension;
  ColorConversion conversion;
  const EngineHalftoneRecord* halftone;
  const EngineOptionRecord* option;
  int32_t elementSize;
  int32_t classIndex;
  const InkSet* inkSet;
  const int32_t* doubleGammaTable;
};

// The plain build: the record and every block it owns come from `pool`.
PreparedLut* BuildChainRecord(const ColorChainInputs& in, EnginePool* pool);

// The instance's own copy of the record of the module's shared chain of `in` (null where the
// shared build fails, with the plain build's codes recorded), held by `pool`. `keyed` is false,
// and nothing is done, where the inputs cannot be keyed: the caller then builds its own.
PreparedLut* ShareChainRecord(const ColorChainInputs& in, EnginePool* pool, bool& keyed);

} // namespace halftone
