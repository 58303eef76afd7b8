// Work records of the stage walk: sample arrays, prepared matrices and CLUT corner offsets.
#include <cstring>

#include "icc/transform/PcsConversions.h"
#include "icc/transform/StageEvaluation.h"

namespace icc {

namespace {

constexpr int32_t kMaxEngineCells = 15 * 15;

// Stage records come from flattening or from outside: their shapes must fit the spaces' channel
// counts before any evaluator indexes the sample arrays with them.
bool StageShapeFits(const IccStageRecord& r, int32_t in, int32_t out) {
  switch (r.type) {
    case kIccStageMatrix:
      return r.matrix && r.rows >= 1 && r.cols >= 1 && r.rows <= out && r.cols <= in &&
             (!r.offsets || r.rows <= 3);
    case kIccStageClut: {
      if (!r.values || !r.gridSizes || r.inputs < 1 || r.inputs > kMaxClutStageInputs || r.inputs > in ||
          r.outputs < 1 || r.outputs > out) {
        return false;
      }
      for (int32_t i = 0; i < r.inputs; ++i) {
        if (r.gridSizes[i] < 2) return false; // every input needs two nodes
      }
      return true;
    }
    case kIccStageCurves:
      if (!r.tables || !r.entryCounts || r.channels < 0 || r.channels > in || r.channels > out) return false;
      for (int32_t i = 0; i < r.channels; ++i) {
        if (r.entryCounts[i] < 0 || (r.entryCounts[i] > 0 && !r.tables[i])) return false;
      }
      return true;
    case kIccStageParametric:
      return r.params && r.channels >= 0 && r.channels <= in && r.channels <= out;
    case kIccStageWhiteScale:
    case kIccStageBlackPoint:
      return in >= 3 && out >= 3;
    default:
      return true;
  }
}

int32_t PrepareMatrix(const IccStageRecord& r, StageWork& w) {
  const int32_t cells = r.rows * r.cols;
  const uint64_t bytes = uint64_t(r.rows) * sizeof(double*) + uint64_t(cells + 3) * sizeof(double);
  void* block = IccAlloc(1, bytes);
  if (!block) return kIccEngine1800;
  w.preparedBlock = block;
  w.rows = static_cast<double**>(block);
  double* values = reinterpret_cast<double*>(static_cast<uint8_t*>(block) + uint64_t(r.rows) * sizeof(double*));
  IccFraction m[kMaxEngineCells];
  std::memcpy(m, r.matrix, size_t(cells) * sizeof(IccFraction));
  if (r.rows == 3 && r.cols == 3) {
    if (r.inputSpace == kIccSpaceRgb && r.outputSpace == kIccSpaceXyz) {
      NormalizeRgbToXyzMatrix(m, m);
    } else if (r.inputSpace == kIccSpaceXyz && r.outputSpace == kIccSpaceRgb) {
      NormalizeXyzToRgbMatrix(m, m);
    }
  }
  for (int32_t i = 0; i < cells; ++i) {
    values[i] = m[i].denominator ? double(m[i].numerator) / m[i].denominator : 0.0;
  }
  for (int32_t row = 0; row < r.rows; ++row) w.rows[row] = values + row * r.cols;
  if (r.offsets) {
    w.offsets = values + cells;
    for (int32_t i = 0; i < 3; ++i) {
      w.offsets[i] = r.offsets[i].denominator ? double(r.offsets[i].numerator) / r.offsets[i].denominator : 0.0;
    }
  }
  return kIccOk;
}

int32_t PrepareClut(const IccStageRecord& r, StageWork& w) {
  const int32_t n = r.inputs, corners = 1 << n;
  // The corner values come first: 64-bit, on the block's 8-byte alignment.
  void* block = IccAlloc(uint64_t(corners), sizeof(int64_t) + 3 * sizeof(int32_t));
  if (!block) return kIccEngine1800;
  w.preparedBlock = block;
  w.offsets = nullptr;
  w.cornerValues = static_cast<int64_t*>(block);
  auto* base = reinterpret_cast<int32_t*>(w.cornerValues + corners);
  w.cellIndex = base;
  w.cellFraction = base + corners;
  w.cornerOffsets = base + 2 * corners;
  int64_t stride[kMaxClutStageInputs];
  stride[n - 1] = r.outputs;
  for (int32_t i = n - 2; i >= 0; --i) stride[i] = stride[i + 1] * r.gridSizes[i + 1];
  for (int32_t j = 0; j < corners; ++j) {
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (j & (1 << i)) sum += stride[i];
    }
    w.cornerOffsets[j] = int32_t(sum);
  }
  return kIccOk;
}

} // namespace

int32_t ChannelCountOfSpace(int32_t space) {
  switch (space) {
    case 0: return 1;
    case 1: case 2: case 3: case 5: case 7: return 3;
    case 4: case 8: return 4;
    case 6: return 2;
    default: return space >= 9 && space <= 19 ? space - 4 : 0;
  }
}

int32_t PrepareStageWork(const IccStageList& pipeline, StageWork* work) {
  for (int32_t k = 0; k < pipeline.count; ++k) {
    const IccStageRecord& r = pipeline.records[k];
    StageWork& w = work[k];
    const int32_t in = ChannelCountOfSpace(r.inputSpace), out = ChannelCountOfSpace(r.outputSpace);
    if (!StageShapeFits(r, in, out)) return kIccBadStage;
    w.samplesBlock = IccAlloc(uint64_t(in + out + 2), sizeof(int32_t));
    if (!w.samplesBlock) return kIccEngine1800;
    w.input = static_cast<int32_t*>(w.samplesBlock);
    w.output = w.input + in + 1;
    int32_t result = kIccOk;
    if (r.type == kIccStageMatrix) {
      result = PrepareMatrix(r, w);
    } else if (r.type == kIccStageClut) {
      result = PrepareClut(r, w);
    }
    if (result) return result;
  }
  return kIccOk;
}

void FreeStageWork(const IccStageList& pipeline, StageWork* work) {
  if (!work) return;
  for (int32_t k = 0; k < pipeline.count; ++k) {
    IccFree(work[k].samplesBlock);
    IccFree(work[k].preparedBlock);
    work[k].samplesBlock = nullptr;
    work[k].preparedBlock = nullptr;
  }
}

} // namespace icc
