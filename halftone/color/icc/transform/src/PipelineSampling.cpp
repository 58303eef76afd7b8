// EvaluateStages: a pipeline walked once per grid node into one sampled CLUT.
#include "icc/transform/PipelineSampling.h"

#include <cmath>
#include <cstring>

#include "icc/IccElement.h"
#include "icc/transform/PcsConversions.h"

namespace icc {

namespace {

int32_t Quantize(int32_t v, int32_t bits) {
  const int64_t q = (int64_t(v) + (int64_t(1) << (27 - bits))) >> (28 - bits);
  const int64_t top = (int64_t(1) << bits) - 1;
  return int32_t(q < -top ? -top : q > top ? top : q);
}

struct WorkGuard {
  IccStageList& pipeline;
  StageWork* work = nullptr;
  ~WorkGuard() {
    FreeStageWork(pipeline, work);
    IccFree(work);
  }
};

// The gamut-check distance in 16-bit Lab units between a reference and a node's output.
int32_t Distance(int32_t a[3], bool aXyz, int32_t b[3], bool bXyz, int32_t bits, int32_t versionA, int32_t versionB) {
  auto toLab = [&](int32_t v[3], bool xyz, int32_t version) {
    if (!xyz) return;
    int32_t up[3], lab[3];
    for (int i = 0; i < 3; ++i) up[i] = int32_t(int64_t(v[i]) << (28 - bits)); // back on the 27-bit XYZ scale
    XyzToLabFixed({27, 28, up, lab}, version);
    for (int i = 0; i < 3; ++i) v[i] = lab[i] >> (28 - bits);
  };
  toLab(a, aXyz, versionA);
  toLab(b, bXyz, versionB);
  double sum = 0;
  for (int i = 0; i < 3; ++i) sum += double(a[i] - b[i]) * double(a[i] - b[i]);
  return int32_t(std::trunc(std::sqrt(sum)));
}

} // namespace

int32_t EvaluateStages(const SamplingPlan& plan, IccStageList& pipeline, uint32_t options, SampledClut* out,
                       int32_t row) {
  if (!out || pipeline.count < 1 || !pipeline.records) return kIccBadStage;
  if (plan.gridKind < 0 || plan.gridKind > 2 || plan.valueKind < 0 || plan.valueKind > 2) return kIccBadStage;
  if (plan.bits < 1 || plan.bits > 16) return kIccBadStage;
  IccStageRecord& first = pipeline.records[0];
  IccStageRecord& last = pipeline.records[pipeline.count - 1];
  const int32_t n = ChannelCountOfSpace(first.inputSpace), m = ChannelCountOfSpace(last.outputSpace);
  if (n < 1 || m < 1 || n > 15) return kIccBadStage;
  const bool tabled = plan.gridKind == kGridTabled;
  const bool distance = options & kEvalNonNegative;
  if (distance && (m < 3 || row < 0 || row >= pipeline.count)) return kIccBadStage;
  if ((options & kEvalLabOut) && !distance && m != 3) return kIccBadStage;
  int32_t sizes[15];
  for (int32_t i = 0; i < n; ++i) {
    if (tabled) {
      if (!plan.tables.entryCounts || !plan.tables.tables || plan.tables.channels < n) return kIccBadStage;
      sizes[i] = plan.tables.entryCounts[i];
      if (sizes[i] > kMaxTabledGrid || !plan.tables.tables[i]) return kIccBadStage;
    } else {
      if (!plan.gridSizes) return kIccBadStage;
      sizes[i] = plan.gridSizes[i];
    }
    if (sizes[i] < 2) return kIccBadStage; // every input needs two nodes
  }
  // The node count is formed in 64 bits: 15 inputs of 66 points overflow any narrower count.
  uint64_t nodes = 1;
  for (int32_t i = 0; i < n; ++i) {
    nodes *= uint64_t(sizes[i]);
    if (nodes > kIccClutLimit) return kIccEngine1800;
  }
  const uint64_t bytes = uint64_t(n) * 4 + nodes * uint64_t(m) * 4;
  if (bytes > kIccClutLimit) return kIccEngine1800;

  WorkGuard guard{pipeline};
  guard.work = static_cast<StageWork*>(IccAlloc(uint64_t(pipeline.count), sizeof(StageWork)));
  if (!guard.work) return kIccEngine1800;
  if (int32_t r = PrepareStageWork(pipeline, guard.work); r) return r;
  StageWork* work = guard.work;

  void* block = IccAllocBlock(bytes);
  void* second = distance ? IccAllocBlock(bytes) : nullptr;
  if (!block || (distance && !second)) {
    if (block) IccFreeBlock(block);
    if (second) IccFreeBlock(second);
    return kIccEngine1800;
  }
  std::memset(block, 0, bytes);
  if (second) std::memset(second, 0, bytes);
  auto* gridSizes = static_cast<int32_t*>(block);
  int32_t* values = gridSizes + n;
  int32_t* references = second ? static_cast<int32_t*>(second) + n : nullptr;
  std::memcpy(gridSizes, sizes, size_t(n) * 4);
  if (second) std::memcpy(second, sizes, size_t(n) * 4);

  WalkOptions walk;
  walk.flags = options;
  walk.passFirstCurve = options & kEvalSkipFirstCurve;
  walk.passLastCurve = options & kEvalSkipLastCurve;
  const bool labInput = first.inputSpace == kIccSpaceXyz && ((distance && row == 0) || (options & kEvalLabIn));
  const bool labOutput = (options & kEvalLabOut) &&
                         (((options & kEvalEndsInXyz) && last.outputSpace == kIccSpaceXyz) ||
                          (last.type == kIccStageWhiteScale && pipeline.count >= 2 &&
                           pipeline.records[pipeline.count - 2].outputSpace == kIccSpaceLab));
  int32_t index[15] = {};
  // The reference row matters only for the gamut check, which has checked it.
  const int32_t refChannels = ChannelCountOfSpace(pipeline.records[distance ? row : 0].inputSpace);
  for (uint64_t node = 0; node < nodes; ++node) {
    for (int32_t i = 0; i < n; ++i) {
      work[0].input[i] = tabled ? int32_t(uint32_t(plan.tables.tables[i][index[i]]) << (28 - plan.tables.bits))
                                : index[i] * int32_t((int64_t(1) << 28) / (sizes[i] - 1));
    }
    if (distance && row == 0) {
      for (int32_t o = 0; o < 3 && o < n; ++o) references[node * m + o] = Quantize(work[0].input[o], plan.bits);
    }
    if (labInput) {
      LabToXyzFixed({28, 27, work[0].input, work[0].input}, first.majorVersion,
                    distance ? 1 : first.type != kIccStageWhiteScale);
    }
    RunStageWalk(pipeline, work, walk);
    int32_t* result = work[pipeline.count - 1].output;
    if (labOutput) XyzToLabFixed({27, 28, result, result}, last.majorVersion);
    for (int32_t o = 0; o < m; ++o) values[node * m + o] = Quantize(result[o], plan.bits);
    if (distance && row > 0) {
      for (int32_t o = 0; o < m && o < refChannels; ++o) {
        references[node * m + o] = Quantize(work[row].input[o], plan.bits);
      }
    }
    for (int32_t i = n - 1; i >= 0; --i) {
      if (++index[i] < sizes[i]) break;
      index[i] = 0;
    }
  }

  *out = {};
  if (distance) {
    const bool refXyz = row > 0 && pipeline.records[row].inputSpace == kIccSpaceXyz;
    const bool outXyz = last.outputSpace == kIccSpaceXyz;
    const int32_t refVersion = pipeline.records[row].majorVersion;
    for (uint64_t node = 0; node < nodes; ++node) {
      int32_t a[3] = {references[node * m], references[node * m + 1], references[node * m + 2]};
      int32_t b[3] = {values[node * m], values[node * m + 1], values[node * m + 2]};
      references[node] = Distance(a, refXyz, b, outXyz, plan.bits, refVersion, last.majorVersion);
    }
    IccFreeBlock(block);
    block = second;
    gridSizes = static_cast<int32_t*>(second);
    values = gridSizes + n;
  }
  if ((options & kEvalCornerTable) && n == 4) {
    WalkOptions plain;
    plain.flags = options;
    for (int32_t corner = 0; corner < 8; ++corner) {
      for (int32_t level = 0; level < kCornerLevels; ++level) {
        const int32_t step = 1 << 24;
        work[0].input[0] = (corner & 4) ? step : 0;
        work[0].input[1] = (corner & 2) ? step : 0;
        work[0].input[2] = (corner & 1) ? step : 0;
        work[0].input[3] = level * step;
        RunStageWalk(pipeline, work, plain);
        for (int32_t o = 0; o < m && o < 4; ++o) {
          out->corners[corner][level][o] = Quantize(work[pipeline.count - 1].output[o], plan.bits);
        }
      }
    }
  }
  out->inputSpace = first.inputSpace;
  out->valueKind = plan.valueKind;
  out->inputs = n;
  out->gridSizes = gridSizes;
  out->bits = plan.bits;
  out->values = values;
  out->data = block;
  if (distance) {
    out->outputSpace = kIccSpaceGray, out->outputs = 1;
  } else if (options & kEvalLabOut) {
    out->outputSpace = kIccSpaceLab, out->outputs = 3;
  } else {
    out->outputSpace = last.outputSpace, out->outputs = m;
  }
  if ((options & kEvalGrayAxis) && out->inputSpace == kIccSpaceRgb && out->outputSpace == kIccSpaceRgb) {
    NeutralizeGrayAxis(*out);
  }
  return kIccOk;
}

int32_t FreeStageData(SampledClut* record) {
  if (!record || !record->data) return kIccBadStage;
  IccFreeBlock(record->data);
  record->data = nullptr;
  record->values = nullptr;
  record->gridSizes = nullptr;
  return kIccOk;
}

} // namespace icc
