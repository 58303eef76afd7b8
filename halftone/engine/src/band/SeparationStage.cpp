/*
 * Turns input rows into ink levels, choosing the code for it once per job and running it once per
 * band. Creation maps input type and intent to a kind, which decides the real type behind the
 * stage's untyped set pointer. Preparation then binds the class LUTs, and must succeed before a
 * band of a kernel or gray kind is run. Each RGB or CMYK band is checked, widened to two rows,
 * narrowed to the stretch its wanted pixels need, and handed to one kernel with a seed taken from
 * its vertical position.
 */
#include "SeparationStage.h"

#include <algorithm>

#include "BandBufferOps.h"
#include "BandCodes.h"
#include "BandLoaders.h"
#include "BandStages.h"
#include "EngineError.h"
#include "PreparedLut.h"
#include "PreparedLut3.h"
#include "Sep16Dispatch.h"
#include "SepCmyk8ThreshTables.h"
#include "SepRgb8Dispatch.h"

namespace halftone {
namespace {

inline constexpr int32_t kSpecialInkCode = 16;

bool IsInkPlaneInput(int32_t inputType) { return inputType == 101 || (inputType >= 104 && inputType <= 116); }
bool IsMonoIntent(int32_t intentType) { return intentType == 7 || intentType == 24; }

// 0 is a refusal. CMYK with intent 7 or 24 ends there, because type 4 is not an ink plane type
// either.
int32_t KindFor(int32_t inputType, int32_t intentType) {
  const bool mono = IsMonoIntent(intentType);
  if (inputType == 3) return mono ? kSeparationGray : kSeparationRgb;
  if (inputType == 4 && !mono) return kSeparationCmyk;
  if (IsInkPlaneInput(inputType)) return mono ? kSeparationInkMono : kSeparationInk;
  return 0;
}

// One value from 1 to 255 moves the whole job to a threshold family; 0, negative values and values
// above 255 count as not set.
bool AnyThreshold(const EngineJobValues& values) {
  for (const auto& row : values.thresholds)
    for (int32_t t : row)
      if (t >= 1 && t <= 255) return true;
  return false;
}

// The main and auxiliary tables of a job and the sample size of the planes their members write.
// Only the plain choice looks at the planes' size: the threshold and blank families are taken for
// 16-bit planes too, and their 8-bit members are then kept away from the bands (RunSeparation).
struct FamilyTables {
  KernelDispatchTable main = nullptr;
  KernelDispatchTable aux = nullptr;
  int32_t writes = 0; // 1: 8-bit planes, 2: 16-bit planes
};

// The family's tables in the best instruction set the processor runs.
FamilyTables Tables(SeparationFamily family, int32_t writes) {
  const FamilyTablePair pair = SeparationTables(family, DetectedKernelIsa());
  return FamilyTables{pair.main, pair.aux, writes};
}

// Blank mode is tested first, since its families come with and without thresholds. A mode other
// than 0 and 1 has no tables.
FamilyTables CmykTables(bool threshold, int32_t blankMode, int32_t inkElement) {
  if (blankMode == 1)
    return Tables(threshold ? SeparationFamily::Cmyk8ThreshBlank : SeparationFamily::Cmyk8Blank, 1);
  if (blankMode != 0) return {};
  if (threshold) return Tables(SeparationFamily::Cmyk8Thresh, 1);
  if (inkElement == 1) return Tables(SeparationFamily::Cmyk8, 1);
  if (inkElement == 2) return Tables(SeparationFamily::Cmyk16, 2);
  return {};
}

FamilyTables RgbTables(bool threshold, int32_t inkElement) {
  if (threshold) return Tables(SeparationFamily::Rgb8Thresh, 1);
  if (inkElement == 1) return Tables(SeparationFamily::Rgb8, 1);
  if (inkElement == 2) return Tables(SeparationFamily::Rgb16, 2);
  return {};
}

const ClassLutRecord* ClassRecord(const BandProcessing* p, int32_t c) {
  if (p == nullptr || p->chains == nullptr || c >= p->classCount) return nullptr;
  return p->chains[c];
}

// On success every slot holds a LUT, so a kernel can use any class below 64 without a null test. A
// class that is missing or has another channel count shares class 0's LUT, but one with the right
// channel count and an unacceptable LUT refuses the job. A refusal may leave lower slots already
// bound.
int32_t BindBandLuts(SeparationKernelSet* set, const HostHalftoneOutput* host, const BandProcessing* processing,
                     int32_t channels, int32_t inkCount) {
  if (set == nullptr || processing == nullptr || processing->classCount < 1) return 1;
  auto accepted = [&](const ClassLutRecord* r) {
    if (r == nullptr || r->inputChannels != channels || r->lut == nullptr) return false;
    // The kernels read the record at the planes' value size.
    if (r->lut->elementSize != set->planeSize) return false;
    return (channels == 3 ? CheckPreparedLut3(r->lut, inkCount) : CheckPreparedLut(r->lut, inkCount)) ==
           kPreparedLutOk;
  };
  const ClassLutRecord* first = ClassRecord(processing, 0);
  if (!accepted(first)) return 1;
  set->luts[0] = first->lut;
  for (int32_t c = 1; c < kClassLutSlots; ++c) {
    const ClassLutRecord* r = ClassRecord(processing, c);
    if (r != nullptr && r->inputChannels == channels) {
      if (!accepted(r)) return 1;
      set->luts[c] = r->lut;
    } else {
      set->luts[c] = set->luts[0];
    }
  }
  set->auxTable = host != nullptr ? host->userColorTable : nullptr;
  return 0;
}

// Static because the attribute pair points at it for bands without intent data.
const uint16_t kZeroAttribute = 0;

} // namespace

// The stage keeps the image pointer, so the record must outlive it. For RGB with special ink the
// call also changes `values`. Only the two refusals below record an error; a failed selection just
// gives null.
SeparationStage* CreateSeparationObject(const EngineImageRecord* image, const EngineHalftoneRecord* halftone,
                                        EngineJobValues* values, const VEX_CPR_JOB_SETTING* setting,
                                        const InkSet* inkSet, EnginePool* pool) {
  if (image == nullptr || halftone == nullptr || inkSet == nullptr || setting == nullptr || values == nullptr)
    return nullptr;
  if (image->pixel_offset < 0 || image->intent_offset < 0 || image->h_size_max < 0 ||
      (image->element_size != 1 && image->element_size != 2)) {
    RecordEngineError(kSeparationImageFields);
    return nullptr;
  }
  const int32_t kind = KindFor(image->input_type, halftone->intent_type);
  if (kind == 0) {
    RecordEngineError(kSeparationInputType);
    return nullptr;
  }
  auto* stage = PoolAllocRecord<SeparationStage>(pool);
  if (stage == nullptr) return nullptr;
  stage->kind = kind;
  stage->sampleSize = setting->InkElement;
  stage->image = image;
  const int32_t factor = halftone->h_expansion;
  switch (kind) {
  case kSeparationRgb:
    stage->set = SelectSeparationKernels(3, image, values, factor, setting->InkElement, inkSet, pool);
    break;
  case kSeparationCmyk:
    stage->set = SelectSeparationKernels(4, image, values, factor, setting->InkElement, inkSet, pool);
    break;
  case kSeparationGray:
    stage->set = SelectGrayLoaders(image, factor, setting->InkElement, inkSet, pool);
    break;
  default:
    stage->set = SelectInkLoaders(kind == kSeparationInkMono ? 1 : 0, image, factor, inkSet, pool);
    break;
  }
  return stage->set != nullptr ? stage : nullptr;
}

// Gray reports the toning count, not the 3 channels of its RGB input, because callers match this
// number against a class record's input channels.
int32_t GetSeparationChannelCount(const SeparationStage* stage) {
  if (stage == nullptr) return 0;
  switch (stage->kind) {
  case kSeparationRgb: return 3;
  case kSeparationCmyk: return 4;
  case kSeparationGray: return kToningChannelCount;
  default: return 0;
  }
}

int32_t GetSeparationSampleSize(const SeparationStage* stage) {
  if (stage == nullptr) return 0;
  switch (stage->kind) {
  case kSeparationRgb:
  case kSeparationCmyk:
  case kSeparationGray: return stage->sampleSize;
  case kSeparationInk:
  case kSeparationInkMono: return stage->image != nullptr ? stage->image->element_size : 0;
  default: return 0;
  }
}

// The ink count and the expansion factor pick one row from each table, giving a kernel for
// differing rows and one for identical rows.
SeparationKernelSet* SelectSeparationKernels(int32_t channels, const EngineImageRecord* image,
                                             EngineJobValues* values, int32_t factor, int32_t inkElement,
                                             const InkSet* inkSet, EnginePool* pool) {
  if (image == nullptr || values == nullptr || inkSet == nullptr || inkSet->inkList == nullptr) return nullptr;
  if (channels != 3 && channels != 4) return nullptr;
  const bool threshold = AnyThreshold(*values);
  const int32_t n = inkSet->inkList->count;
  if (n < 1 || n > kMaxInks) return nullptr;
  auto* set = PoolAllocRecord<SeparationKernelSet>(pool);
  if (set == nullptr) return nullptr;
  FamilyTables tables;
  if (channels == 4) {
    tables = CmykTables(threshold, values->blankMode, inkElement);
    if (PickKernelRow(set->mainPair, n, factor, tables.main) != 0) return nullptr;
    set->mainWrites = tables.writes;
  } else if (values->special.mode == -1) {
    tables = RgbTables(threshold, inkElement);
    if (PickKernelRow(set->mainPair, n, factor, tables.main) != 0) return nullptr;
    set->mainWrites = tables.writes;
  } else {
    // Special ink whatever the threshold and the planes' size; its auxiliary pair as the plain
    // path's would be.
    tables = RgbTables(threshold, inkElement);
    // The main pair is not filled on this path: RunSeparation turns to the special pair when the
    // main kernel is null.
    if (PickKernelRow(set->specialPair, n, factor, Tables(SeparationFamily::Rgb8Special, 1).main) != 0) return nullptr;
    const int32_t special = FindInkIndexSecondary(inkSet, kSpecialInkCode);
    // The index comes from the plane order but n from the ink list, so it is checked against n
    // before it indexes the limits.
    if (special < 0 || special >= n) return nullptr;
    values->special.specialInkIndex = special;
    values->special.limitA[special] = 0;
    values->special.limitB256[special] = 0;
    set->mainWrites = 1;
  }
  // The two sizes can differ. With special ink, no thresholds and InkElement 2, the special pair
  // writes 8-bit planes and the auxiliary pair 16-bit ones, so each has its own field.
  if (PickKernelRow(set->auxPair, n, factor, tables.aux) != 0) return nullptr;
  set->auxWrites = tables.writes;
  // Copied after the special path has set the index and cleared the limits, so the kernels see the
  // changed settings.
  set->special = values->special;
  set->pixelOffset = image->pixel_offset;
  set->elementSize = image->element_size;
  set->intentOffset = image->intent_offset;
  set->hSizeMax = image->h_size_max;
  set->factor = factor;
  set->blackEdgeMode = values->halfWidthBlackEdge;
  set->channels = channels;
  set->planeSize = inkElement;
  return set;
}

int32_t BindBandLuts3(SeparationKernelSet* set, const HostHalftoneOutput* host, const BandProcessing* processing,
                      int32_t inkCount) {
  return BindBandLuts(set, host, processing, 3, inkCount);
}

int32_t BindBandLuts4(SeparationKernelSet* set, const HostHalftoneOutput* host, const BandProcessing* processing,
                      int32_t inkCount) {
  return BindBandLuts(set, host, processing, 4, inkCount);
}

// The casts rely on the kind that creation stored with the set. RunSeparation passes the LUT slots
// on unchecked, so a return of 1 means that no band may be run.
int32_t PrepareSeparationStage(SeparationStage* stage, const HostHalftoneOutput* host,
                               const BandProcessing* processing, const InkSet* inkSet) {
  if (stage == nullptr || stage->set == nullptr || inkSet == nullptr || inkSet->inkList == nullptr) return 1;
  const int32_t n = inkSet->inkList->count;
  switch (stage->kind) {
  case kSeparationRgb: return BindBandLuts3(static_cast<SeparationKernelSet*>(stage->set), host, processing, n);
  case kSeparationCmyk: return BindBandLuts4(static_cast<SeparationKernelSet*>(stage->set), host, processing, n);
  case kSeparationGray: return BindGrayClasses(static_cast<GrayLoaderSet*>(stage->set), processing);
  case kSeparationInk:
  case kSeparationInkMono: return 0;
  default: return 1;
  }
}

// In 32 bits, 2147483000 + 1000 would overflow and could pass as a small number.
bool SpanWithin(int32_t hOffset, int32_t hSize, int32_t hSizeMax) {
  return static_cast<int64_t>(hOffset) + hSize <= hSizeMax;
}

// ExpandRowPointers copies pointers without testing them, so this check has to come first.
int32_t CheckBandRowPointers(int32_t channels, const uint8_t* const* rows, const uint8_t* const* attributeRows,
                             int32_t vSize, int32_t intentOffset) {
  if (vSize != 1 && vSize != 2) return 1;
  if (rows == nullptr) return 1;
  for (int32_t i = 0; i < channels * vSize; ++i)
    if (rows[i] == nullptr) return 1;
  if (intentOffset != 0) {
    if (attributeRows == nullptr) return 1;
    for (int32_t r = 0; r < vSize; ++r)
      if (attributeRows[r] == nullptr) return 1;
  }
  return 0;
}

int32_t ExpandRowPointers(const uint8_t** outRows, const uint8_t* outAttributes[2], int32_t channels,
                          const uint8_t* const* rows, const uint8_t* const* attributeRows, const uint8_t* zeroWord,
                          int32_t vSize, int32_t intentOffset) {
  if (outRows == nullptr || outAttributes == nullptr || rows == nullptr || (vSize != 1 && vSize != 2)) return 1;
  // One RGB row R G B becomes R G B R G B, so kernels read two rows whatever the band's height.
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < channels; ++c) outRows[r * channels + c] = rows[(vSize == 2 ? r : 0) * channels + c];
  if (intentOffset != 0 && attributeRows != nullptr) {
    outAttributes[0] = attributeRows[0];
    outAttributes[1] = attributeRows[vSize == 2 ? 1 : 0];
  } else {
    outAttributes[0] = outAttributes[1] = zeroWord;
  }
  return 0;
}

// Compares addresses, not pixels: two separate rows with equal contents give 0, while a single
// row, repeated by ExpandRowPointers, gives 1. The result indexes the kernel pairs.
int32_t RowsIdentical(const uint8_t* const* expandedRows, const uint8_t* const attributes[2], int32_t channels,
                      bool withIntent) {
  for (int32_t c = 0; c < channels; ++c)
    if (expandedRows[channels + c] != expandedRows[c]) return 0;
  if (withIntent && attributes[0] != attributes[1]) return 0;
  return 1;
}

namespace {

constexpr int32_t kLargestWholeFactor = kRatioFactorMin - 1;
// Pixels separated past the last wanted one: more than the last step of a walk covers.
constexpr int32_t kReachPastWanted = 8;

// The separation kernels' jitter generator, x × 69069 + 62003, stepped `steps` times at once:
// n steps are x × a + c for the a and c that doubling the single step builds up.
uint32_t AdvanceKernelJitter(uint32_t x, uint64_t steps) {
  uint32_t a = 69069u, c = 62003u; // 2^k steps
  uint32_t ra = 1u, rc = 0u;       // the steps taken so far
  // Each set bit of `steps` adds that power of two: 5 steps are the 1-step and the 4-step pair
  // combined, and 0 steps return x unchanged. The arithmetic wraps at 32 bits like the single
  // step.
  for (; steps != 0; steps >>= 1) {
    if ((steps & 1) != 0) {
      rc = rc * a + c;
      ra *= a;
    }
    // Must come before a is squared, because doubling c needs the multiplier of the old step.
    c = c * a + c;
    a *= a;
  }
  return ra * x + rc;
}

// Where a kernel's walk over the call [origin, ...) begins a step with a fresh jitter draw at or
// before `from`: the pixel and the generator steps taken before it. A step covers two output
// columns (one of two input pixels when scaled); the draw is fresh at columns with bits 0 and 1
// clear (bit 0 scaled), so that a call starting there walks on exactly as the whole call does.
struct WalkRejoin {
  int32_t pixel;
  uint64_t steps;
};

// Factor 2, origin 0 and from 5: pixel 5 is column 10, which is not fresh; pixel 4 is column 8,
// which is, giving pixel 4 after 4 steps. When scaled, origin 2 and from 11 give pixel 8 after 3
// steps. If the origin's column is odd at a whole factor, no pixel meets both tests and the walk
// restarts at the origin.
WalkRejoin RejoinWalk(int32_t factor, int32_t origin, int32_t from) {
  const bool scaled = factor == kHalfExpansion;
  const auto column = [&](int64_t x) { return scaled ? x / 2 : x * factor; };
  for (int64_t x = from; x > origin; --x) {
    const int64_t moved = column(x) - column(origin);
    const bool stepBegins = scaled ? (x - origin) % 2 == 0 : moved % 2 == 0;
    const bool fresh = (column(x) & (scaled ? 1 : 3)) == 0;
    if (stepBegins && fresh) return {static_cast<int32_t>(x), static_cast<uint64_t>(scaled ? moved : moved / 2)};
  }
  return {origin, 0};
}

// The default of -1 and a range covering the whole call both count as no part. An empty range
// inside the call is a part.
bool WantsPart(const BandInput& in) {
  const int64_t end = static_cast<int64_t>(in.hOffset) + in.hSize;
  return in.wantedFrom >= 0 && in.wantedTo >= in.wantedFrom && (in.wantedFrom > in.hOffset || in.wantedTo < end);
}

int64_t CallEnd(const BandInput& in) { return static_cast<int64_t>(in.hOffset) + in.hSize; }

// The stretch a kernel set separates for `in`, and the jitter generator steps before it.
WalkRejoin KernelReach(const SeparationKernelSet* set, const BandInput& in, int32_t* end) {
  const int64_t callEnd = CallEnd(in);
  *end = static_cast<int32_t>(callEnd);
  // RejoinWalk knows the columns of whole factors and of 1:2 only; any other ratio takes the whole
  // call.
  const bool walkable = set->factor == kHalfExpansion || (set->factor >= 1 && set->factor <= kLargestWholeFactor);
  if (!WantsPart(in) || !walkable) return {in.hOffset, 0};
  const PixelSpan wanted = WantedPixels(in);
  const int32_t from = wanted.first;
  *end = static_cast<int32_t>(std::min<int64_t>(callEnd, static_cast<int64_t>(wanted.end) + kReachPastWanted));
  // Factor 2, call [0, 1000) and wanted [5, 40) separate [4, 48) after 4 jitter steps. When
  // scaled, an odd length grows by one pixel; this stays inside the call because RunSeparation
  // demands an even offset and size.
  const WalkRejoin rejoin = RejoinWalk(set->factor, in.hOffset, from);
  // A scaled call separates pairs of pixels.
  if (set->factor == kHalfExpansion && ((*end - rejoin.pixel) & 1) != 0) ++*end;
  *end = std::max(*end, rejoin.pixel);
  return rejoin;
}

// Every refusal comes before the kernel runs and before the band's row flag is set, so a caller
// can treat 1 as nothing separated.
int32_t RunSeparation(SeparationKernelSet* set, BandBuffer* band, LineRandomState* state, const BandInput& in,
                      int32_t channels) {
  if (set == nullptr || band == nullptr || state == nullptr) return 1;
  if (in.hSize < 0 || in.hOffset < 0 || !SpanWithin(in.hOffset, in.hSize, set->hSizeMax)) return 1;
  if (set->factor == kHalfExpansion && ((in.hSize & 1) != 0 || (in.hOffset & 1) != 0)) return 1;
  if (CheckBandRowPointers(channels, in.rows, in.attributeRows, in.vSize, set->intentOffset) != 0) return 1;
  const uint8_t* table[2 * 4];
  const uint8_t* attributes[2];
  ExpandRowPointers(table, attributes, channels, in.rows, in.attributeRows,
                    reinterpret_cast<const uint8_t*>(&kZeroAttribute), in.vSize, set->intentOffset);
  const bool withIntent = set->intentOffset != 0;
  const int32_t flag = RowsIdentical(table, attributes, channels, withIntent);
  // The user colour table needs intent data; a job without it uses the main pair even when a table
  // is bound.
  const bool aux = withIntent && set->auxTable != nullptr;
  SeparationKernel kernel = aux ? set->auxPair[flag] : set->mainPair[flag];
  const uint32_t* second = set->auxTable;
  // RGB special ink: the kernel's second argument then carries the settings record instead of the
  // colour table.
  if (kernel == nullptr && channels == 3) {
    kernel = set->specialPair[flag];
    second = reinterpret_cast<const uint32_t*>(&set->special);
  }
  if (kernel == nullptr) return 1;
  // A member of an 8-bit family on a job with 16-bit planes would read and write its values at
  // the wrong width: such bands are refused before anything is written.
  if ((aux ? set->auxWrites : set->mainWrites) != band->sampleSize || EnsureBandPlanes(band) != 0) return 1;
  band->rowsIdentical = flag;
  int32_t end = 0;
  const WalkRejoin first = KernelReach(set, in, &end);
  const uint32_t seed = AdvanceKernelJitter(SeedLineRandom(state, static_cast<uint32_t>(in.vPosition) / 2), first.steps);
  const uint8_t** cursor = table;
  kernel(set->luts, second, band, seed, set->pixelOffset, set->elementSize, set->factor, &cursor, attributes,
         set->intentOffset, first.pixel, end);
  return 0;
}

} // namespace

PixelSpan WantedPixels(const BandInput& in) {
  // The lower bound keeps the range valid for the clamps below when the size is negative.
  const int64_t callEnd = std::clamp<int64_t>(CallEnd(in), in.hOffset, INT32_MAX);
  if (!WantsPart(in)) return {in.hOffset, static_cast<int32_t>(callEnd)};
  // A range outside the call collapses to an empty span: [900, 950) wanted from [0, 100) gives
  // [100, 100).
  const int32_t first = static_cast<int32_t>(std::clamp<int64_t>(in.wantedFrom, in.hOffset, callEnd));
  return {first, static_cast<int32_t>(std::clamp<int64_t>(in.wantedTo, first, callEnd))};
}

// Uses the same KernelReach as RunSeparation, so the span reported is the one the kernel is given.
// Input it cannot measure gives an empty span at the offset.
PixelSpan SeparationReach(const SeparationStage* stage, const BandInput& in) {
  if (stage == nullptr || stage->set == nullptr || in.hSize < 0 || in.hOffset < 0 || CallEnd(in) > INT32_MAX)
    return {in.hOffset, in.hOffset};
  if (stage->kind == kSeparationRgb || stage->kind == kSeparationCmyk) {
    int32_t end = 0;
    const WalkRejoin first = KernelReach(static_cast<const SeparationKernelSet*>(stage->set), in, &end);
    return {first.pixel, end};
  }
  return WantedPixels(in);
}

int32_t RunSeparation3(SeparationKernelSet* set, BandBuffer* band, LineRandomState* state, const BandInput& in) {
  return RunSeparation(set, band, state, in, 3);
}

int32_t RunSeparation4(SeparationKernelSet* set, BandBuffer* band, LineRandomState* state, const BandInput& in) {
  return RunSeparation(set, band, state, in, 4);
}

int32_t RunSeparationStage(SeparationStage* stage, BandBuffer* band, LineRandomState* state, const BandInput& in) {
  if (stage == nullptr) return 1;
  switch (stage->kind) {
  case kSeparationRgb: return RunSeparation3(static_cast<SeparationKernelSet*>(stage->set), band, state, in);
  case kSeparationCmyk: return RunSeparation4(static_cast<SeparationKernelSet*>(stage->set), band, state, in);
  case kSeparationGray: return RunGrayLoader(static_cast<GrayLoaderSet*>(stage->set), band, state, in);
  case kSeparationInk:
  case kSeparationInkMono: return RunInkLoader(static_cast<InkLoaderSet*>(stage->set), band, state, in);
  default: return 1;
  }
}

} // namespace halftone
