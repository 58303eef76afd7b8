#include "TrovParamIds.h"

#include <gtest/gtest.h>

#include <span>

#include "ParamTable.h"

namespace {

using namespace pipeline;

// Every id the modules exchange must address an entry of the table, or the print-mode resource
// could never declare it.
TEST(ParamIds, ModuleFamiliesLieInsideTheTable) {
  ParamTable table;
  ASSERT_EQ(table.SetupParamIDTable(), TROV_OK);
  const std::span<const int32_t> families[] = {
      paramid::HalftoneValueIds,      paramid::HalftoneStoreIds,     paramid::MicroweaveValueIds,
      paramid::MicroweaveResultIds,   paramid::kStackedStageValueIds, paramid::kGeometricEdgeValueIds,
      paramid::kPageHeightIds,        paramid::kPageSetupIds,        paramid::kConversionValueIds,
  };
  for (std::span<const int32_t> family : families) {
    for (int32_t id : family) {
      EXPECT_LT(static_cast<uint32_t>(id), kParamIdBound) << id;
      EXPECT_NE(table.FindEntry(id), nullptr) << id;
    }
  }
  for (int32_t id : {paramid::kReinitialize, paramid::kOutGroupCountCheck, paramid::kImageCarriesAllInks,
                     paramid::kOutGroupInkSet0 + 3, paramid::kMultiLayerPage, paramid::kInkMeterChannelMap2,
                     paramid::kInkFactor1024Double, paramid::kDotSizeMode}) {
    EXPECT_NE(table.FindEntry(id), nullptr) << id;
  }
}

} // namespace
