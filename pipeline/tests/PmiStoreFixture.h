#pragma once
// A parameter store built from a print-mode information file that the test writes with the PMI
// builder. Base() declares what every store needs; a test adds its own declarations, modes and
// values before Create().
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ParamStoreFixture.h"
#include "TrovParamIds.h"
#include "testkit/PmiBuilder.h"
#include "testkit/TempDir.h"

namespace pipeline::test {

using testkit::PmiBuilder;
using testkit::PmiDeclaration;
using testkit::PmiOverride;

inline constexpr int32_t kPmiFileId = 7;

// An array declared without a default, which may therefore be empty.
inline PmiDeclaration EmptyArray(int32_t id, std::string name, int32_t typeCode = -1) {
  PmiDeclaration d = PmiDeclaration::Int32Array(id, std::move(name), {});
  d.typeCode = typeCode;
  d.allowEmpty = 1;
  return d;
}

class PmiStoreFixture : public ParamStoreFixture {
protected:
  // 258 selects mode 1 by default; modes 1 and 2 set 770 from their value sets. The page data
  // blocks and their sources are declared because every page derives them.
  void Base(bool declareFirstPageData = true) {
    if (declareFirstPageData) {
      pmi_.Declare(EmptyArray(paramid::kPageData1, "PAGE_DATA", kParamUint8Array))
          .Declare(EmptyArray(paramid::kPageDataBytes1, "PAGE_DATA", kParamUint8Array))
          .Declare(PmiDeclaration::String(paramid::kPageDataFile1, "PAGE_DATA_FILE", ""));
    }
    pmi_.Declare(EmptyArray(paramid::kPageData2, "PAGE_DATA", kParamUint8Array))
        .Declare(EmptyArray(paramid::kPageDataBytes2, "PAGE_DATA", kParamUint8Array))
        .Declare(PmiDeclaration::String(paramid::kPageDataFile2, "PAGE_DATA_FILE", ""));
    pmi_.Declare(PmiDeclaration::Int32(paramid::kPrintModeIndex, "PM_INDEX", 1))
        .Declare(PmiDeclaration::Int32(paramid::kPrintModeCount, "PM_COUNT", 0))
        .Declare(PmiDeclaration::Int32(paramid::kIdBound, "ID_BOUND", 0))
        .Declare(PmiDeclaration::String(paramid::kSettingsFolder, "SETTINGS_FOLDER", ""))
        .Declare(PmiDeclaration::String(paramid::kPrimaryPmiPath, "PMI_PATH", ""))
        .Declare(PmiDeclaration::Int32(paramid::kHtThreadNum, "HT_THREAD_NUM", 1))
        .Declare(PmiDeclaration::Int32(paramid::KXIDS32_PRT_RES_X, "PRT_RES_X", 0))
        .ValueIds({paramid::KXIDS32_PRT_RES_X});
    Mode(1, 720);
    Mode(2, 1440);
  }
  // A print mode with its own value set, which sets 770.
  void Mode(int32_t mode, int32_t resolution) {
    pmi_.PrintMode(mode, mode, 0).SetValue(mode, paramid::KXIDS32_PRT_RES_X, {resolution});
  }

  TrovResult Create(std::vector<StorePath> paths = {}, std::vector<StoreInteger> integers = {}) {
    const std::string path = dir_.File("pmi.tdf");
    pmi_.Save(path);
    if (TrovResult loaded = resource_.Load(path.c_str(), nullptr); loaded != TROV_OK) return loaded;
    return store_.Initialize(&paths, &integers);
  }

  testkit::TempDir dir_;
  PmiBuilder pmi_{"PMID", kPmiFileId};
};

} // namespace pipeline::test
