// Linking profiles: which sides of the entries take part, their element trees flattened into one
// record list, and the stage made of it (kept records, or one sampled CLUT).
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "IccLinkParts.h"
#include "icc/transform/IccTransformApi.h"

namespace icc {
namespace {

constexpr int32_t kMaxSides = 8;

// A CLUT counts with its first grid size only as far as its other inputs' grids reach: the
// sampled table repeats that size on every input, so a CLUT of grids 65, 2, 2 (a few hundred
// bytes) would otherwise have a table of 65^3 nodes sampled, or 55^4 for CMYK input. With equal
// grids, as every lut8 and lut16 tag has, this is the first grid size.
int32_t LargestClutGrid(const IccStageList& list) {
  int32_t grid = 17;
  for (int32_t i = 0; i < list.count; ++i) {
    const IccStageRecord& r = list.records[i];
    if (r.type != kIccStageClut || !r.gridSizes || r.inputs < 1) continue;
    int32_t backed = r.gridSizes[0];
    for (int32_t k = 1; k < r.inputs; ++k) backed = std::min(backed, r.gridSizes[k]);
    grid = std::max(grid, backed);
  }
  return std::min(grid, 65);
}

int32_t GridForLevel(int32_t level, uint32_t flags, bool cmykInput, int32_t maxGrid) {
  if (flags & kIccOptMarkOutput) return level == 0 ? 17 : level == 1 ? 33 : 66;
  const bool oneWay = flags & (kIccOptDeviceToPcs | kIccOptPcsToDevice);
  switch (level) {
  case 0: return cmykInput ? 9 : 17;
  case 1: return oneWay ? 17 : cmykInput ? 9 : 17;
  case 2: return oneWay ? maxGrid : cmykInput ? 17 : std::min(maxGrid, 33);
  default: return maxGrid;
  }
}

// Frees what a partly or wholly built transform stage owns.
void FreeStage(IccTransformStage* stage) {
  if (!stage) return;
  if (stage->clut.data) FreeStageData(&stage->clut);
  if (stage->tables.tables) FreeInputTables(&stage->tables);
  if (stage->records.records) IccFreeStages(&stage->records);
  std::free(stage);
}

struct SideWalk {
  int32_t classes[5]{};
  int32_t sideCount = 0;
};

int32_t CountSides(const IccProfileEntry* entries, int32_t count, uint32_t flags, SideWalk* walk) {
  const bool mark = flags & kIccOptMarkOutput;
  for (int32_t i = 0; i < count; ++i) {
    int32_t c = 0;
    if (const int32_t r = IccGetProfileSpace(&entries[i], 0, &c); r != 0) return r;
    if (c < 0) return kIccNotUsable;
    walk->classes[i] = c;
    const bool first = i == 0, last = i == count - 1;
    switch (c) {
    case kIccClassInput: case kIccClassDisplay: case kIccClassOutput: case kIccClassColorSpace:
    case kIccClassAbstract:
      if (mark) {
        if (c == kIccClassAbstract || c == kIccClassColorSpace) return kIccNotSupported;
        walk->sideCount += (first && !last) ? 1 : 2;
      } else {
        walk->sideCount += (first || last) ? 1 : 2;
      }
      break;
    case kIccClassLink:
      if (mark || !first) return kIccNotSupported;
      walk->sideCount += 1;
      break;
    case kIccClassNamedColor: return kIccNotSupported;
    default: return kIccNotUsable;
    }
  }
  return walk->sideCount > kMaxSides ? kIccNotSupported : kIccOk;
}

// Reads every side in walk order (see the linker's rules); `sides` holds walk.sideCount records.
int32_t ReadSides(const IccProfileEntry* entries, int32_t count, uint32_t flags, const SideWalk& walk,
                  IccSideRecord* sides) {
  int32_t e = 0, previousF = 0;
  const IccProfileEntry* previous = &entries[0];
  bool abstractSecond = false;
  for (int32_t j = 0; j < walk.sideCount; ++j) {
    if (e >= count) return kIccNotUsable;
    const IccProfileEntry& current = entries[e];
    const int32_t c = walk.classes[e];
    int32_t f = 0;
    bool advance = true;
    if (c == kIccClassLink || c == kIccClassAbstract) {
      const bool middle = e != 0 && e != count - 1;
      if (c == kIccClassAbstract && middle && !abstractSecond) {
        // Its A2B side once; the second side of a middle abstract profile passes the PCS on
        // unchanged, so the abstract conversion is not applied twice.
        IccProfileEntry asRead{current.profile, 0};
        if (const int32_t r = IccReadPipeline(*previous, asRead, 0, flags, &sides[j]); r != 0) return r;
        abstractSecond = true;
        advance = false;
      } else if (abstractSecond) {
        sides[j] = {};
        IccGetMajorVersion(current.profile, &sides[j].majorVersion);
        sides[j].inputCode = sides[j].outputCode = sides[j - 1].outputCode;
        abstractSecond = false;
      } else {
        IccProfileEntry asRead{current.profile, 0};
        if (const int32_t r = IccReadPipeline(*previous, asRead, 0, flags, &sides[j]); r != 0) return r;
      }
      previousF = 0;
    } else {
      if (j == 0) {
        if ((flags & kIccOptMarkOutput) && count == 1) {
          f = 1;
          advance = false;
        } else if (flags & kIccOptDeviceToPcs) {
          f = 0;
        } else {
          f = (flags & kIccOptPcsToDevice) ? 1 : 0;
        }
      } else {
        f = previousF == 0 ? 1 : 0;
      }
      if (j > 0 || !((flags & kIccOptMarkOutput) && count == 1)) advance = f == 0;
      if (const int32_t r = IccReadPipeline(*previous, current, f, flags, &sides[j]); r != 0) return r;
      previousF = f;
    }
    previous = &current;
    if (advance) ++e;
  }
  return kIccOk;
}

int32_t StageKindOf(const IccSideRecord* sides, int32_t n, int32_t level, uint32_t flags) {
  if (flags & kIccOptMarkOutput) return kIccStageSampled;
  if (level == 3) return kIccStageDirect;
  if (n > 2) return kIccStageSampled;
  bool matrix = false, gray = false;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t k = sides[i].sideKind;
    if (k == kIccSideLut) return kIccStageSampled;
    if (k == kIccSideGray && i == 0) return kIccStageGray;
    if (k == kIccSideGray) gray = true;
    if (k == kIccSideMatrixTrc) matrix = true;
  }
  if (gray) return matrix ? kIccStageSampled : kIccStageGray;
  if (matrix) return kIccStageMatrixShaper;
  // A side with no entries (the pass of a middle abstract profile) alone is not a transform.
  return kIccNotUsable;
}

bool IsCmykOption(uint32_t flags) {
  return flags & (kIccOptBlackHandling | kIccOptCyanPure | kIccOptMagentaPure | kIccOptYellowPure);
}

// The first record's curves, or the identity of its samples.
IccCurveSet* CurveSetOf(const IccStageRecord& r, int32_t space, bool clone) {
  return clone && r.type == kIccStageCurves ? IccCloneCurveSet(&r) : IccIdentityCurveSet(ChannelCountOfSpace(space));
}

// Samples the record list into the stage's CLUT (the linker's kind 0).
int32_t SampleStage(IccTransform* t, IccStageList& records, int32_t count, int32_t level, int32_t split) {
  IccTransformStage* stage = t->stage;
  const uint32_t flags = t->options.flags;
  const IccStageRecord& first = records.records[0];
  const IccStageRecord& last = records.records[records.count - 1];
  const bool cmykInput = first.inputSpace == kIccSpaceCmyk;
  int32_t grids[15];
  std::fill(grids, grids + 15, GridForLevel(level, flags, cmykInput, LargestClutGrid(records)));
  uint32_t evaluator = kEvalLine;
  if ((level == 2 || level == 4) && !(flags & kIccOptNoGrayCorrection)) evaluator |= kEvalGrayAxis;
  evaluator |= flags & (kIccOptMarkOutput | kIccOptDeviceToPcs | kIccOptPcsToDevice);
  if (flags & kIccOptLabPcs) evaluator |= kEvalEndsInXyz;
  // With a CMYK option on a pair the sets are identities and the table keeps every curve;
  // otherwise the end curves move out of the table into the sets.
  const bool identitySets = IsCmykOption(flags) && count == 2;
  if (flags & kIccOptInputCurves) {
    if (!identitySets) evaluator |= kEvalSkipFirstCurve;
    t->inputCurves = CurveSetOf(first, first.inputSpace, !identitySets);
    if (!t->inputCurves) return kIccNoMemory;
  }
  if (flags & kIccOptOutputCurves) {
    if (!identitySets) evaluator |= kEvalSkipLastCurve;
    t->outputCurves = CurveSetOf(last, last.outputSpace, !identitySets);
    if (!t->outputCurves) return kIccNoMemory;
  }
  const bool cmykPair = (flags & kIccOptBlackHandling) && count == 2 && cmykInput && last.outputSpace == kIccSpaceCmyk;
  if (cmykPair) evaluator |= kEvalCornerTable;
  SamplingPlan plan{kGridUniform, 2, 16, grids, {}};
  if (first.inputSpace == kIccSpaceRgb && last.outputSpace == kIccSpaceRgb && level != 0) {
    const GridRequest request{2, 16, grids};
    if (const int32_t r = BuildAdaptiveInputTables(request, records, &stage->tables); r != 0) return r;
    plan = {kGridTabled, 2, 16, nullptr, stage->tables};
  }
  if (const int32_t r = EvaluateStages(plan, records, evaluator, &stage->clut, split); r != 0) return r;
  if (cmykPair)
    if (const int32_t r = FindMaxInkNode(records, &stage->maxInk); r != 0) return r;
  if (stage->tables.tables) stage->clut.nodePositions = stage->tables.tables;
  if (level != 0) return kIccOk;

  // Level 0: the table once more, as a one-record list, on a uniform 33-point grid.
  SampledClut& clut = stage->clut;
  IccStageRecord one{};
  one.type = kIccStageClut;
  one.inputSpace = clut.inputSpace;
  one.outputSpace = clut.outputSpace;
  one.majorVersion = last.majorVersion;
  one.valueKind = kIccValueKind16In32;
  one.bits = 16;
  one.inputs = clut.inputs;
  one.gridSizes = clut.gridSizes;
  one.outputs = clut.outputs;
  one.values = clut.values;
  IccStageList list{1, &one};
  std::fill(grids, grids + 15, 33);
  const SamplingPlan uniform{kGridUniform, 2, 16, grids, {}};
  SampledClut resampled{};
  // The same flags and split point, but for what the first table already holds: its nodes lie
  // on the Lab grid (0x2000000 would turn them into XYZ a second time) and its values are the
  // gamut distances (0x100 would measure a one-output table again). The curve and corner flags
  // change nothing on one CLUT record.
  const uint32_t again = evaluator & ~uint32_t(kEvalLabIn | kEvalNonNegative);
  const int32_t r = EvaluateStages(uniform, list, again, &resampled, split);
  if (r != 0) return r;
  FreeStageData(&clut);
  clut = resampled;
  return kIccOk;
}

int32_t Link(IccProfileEntry* entries, int32_t count, int32_t level, const IccTransformOptions& options,
             IccTransform** out) {
  const uint32_t flags = options.flags;
  if (count == 1 && !(flags & (kIccOptDeviceToPcs | kIccOptPcsToDevice)) && entries[0].intent == 3)
    entries[0].intent = 1;
  for (int32_t i = 0; i < count; ++i)
    if (!entries[i].profile) return kIccBadArgument;
  SideWalk walk;
  if (const int32_t r = CountSides(entries, count, flags, &walk); r != 0) return r;
  int32_t lastVersion = 0;
  IccGetMajorVersion(entries[count - 1].profile, &lastVersion);

  int32_t inCode = 0, outCode = 0;
  const bool oneProfile = count == 1;
  IccGetProfileSpace(&entries[0], oneProfile && (flags & (kIccOptMarkOutput | kIccOptPcsToDevice)) ? 2 : 1, &inCode);
  if (inCode == 0) return kIccNotUsable;
  int32_t outputSpace = kIccSpaceGray;
  if (!(flags & kIccOptMarkOutput)) {
    IccGetProfileSpace(&entries[count - 1], !oneProfile || (flags & kIccOptPcsToDevice) ? 1 : 2, &outCode);
    if (outCode == 0) return kIccNotUsable;
    outputSpace = IccElementSpaceOfCode(outCode);
  }
  int32_t inputSpace = IccElementSpaceOfCode(inCode);

  IccSideRecord sides[kMaxSides];
  if (const int32_t r = ReadSides(entries, count, flags, walk, sides); r != 0) return r;
  const int32_t n = walk.sideCount;
  const int32_t kind = StageKindOf(sides, n, level, flags);
  if (kind < 0) return kind;
  if ((flags & kIccOptMarkOutput) && level == 3) return kIccNotSupported; // no grid for a direct mark

  IccElementChain chains[kMaxSides]{};
  int32_t r = IccBuildElementChain(sides, n, chains);
  int32_t split = 0;
  if (r == 0 && n > 1 && count > 1) r = IccNodeCountStages(chains[0].output, &split) != 0 ? kIccNotUsable : kIccOk;
  IccStageList records{};
  if (r == 0) r = IccFlattenElements(chains, n, &records);
  IccFreeChains(chains, n);
  if (r != 0) return r;
  if (records.count < 1) {
    IccFreeStages(&records);
    return kIccNotUsable;
  }

  auto* t = static_cast<IccTransform*>(std::calloc(1, sizeof(IccTransform)));
  auto* stage = static_cast<IccTransformStage*>(std::calloc(1, sizeof(IccTransformStage)));
  if (!t || !stage) {
    std::free(t);
    std::free(stage);
    IccFreeStages(&records);
    return kIccNoMemory;
  }
  t->stage = stage;
  t->stageCount = 1;
  if (oneProfile && (flags & kIccOptMarkOutput)) inputSpace = kIccSpaceLab;
  if (oneProfile && (flags & kIccOptPcsToDevice) && (flags & kIccOptLabPcs)) inputSpace = kIccSpaceLab;
  if (oneProfile && (flags & kIccOptDeviceToPcs) && (flags & kIccOptLabPcs)) outputSpace = kIccSpaceLab;
  t->inputSpace = inputSpace;
  t->outputSpace = outputSpace;
  t->options = options;
  t->samplingLevel = (count >= 3 && level == 0) ? 1 : level;
  t->majorVersion = lastVersion;

  int32_t stageKind = kind;
  if (stageKind == kIccStageMatrixShaper)
    for (int32_t i = 0; i < records.count; ++i)
      if (records.records[i].type == kIccStageWhiteScale) stageKind = kIccStageSampled;
  stage->kind = stageKind;
  if (stageKind != kIccStageSampled) {
    stage->records = records;
    records = {};
    if (stageKind != kIccStageDirect) {
      const IccStageRecord& first = stage->records.records[0];
      const IccStageRecord& last = stage->records.records[stage->records.count - 1];
      if (flags & kIccOptInputCurves) {
        t->inputCurves = IccIdentityCurveSet(ChannelCountOfSpace(first.inputSpace));
        if (!t->inputCurves) r = kIccNoMemory;
      }
      if (r == 0 && (flags & kIccOptOutputCurves)) {
        t->outputCurves = IccIdentityCurveSet(ChannelCountOfSpace(last.outputSpace));
        if (!t->outputCurves) r = kIccNoMemory;
      }
    }
  } else {
    r = SampleStage(t, records, count, t->samplingLevel, split);
    IccFreeStages(&records);
  }
  if (r != 0) {
    IccFreeCurveSet(t->inputCurves);
    IccFreeCurveSet(t->outputCurves);
    IccDeleteTransform(t);
    return r == kIccEngine1800 ? kIccNoMemory : r;
  }
  *out = t;
  return kIccOk;
}

} // namespace

int32_t IccLinkProfiles(IccProfileEntry* entries, int32_t count, int32_t level, const IccTransformOptions* options,
                        IccTransform** out) {
  if (!out) return kIccBadArgument;
  *out = nullptr;
  if (!entries || !options || count < 1 || count > 5 || level < 0 || level > 4) return kIccBadArgument;
  try {
    return Link(entries, count, level, *options, out);
  } catch (const std::bad_alloc&) {
    return kIccNoMemory;
  }
}

int32_t IccDeleteTransform(IccTransform* transform) {
  if (!transform) return kIccBadArgument;
  FreeStage(transform->stage);
  std::free(transform);
  return kIccOk;
}

int32_t IccFreeAuxTable(IccCurveSet* set) {
  IccFreeCurveSet(set);
  return kIccOk;
}

} // namespace icc
