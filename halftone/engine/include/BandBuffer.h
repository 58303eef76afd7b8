#pragma once
// The ink level planes of one band: what the separation stage writes and the halftone kernels
// read. Plane p, row r starts at sample (2p + r) × stride.
#include <cstdint>

namespace halftone {

struct EnginePool;

inline constexpr int32_t kMaxPlanes = 32;

struct BandBuffer {
  int32_t planeCount;
  // Samples per plane row, always past the width: (width + 8) / 8 × 8 for 8-bit samples,
  // (width + 4) / 4 × 4 for 16-bit samples. Kernels may read whole groups of four samples up to
  // a span end rounded up to four, which this always covers.
  int32_t stride;
  int32_t sampleSize; // 1 or 2
  // Null until the first band run that writes the band makes them (EnsureBandPlanes): most
  // instances of a page never run a band, and their planes would only be mapped and unmapped.
  void* planes;
  void* attributes; // 2 rows × stride samples, or null without intent data (and until the planes are made)
  int32_t halfWidthEdge;
  int32_t spanStart; // valid samples [spanStart, spanEnd) of the current rows
  int32_t spanEnd;
  int32_t rowsIdentical;
  int32_t rowValid[kMaxPlanes][2];
  int32_t planeBlank[kMaxPlanes];
  int32_t ink10Index;
  int32_t imageNormalize;
  int32_t hasAttributes; // 1: the planes come with an attribute plane
  EnginePool* pool;      // where EnsureBandPlanes makes the planes
};

} // namespace halftone
