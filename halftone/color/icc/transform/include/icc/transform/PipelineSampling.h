#pragma once
// Sampling a flattened pipeline into one CLUT, with gray-axis correction, gamut-check distances,
// the CMYK corner table and tabled (adaptive or uniform) node positions.
#include <cstdint>

#include "icc/IccStages.h"
#include "icc/transform/StageEvaluation.h"

namespace icc {

inline constexpr int32_t kGridUniform = 0;
inline constexpr int32_t kGridTabled = 1;
inline constexpr int32_t kMaxTabledGrid = 33;
inline constexpr int32_t kCornerLevels = 17;

struct InputTableSet {
  int32_t valueKind; // 2
  int32_t channels;
  int32_t* entryCounts; // grid size of each input
  int32_t bits;         // 16
  int32_t interpretation; // 2
  int32_t** tables;     // node positions per input: value << 8, last 0xFFFF
  void* block;
};

struct SamplingPlan {
  int32_t gridKind;
  int32_t valueKind;
  int32_t bits;
  const int32_t* gridSizes; // grid kind 0: one per input
  InputTableSet tables;     // grid kind 1
};

struct SampledClut {
  int32_t inputSpace, outputSpace;
  int32_t valueKind;
  int32_t inputs;
  int32_t* gridSizes;
  int32_t bits;
  int32_t outputs;
  int32_t** nodePositions; // null here; the linker fills it for tabled grids
  int32_t* values;
  int32_t corners[8][kCornerLevels][4];
  void* data; // grid sizes followed by the values
};

struct GridRequest {
  int32_t valueKind;
  int32_t bits;
  const int32_t* gridSizes;
};

int32_t EvaluateStages(const SamplingPlan& plan, IccStageList& pipeline, uint32_t options, SampledClut* out,
                       int32_t row);
int32_t FreeStageData(SampledClut* record);
int32_t NeutralizeGrayAxis(SampledClut& clut);
int32_t BuildAdaptiveInputTables(const GridRequest& request, IccStageList& pipeline, InputTableSet* out);
int32_t BuildUniformInputTables(const GridRequest& request, IccStageList& pipeline, InputTableSet* out);
void FreeInputTables(InputTableSet* set);
int32_t SampleGrayRamp(IccStageList& pipeline, StageWork* work, int32_t levels, int32_t outputs, int32_t** out);
int32_t PlaceGridNodes(int32_t count, const int32_t* meanCurve, int32_t* positions);
void UniformGridNodes(int32_t count, int32_t* positions);
void SortNodePositions(int32_t marker, int32_t count, int32_t* positions);

} // namespace icc
