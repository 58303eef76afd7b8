#include "KernelDispatch.h"

#include "Sep16Dispatch.h"
#include "SepCmyk8ThreshTables.h"
#include "SepRgb8Dispatch.h"
#include "SeparationSets.h"

namespace halftone {

namespace {

constexpr int32_t kLargestWholeFactor = 65536;

} // namespace

void KernelNoOp(const PreparedLut* const*, const uint32_t*, BandBuffer*, uint32_t, int32_t, int32_t, int32_t,
                const uint8_t***, const uint8_t* const*, int32_t, int32_t, int32_t) {}

int32_t PickKernelRow(SeparationKernel pair[2], int32_t inkCount, int32_t factor, KernelDispatchTable table) {
  pair[0] = nullptr;
  pair[1] = nullptr;
  if (table == nullptr) {
    return 1;
  }
  const KernelDispatchRow* row = table;
  while (row->inkCount != -1 && row->inkCount != inkCount) {
    ++row;
  }
  if (row->inkCount == -1) {
    return 1;
  }
  if (factor > kLargestWholeFactor) {
    pair[0] = row->scaled;
    pair[1] = row->scaled;
  } else if (factor % 2 != 0) {
    pair[0] = row->twoRow;
    pair[1] = row->twoRow;
  } else {
    pair[0] = row->twoRow;
    pair[1] = row->singleRow;
  }
  return pair[0] != nullptr && pair[1] != nullptr ? 0 : 1;
}

FamilyTablePair SeparationTables(SeparationFamily family, KernelIsa isa) {
  switch (family) {
  case SeparationFamily::Cmyk8:
    return sepcmyk8::SepCmyk8SetsIn(isa)[0];
  case SeparationFamily::Cmyk8Blank:
    return sepcmyk8::SepCmyk8SetsIn(isa)[1];
  case SeparationFamily::Cmyk8Thresh:
    return sepcmyk8::SepCmyk8ThreshSetsIn(isa)[0];
  case SeparationFamily::Cmyk8ThreshBlank:
    return sepcmyk8::SepCmyk8ThreshSetsIn(isa)[1];
  case SeparationFamily::Cmyk16:
    return sep16::SepCmyk16SetIn(isa);
  case SeparationFamily::Rgb8:
    return seprgb8::SepRgb8SetsIn(isa)[0];
  case SeparationFamily::Rgb8Special:
    return seprgb8::SepRgb8SetsIn(isa)[1];
  case SeparationFamily::Rgb8Thresh:
    return seprgb8::SepRgb8SetsIn(isa)[2];
  case SeparationFamily::Rgb16:
    return sep16::SepRgb16SetIn(isa);
  }
  return {};
}

} // namespace halftone
