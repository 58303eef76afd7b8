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
      .Declare(PmiDeclaration::Int32Array(paramid::kInkFactorPercent, "INK_FACTOR_PERCENT",
                                          std::vector<int32_t>(static_cast<size_t>(inks), 100)))
      .Declare(PmiDeclaration::Int32Array(paramid::kInkFactor1024, "INK_FACTOR",
                                          std::vector<int32_t>(static_cast<size_t>(inks), 1024)))
      .Declare(Reals(paramid::kInkFactor1024Double, "INK_FACTOR_REAL",
                     std::vector<double>(static_cast<size_t>(inks), 1024.0)))
      .Declare(PmiDeclaration::Int32(paramid::kColorInkFactor, "COLOR_INK_FACTOR", 100))
      .Declare(PmiDeclaration::Int32(paramid::kWhiteInkFactor, "WHITE_INK_FACTOR", 100))
      .Declare(PmiDeclaration::Int32(paramid::kMetallicInkFactor, "METALLIC_INK_FACTOR", 100))
      .Declare(MayBeEmpty(PmiDeclaration::Int32Array(paramid::kForcedFactorInks, "FORCED_FACTOR_INKS", {})));

  // Page data blocks, given directly or by file, derived before every page.
  b.Declare(Bytes(paramid::kPageData1, "PAGE_DATA_1"))
      .Declare(Bytes(paramid::kPageData2, "PAGE_DATA_2"))
      .Declare(Bytes(paramid::kPageDataBytes1, "PAGE_DATA_1_BYTES"))
      .Declare(Bytes(paramid::kPageDataBytes2, "PAGE_DATA_2_BYTES"))
      .Declare(Text(paramid::kPageDataFile1, "PAGE_DATA_1_FILE"))
      .Declare(Text(paramid::kPageDataFile2, "PAGE_DATA_2_FILE"));
}

} // namespace samples
