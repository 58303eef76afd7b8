// The sample printer's primary print-mode information file: a CMYK printer with its print
// modes (720x720 dpi, 1440x720 dpi, 720x720 dpi one-way and more below), one value set shared by all of them and
// the declarations of the parameters those modes set; mode 4 converts through the calibration
// link, mode 5 adds the white ink in a second out-group for white multi-layer pages, mode 6
// halftones each conversion in layers (a stacked mode), mode 7 is mode 1 with ink codes that
// ink-direct images may name, and modes 8-11 print through the other output kinds
// (OutputModeValues.h); mode 8, the command language, has mode 7's inks.
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "OutputModeValues.h"
#include "ParamTypes.h"
#include "PmiStoreDeclarations.h"
#include "SampleCalibrationLink.h"
#include "SampleWriters.h"
#include "TrovParamIds.h"
#include "platform/FileSystem.h"
#include "testkit/PmiBuilder.h"
#include "testkit/SampleWhiteInk.h"

namespace samples {

namespace {

using testkit::PmiDeclaration;

constexpr int32_t kCmykInks[] = {0, 1, 2, 3};
constexpr int32_t kWhiteLayerInks[] = {0, 1, 2, 3, kWhiteInkCode};
constexpr int32_t kPrintModeFlags = 0x1;
constexpr int32_t kCmykValueSet = 1;
constexpr int32_t kWhiteLayerValueSet = 2;
constexpr int32_t kInkDirectValueSet = 3;
constexpr int32_t kMediaValueTable = 1;
constexpr int32_t kWhiteLayerType = 1;
constexpr int32_t kCmykEngineInkSet = 1;
// The white modes print on the white-ink medium, whose halftone rows name the white tables.
constexpr int32_t kWhiteMediaValueTable = 2;

struct SampleMode {
  int32_t index;
  int32_t resX;
  int32_t resY;
  int32_t bidirectional;
  int32_t valueSet;
};

constexpr SampleMode kModes[] = {
    {1, 720, 720, 1, kCmykValueSet},
    {2, 1440, 720, 1, kCmykValueSet},
    {3, 720, 720, 0, kCmykValueSet},
    {kCalibrationPrintMode, 720, 720, 1, kCmykValueSet}, // converts through the calibration link
    {kWhiteLayerPrintMode, 720, 720, 1, kWhiteLayerValueSet},
    {kStackedPrintMode, 720, 720, 1, kCmykValueSet}, // halftones each conversion as kStackedLayers layers
    {kInkDirectPrintMode, 720, 720, 1, kInkDirectValueSet},
    // One image a page: charts come from the ink controllers, whose images name the inks' codes.
    {kCommandLanguagePrintMode, 720, 720, 1, kInkDirectValueSet},
    {kRasterLinePrintMode, 720, 720, 1, kCmykValueSet},
    {kPassImagePrintMode, kPassImageHeadRes, kPassImageHeadRes, 1, kCmykValueSet},
    {kWhiteSandwichPrintMode, 720, 720, 1, kWhiteLayerValueSet},
};

constexpr int32_t LastPrintMode() {
  int32_t last = 0;
  for (const SampleMode& m : kModes) last = m.index > last ? m.index : last;
  return last;
}

int32_t WeaveKeyOf(const SampleMode& m) {
  if (m.index == kWhiteLayerPrintMode) return kWeaveKeyWhiteLayer;
  if (m.index == kWhiteSandwichPrintMode) return kWeaveKeyWhiteSandwich;
  if (m.index == kStackedPrintMode) return kWeaveKeyStacked;
  if (m.index == kPassImagePrintMode) return kWeaveKeyPassImages;
  return m.resX == 1440 ? kWeaveKey1440 : kWeaveKey720;
}

// The values that follow a value set's inks: the CMYK set keeps the declarations' defaults.
struct InkValue {
  int32_t id;
  std::vector<int32_t> values;
};

std::vector<InkValue> InkValues(const std::vector<int32_t>& inks, const std::vector<int32_t>& colorInks,
                                bool whiteLayer) {
  std::vector<int32_t> inkCodes = {100, 101, 102};
  inkCodes.insert(inkCodes.end(), inks.begin(), inks.end());
  std::vector<int32_t> channelCodes = {17, 18, 50, 51, 52, 100, 101, 102};
  channelCodes.insert(channelCodes.end(), inks.begin(), inks.end());
  return {{paramid::KXIDS32_PRT_INKSET_ALL, inks},
          {paramid::kInksetColor, colorInks},
          {paramid::kInksetAllSrc, inks},
          {paramid::kInksetColorSrc, colorInks},
          {paramid::kInksetAllHtIn, inks},
          {paramid::IDS32_H_OUT_INKSET_ALL, inks},
          {paramid::support_ink_code, inkCodes},
          {paramid::support_input_data_ch, channelCodes},
          {paramid::kHeadSplitNum, {whiteLayer ? 2 : 1}},
          {paramid::kOutputType, {whiteLayer ? testkit::kSampleWhiteInkSet : kCmykEngineInkSet}},
          {paramid::kMultiLayerPage, whiteLayer ? std::vector<int32_t>{kWhiteLayerType} : std::vector<int32_t>{}}};
}

PmiDeclaration ReadOnly(PmiDeclaration d) {
  d.access = kParamReadOnly;
  return d;
}

// The print mode's output inks reach callers as public value 315: one double-gamma pair per ink
// comes back from the IDF query, in this list's order.
constexpr int32_t kPublicOutputInks = 315;
// chartgen's /RL (public 339, the mode table's default or the option): kept for the modules, no
// stage of the pipeline reads it. Internal 807 follows the public numbering of its group.
constexpr int32_t kPublicRl = 339;
constexpr int32_t kRlValue = 807;

PmiDeclaration WithPublicId(PmiDeclaration d, int32_t publicId) {
  d.publicId = publicId;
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
      b.PrintMode(m.index, m.valueSet, m.valueSet == kWhiteLayerValueSet ? kWhiteMediaValueTable : kMediaValueTable,
                  0, kPrintModeFlags)
          .ModeValue(m.index, paramid::KXIDS32_PRT_RES_X, {m.resX})
          .ModeValue(m.index, paramid::IDS32_PRT_RES_Y, {m.resY})
          .ModeValue(m.index, paramid::kBidirectional, {m.bidirectional})
          .ModeValue(m.index, paramid::kWeaveResourceKey, {WeaveKeyOf(m)});
      for (const ModeValue& v : OutputModeValues(m.index)) b.ModeValue(m.index, v.id, v.values);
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
    const std::vector<int32_t> cmyk(std::begin(kCmykInks), std::end(kCmykInks));
    const std::vector<int32_t> whiteLayer(std::begin(kWhiteLayerInks), std::end(kWhiteLayerInks));
    std::vector<int32_t> valueIds = {paramid::KXIDS32_PRT_RES_X,    paramid::IDS32_PRT_RES_Y,
                                     paramid::kBidirectional,       paramid::IDS32_H_PRT_BIT_P_COLOR,
                                     paramid::kMediaType,           paramid::kWeaveResourceKey,
                                     paramid::kCalibResource, paramid::kStackedSubInstances};
    std::vector<int32_t> inkDirect;
    for (int32_t ink : kCmykInks) inkDirect.push_back(kInkDirectCodeBase + ink);
    const struct {
      int32_t set;
      const std::vector<int32_t>& inks;
      const std::vector<int32_t>& colorInks;
    } valueSets[] = {{kCmykValueSet, cmyk, cmyk}, {kWhiteLayerValueSet, whiteLayer, cmyk},
                     {kInkDirectValueSet, inkDirect, inkDirect}};
    for (const auto& [set, inks, colorInks] : valueSets) {
      for (const InkValue& v : InkValues(inks, colorInks, set == kWhiteLayerValueSet)) b.SetValue(set, v.id, v.values);
      b.SetValue(set, paramid::IDS32_H_PRT_BIT_P_COLOR, {2}).SetValue(set, pmi::kColorReproductionId, {0, 4});
      for (const ModeValue& v : OutputModeDefaults()) b.SetValue(set, v.id, v.values);
    }
    for (const InkValue& v : InkValues(cmyk, cmyk, false)) valueIds.push_back(v.id);
    for (const ModeValue& v : OutputModeDefaults()) valueIds.push_back(v.id);
    b.TableValue(kMediaValueTable, paramid::kMediaType, {0});
    b.TableValue(kWhiteMediaValueTable, paramid::kMediaType, {testkit::kSampleWhiteMedia});
    b.InfoIds({paramid::KXIDS32_PRT_RES_X, paramid::IDS32_PRT_RES_Y, paramid::kBidirectional}).ValueIds(valueIds);

    b.Declare(Ranged(PmiDeclaration::Int32(paramid::kPrintModeIndex, "PRINT_MODE", 1), 1, LastPrintMode()))
        .Declare(ReadOnly(PmiDeclaration::Int32(paramid::KXIDS32_PRT_RES_X, "KXIDS32_PRT_RES_X", 720)))
        .Declare(ReadOnly(PmiDeclaration::Int32(paramid::IDS32_PRT_RES_Y, "IDS32_PRT_RES_Y", 720)))
        .Declare(Ranged(PmiDeclaration::Int32(paramid::kBidirectional, "BIDIRECTIONAL", 1), 0, 1))
        .Declare(WithPublicId(ReadOnly(PmiDeclaration::Int32Array(paramid::KXIDS32_PRT_INKSET_ALL, "INKSET_ALL(prt)",
                                                                  {std::begin(kCmykInks), std::end(kCmykInks)})),
                              kPublicOutputInks))
        .Declare(Ranged(PmiDeclaration::Int32(paramid::IDS32_H_PRT_BIT_P_COLOR, "bit_per_color", 2), 1, 2))
        .Declare(PmiDeclaration::Int32Array(pmi::kColorReproductionId, "COLOR_REPRODUCTION", {0}))
        .Declare(PmiDeclaration::Int32(paramid::kMediaType, "media_type", 0));
    PmiDeclaration calibrationDeclaration = PmiDeclaration::Int32Array(paramid::kCalibResource, "CALIB_RESOURCE", {});
    calibrationDeclaration.typeCode = kParamUint8Array;
    calibrationDeclaration.allowEmpty = 1;
    b.Declare(calibrationDeclaration);
    PmiDeclaration layerDeclaration = PmiDeclaration::Int32Array(paramid::kMultiLayerPage, "MULTI_LAYER_PAGE", {});
    layerDeclaration.allowEmpty = 1;
    b.Declare(layerDeclaration).Declare(PmiDeclaration::Int32(paramid::kHeadSplitNum, "HEAD_SPLIT_NUM", 1));
    PmiDeclaration stackedDeclaration = PmiDeclaration::Int32Array(paramid::kStackedSubInstances, "STACKED", {});
    stackedDeclaration.allowEmpty = 1;
    b.Declare(stackedDeclaration);
    // Repeat printing: the printer repeats a page on command (288), and the instance records
    // whether repeat mode is on (795).
    b.Declare(ReadOnly(PmiDeclaration::Int32(paramid::kRepeatSupported, "REPEAT_SUPPORTED", 1)))
        .Declare(PmiDeclaration::Int32(paramid::kRepeatMode, "REPEAT_MODE", 0))
        .Declare(WithPublicId(PmiDeclaration::Int32(kRlValue, "RL", 0), kPublicRl));
    // chartgen asks every mode for both ways (public 306); a one-way mode keeps its direction.
    for (const SampleMode& m : kModes) {
      testkit::PmiOverride direction;
      direction.id = paramid::kBidirectional;
      direction.valueCheck = 1;
      direction.valueRanges = {{0, m.bidirectional}};
      b.Override(m.index, direction);
    }
    DeclareStoreParameters(b, {std::begin(kCmykInks), std::end(kCmykInks)});
    DeclarePageParameters(b, {std::begin(kCmykInks), std::end(kCmykInks)});
    DeclareMicroweaveParameters(b);
    DeclareOutputParameters(b);
    DeclareHalftoneParameters(b);
    DeclareOutputModeParameters(b);
    if (extra) extra(b);
    b.Save(platform::JoinPath(outDir, "pmi.tdf"));
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

} // namespace samples
