#pragma once
// The per-line transform engine: one compiled pipeline stage (a CLUT or a matrix-shaper) with the
// tables its kernels read, and the per-line work every kernel shares.
#include <cstdint>

#include "icc/IccCodes.h"
#include "icc/IccElement.h"
#include "icc/IccStages.h"

namespace icc {

inline constexpr int32_t kEngineModeClut = 0;
inline constexpr int32_t kEngineModeShaper = 1;

inline constexpr int32_t kInterpNearest = 0;
inline constexpr int32_t kInterpTetrahedral = 1;
inline constexpr int32_t kInterpMultilinear = 2;

inline constexpr uint32_t kEngineNoise = 0x1;
inline constexpr uint32_t kEngineInkLimit = 0x8;
inline constexpr uint32_t kEngineMark = 0x100;
inline constexpr uint32_t kEngineInCurves = 0x200;
inline constexpr uint32_t kEngineOutCurves = 0x400;
inline constexpr uint32_t kEngineLabOut = 0x1000000;
inline constexpr uint32_t kEngineLabIn = 0x2000000;
inline constexpr uint32_t kEngineLabInKernel = 0x4000000;

inline constexpr int32_t kSampleKind8 = 0;
inline constexpr int32_t kSampleKindSwapped = 1;
inline constexpr int32_t kSampleKindNative = 2;

inline constexpr int32_t kLayoutLab = 6;
inline constexpr int32_t kLayoutCmyk = 7;
inline constexpr int32_t kMaxEngineInputs = 9;
inline constexpr int32_t kMaxEngineOutputs = 15;
// Cells are stored in one byte in the index tables.
inline constexpr int32_t kMaxInterpolatedGrid = 256;

struct EngineCurveRecord {
  int32_t type; // 0 none, 1 tables
  int32_t curveClass;
  int32_t channels;
  int32_t inBits, outBits;
  uint16_t** tables;
};

struct EngineSetup {
  int32_t mode;
  int32_t inkLimit[5];
  int32_t markValue;
  IccCurveTables* inCurves;
  IccCurveTables* outCurves;
  int32_t labEncoding;
  // CLUT
  int32_t clutClass;
  int32_t interp;
  int32_t inChannels;
  int32_t* gridSize;
  EngineCurveRecord clutInCurve, clutOutCurve;
  int32_t positionBits;
  int32_t outChannels;
  int32_t** nodePositions; // null: uniform grid
  int32_t* clutSamples;
  // matrix-shaper
  int32_t matrixKind;
  EngineCurveRecord shaperInCurve;
  int32_t rows, cols;
  IccFraction* matrix; // rows x cols
  EngineCurveRecord shaperOutCurve;
};

struct LineSide {
  int32_t bits;
  int32_t lineBytes;
  int32_t layout;
  int32_t channels; // pixel stride in samples
  int32_t sampleKind;
};

struct LineLayout {
  int32_t width;
  int32_t lines;
  LineSide input, output;
};

// Entry formats of the index tables.
struct IndexEntry8 {
  uint8_t cell, fraction;
};
struct IndexEntry16 {
  uint8_t cell;
  uint8_t unused;
  uint16_t fraction;
};

struct ClutIndexTables {
  void** tables; // one per input channel, format by interp and input bits
  void* block;
  int32_t* cornerOffset;
  void* cornerBlock;
};

struct ShaperTables {
  uint16_t** inTables;
  int32_t rows, cols;
  int32_t** matrix;
  int32_t shift;
  void* matrixBlock;
  uint16_t** outTables;
};

struct TransformEngine {
  EngineSetup setup;
  uint32_t flags;
  ClutIndexTables clutIndex;
  ShaperTables shaper;
  uint32_t noiseState;
  int32_t lineCount;
  LineLayout layout;
  TransformEngine* self;
  void* swapBuffer;
};

using KernelFunction = int32_t (*)(TransformEngine* engine, const void* input, void* output);

int32_t CheckEngineSetup(const EngineSetup& setup, const LineLayout* layout);
int32_t CreateTransformEngine(const EngineSetup& setup, const LineLayout* layout, uint32_t flags,
                              TransformEngine** out);
int32_t TransformLine(TransformEngine* engine, int32_t lineCount, const void* input, void* output);
// Frees the engine's swap buffer, tables and the engine itself; null is accepted.
void FreeTransformEngine(TransformEngine* engine);
void FreeCurveTables(IccCurveTables* tables);

void ChannelOrder(int32_t layoutCode, int32_t* positions);
int32_t ChannelCount(int32_t layoutCode);

struct ClutKernelGeometry {
  int32_t inStride, outStride;
  int32_t inOrder[16], outOrder[16];
  int32_t gridStride[kMaxEngineInputs];
};
void ClutKernelSetup(const TransformEngine& engine, ClutKernelGeometry* out);

// Steps done by TransformLine after the kernel; public for their tests.
void ConvertExtraChannel(const TransformEngine& engine, const void* input, void* output);
void LimitInkCoverage(const TransformEngine& engine, void* output);

// Element builders of the profile linker: scaling of a white to D50 (kind 10, XYZ), and a gray
// curve as three one-input CLUT nodes joined into three outputs.
IccElement* IccWhiteScaleElement(IccElement* previous, IccElementList* list, const IccFraction white[3]);
IccElement* IccGrayCurveElement(IccElement* previous, IccElementList* list, int32_t inputSpace,
                                int32_t outputSpace, const uint16_t* curve, int32_t n);
// Inverse by the adjugate: 1, or 0 (nothing written) when |det| < 1e-4.
int32_t IccInvert3x3(const double in[9], double out[9]);

} // namespace icc
