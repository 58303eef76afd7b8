// The sample printer's primary print-mode information file: a CMYK printer with its print modes
// (720x720 dpi, 1440x720 dpi, 720x720 dpi one-way, the calibration mode and a stacked 720x720 dpi
// mode), one value set shared by all of them and the declarations of the parameters those modes
// set.
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "ParamTypes.h"
#include "PmiStoreDeclarations.h"
#include "SampleCalibrationLink.h"
#include "SampleWriters.h"
#include "TrovParamIds.h"
#include "platform/FileSystem.h"
#include "testkit/PmiBuilder.h"

namespace samples {

namespace {

using testkit::PmiDeclaration;

constexpr int32_t kCmykInks[] = {0, 1, 2, 3};
constexpr int32_t kPrintModeFlags = 0x1;
constexpr int32_t kCmykValueSet = 1;
constexpr int32_t kMediaValueTable = 1;

struct SampleMode {
  int32_t index;
  int32_t resX;
  int32_t resY;
  int32_t bidirectional;
};

constexpr SampleMode kModes[] = {
    {1, 720, 720, 1},
    {2, 1440, 720, 1},
    {3, 720, 720, 0},
    {kCalibrationPrintMode, 720, 720, 1}, // converts through the calibration link
    {kStackedPrintMode, 720, 720, 1},     // halftones each conversion as kStackedLayers layers
};

PmiDeclaration ReadOnly(PmiDeclaration d) {
  d.access = kParamReadOnly;
  return d;
}

PmiDeclaration Ranged(PmiDeclaration d, int32_t minimum, int32_t maximum) {
  d.valueCheck = 1;
  d.valueRanges = {{minimum, maximum}};
  return d;
}

} // namespace

bool WritePrimaryPmi(const std::string& outDir, std::string& error) { return WritePrimaryPmi(outDir, error, {}); }

bool WritePrimaryPmi(const std::string& outDir, std::string& error,
                     const std::function<void(testkit::PmiBuilder&)>& extra) {
  try {
    testkit::PmiBuilder b("PMID", 1);
    b.ModeMask(kPrintModeFlags);
    for (const SampleMode& m : kModes) {
      b.PrintMode(m.index, kCmykValueSet, kMediaValueTable, 0, kPrintModeFlags)
          .ModeValue(m.index, paramid::KXIDS32_PRT_RES_X, {m.resX})
          .ModeValue(m.index, paramid::IDS32_PRT_RES_Y, {m.resY})
          .ModeValue(m.index, paramid::kBidirectional, {m.bidirectional})
          .ModeValue(m.index, paramid::kWeaveResourceKey, {m.index == kStackedPrintMode ? kWeaveKeyStacked
                                                  : m.resX == 1440 ? kWeaveKey1440
                                                                   : kWeaveKey720});
    }
    // Value 1612 per mode, one element a byte: only the calibration mode carries a link.
    const std::vector<uint8_t> calibration = CalibrationLinkBlock();
    for (const SampleMode& m : kModes) {
      std::vector<int32_t> bytes;
      if (m.index == kCalibrationPrintMode) bytes.assign(calibration.begin(), calibration.end());
      b.ModeValue(m.index, paramid::kCalibResource, bytes);
    }
    // Value 1610 per mode: set in the stacked mode only, so that the others keep the standard
    // job controller.
    for (const SampleMode& m : kModes)
      b.ModeValue(m.index, paramid::kStackedSubInstances,
                  m.index == kStackedPrintMode ? std::vector<int32_t>{kStackedLayers} : std::vector<int32_t>{});
    b.SetValue(kCmykValueSet, paramid::KXIDS32_PRT_INKSET_ALL, {std::begin(kCmykInks), std::end(kCmykInks)})
        .SetValue(kCmykValueSet, paramid::IDS32_H_PRT_BIT_P_COLOR, {2})
        .SetValue(kCmykValueSet, pmi::kColorReproductionId, {0, 4})
        .TableValue(kMediaValueTable, paramid::kMediaType, {0});
    b.InfoIds({paramid::KXIDS32_PRT_RES_X, paramid::IDS32_PRT_RES_Y, paramid::kBidirectional})
        .ValueIds({paramid::KXIDS32_PRT_RES_X, paramid::IDS32_PRT_RES_Y, paramid::kBidirectional,
                   paramid::KXIDS32_PRT_INKSET_ALL, paramid::IDS32_H_PRT_BIT_P_COLOR, paramid::kMediaType,
                   paramid::kWeaveResourceKey, paramid::kCalibResource, paramid::kStackedSubInstances});

    b.Declare(Ranged(PmiDeclaration::Int32(paramid::kPrintModeIndex, "PRINT_MODE", 1), 1, kStackedPrintMode))
        .Declare(ReadOnly(PmiDeclaration::Int32(paramid::KXIDS32_PRT_RES_X, "KXIDS32_PRT_RES_X", 720)))
        .Declare(ReadOnly(PmiDeclaration::Int32(paramid::IDS32_PRT_RES_Y, "IDS32_PRT_RES_Y", 720)))
        .Declare(Ranged(PmiDeclaration::Int32(paramid::kBidirectional, "BIDIRECTIONAL", 1), 0, 1))
        .Declare(ReadOnly(PmiDeclaration::Int32Array(paramid::KXIDS32_PRT_INKSET_ALL, "INKSET_ALL(prt)",
                                                     {std::begin(kCmykInks), std::end(kCmykInks)})))
        .Declare(Ranged(PmiDeclaration::Int32(paramid::IDS32_H_PRT_BIT_P_COLOR, "bit_per_color", 2), 1, 2))
        .Declare(PmiDeclaration::Int32Array(pmi::kColorReproductionId, "COLOR_REPRODUCTION", {0}))
        .Declare(PmiDeclaration::Int32(paramid::kMediaType, "media_type", 0));
    PmiDeclaration calibrationDeclaration = PmiDeclaration::Int32Array(paramid::kCalibResource, "CALIB_RESOURCE", {});
    calibrationDeclaration.typeCode = kParamUint8Array;
    calibrationDeclaration.allowEmpty = 1;
    b.Declare(calibrationDeclaration);
    PmiDeclaration stackedDeclaration = PmiDeclaration::Int32Array(paramid::kStackedSubInstances, "STACKED", {});
    stackedDeclaration.allowEmpty = 1;
    b.Declare(stackedDeclaration);
    DeclareStoreParameters(b, {std::begin(kCmykInks), std::end(kCmykInks)});
    DeclarePageParameters(b, {std::begin(kCmykInks), std::end(kCmykInks)});
    DeclareMicroweaveParameters(b);
    DeclareHalftoneParameters(b);
    if (extra) extra(b);
    b.Save(platform::JoinPath(outDir, "pmi.tdf"));
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

} // namespace samples
