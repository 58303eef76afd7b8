// Seeds for fuzz_param_store, written by the PMI builder: the declarations a store needs, two
// print modes with values and an override, and a rule. Usage: seeds_param_store FOLDER
#include <cstdio>
#include <exception>
#include <string>

#include "TrovParamIds.h"
#include "SeedFolder.h"
#include "testkit/PmiBuilder.h"

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  try {
    using testkit::PmiDeclaration;
    testkit::PmiBuilder b("PMID", 1);
    b.Declare(PmiDeclaration::Int32(paramid::kPrintModeIndex, "PM", 1))
        .Declare(PmiDeclaration::Int32(paramid::kPrintModeCount, "PM_COUNT", 0))
        .Declare(PmiDeclaration::Int32(paramid::kIdBound, "ID_BOUND", 0))
        .Declare(PmiDeclaration::Int32(paramid::KXIDS32_PRT_RES_X, "RES_X", 720))
        .Declare(PmiDeclaration::Int32(paramid::kHeadSplitNum, "HEAD_SPLIT", 1))
        .Declare(PmiDeclaration::Int32Array(paramid::KXIDS32_PRT_INKSET_ALL, "INKSET_ALL", {201, 202}))
        .Declare(PmiDeclaration::Int32Array(paramid::kInksetColor, "INKSET_COLOR", {201, 202}))
        .Declare(PmiDeclaration::Int32Array(paramid::kInkFactorPercent, "INK_PERCENT", {100, 100}))
        .Declare(PmiDeclaration::Int32Array(paramid::kInkFactor1024, "INK_1024", {1024, 1024}));
    for (int32_t id : {paramid::kPageData1, paramid::kPageData2, paramid::kPageDataBytes1, paramid::kPageDataBytes2}) {
      PmiDeclaration d = PmiDeclaration::Int32Array(id, "PAGE_DATA", {});
      d.typeCode = -3;
      d.allowEmpty = 1;
      b.Declare(d);
    }
    b.Declare(PmiDeclaration::String(paramid::kPageDataFile1, "PAGE_FILE", ""))
        .Declare(PmiDeclaration::String(paramid::kPageDataFile2, "PAGE_FILE", ""));
    b.PrintMode(1, 1, 0).PrintMode(2, 2, 0).SetValue(1, paramid::KXIDS32_PRT_RES_X, {720});
    b.SetValue(2, paramid::KXIDS32_PRT_RES_X, {1440}).SetValue(2, paramid::kInkFactorPercent, {50, 100});
    b.SetValue(1, paramid::kInkFactorPercent, {100, 100});
    b.ValueIds({paramid::KXIDS32_PRT_RES_X, paramid::kInkFactorPercent});
    testkit::PmiOverride o;
    o.id = paramid::kHeadSplitNum;
    o.valueCheck = 1;
    o.valueRanges = {{1, 2}};
    o.defaultValues = std::vector<int32_t>{2};
    b.Override(2, o);
    b.Rule(0, 1, {{paramid::KXIDS32_PRT_RES_X, {1440}}}, {{paramid::kHeadSplitNum, {1}}});
    b.Save(folder + "/store", kTdffLittleEndianMark);
    b.Save(folder + "/store-big", kTdffBigEndianMark);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
