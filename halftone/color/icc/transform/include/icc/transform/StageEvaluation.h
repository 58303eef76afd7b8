#pragma once
// The stage walk: a flattened pipeline evaluated one sample at a time in 4.28 fixed point, with
// the colour-space adaptations between stages.
#include <cstdint>

#include "icc/IccStages.h"
#include "icc/IccStream.h"

namespace icc {

inline constexpr int32_t kOne428 = 1 << 28;
// A CLUT stage takes up to 15 inputs (the FCLR space); up to 8 its corners fit on the stack.
inline constexpr int32_t kMaxClutStageInputs = 15;
inline constexpr int32_t kStackClutStageInputs = 8;
// Evaluator flags.
inline constexpr uint32_t kEvalCornerTable = 0x1;
inline constexpr uint32_t kEvalLine = 0x4;
inline constexpr uint32_t kEvalGrayAxis = 0x8;
inline constexpr uint32_t kEvalNonNegative = 0x100; // also the gamut-check distance of sampling
inline constexpr uint32_t kEvalSkipFirstCurve = 0x200;
inline constexpr uint32_t kEvalSkipLastCurve = 0x400;
inline constexpr uint32_t kEvalLabOut = 0x1000000;
inline constexpr uint32_t kEvalLabIn = 0x2000000;
inline constexpr uint32_t kEvalEndsInXyz = 0x4000000;

struct StageWork {
  int32_t* input;
  int32_t* output;
  void* samplesBlock;
  double** rows;       // matrix stage
  double* offsets;     // matrix: offsets (null when none); CLUT: corner values
  int32_t* cellIndex;  // CLUT
  int32_t* cellFraction;
  int32_t* cornerOffsets;
  int64_t* cornerValues; // CLUT: the corners of one output, for more inputs than the stack holds
  void* preparedBlock;
  ClutStrides strides; // four-input fast path, filled on first use
};

struct StagePlan {
  int32_t* inChannels;
  int32_t* outChannels;
  int32_t* inputBuffer;
  StageWork* work;
  // The owned copies FreeStagePlan releases.
  int32_t* ownedInChannels;
  int32_t* ownedOutChannels;
  int32_t* ownedInputBuffer;
  StageWork* ownedWork;
};

// Four i32: input bits, output bits, input samples per pixel, output samples per pixel.
struct StageLineFormat {
  int32_t inBits, outBits, inSamples, outSamples;
};

struct MaxInkNode {
  int32_t c, m, y, k, total;
};

int32_t ChannelCountOfSpace(int32_t space);

int32_t PrepareStageWork(const IccStageList& pipeline, StageWork* work);
void FreeStageWork(const IccStageList& pipeline, StageWork* work);

void EvalMatrixStage(const IccStageRecord& r, StageWork& w, uint32_t flags);
void EvalClutStage(const IccStageRecord& r, StageWork& w);
void EvalCurveTableStage(const IccStageRecord& r, StageWork& w, uint32_t flags);
void EvalPassThroughStage(const IccStageRecord& r, StageWork& w, uint32_t flags);
void EvalParametricStage(IccStageRecord& r, StageWork& w, uint32_t flags);
void EvalWhiteScaleStage(const IccStageRecord& r, StageWork& w);
void EvalBlackPointStage(const IccStageRecord& r, StageWork& w);
void InterpolateClutLinear(const IccStageRecord& r, StageWork& w, const int32_t* in, int32_t* out);
void InterpolateClutTetrahedral(const IccStageRecord& r, StageWork& w, const int32_t* in, int32_t* out);
void EvaluateParametricCurve(IccCurveParams& params, int32_t channel, int32_t inBits, int32_t outBits,
                             const int32_t* in, int32_t* out);
void PcsToGray(int32_t space, StageWork& w, int32_t majorVersion);
void GrayToPcs(int32_t space, StageWork& w, int32_t majorVersion);

// How a walk treats its ends (sampling asks for pass-through curves and Lab conversions).
struct WalkOptions {
  uint32_t flags = 0;
  bool passFirstCurve = false;
  bool passLastCurve = false;
  bool grayAdaptations = true;
};
// One sample through the pipeline: work[0].input in, work[last].output out.
void RunStageWalk(IccStageList& pipeline, StageWork* work, const WalkOptions& options);

int32_t TransformLineByStages(IccStageList& pipeline, const StageLineFormat& format, int32_t pixels,
                              const void* input, void* output);
int32_t PrepareStagePlan(const IccStageList& pipeline, StagePlan* plan);
int32_t FreeStagePlan(const IccStageList* pipeline, StagePlan* plan);
int32_t FindMaxInkNode(const IccStageList& pipeline, MaxInkNode* out);

} // namespace icc
