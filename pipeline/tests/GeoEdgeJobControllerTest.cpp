// Whether a page gets the geometric edge decorator: spool type 6, one image and conversion, the
// switch and the target resolution decide the mode; without a target resolution or without a
// converting controller the page runs plainly with value 1079 at 0.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "CPRTInfoSet.h"
#include "GeoEdgeJobController.h"
#include "ParamStore.h"
#include "ParamTable.h"
#include "ParamTypes.h"
#include "PrintModeResource.h"
#include "TrovParamIds.h"
#include "testkit/RecordingController.h"

namespace pipeline::test {
namespace {

struct Case {
  const char *name;
  int32_t spoolType = 6;
  int32_t imageNum = 1;
  int32_t imageRes = 360;
  bool target = true;    // values 1080/1081 declared
  int32_t stacked = -1;  // value 1610, -1: not declared
  int32_t available = 1; // value 835
  bool innerMade = true;
  int32_t mode = 0; // 0: no decorator
};

// A store of its own per case.
struct CaseStore {
  CaseStore() { EXPECT_EQ(table.SetupParamIDTable(), TROV_OK); }
  void DeclareInt(int32_t id, int32_t value) {
    ParamEntry *entry = table.FindEntry(id);
    ASSERT_NE(entry, nullptr) << id;
    entry->Declare(kParamSint32, kParamReadWrite, id, -1, ("ID_" + std::to_string(id)).c_str());
    ASSERT_EQ(table.SetTypedValue(id, &value, 1, false), TROV_OK) << id;
  }
  int32_t Int(int32_t id) {
    int32_t value = 0, number = 1;
    EXPECT_EQ(table.CopyValues(id, &value, &number, false), TROV_OK) << id;
    return value;
  }
  ParamTable table;
  PrintModeResource resource;
  ParamStore store{&table, &resource};
};

template <typename Store> void DeclareCase(Store &s, const Case &c) {
  s.DeclareInt(paramid::KXIDS32_PRT_RES_X, 1440);
  s.DeclareInt(paramid::IDS32_PRT_RES_Y, 1440);
  s.DeclareInt(paramid::kGeoEdgeAvailable, c.available);
  s.DeclareInt(paramid::kGeoEdgeOn, 1);
  s.DeclareInt(paramid::kDefSpoolType, c.spoolType);
  s.DeclareInt(paramid::kHalftoneResX, 1440);
  s.DeclareInt(paramid::kHalftoneResY, 1440);
  if (c.target) {
    s.DeclareInt(1080, 720);
    s.DeclareInt(1081, 720);
  }
  if (c.stacked >= 0)
    s.DeclareInt(paramid::kStackedSubInstances, c.stacked);
}

TEST(GeoEdgeDecision, ModeFollowsThePageAndTheValues) {
  const Case cases[] = {
      {"single stack at half the target", 6, 1, 360, true, -1, 1, true, kGeoEdgeModeSingle},
      {"single stack at the target", 6, 1, 720, true, -1, 1, true, kGeoEdgeModeSingle},
      {"stacked needs the exact target", 6, 1, 360, true, 2, 1, true, 0},
      {"stacked at the target", 6, 1, 720, true, 2, 1, true, kGeoEdgeModeStacked},
      {"one stack is neither", 6, 1, 720, true, 1, 1, true, 0},
      {"spool type 7", 7, 1, 360, true, -1, 1, true, 0},
      {"two images", 6, 2, 360, true, -1, 1, true, 0},
      {"not available in the mode", 6, 1, 360, true, -1, 0, true, 0},
      {"no target resolution", 6, 1, 360, false, -1, 1, true, 0},
      {"no converting controller", 6, 1, 360, true, -1, 1, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CaseStore s;
    DeclareCase(s, c);
    int32_t codes[] = {51};
    IMAGE_INFO images[2] = {{c.imageRes, c.imageRes, 10, 10, 2, 1, codes, 4},
                            {c.imageRes, c.imageRes, 10, 10, 2, 1, codes, 4}};
    int32_t inks[] = {100};
    TROV_CONVERT_INFO conv{0, 1, inks, 0, 0, nullptr};
    auto journal = std::make_shared<testkit::ControllerJournal>();
    testkit::RecordingController outer(journal, c.spoolType);
    CPRTInfoSet records;
    const GeoEdgeRequest request{c.spoolType, c.imageNum, images, 1, &conv, &s.store, &outer, &records, nullptr};
    int32_t innerSpoolType = -1;
    const JobControllerFactory inner = [&](int32_t spoolType,
                                           const int32_t *value1610) -> std::unique_ptr<JobControllerInterface> {
      EXPECT_EQ(value1610, nullptr);
      innerSpoolType = spoolType;
      if (!c.innerMade)
        return nullptr;
      return std::make_unique<testkit::RecordingController>(journal, spoolType);
    };
    std::unique_ptr<GeoEdgeControllerInterface> decorator = CreateGeoEdgeController(request, inner);
    EXPECT_EQ(decorator != nullptr, c.mode != 0);
    EXPECT_EQ(s.Int(paramid::kGeoEdgeOn), c.mode != 0 ? 1 : 0);
    EXPECT_EQ(s.Int(paramid::kDefSpoolType), c.spoolType);
    if (decorator == nullptr)
      continue;
    EXPECT_EQ(static_cast<GeoEdgeJobController &>(*decorator).Filter().Mode(), c.mode);
    EXPECT_EQ(decorator->Inner(), &outer);
    EXPECT_EQ(innerSpoolType, c.spoolType);
    // The converting controller runs with the band function of spool type 2.
    EXPECT_TRUE(journal->Called("Initialize(2,func)"));
    EXPECT_TRUE(journal->Called("StartJob"));
  }
}

TEST(GeoEdgeDecision, PrintResolutionsAreExchangedForAStackedPageOfLowerHeightResolution) {
  Case c{"stacked", 6, 1, 720, true, 2, 1, true, kGeoEdgeModeStacked};
  CaseStore s;
  DeclareCase(s, c);
  s.DeclareInt(829, 720);
  s.DeclareInt(830, 1440);
  int32_t codes[] = {51}, inks[] = {100};
  IMAGE_INFO image{720, 360, 10, 10, 2, 1, codes, 4};
  TROV_CONVERT_INFO conv{0, 1, inks, 0, 0, nullptr};
  auto journal = std::make_shared<testkit::ControllerJournal>();
  testkit::RecordingController outer(journal, 6);
  CPRTInfoSet records;
  const GeoEdgeRequest request{6, 1, &image, 1, &conv, &s.store, &outer, &records, nullptr};
  // 720 x 360 is not the target 720 x 720: no decorator, but the pair is exchanged all the same.
  (void)CreateGeoEdgeController(request, [&](int32_t t, const int32_t *) {
    return std::unique_ptr<JobControllerInterface>(new testkit::RecordingController(journal, t));
  });
  EXPECT_EQ(s.Int(829), 1440);
  EXPECT_EQ(s.Int(830), 720);
}

} // namespace
} // namespace pipeline::test
