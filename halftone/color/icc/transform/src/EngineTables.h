#pragma once
// Table builders of CreateTransformEngine.
#include "icc/transform/TransformEngine.h"

namespace icc {

int32_t BuildClutIndexTables(TransformEngine* engine);
int32_t BuildCornerOffsets(TransformEngine* engine);
int32_t BuildShaperMatrix(TransformEngine* engine);
void FreeEngineTables(TransformEngine* engine);

} // namespace icc
