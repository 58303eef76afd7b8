// The values of the command-language, raster-line, pass-image and white-sandwich print modes.
#include "OutputModeValues.h"

#include "resfile/TdffFormat.h"
#include "ParamTypes.h"
#include "SampleWriters.h"
#include "TrovParamIds.h"

namespace samples {

namespace {

using testkit::PmiDeclaration;

// Value ids of the raster-line stages and the command-language geometry (not in the public
// id header).
constexpr int32_t kDeliveryRule = 309;
constexpr int32_t kModeInks = 2345;
constexpr int32_t kDeliveredCount = 2346;
constexpr int32_t kLineSize = 2347;
constexpr int32_t kChannelIds = 2348;
constexpr int32_t kPageDataSize = 2364;
constexpr int32_t kImageResX = 526;
constexpr int32_t kImageResY = 527;
constexpr int32_t kPrintableX = 817;
constexpr int32_t kPrintableY = 818;
constexpr int32_t kGeoProcResX = 1080;
constexpr int32_t kGeoProcResY = 1081;

// Tenths of a millimetre kept free at either side of the command-language printer's paper.
constexpr int32_t kCommandLanguageMargin = 71;
// The geometric edge processing runs at 360 dpi, merged 2 x 2 to the 720 dpi print.
constexpr int32_t kGeoProcessingRes = 360;
constexpr int32_t kWhiteSandwichHeads = 3;

PmiDeclaration MayBeEmpty(PmiDeclaration d) {
  d.allowEmpty = 1;
  return d;
}

std::vector<int32_t> SampleResolutions() { return {360, 360, 720, 720, 1440, 720}; }

} // namespace

const std::vector<ModeValue>& OutputModeDefaults() {
  static const std::vector<ModeValue> defaults = {
      {paramid::kPaperMargin529, {0}},
      {paramid::kPaperMargin530, {0}},
      {kModeInks, {}},
      {kChannelIds, {}},
      {kDeliveredCount, {0}},
      {paramid::kGeoEdgeAvailable, {0}},
      {paramid::kGeoEdgeOn, {0}},
      {kGeoProcResX, {0}},
      {kGeoProcResY, {0}},
      {paramid::IDS32_E_GEOMETRIC_BLUR_SIZE, {}},
      {paramid::IDS32_E_GEOMETRIC_BLUR_SIGMA, {}},
      {paramid::kLayerCount, {}},
      {paramid::kHalftoneResX, {720}},
      {paramid::kHalftoneResY, {720}},
      {paramid::kSupportImageResolutions, SampleResolutions()},
      {paramid::kColorEdgeOn, {0}},
  };
  return defaults;
}

std::vector<ModeValue> OutputModeValues(int32_t mode) {
  switch (mode) {
  case kCommandLanguagePrintMode:
    return {{paramid::kModeSpoolTypes, {5}},
            {paramid::kPaperMargin529, {kCommandLanguageMargin}},
            {paramid::kPaperMargin530, {kCommandLanguageMargin}}};
  case kRasterLinePrintMode:
    // Every halftoned ink is delivered, on channels 20-23; colour edges are detected on every
    // page, and one-image pages at 360 dpi are processed for geometric edges before they print.
    return {{paramid::kModeSpoolTypes, {6, 7}},
            {paramid::kColorEdgeOn, {1}},
            {kModeInks, {0, 1, 2, 3}},
            {kChannelIds, {20, 21, 22, 23}},
            {kDeliveredCount, {4}},
            {paramid::kGeoEdgeAvailable, {1}},
            {paramid::kGeoEdgeOn, {1}},
            {kGeoProcResX, {kGeoProcessingRes}},
            {kGeoProcResY, {kGeoProcessingRes}},
            {paramid::IDS32_E_GEOMETRIC_BLUR_SIZE, {3}},
            {paramid::IDS32_E_GEOMETRIC_BLUR_SIGMA, {1}}};
  case kPassImagePrintMode: {
    // Four heads at 300 dpi print the pass images of a 600 x 600 dpi, 2-bit halftone (a 2 x 2 cell).
    std::vector<int32_t> resolutions = SampleResolutions();
    resolutions.insert(resolutions.end(), {kPassImageRes, kPassImageRes});
    return {{paramid::kModeSpoolTypes, {0, 1, 2, 3}},
            {paramid::kLayerCount, {kPassImageHeads}},
            {paramid::kHalftoneResX, {kPassImageRes}},
            {paramid::kHalftoneResY, {kPassImageRes}},
            {paramid::kSupportImageResolutions, resolutions}};
  }
  case kWhiteSandwichPrintMode:
    // The white-layer inks (value set 2, pages of layer type 1) on three heads: colour over
    // white over colour.
    return {{paramid::kModeSpoolTypes, {0, 1, 2, 3}}, {paramid::kHeadSplitNum, {kWhiteSandwichHeads}}};
  default:
    return {};
  }
}

void DeclareOutputModeParameters(testkit::PmiBuilder& b) {
  // Read when an instance is made, before any mode is chosen: the printer's types. A caller that
  // asks for none gets 0 (value 308).
  b.Declare(PmiDeclaration::Int32Array(paramid::kAllowedSpoolTypes, "SPOOL_TYPES", {0, 1, 2, 3, 5, 6, 7}))
      .Declare(PmiDeclaration::Int32(paramid::kPaperMargin529, "PAPER_MARGIN_LEFT", 0))
      .Declare(PmiDeclaration::Int32(paramid::kPaperMargin530, "PAPER_MARGIN_RIGHT", 0))
      .Declare(PmiDeclaration::Int32(kImageResX, "IMAGE_RES_X", 0))
      .Declare(PmiDeclaration::Int32(kImageResY, "IMAGE_RES_Y", 0))
      .Declare(PmiDeclaration::Int32(kPrintableX, "PRINTABLE_X", 0))
      .Declare(PmiDeclaration::Int32(kPrintableY, "PRINTABLE_Y", 0))
      .Declare(PmiDeclaration::Int32(kDeliveryRule, "DELIVERY", 0))
      .Declare(MayBeEmpty(PmiDeclaration::Int32Array(kModeInks, "MODE_INKS", {})))
      .Declare(MayBeEmpty(PmiDeclaration::Int32Array(kChannelIds, "CHANNELS", {})))
      .Declare(PmiDeclaration::Int32(kDeliveredCount, "DELIVERED", 0))
      .Declare(PmiDeclaration::Int32(kLineSize, "LINE_SIZE", 0))
      .Declare(PmiDeclaration::Int32(paramid::kGeoEdgeAvailable, "GEO_EDGE_AVAILABLE", 0))
      .Declare(PmiDeclaration::Int32(paramid::kGeoEdgeOn, "GEO_EDGE", 0))
      .Declare(PmiDeclaration::Int32(kGeoProcResX, "GEO_PROC_RES_X", 0))
      .Declare(PmiDeclaration::Int32(kGeoProcResY, "GEO_PROC_RES_Y", 0))
      .Declare(MayBeEmpty(PmiDeclaration::Int32Array(paramid::IDS32_E_GEOMETRIC_BLUR_SIZE, "GEO_BLUR_SIZE", {})))
      .Declare(MayBeEmpty(PmiDeclaration::Int32Array(paramid::IDS32_E_GEOMETRIC_BLUR_SIGMA, "GEO_BLUR_SIGMA", {})))
      .Declare(PmiDeclaration::Int32(paramid::kColorEdgeOn, "COLOR_EDGE", 0));
  PmiDeclaration size = PmiDeclaration::Int32(kPageDataSize, "PAGE_DATA_SIZE", 0);
  size.typeCode = kParamSint64;
  size.defaultType = kTdffSInt64;
  size.defaultBytes.assign(8, 0);
  b.Declare(size);
}

} // namespace samples
