// A context: the transform's stage compiled into one engine for a line format (a sampled CLUT,
// a matrix-shaper, or a gray curve sampled into a one-input table), or, for direct evaluation,
// the stage records walked per pixel.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "icc/transform/IccTransformApi.h"
#include "icc/transform/Interpolation.h"
#include "icc/transform/PcsConversions.h"

namespace icc {
namespace {

int32_t InterpForLevel(const IccTransform& t, const SampledClut& clut) {
  const bool fewOutputs = clut.outputs == 1 || clut.outputs == 3 || clut.outputs == 4;
  const bool tetrahedral = clut.inputSpace == kIccSpaceRgb && fewOutputs;
  switch (t.samplingLevel) {
  case 0: return (clut.inputs == 3 || clut.inputs == 4) && fewOutputs ? kInterpNearest : kInterpMultilinear;
  case 1: return tetrahedral ? kInterpTetrahedral : kInterpMultilinear;
  case 2: case 4:
    return (t.options.flags & kIccOptNoGrayCorrection) && tetrahedral ? kInterpTetrahedral : kInterpMultilinear;
  default: return kInterpMultilinear;
  }
}

// A line's last pixel must end within its stride, so a padded layout cannot read or write past
// the buffer.
bool LineFits(const IccFormatInfo& info, int32_t width, int32_t channels, int32_t stride) {
  const int64_t sampleBytes = info.bits > 8 ? 2 : 1;
  const int64_t layoutSamples = IccChannelsOfLayout(info.layout);
  const int64_t lastSample = int64_t(width - 1) * channels + std::max<int64_t>(layoutSamples, channels);
  return stride > 0 && lastSample * sampleBytes <= stride;
}

int32_t CheckFormats(const IccTransform& t, const IccLineFormat& f, int32_t flags) {
  if (flags & kIccContextCmykFromLab) {
    const bool in = f.inputFormat >= 12 && f.inputFormat <= 14, out = f.outputFormat >= 9 && f.outputFormat <= 11;
    if (!in || !out || t.outputSpace != kIccSpaceLab || t.inputSpace != kIccSpaceCmyk) return kIccFormatMismatch;
  } else {
    if (IccCheckFormatSpace(f.inputFormat, t.inputSpace) != 0) return kIccFormatMismatch;
    if (t.options.flags & kIccOptMarkOutput) {
      if (f.outputFormat != 15) return kIccFormatMismatch;
    } else if (IccCheckFormatSpace(f.outputFormat, t.outputSpace) != 0) {
      return kIccFormatMismatch;
    }
  }
  if (f.inputChannels < IccMinChannelsOfSpace(t.inputSpace) || f.inputChannels > 16) return kIccLineFormat;
  if (f.outputChannels < IccMinChannelsOfSpace(t.outputSpace) || f.outputChannels > 16) return kIccLineFormat;
  if (double(f.width) * double(f.lines) > 9e10) return kIccLineFormat;
  IccFormatInfo in{}, out{};
  IccDescribeFormat(f.inputFormat, &in);
  IccDescribeFormat(f.outputFormat, &out);
  if (!LineFits(in, f.width, f.inputChannels, f.inputStride) || !LineFits(out, f.width, f.outputChannels, f.outputStride))
    return kIccLineFormat;
  return kIccOk;
}

// One record applied to `count` values on each of `channels` channels (every channel at once),
// values in 0..65535 (inputs) and out as 16-bit results clamped to 0..0xFFFF.
int32_t ApplyCurveRecord(IccStageRecord& record, int32_t channels, int32_t count, uint16_t* const* tables,
                         bool rampInput, int32_t inBits) {
  IccStageList one{1, &record};
  StageWork work{};
  if (PrepareStageWork(one, &work) != 0) {
    FreeStageWork(one, &work);
    return kIccNoMemory;
  }
  const int32_t recordChannels = ChannelCountOfSpace(record.inputSpace);
  for (int32_t j = 0; j < count; ++j) {
    for (int32_t c = 0; c < recordChannels; ++c) {
      const double v = rampInput ? double(j) / double((1 << inBits) - 1) : tables[std::min(c, channels - 1)][j] / 65535.0;
      work.input[c] = int32_t(std::lround(v * kOne428));
    }
    const WalkOptions options{kEvalLine};
    RunStageWalk(one, &work, options);
    for (int32_t c = 0; c < channels && c < ChannelCountOfSpace(record.outputSpace); ++c) {
      const double v = std::lround(double(work.output[c]) * 65535.0 / kOne428);
      tables[c][j] = uint16_t(std::clamp(v, 0.0, 65535.0));
    }
  }
  FreeStageWork(one, &work);
  return kIccOk;
}

bool IsCurve(const IccStageRecord& r) { return r.type == kIccStageCurves || r.type == kIccStageParametric; }

// Matrix-shaper: one block holding the rows, the table pointers and the tables.
int32_t SetupMatrixShaper(const IccTransform& t, const LineLayout& layout, EngineSetup* setup, void** block) {
  IccStageList& records = t.stage->records;
  const int32_t nIn = ChannelCountOfSpace(records.records[0].inputSpace);
  const int32_t nOut = ChannelCountOfSpace(records.records[records.count - 1].outputSpace);
  if (nIn != 3 || nOut != 3) return kIccBadStage;
  const int32_t inBits = layout.input.bits > 8 ? 16 : 8;
  const int32_t inEntries = 1 << inBits;
  const size_t bytes = 9 * sizeof(IccFraction) + size_t(nIn + nOut) * sizeof(uint16_t*) +
                       size_t(nIn) * size_t(inEntries) * 2 + size_t(nOut) * 65536 * 2;
  auto* base = static_cast<uint8_t*>(std::calloc(1, bytes));
  if (!base) return kIccNoMemory;
  *block = base;
  auto* matrix = reinterpret_cast<IccFraction*>(base);
  auto** inTables = reinterpret_cast<uint16_t**>(base + 9 * sizeof(IccFraction));
  uint16_t** outTables = inTables + nIn;
  auto* cells = reinterpret_cast<uint16_t*>(outTables + nOut);
  for (int32_t c = 0; c < nIn; ++c) inTables[c] = cells + size_t(c) * size_t(inEntries);
  for (int32_t c = 0; c < nOut; ++c) outTables[c] = cells + size_t(nIn) * size_t(inEntries) + size_t(c) * 65536;
  for (int32_t c = 0; c < nIn; ++c)
    for (int32_t j = 0; j < inEntries; ++j) inTables[c][j] = uint16_t(inBits == 8 ? j * 257 : j);
  for (int32_t c = 0; c < nOut; ++c)
    for (int32_t j = 0; j < 65536; ++j) outTables[c][j] = uint16_t(j);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) matrix[r * 3 + c] = {r == c ? 1 : 0, 1};

  const bool toDevice = t.options.flags & kIccOptPcsToDevice;
  const bool twoRecords = records.count == 2;
  bool matrixSeen = false;
  for (int32_t k = 0; k < records.count; ++k) {
    IccStageRecord& r = records.records[k];
    if (IsCurve(r)) {
      const bool intoInput = twoRecords ? !toDevice : !matrixSeen;
      const int32_t r2 = intoInput ? ApplyCurveRecord(r, nIn, inEntries, inTables, true, inBits)
                                   : ApplyCurveRecord(r, nOut, 65536, outTables, false, 16);
      if (r2 != 0) return r2;
    } else if (r.type == kIccStageMatrix && r.matrix) {
      if (!matrixSeen) {
        std::memcpy(matrix, r.matrix, 9 * sizeof(IccFraction));
      } else {
        IccFraction product[9];
        const IccFraction* first[3] = {matrix, matrix + 3, matrix + 6};
        const IccFraction* second[3] = {r.matrix, r.matrix + 3, r.matrix + 6};
        IccFraction* out[3] = {product, product + 3, product + 6};
        if (CombineMatrices(first, second, out) != 0) return kIccBadStage;
        std::memcpy(matrix, product, sizeof product);
      }
      matrixSeen = true;
    } else {
      return kIccBadStage;
    }
  }
  setup->mode = kEngineModeShaper;
  setup->matrixKind = 0;
  setup->rows = setup->cols = 3;
  setup->matrix = matrix;
  int32_t widths[4] = {inBits, 16, 16, 16};
  if (t.options.flags & kIccOptPcsToDevice) {
    widths[0] = inBits - 1, widths[1] = 15, widths[2] = 15, widths[3] = 16;
  } else if (t.options.flags & kIccOptDeviceToPcs) {
    widths[1] = 15, widths[2] = 15, widths[3] = 15;
  }
  setup->shaperInCurve = {1, 1, nIn, widths[0], widths[1], inTables};
  setup->shaperOutCurve = {1, 1, nOut, widths[2], widths[3], outTables};
  return kIccOk;
}

// Gray stage: the records sampled on a one-input grid of 2^inputBits points.
int32_t SetupCurveStage(const IccTransform& t, const LineLayout& layout, EngineSetup* setup, void** block) {
  IccStageList& records = t.stage->records;
  const int32_t nIn = ChannelCountOfSpace(records.records[0].inputSpace);
  const int32_t nOut = ChannelCountOfSpace(records.records[records.count - 1].outputSpace);
  if (nIn != 1 || nOut < 1) return kIccBadStage;
  const int32_t points = 1 << (layout.input.bits > 8 ? 16 : 8);
  int32_t grids[15];
  std::fill(grids, grids + 15, points);
  SampledClut table{};
  const SamplingPlan plan{kGridUniform, 2, 16, grids, {}};
  if (const int32_t r = EvaluateStages(plan, records, kEvalLine, &table, 0); r != 0) return r;
  const size_t values = size_t(points) * size_t(nOut);
  auto* base = static_cast<int32_t*>(std::malloc((1 + values) * sizeof(int32_t)));
  if (!base) {
    FreeStageData(&table);
    return kIccNoMemory;
  }
  base[0] = points;
  std::memcpy(base + 1, table.values, values * sizeof(int32_t));
  FreeStageData(&table);
  *block = base;
  setup->mode = kEngineModeClut;
  setup->clutClass = 2;
  setup->interp = kInterpMultilinear;
  setup->inChannels = nIn;
  setup->outChannels = nOut;
  setup->gridSize = base;
  setup->positionBits = 16;
  setup->clutSamples = base + 1;
  return kIccOk;
}

void SetupSampled(const IccTransform& t, EngineSetup* setup) {
  const SampledClut& clut = t.stage->clut;
  setup->mode = kEngineModeClut;
  setup->clutClass = 2;
  setup->interp = InterpForLevel(t, clut);
  setup->inChannels = clut.inputs;
  setup->gridSize = clut.gridSizes;
  setup->positionBits = 16;
  setup->outChannels = clut.outputs;
  setup->nodePositions = clut.nodePositions;
  setup->clutSamples = clut.values;
}

// Engine lookup tables from a curve set at `bits` (8: 256 entries of 8 bits, else 65536 of 16).
// Every table spreads its n entries over n - 1 intervals, a lut's output tables (interpretation
// 1) too, as the stage walk reads them when the curves are sampled into the table instead: read
// over n, an identity output table moves 16384 to 16448 and tops out at 65280. Only version-2
// Lab, with L* 100 at 0xFF00, has channel 0 read over n, so that 0xFF00 reaches the last entry.
IccCurveTables* BuildCurveTables(const IccCurveSet* set, int32_t bits, bool wideAlways, bool versionTwoLab = false) {
  if (!set || set->channels < 1 || !set->tables || !set->entryCounts) return nullptr;
  const bool wide = bits != 8 || wideAlways;
  const int32_t n = bits == 8 ? 256 : 65536;
  auto* t = static_cast<IccCurveTables*>(IccAlloc(1, sizeof(IccCurveTables)));
  if (!t) return nullptr;
  t->wide = wide;
  t->channels = set->channels;
  t->entryBits = wide ? 16 : 8;
  t->requestedBits = bits;
  t->tables = static_cast<void**>(IccAlloc(uint64_t(set->channels), sizeof(void*)));
  if (!t->tables) {
    FreeCurveTables(t);
    return nullptr;
  }
  for (int32_t c = 0; c < set->channels; ++c) {
    t->tables[c] = IccAlloc(uint64_t(n), wide ? 2 : 1);
    if (!t->tables[c]) {
      FreeCurveTables(t);
      return nullptr;
    }
    for (int32_t j = 0; j < n; ++j) {
      const int32_t spacing = versionTwoLab && c == 0 ? kCurveValueOverN : kCurveValueOverNMinusOne;
      const uint16_t v = InterpolateCurveValue(set->entryCounts[c], set->tables[c], n, j, spacing);
      if (wide) static_cast<uint16_t*>(t->tables[c])[j] = v;
      else static_cast<uint8_t*>(t->tables[c])[j] = uint8_t(v >> 8);
    }
  }
  return t;
}

void FreeContext(IccContext* context) {
  if (!context) return;
  if (context->engine) {
    FreeCurveTables(context->engine->setup.inCurves);
    FreeCurveTables(context->engine->setup.outCurves);
    FreeTransformEngine(context->engine);
  }
  std::free(context->tableBlock);
  if (IccTransform* owner = context->planOwner) {
    if (owner->auxAbsolute) FreeStagePlan(&owner->auxAbsolute->stage->records, &owner->absolutePlan);
    if (owner->auxLinkAbsolute) FreeStagePlan(&owner->auxLinkAbsolute->stage->records, &owner->linkAbsolutePlan);
  }
  std::free(context);
}

int32_t BuildContext(IccTransform* t, const IccLineFormat& format, int32_t flags, IccContext* context) {
  IccFormatInfo in{}, outInfo{};
  IccDescribeFormat(format.inputFormat, &in);
  IccDescribeFormat(format.outputFormat, &outInfo);
  const LineLayout layout{format.width, format.lines,
                          {in.bits, format.inputStride, in.layout, format.inputChannels, in.sampleKind},
                          {outInfo.bits, format.outputStride, outInfo.layout, format.outputChannels, outInfo.sampleKind}};
  if (t->samplingLevel == 3 && t->stage->kind == kIccStageDirect) {
    context->directTransform = t;
    return kIccOk;
  }
  EngineSetup setup{};
  setup.markValue = -1;
  int32_t r = kIccOk;
  switch (t->stage->kind) {
  case kIccStageSampled: SetupSampled(*t, &setup); break;
  case kIccStageMatrixShaper: r = SetupMatrixShaper(*t, layout, &setup, &context->tableBlock); break;
  case kIccStageGray: r = SetupCurveStage(*t, layout, &setup, &context->tableBlock); break;
  default: r = kIccBadStage; break;
  }
  if (r != 0) return r;

  const uint32_t options = t->options.flags;
  uint32_t engineFlags = uint32_t(flags);
  if (options & kIccOptEngineParams) {
    engineFlags |= kEngineInkLimit;
    for (int i = 0; i < 5; ++i) setup.inkLimit[i] = t->options.engineParams[i];
  }
  if (t->auxAbsolute && t->auxLinkAbsolute && t->auxAbsolute->stage->kind == kIccStageDirect &&
      t->auxLinkAbsolute->stage->kind == kIccStageDirect) {
    if (options & kIccOptBlackHandling) engineFlags |= 0x80;
    if ((r = PrepareStagePlan(t->auxAbsolute->stage->records, &t->absolutePlan)) != 0) return r;
    context->planOwner = t;
    if ((r = PrepareStagePlan(t->auxLinkAbsolute->stage->records, &t->linkAbsolutePlan)) != 0) return r;
  }
  if (options & kIccOptMarkOutput) {
    engineFlags = kEngineMark;
    setup.markValue = t->options.markValue;
  } else if (options & kIccOptDeviceToPcs) {
    engineFlags = (options & kIccOptLabPcs) ? 0x5000000 : 0x1000000;
  } else if (options & kIccOptPcsToDevice) {
    engineFlags = (options & kIccOptLabPcs) ? 0x6000000 : 0x2000000;
  }
  const bool shaper = t->stage->kind == kIccStageMatrixShaper;
  if ((options & kIccOptInputCurves) && (flags & kIccContextInputCurves) && t->inputCurves) {
    const bool versionTwoLab = !shaper && layout.input.layout == kLayoutLab && t->majorVersion == 2;
    setup.inCurves = BuildCurveTables(t->inputCurves, layout.input.bits > 8 ? 16 : 8, false, versionTwoLab);
    if (!setup.inCurves) return kIccNoMemory;
    engineFlags |= kEngineInCurves;
  }
  if ((options & kIccOptOutputCurves) && (flags & kIccContextOutputCurves) && t->outputCurves) {
    setup.outCurves = BuildCurveTables(t->outputCurves, 16, shaper);
    if (!setup.outCurves) {
      FreeCurveTables(setup.inCurves);
      return kIccNoMemory;
    }
    engineFlags |= kEngineOutCurves;
  }
  setup.labEncoding = t->majorVersion;
  r = CreateTransformEngine(setup, &layout, engineFlags, &context->engine);
  if (r != 0) {
    FreeCurveTables(setup.inCurves);
    FreeCurveTables(setup.outCurves);
    return IccMapApiError(r);
  }
  return kIccOk;
}

} // namespace

int32_t IccCreateContext(IccTransform* transform, const IccLineFormat* format, int32_t flags, IccContext** out) {
  if (!out) return kIccBadArgument;
  *out = nullptr;
  if (!format || format->width <= 0 || format->lines <= 0 || format->inputStride <= 0 || format->outputStride <= 0 ||
      format->inputChannels <= 0 || format->outputChannels <= 0)
    return kIccBadArgument;
  if (flags & ~kIccContextAllowed) return kIccBadArgument;
  if (!transform || !transform->stage) return kIccNullObject;
  if (const int32_t r = CheckFormats(*transform, *format, flags); r != 0) return r;
  auto* context = static_cast<IccContext*>(std::calloc(1, sizeof(IccContext)));
  if (!context) return kIccNoMemory;
  context->stageCount = transform->stageCount;
  context->transform = transform;
  context->format = *format;
  if (const int32_t r = BuildContext(transform, *format, flags, context); r != 0) {
    FreeContext(context);
    return r;
  }
  *out = context;
  return kIccOk;
}

int32_t IccTransformLines(IccContext* context, int32_t lines, const void* input, void* output) {
  if (!context || (!context->engine && !context->directTransform)) return kIccNullObject;
  if (!input || !output || lines <= 0 || lines > context->format.lines) return kIccBadArgument;
  const auto* in = static_cast<const uint8_t*>(input);
  auto* out = static_cast<uint8_t*>(output);
  const IccLineFormat& f = context->format;
  const bool forward = f.inputChannels >= f.outputChannels;
  IccFormatInfo inInfo{}, outInfo{};
  IccDescribeFormat(f.inputFormat, &inInfo);
  IccDescribeFormat(f.outputFormat, &outInfo);
  for (int32_t k = 0; k < lines; ++k) {
    const int32_t line = forward ? k : lines - 1 - k;
    const uint8_t* lineIn = in + int64_t(line) * f.inputStride;
    uint8_t* lineOut = out + int64_t(line) * f.outputStride;
    int32_t r = 0;
    if (IccTransform* direct = context->directTransform) {
      // Samples per pixel come from the layouts: a padded or n-colour layout steps over all of them.
      const StageLineFormat lf{inInfo.bits, outInfo.bits, IccChannelsOfLayout(inInfo.layout),
                               IccChannelsOfLayout(outInfo.layout)};
      r = TransformLineByStages(direct->stage->records, lf, f.width, lineIn, lineOut);
    } else {
      r = TransformLine(context->engine, 1, lineIn, lineOut);
    }
    if (r != 0) return IccMapApiError(r);
  }
  return kIccOk;
}

int32_t IccDeleteContext(IccContext* context) {
  FreeContext(context);
  return kIccOk;
}

} // namespace icc
