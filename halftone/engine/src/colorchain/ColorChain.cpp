// BuildColorChain: a conversion's LUT set into the prepared LUT of the band path.
#include "ColorChain.h"

#include <algorithm>
#include <array>

#include "ColorAdjust.h"
#include "ColorChainCurves.h"
#include "ColorChainSource.h"
#include "EngineCodes.h"
#include "EngineError.h"
#include "EngineInstance.h"
#include "KernelLut.h"
#include "SharedColorChain.h"
#include "SharedTableCache.h"
#include "SourceLutPacking.h"

namespace halftone {
namespace {

// Everything the chain holds in its pool while it builds; released unless the build succeeds.
struct ChainBuild {
  EnginePool* pool;
  PreparedLut* lut = nullptr;
  uint32_t* neutralOutput = nullptr; // the record's neutral-axis output, written by the dense build
  InkCurves curves{};
  ChainSource source{};
  // Set only after the last step that can fail. Until then this object owns the record, so a plain
  // return of null is enough to clean up.
  bool done = false;

  explicit ChainBuild(EnginePool* p) : pool(p) {}
  ChainBuild(const ChainBuild&) = delete;
  ChainBuild& operator=(const ChainBuild&) = delete;
  // The curves and the source are working data and are released after a successful build too.
  ~ChainBuild() {
    FreeCurves();
    ReleaseChainSource(source, pool);
    if (!done && lut != nullptr) {
      PoolFree(pool, neutralOutput);
      PoolFree(pool, lut);
    }
  }
  void FreeCurves() {
    for (int32_t*& c : curves.byPlane) {
      PoolFree(pool, c);
      // BuildChainRecord frees the curves early and the destructor runs this again, so a slot left
      // set would be freed twice.
      c = nullptr;
    }
  }
};

// Lets a step record its code and leave in one statement. The other null returns in
// BuildChainRecord record nothing themselves.
PreparedLut* Fail(int32_t code) {
  RecordEngineError(code);
  return nullptr;
}

// Step 3: each ink's double-gamma curve from the class's table, in the slot of its plane.
int32_t BuildInkCurves(ChainBuild& b, const InkSet& inkSet, int32_t classIndex, const int32_t* table) {
  // Returns 0 when done, a positive code for the caller to record, or -1 for a failure without a
  // code. Curves made before a failure stay in b and are freed with it.
  const InkCodeList& inks = *inkSet.inkList;
  for (int32_t k = 0; k < inks.count; ++k) {
    // Each class has its own block, with the gammas for level 0 first and those for level 255
    // starting 32 entries later: ink 2 uses entries 2 and 34. Without a table both are -1, which
    // reports the level 0 gamma as missing.
    const int32_t g0 = table != nullptr ? table[classIndex * kDoubleGammaPerClass + k] : -1;
    const int32_t g255 = table != nullptr ? table[classIndex * kDoubleGammaPerClass + 32 + k] : -1;
    if (g0 < 1) return kChainInkGamma0Missing;
    if (g255 < 1) return kChainInkGamma255Missing;
    // The table is indexed by position in the ink list, but the curve is stored by plane, and the
    // two orders may differ.
    const int32_t plane = FindInkIndexSecondary(&inkSet, inks.codes[k]);
    if (plane < 0 || plane >= kMaxInks) return -1;
    // A second ink code for the same plane reuses the block, and its curve replaces the first.
    if (b.curves.byPlane[plane] == nullptr)
      b.curves.byPlane[plane] = static_cast<int32_t*>(PoolAlloc(b.pool, 256 * sizeof(int32_t)));
    if (b.curves.byPlane[plane] == nullptr || DoubleGammaCurve(b.curves.byPlane[plane], g0, g255) != 0) return -1;
  }
  return 0;
}

// Step 8 for a 3-D LUT: every source and neutral value scaled by s / 1024.
template <typename T> void ApplyDutyScale(ChainSource& src, int32_t scale, int32_t full) {
  const KernelLutContext& ctx = src.context;
  const int64_t count = int64_t{ctx.sourceGridCount} * ctx.sourceGridCount * ctx.sourceGridCount * ctx.outputCount;
  // Writes through the context's LUT, so ApplyDuty calls OwnSourceLut first.
  T* values = static_cast<T*>(const_cast<void*>(ctx.sourceLut));
  for (int64_t i = 0; i < count; ++i) values[i] = static_cast<T>(DutyScaleValue(values[i], scale, full));
  if (src.hasNeutral) {
    const int64_t n = int64_t{src.neutral.rows} * src.neutral.channels;
    for (int64_t i = 0; i < n; ++i) src.neutral.values[i] = DutyScaleValue(src.neutral.values[i], scale, full);
  }
}

// Step 8; false fails the chain.
bool ApplyDuty(ChainSource& src, const EngineOptionRecord* option, int32_t v, const InkSet& inkSet, EnginePool* pool) {
  if (option == nullptr) return true;
  // A result of 2 fails the build, any other nonzero result skips the scaling, and 0 goes on to
  // the scale in entry 4.
  const int32_t check = CheckDutyFactorModeBlock(option->multi_duty);
  if (check == 2) return false;
  if (check != 0) return true;
  const int32_t s = option->multi_duty[4];
  if (s == kDutyScaleOne) return true;
  // A 4-D LUT keeps its values and carries the scale in the context instead. A fixed ink set
  // cannot be scaled this way and fails.
  if (src.context.dimension == 4) {
    if (inkSet.sourceKind == kInkSetFixed) return false;
    src.context.gridScale = s;
    return true;
  }
  if (!OwnSourceLut(src, pool)) return false;
  if (v == 1) {
    ApplyDutyScale<uint8_t>(src, s, kFullScale8);
  } else {
    ApplyDutyScale<uint16_t>(src, s, kFullScale16);
  }
  return true;
}

// Step 11: the dense grid count and the positions to pass (null: the defaults).
bool DensePositions(const LutSet& set, const ColorConversion& conv, int32_t v, int32_t& n, int32_t given[256],
                    bool& haveGiven) {
  const DenseGridPositions& p = set.positions;
  haveGiven = false;
  // A count of -1 selects the default grid for the separation kind. The given array stays
  // unfilled, and haveGiven tells the caller to pass null.
  if (p.count == -1) {
    n = GetBandLutCount(conv.separationKind);
    return n >= 2;
  }
  if (p.count < 2 || p.count > kDenseGridPositionCount) return false;
  n = p.count;
  for (int32_t i = 0; i < n; ++i) {
    if (set.mode == kLutMode8) {
      // Positions of an 8-bit container are byte levels, so a 16-bit chain needs them times 256:
      // 255 becomes 65280.
      given[i] = p.values[i] * (v == 2 ? 256 : 1);
    } else {
      given[i] = p.values[i];
      // Other modes need steps of at least 256, which also rejects equal or falling positions: 0
      // followed by 200 fails.
      if (i > 0 && given[i] - given[i - 1] < 256) return false;
    }
  }
  haveGiven = true;
  return true;
}

} // namespace

int32_t SharedInverseDoubleGammaCurve(int32_t out[kInverseDoubleGammaCurveSize], int32_t g0, int32_t g255,
                                      EnginePool* pool) {
  using Curve = std::array<int32_t, kInverseDoubleGammaCurveSize>;
  // The curve is computed from these two gammas alone. Any further input to it must also go into
  // the key, or different curves would share one table.
  TableKey key("inverse double-gamma curve");
  key.Add(g0).Add(g255);
  SharedTableCache::Table found = SharedTableCache::Process().Find(key, [&]() -> SharedTableCache::Table {
    auto curve = std::make_shared<Curve>();
    if (InverseDoubleGammaCurve(curve->data(), g0, g255) != 0) return nullptr;
    return curve;
  });
  if (found == nullptr || !PoolHoldTable(pool, found)) return 1;
  const auto& curve = *static_cast<const Curve*>(found.get());
  // The caller gets its own copy in out, so the record does not point into the shared table.
  std::copy(curve.begin(), curve.end(), out);
  return 0;
}

PreparedLut* BuildChainRecord(const ColorChainInputs& in, EnginePool* pool) {
  const LutSet* set = in.set;
  const EngineHalftoneRecord* halftone = in.halftone;
  const EngineOptionRecord* option = in.option;
  const InkSet* inkSet = in.inkSet;
  const ColorConversion& conversion = in.conversion;
  const int32_t classIndex = in.classIndex;
  if (set == nullptr || halftone == nullptr || inkSet == nullptr || inkSet->inkList == nullptr || pool == nullptr)
    return nullptr;
  const int32_t v = in.elementSize;
  if (v != 1 && v != 2) return nullptr;
  if (inkSet->inkList->count < 1 || inkSet->inkList->count > kMaxInks) return nullptr;
  if (classIndex < 0 || classIndex >= kMaxChainClasses) return nullptr;
  const bool monochrome = halftone->output_type == 0;
  const bool eight = set->mode == kLutMode8;

  // Steps 1-2: the record and the conversion's double-gamma curves.
  ChainBuild b(pool);
  b.lut = static_cast<PreparedLut*>(PoolAlloc(pool, sizeof(PreparedLut)));
  if (b.lut == nullptr) return nullptr;
  PreparedLut& lut = *b.lut;
  // Output type 0 takes the monochrome pair of gammas, and other types the colour pair.
  lut.doubleGammaAt0 = monochrome ? set->mdbg0 : set->cdbg0;
  lut.doubleGammaAt255 = monochrome ? set->mdbg255 : set->cdbg255;
  // Only an 8-bit container needs both gammas; other modes skip these checks and the two curves.
  if (eight) {
    if (lut.doubleGammaAt0 < 1) return Fail(kChainGamma0Missing);
    if (lut.doubleGammaAt255 < 1) return Fail(kChainGamma255Missing);
    if (DoubleGammaCurve(lut.doubleGammaCurve, lut.doubleGammaAt0, lut.doubleGammaAt255) != 0 ||
        SharedInverseDoubleGammaCurve(lut.inverseDoubleGammaCurve, lut.doubleGammaAt0, lut.doubleGammaAt255, pool) != 0)
      return nullptr;
  }

  // Step 3: per-ink curves for a 16-bit chain of an 8-bit container.
  if (v == 2 && eight) {
    const int32_t code = BuildInkCurves(b, *inkSet, classIndex, in.doubleGammaTable);
    if (code > 0) return Fail(code);
    if (code != 0) return nullptr;
  }

  // Steps 4-5: the source LUT and, for colour output, the neutral-axis rows.
  const int32_t code = conversion.channelTreatmentCode;
  if (!FillChainContext(b.source, *set, monochrome, v, code, *inkSet, b.curves, pool)) return nullptr;
  const ColorAdjust adjust = option != nullptr ? option->color_adj : ColorAdjust{-1, 0, 0, 0, 0, 0, 0};
  // Neutral rows follow the R curve built without strengths, so they could not match a LUT whose
  // channels are shifted apart. FillNeutralSource comes last in the condition and runs only when
  // the rows are wanted.
  if (!monochrome && halftone->intent_type != 4 && adjust.r_strength == 0 && adjust.g_strength == 0 &&
      adjust.b_strength == 0 && !FillNeutralSource(b.source, *set, v, code, *inkSet, b.curves, pool))
    return nullptr;

  // Step 6.
  b.FreeCurves();
  KernelLutContext& ctx = b.source.context;
  const int32_t n = ctx.outputCount;
  // Rounds up to whole 32-bit words: five outputs take 2 words as bytes and 3 as 16-bit values.
  lut.wordsPerPoint = v == 1 ? (n + 3) / 4 : (n + 1) / 2;
  if (ctx.dimension != in.inputDimension) return Fail(kChainDimension);

  // Steps 7-8: the job's colour adjustment and duty scale.
  NeutralAxisSource* neutral = b.source.hasNeutral ? &b.source.neutral : nullptr;
  // Adjustment comes before duty, so the tone curves work on unscaled output values. Both change
  // the context in place and must be finished before it is packed below.
  if (ApplyColorAdjust(&ctx, neutral, halftone, adjust, v, conversion, pool) != 0) return nullptr;
  if (!ApplyDuty(b.source, option, v, *inkSet, pool)) return nullptr;

  // Steps 9-10: the packed source LUT and the grid table.
  if ((v == 1 ? PackLut8(&lut, ctx, pool) : PackLut16(&lut, ctx, pool)) != 0) return nullptr;
  if (BuildGridCoordinateTable(lut.gridTable, v, ctx.sourceGridCount, ctx.sourceGridPositions) != 0) return nullptr;

  // Steps 11-12: the dense LUT, its positions and the pre-table.
  int32_t dense = 0, given[kDenseGridPositionCount];
  bool haveGiven = false;
  if (!DensePositions(*set, conversion, v, dense, given, haveGiven)) return nullptr;
  if (neutral != nullptr) {
    // One point of output for each dense grid step: 1 word and 33 steps take 132 bytes.
    const uint64_t bytes = uint64_t(lut.wordsPerPoint) * uint64_t(dense) * 4;
    b.neutralOutput = static_cast<uint32_t*>(PoolAlloc(pool, static_cast<uint32_t>(bytes)));
    if (b.neutralOutput == nullptr) return nullptr;
    // The record now refers to the block, but b still frees it if a later step fails.
    lut.neutralAxisOutput = b.neutralOutput;
  }
  std::fill(std::begin(lut.denseGridPositions), std::end(lut.denseGridPositions), -1);
  // The dense LUT is the one table of the chain that costs: the pool holds a shared copy.
  lut.denseLut = ShareKernelLut(&ctx, neutral, v, lut.doubleGammaCurve, lut.inverseDoubleGammaCurve, lut.gridTable,
                                dense, lut.denseGridPositions, haveGiven ? given : nullptr, pool, b.neutralOutput);
  if (lut.denseLut == nullptr) return nullptr;
  // Must follow the dense build: until that call the positions are all -1.
  if (BuildPreTable(lut.preTable, lut.denseGridPositions, v, dense) != 0) return nullptr;
  lut.denseGridCount = dense;
  lut.inputDimension = ctx.dimension;
  lut.elementSize = v;
  b.done = true;
  return b.lut;
}

PreparedLut* BuildColorChain(const LutSet* set, int32_t inputDimension, const ColorConversion& conversion,
                             const ChainStageRecord* /*stage: the element size comes as v*/,
                             const EngineHalftoneRecord* halftone, const EngineOptionRecord* option,
                             int32_t elementSize, int32_t classIndex, const InkSet* inkSet, EnginePool* pool,
                             const int32_t* doubleGammaTable) {
  const ColorChainInputs in{set,         inputDimension, conversion, halftone,        option,
                            elementSize, classIndex,     inkSet,     doubleGammaTable};
  // Where the container is a shared table, every instance of these inputs copies one build's record.
  bool keyed = false;
  PreparedLut* lut = ShareChainRecord(in, pool, keyed);
  // When the inputs were keyed, a null result is a failure and is not tried again. Without a key
  // the record is built directly for this pool.
  return keyed ? lut : BuildChainRecord(in, pool);
}

} // namespace halftone
