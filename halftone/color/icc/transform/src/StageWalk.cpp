// The walk of one sample through a pipeline, the direct line transform, stage plans and the
// black-channel maximum of a CMYK link.
#include <cstring>

#include "icc/transform/PcsConversions.h"
#include "icc/transform/StageEvaluation.h"

namespace icc {

namespace {

// Lab encodings: records below version 4 carry version-2 Lab.
int32_t LabVersion(int32_t majorVersion) { return majorVersion < 4 ? 2 : 4; }

void AdaptBetweenStages(const IccStageRecord& previous, const IccStageRecord& r, StageWork& w) {
  const int32_t from = LabVersion(previous.majorVersion), to = LabVersion(r.majorVersion);
  if (previous.outputSpace == kIccSpaceXyz && r.inputSpace == kIccSpaceLab) {
    XyzToLabFixed({27, 28, w.input, w.input}, to);
  } else if (previous.outputSpace == kIccSpaceLab && r.inputSpace == kIccSpaceXyz) {
    LabToXyzFixed({28, 27, w.input, w.input}, from, r.type != kIccStageWhiteScale);
  } else if (previous.outputSpace == kIccSpaceLab && r.inputSpace == kIccSpaceLab && from != to) {
    for (int i = 0; i < 3; ++i) {
      const int64_t v = w.input[i];
      w.input[i] = int32_t(from == 2 ? v * 257 / 256 : v * 256 / 257);
    }
  }
}

int32_t ReadSample(const void* line, int64_t at, int32_t bits) {
  return bits <= 8 ? static_cast<const uint8_t*>(line)[at] : static_cast<const uint16_t*>(line)[at];
}

} // namespace

void RunStageWalk(IccStageList& pipeline, StageWork* work, const WalkOptions& options) {
  for (int32_t k = 0; k < pipeline.count; ++k) {
    IccStageRecord& r = pipeline.records[k];
    StageWork& w = work[k];
    if (k > 0) {
      const IccStageRecord& previous = pipeline.records[k - 1];
      const int32_t in = ChannelCountOfSpace(r.inputSpace);
      const int32_t have = ChannelCountOfSpace(previous.outputSpace);
      for (int32_t i = 0; i < in; ++i) w.input[i] = i < have ? work[k - 1].output[i] : 0;
      AdaptBetweenStages(previous, r, w);
    }
    if (options.grayAdaptations && r.outputSpace == kIccSpaceGray) PcsToGray(r.inputSpace, w, r.majorVersion);
    switch (r.type) {
      case kIccStageMatrix: EvalMatrixStage(r, w, options.flags); break;
      case kIccStageClut: EvalClutStage(r, w); break;
      case kIccStageCurves:
        if ((k == 0 && options.passFirstCurve) || (k == pipeline.count - 1 && options.passLastCurve)) {
          EvalPassThroughStage(r, w, options.flags);
        } else {
          EvalCurveTableStage(r, w, options.flags);
        }
        break;
      case kIccStageParametric: EvalParametricStage(r, w, options.flags); break;
      case kIccStageWhiteScale: EvalWhiteScaleStage(r, w); break;
      case kIccStageBlackPoint: EvalBlackPointStage(r, w); break;
      default: break;
    }
    if (options.grayAdaptations && r.inputSpace == kIccSpaceGray) GrayToPcs(r.outputSpace, w, r.majorVersion);
  }
}

int32_t TransformLineByStages(IccStageList& pipeline, const StageLineFormat& format, int32_t pixels,
                              const void* input, void* output) {
  if (pipeline.count < 1 || !pipeline.records) return kIccEngine1800;
  const int32_t cin = ChannelCountOfSpace(pipeline.records[0].inputSpace);
  const int32_t cout = ChannelCountOfSpace(pipeline.records[pipeline.count - 1].outputSpace);
  if (cin < 1) return kIccEngine1800;
  if (format.inBits < 0 || format.inBits > 16 || format.outBits < 0 || format.outBits > 16) return kIccNullObject;
  // A pixel stride below the channel count would read and write past the line.
  if (format.inSamples < cin || format.outSamples < cout) return kIccNullObject;
  auto* work = static_cast<StageWork*>(IccAlloc(uint64_t(pipeline.count), sizeof(StageWork)));
  if (!work) return kIccEngine1800;
  int32_t result = PrepareStageWork(pipeline, work);
  if (!result) {
    const WalkOptions options{kEvalLine};
    StageWork& first = work[0];
    StageWork& last = work[pipeline.count - 1];
    for (int64_t p = 0; p < pixels; ++p) {
      for (int32_t c = 0; c < cin; ++c) {
        const int32_t v = ReadSample(input, p * format.inSamples + c, format.inBits);
        first.input[c] = int32_t(uint32_t(v) << (28 - format.inBits));
      }
      RunStageWalk(pipeline, work, options);
      for (int32_t c = 0; c < cout; ++c) {
        const int64_t v = (int64_t(last.output[c]) + (int64_t(1) << (27 - format.outBits))) >> (28 - format.outBits);
        const int64_t at = p * format.outSamples + c;
        if (format.outBits <= 8) {
          static_cast<uint8_t*>(output)[at] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        } else {
          static_cast<uint16_t*>(output)[at] = uint16_t(v < 0 ? 0 : v > 65535 ? 65535 : v);
        }
      }
    }
  }
  FreeStageWork(pipeline, work);
  IccFree(work);
  return result == kIccBadStage ? kIccBadStage : result;
}

int32_t PrepareStagePlan(const IccStageList& pipeline, StagePlan* plan) {
  if (!plan) return kIccEngine1800;
  *plan = {};
  if (pipeline.count < 1 || !pipeline.records) return kIccEngine1800;
  const int32_t cin = ChannelCountOfSpace(pipeline.records[0].inputSpace);
  if (cin < 1) return kIccEngine1800;
  StagePlan p{};
  p.inChannels = static_cast<int32_t*>(IccAlloc(uint64_t(pipeline.count), sizeof(int32_t)));
  p.outChannels = static_cast<int32_t*>(IccAlloc(uint64_t(pipeline.count), sizeof(int32_t)));
  p.work = static_cast<StageWork*>(IccAlloc(uint64_t(pipeline.count), sizeof(StageWork)));
  p.inputBuffer = static_cast<int32_t*>(IccAlloc(uint64_t(cin), sizeof(int32_t)));
  int32_t result = (p.inChannels && p.outChannels && p.work && p.inputBuffer) ? kIccOk : kIccEngine1800;
  if (!result) {
    for (int32_t k = 0; k < pipeline.count; ++k) {
      p.inChannels[k] = ChannelCountOfSpace(pipeline.records[k].inputSpace);
      p.outChannels[k] = ChannelCountOfSpace(pipeline.records[k].outputSpace);
    }
    result = PrepareStageWork(pipeline, p.work);
  }
  if (result) {
    FreeStageWork(pipeline, p.work);
    IccFree(p.work);
    IccFree(p.inputBuffer);
    IccFree(p.inChannels);
    IccFree(p.outChannels);
    return result;
  }
  p.ownedInChannels = p.inChannels;
  p.ownedOutChannels = p.outChannels;
  p.ownedInputBuffer = p.inputBuffer;
  p.ownedWork = p.work;
  *plan = p;
  return kIccOk;
}

int32_t FreeStagePlan(const IccStageList* pipeline, StagePlan* plan) {
  if (!pipeline || !plan) return kIccOk;
  FreeStageWork(*pipeline, plan->ownedWork);
  IccFree(plan->ownedWork);
  IccFree(plan->ownedInputBuffer);
  IccFree(plan->ownedInChannels);
  IccFree(plan->ownedOutChannels);
  *plan = {};
  return kIccOk;
}

int32_t FindMaxInkNode(const IccStageList& pipeline, MaxInkNode* out) {
  if (!out) return kIccBadStage;
  *out = {};
  for (int32_t k = pipeline.count - 1; k >= 0; --k) {
    const IccStageRecord& r = pipeline.records[k];
    if (r.type != kIccStageClut) continue;
    // The walk reads the grid as three inputs of four outputs: any other shape is refused.
    if (r.inputs != 3 || r.outputs != 4 || !r.values || !r.gridSizes) return kIccBadStage;
    const int64_t nodes = int64_t(r.gridSizes[0]) * r.gridSizes[1] * r.gridSizes[2];
    int64_t best = 0;
    for (int64_t node = 0; node < nodes; ++node) {
      const int32_t* v = r.values + node * 4;
      const int64_t sum = int64_t(v[0]) + v[1] + v[2] + v[3];
      if (sum > best) {
        best = sum;
        *out = {v[0], v[1], v[2], v[3], int32_t(sum)};
      }
    }
    return kIccOk;
  }
  return kIccBadStage;
}

} // namespace icc
