#pragma once
// Plain scalar models of the kernel families, written from their descriptions without the
// engine's templates: one function per family that branches on everything per pixel.
#include <cstdint>

#include "icc/transform/TransformEngine.h"

namespace icc::reference {

// Each converts one line as TransformLine's kernel would and returns the new noise state.
// The engine is read only (its tables, layout, flags and counters).
uint32_t MultilinearLine(const TransformEngine& e, const void* in, void* out);
uint32_t TetrahedralLine(const TransformEngine& e, const void* in, void* out);
uint32_t NearestLine(const TransformEngine& e, const void* in, void* out);
uint32_t ShaperLine(const TransformEngine& e, const void* in, void* out);

} // namespace icc::reference
