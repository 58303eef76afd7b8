// What the sample printer's print-mode file declares so that a parameter store builds from it:
// every value the store, the instance and the page derivations store without the caller (the
// settings paths and integers, the store's own values, the ink factors, the page data blocks).
// A store refuses to build when any of them is undeclared.
#include <cstring>
#include <string>
#include <vector>

#include "ParamTypes.h"
#include "PmiStoreDeclarations.h"
#include "TrovParamIds.h"

namespace samples {

namespace {

using testkit::PmiDeclaration;

PmiDeclaration ReadOnly(PmiDeclaration d) {
  d.access = kParamReadOnly;
  return d;
}

PmiDeclaration MayBeEmpty(PmiDeclaration d) {
  d.allowEmpty = 1;
  return d;
}

PmiDeclaration Text(int32_t id, std::string name) {
  return MayBeEmpty(PmiDeclaration::String(id, std::move(name), ""));
}

PmiDeclaration Bytes(int32_t id, std::string name) {
  PmiDeclaration d = MayBeEmpty(PmiDeclaration::Int32Array(id, std::move(name), {}));
  d.typeCode = kParamUint8Array;
  return d;
}

PmiDeclaration Reals(int32_t id, std::string name, const std::vector<double>& values) {
  PmiDeclaration d;
  d.id = id;
  d.typeCode = kParamDoubleArray;
  d.name = std::move(name);
  d.allowEmpty = 1;
  d.defaultType = kTdffReal;
  d.defaultCount = static_cast<int32_t>(values.size());
  d.defaultBytes.resize(values.size() * sizeof(double));
  std::memcpy(d.defaultBytes.data(), values.data(), d.defaultBytes.size());
  return d;
}

// The public ids by which a conversion's custom parameters reach the duty values.
constexpr int32_t kPublicDutyPercent = 624;
constexpr int32_t kPublicColorPercent = 625;
constexpr int32_t kPublicWhitePercent = 626;
constexpr int32_t kPublicMetallicPercent = 627;
constexpr int32_t kPublicDutyReal = 656;
constexpr int32_t kRecordLimit = 10;
constexpr int32_t kRaisedRecordLimit = 200;
constexpr int32_t kSampleResolution = 720;

PmiDeclaration WithPublicId(PmiDeclaration d, int32_t publicId) {
  d.publicId = publicId;
  return d;
}

PmiDeclaration List(int32_t id, std::string name, const std::vector<int32_t>& values) {
  return MayBeEmpty(PmiDeclaration::Int32Array(id, std::move(name), values));
}

// A limit of the page records: 10 as the records always held, up to chartgen's 200.
PmiDeclaration Limit(int32_t id, std::string name, int32_t minimum) {
  PmiDeclaration d = PmiDeclaration::Int32(id, std::move(name), kRecordLimit);
  d.valueCheck = 1;
  d.valueRanges = {{minimum, kRaisedRecordLimit}};
  return d;
}

struct NamedId {
  int32_t id;
  const char* name;
};

// The settings file's path keys, the settings folder first.
constexpr NamedId kSettingsPaths[] = {
    {paramid::kSettingsFolder, "SETTINGS_FOLDER"},  {paramid::kPrimaryPmiPath, "PM"},
    {paramid::kHalftoneModulePath, "HT"},           {paramid::kHalftoneResourcePath, "HR"},
    {paramid::kMicroweaveModulePath, "MW"},         {paramid::kMicroweaveResourcePath, "MR"},
    {paramid::kSettingsPathUC, "UC"},               {paramid::kCommandResourcePath, "CR"},
    {paramid::kLogFolder, "OR"},                    {paramid::kSettingsPathYS, "YS"},
    {paramid::kSettingsPathYR, "YR"},               {paramid::kSettingsPathSL, "SL"},
    {paramid::kSettingsPathSR, "SR"},               {paramid::kSettingsPathTM, "TM"},
    {paramid::kSettingsPathTR, "TR"},               {paramid::kImageDumpFolder, "IB"},
    {paramid::kInkMeterModulePath, "AM"},           {paramid::kInkMeterResourcePath, "AR"},
    {paramid::kSettingsPathJM, "JM"},
};

} // namespace

void DeclareStoreParameters(testkit::PmiBuilder& b, const std::vector<int32_t>& printerInks) {
  for (const NamedId& path : kSettingsPaths) b.Declare(Text(path.id, path.name));
  b.Declare(PmiDeclaration::Int32(paramid::kHtThreadNum, "HT_ThreadNum", 1))
      .Declare(PmiDeclaration::Int32(paramid::kMwSpoolBufferSize, "MW_SpoolBufferSize", 0))
      .Declare(PmiDeclaration::Int32(paramid::kLogLevel, "LogLevel", 0))
      .Declare(PmiDeclaration::Int32(paramid::kDefSpoolType, "DefSpoolType", 0))
      .Declare(PmiDeclaration::Int32(paramid::kCreationValue301, "CREATION_VALUE", 0))
      .Declare(ReadOnly(Text(paramid::kModuleVersion, "MODULE_VERSION")))
      .Declare(ReadOnly(PmiDeclaration::Int32(paramid::kPrintModeCount, "PRINT_MODE_COUNT", 0)))
      .Declare(ReadOnly(PmiDeclaration::Int32(paramid::kIdBound, "ID_BOUND", 0)))
      .Declare(Text(paramid::kSecondaryPmiFolder, "SECONDARY_PMI_FOLDER"));

  // Ink factors: every printer ink at full strength, all of them colour inks.
  const int32_t inks = static_cast<int32_t>(printerInks.size());
  b.Declare(ReadOnly(PmiDeclaration::Int32Array(paramid::kInksetColor, "INKSET_COLOR", printerInks)))
      .Declare(WithPublicId(PmiDeclaration::Int32Array(paramid::kInkFactorPercent, "INK_FACTOR_PERCENT",
                                                       std::vector<int32_t>(static_cast<size_t>(inks), 100)),
                            kPublicDutyPercent))
      .Declare(PmiDeclaration::Int32Array(paramid::kInkFactor1024, "INK_FACTOR",
                                          std::vector<int32_t>(static_cast<size_t>(inks), 1024)))
      .Declare(WithPublicId(Reals(paramid::kInkFactor1024Double, "INK_FACTOR_REAL",
                                  std::vector<double>(static_cast<size_t>(inks), 1024.0)),
                            kPublicDutyReal))
      .Declare(WithPublicId(PmiDeclaration::Int32(paramid::kColorInkFactor, "COLOR_INK_FACTOR", 100), kPublicColorPercent))
      .Declare(WithPublicId(PmiDeclaration::Int32(paramid::kWhiteInkFactor, "WHITE_INK_FACTOR", 100), kPublicWhitePercent))
      .Declare(WithPublicId(PmiDeclaration::Int32(paramid::kMetallicInkFactor, "METALLIC_INK_FACTOR", 100),
                            kPublicMetallicPercent))
      .Declare(MayBeEmpty(PmiDeclaration::Int32Array(paramid::kForcedFactorInks, "FORCED_FACTOR_INKS", {})));

  // Page data blocks, given directly or by file, derived before every page.
  b.Declare(Bytes(paramid::kPageData1, "PAGE_DATA_1"))
      .Declare(Bytes(paramid::kPageData2, "PAGE_DATA_2"))
      .Declare(Bytes(paramid::kPageDataBytes1, "PAGE_DATA_1_BYTES"))
      .Declare(Bytes(paramid::kPageDataBytes2, "PAGE_DATA_2_BYTES"))
      .Declare(Text(paramid::kPageDataFile1, "PAGE_DATA_1_FILE"))
      .Declare(Text(paramid::kPageDataFile2, "PAGE_DATA_2_FILE"));
}

void DeclarePageParameters(testkit::PmiBuilder& b, const std::vector<int32_t>& printerInks) {
  // Code 100 (every ink) is what chartgen and the other callers name; the inks themselves too.
  std::vector<int32_t> inkCodes = {100, 101, 102};
  inkCodes.insert(inkCodes.end(), printerInks.begin(), printerInks.end());
  std::vector<int32_t> channelCodes = {17, 18, 50, 51, 52, 100, 101, 102};
  channelCodes.insert(channelCodes.end(), printerInks.begin(), printerInks.end());
  b.Declare(Limit(paramid::support_image_info_max, "support_image_info_max", 1))
      .Declare(Limit(paramid::support_conv_info_max, "support_conv_info_max", 1))
      .Declare(PmiDeclaration::Int32(paramid::out_group_info_max, "out_group_info_max", 3))
      .Declare(Limit(paramid::support_color_convert_channel_info_max, "support_color_convert_channel_info_max", 0))
      .Declare(Limit(paramid::support_area_info_max, "support_area_info_max", 1))
      .Declare(Limit(paramid::kBandBmpInfoMax, "bandbmp_info_max", 1))
      .Declare(ReadOnly(List(paramid::support_ink_code, "support_ink_code", inkCodes)))
      .Declare(ReadOnly(List(paramid::support_input_data_type, "support_input_data_type", {1, 2, 3, 4, -1, -2})))
      .Declare(ReadOnly(List(paramid::kSupportInputDataChNum, "support_input_data_ch_num", {1, 2, 3, 4})))
      .Declare(ReadOnly(List(paramid::support_input_data_ch, "support_input_data_ch", channelCodes)))
      .Declare(ReadOnly(List(paramid::kSupportImageResolutions, "support_image_resolution",
                             {360, 360, 720, 720, 1440, 720})))
      .Declare(ReadOnly(List(paramid::kSupportInputDataType2, "support_input_data_type2", {})))
      .Declare(PmiDeclaration::Int32(paramid::KXIDS32_J_INKAMOUNT_CALC_MODE, "KXIDS32_J_INKAMOUNT_CALC_MODE", 0))
      .Declare(PmiDeclaration::Int32(paramid::KXIDS32_J_INKAMOUNT_SKIP_PIXEL, "KXIDS32_J_INKAMOUNT_SKIP_PIXEL", 0))
      .Declare(ReadOnly(PmiDeclaration::Int32(paramid::kHalftoneResX, "HT_RES_X", kSampleResolution)))
      .Declare(ReadOnly(PmiDeclaration::Int32(paramid::kHalftoneResY, "HT_RES_Y", kSampleResolution)))
      .Declare(ReadOnly(List(paramid::kInksetAllHtIn, "INKSET_ALL(ht in)", printerInks)))
      .Declare(ReadOnly(List(paramid::IDS32_H_OUT_INKSET_ALL, "INKSET_ALL(ht out)", printerInks)))
      .Declare(ReadOnly(List(paramid::CMYKSET_ALL, "CMYKSET_ALL", {4, 5, 6, 7})))
      .Declare(ReadOnly(List(paramid::RGBSET_ALL, "RGBSET_ALL", {0, 1, 2, 3})))
      .Declare(ReadOnly(List(paramid::kInksetAllSrc, "INKSET_ALL(src)", printerInks)))
      .Declare(ReadOnly(List(paramid::kInksetColorSrc, "INKSET_COLOR(src)", printerInks)))
      .Declare(ReadOnly(List(paramid::kInksetTintedWhiteSrc, "INKSET_TINTED_WHITE(src)", {})))
      .Declare(ReadOnly(List(paramid::kInksetCmykPlusOne, "CMYK_PLUS_ONE", {4, 5, 6, 7, 3})))
      .Declare(ReadOnly(List(paramid::kInksetTintedWhite, "INKSET_TINTED_WHITE", {})))
      .Declare(List(paramid::kLayerInkCodes, "EXTRA_INKS", {}))
      .Declare(ReadOnly(PmiDeclaration::Int32(paramid::kResolutionX, "RES_X", kSampleResolution)))
      .Declare(ReadOnly(PmiDeclaration::Int32(paramid::kResolutionY, "RES_Y", kSampleResolution)))
      .Declare(PmiDeclaration::Int32(paramid::kImageCarriesAllInks, "IMAGE_CARRIES_ALL_INKS", 0))
      .Declare(PmiDeclaration::Int32(paramid::kEscISent, "ESC_I_SENT", 0));
  // The caller's paper size, stored at every page start.
  b.Declare(PmiDeclaration::Int32(paramid::kPaperSizeId, "PAPER_SIZE_ID", 0))
      .Declare(PmiDeclaration::Int32(paramid::kPaperWidth, "PAPER_SIZE_X", 0))
      .Declare(PmiDeclaration::Int32(paramid::kPaperHeight, "PAPER_SIZE_Y", 0));
  // The halftone stage's conversion numbering: modulus 1 gives every conversion the base 0.
  b.Declare(PmiDeclaration::Int32(1560, "CONV_BASE", 0))
      .Declare(PmiDeclaration::Int32(1571, "CONV_MODULUS", 1))
      .Declare(PmiDeclaration::Int32(1583, "CONV_SHIFT", 0))
      .Declare(PmiDeclaration::Int32(1584, "CONV_START", 0));
}

void DeclareMicroweaveParameters(testkit::PmiBuilder& b) {
  b.Declare(PmiDeclaration::Int32(paramid::kSingleWeaveInstance, "SINGLE_WEAVE_INSTANCE", 1))
      .Declare(PmiDeclaration::Int32(paramid::kWeaveResourceKey, "WEAVE_RESOURCE_KEY", 256))
      .Declare(PmiDeclaration::Int32(paramid::kPaperMarginTop, "PAPER_MARGIN_TOP", 0))
      .Declare(PmiDeclaration::Int32(paramid::kPaperMarginBottom, "PAPER_MARGIN_BOTTOM", 0))
      .Declare(PmiDeclaration::Int32(paramid::kPrintUnit, "PRINT_UNIT", 0))
      .Declare(PmiDeclaration::Int32(paramid::kPaperSource, "PAPER_SOURCE", 0))
      .Declare(PmiDeclaration::Int32(paramid::kPaperSource775, "PAPER_SOURCE_775", 0))
      .Declare(PmiDeclaration::Int32(paramid::kPageMode, "PAGE_MODE", 0))
      .Declare(PmiDeclaration::Int32(paramid::kWeaveValue2305, "WEAVE_VALUE_2305", 0));
  // Written back by the weave module: 2318-2320 single cells, the others {value, 1}.
  b.Declare(PmiDeclaration::Int32(2318, "MW_BASE_RESOLUTION", 14400))
      .Declare(PmiDeclaration::Int32(2319, "MW_BASE_PER_X", 0))
      .Declare(PmiDeclaration::Int32(2320, "MW_BASE_PER_Y", 0));
  const NamedId pairs[] = {{2339, "MW_COMMON_RESOLUTION"}, {2329, "MW_COMMON_PER_THIRD"}, {2330, "MW_COMMON_PER_Y"},
                           {2331, "MW_COMMON_PER_X"},      {2332, "MW_TOP_EDGE"},         {2333, "MW_BOTTOM_EDGE"},
                           {2334, "MW_PAPER_WIDTH"},       {2335, "MW_PAPER_LENGTH"},     {2336, "MW_PRINTABLE_LENGTH"},
                           {2327, "MW_VALUE_2327"},        {2324, "MW_UNIDIRECTIONAL"},   {2325, "MW_VALUE_2325"}};
  for (const NamedId& pair : pairs) b.Declare(PmiDeclaration::Int32Array(pair.id, pair.name, {0, 0}));
}

void DeclareOutputParameters(testkit::PmiBuilder& b) {
  b.Declare(PmiDeclaration::Int32(315, "OUT_GROUP_MERGE", 0))
      .Declare(PmiDeclaration::Int32(paramid::kInkAmountModeCopy, "OUTPUT_MODE", 0))
      // Empty unless a mode splits its pages into pass images: passweave64 reads a head count of 0
      // as no heads at all.
      .Declare(List(paramid::kLayerCount, "HEAD_COUNT", {}))
      .Declare(PmiDeclaration::Int32(paramid::kPageSetupValue2341, "PAGE_SIZE_X_DOTS", 0))
      .Declare(PmiDeclaration::Int32(paramid::kPageSetupValue2342, "PAGE_SIZE_Y_DOTS", 0))
      .Declare(Bytes(1296, "IDU08_J_DOT_COUNT_VALUE"))
      .Declare(List(1301, "KXIDS32_J_INKAMOUNT_DATA", {}))
      .Declare(List(paramid::IDS32_PRT_INK_DROPLET_SIZE, "IDS32_PRT_INK_DROPLET_SIZE", {}))
      .Declare(List(1303, "COUNT_FACTORS", {}))
      .Declare(List(paramid::kInkMeterInkOrder, "INK_ORDER_1311", {}))
      .Declare(List(paramid::kInkMeterChannelMap1, "INK_ORDER_1317", {}))
      .Declare(List(paramid::kInkMeterChannelMap2, "CHANNEL_MAP_1318", {}));
  for (const NamedId& v : {NamedId{1304, "COUNT_DIVISOR"}, NamedId{1043, "COUNT_FACTOR_SCALE"},
                           NamedId{1065, "AREA_UNITS_X"}, NamedId{1066, "AREA_UNITS_Y"},
                           NamedId{1307, "INK_AMOUNT_RESET"}})
    b.Declare(PmiDeclaration::Int32(v.id, v.name, 0));
  b.Declare(PmiDeclaration::Int32(paramid::kDotSizeMode, "DOT_SIZE_MODE", 1));
}

// The settings dotscreen64's initialisation reads beside the ink sets: screening, output ink set,
// the CMYK input type and colour adjustment left to the engine (gamma -1, the others 0).
void DeclareHalftoneParameters(testkit::PmiBuilder& b) {
  b.Declare(PmiDeclaration::Int32(paramid::kHtType, "ht_type", 3))
      .Declare(PmiDeclaration::Int32(paramid::kOutputType, "output_type", 1))
      .Declare(PmiDeclaration::Int32(1573, "INPUT_TYPE_CMYK", 4))
      // Ink-direct images (the stacked mode's layers read the base's ink lines) are ink planes.
      .Declare(PmiDeclaration::Int32(1577, "INPUT_TYPE_INK", 101))
      .Declare(PmiDeclaration::Int32(paramid::kColorAdjustLast, "COLOR_ADJUST_GAMMA", -1));
  static constexpr const char* kAdjustNames[] = {"COLOR_ADJUST_BRIGHTNESS", "COLOR_ADJUST_CONTRAST",
                                                 "COLOR_ADJUST_SATURATION", "COLOR_ADJUST_R",
                                                 "COLOR_ADJUST_G",          "COLOR_ADJUST_B"};
  for (int32_t id = paramid::kColorAdjustFirst; id < paramid::kColorAdjustLast; ++id)
    b.Declare(PmiDeclaration::Int32(id, kAdjustNames[id - paramid::kColorAdjustFirst], 0));
}

} // namespace samples
