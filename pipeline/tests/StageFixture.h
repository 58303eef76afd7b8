#pragma once
// A standard job controller over the fake dotscreen64 and a recording output stage, with a
// parameter store that declares what the page checks and the stages read, and page records to
// build pages and bands on.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DiagnosticLog.h"
#include "JobControllerVariants.h"
#include "NormalHalftoneStage.h"
#include "PageRecordsFixture.h"
#include "StageValues.h"
#include "testkit/FakeModules.h"
#include "testkit/OutputStageRecorder.h"

namespace pipeline::test {

inline void NoSpool() {}

class StageFixture : public PageRecordsFixture {
protected:
  // Declares the stage values besides the page ones; tweak changes the page declarations.
  void BuildStageStore(const std::function<void(testkit::PagePmiValues&)>& tweak = {}) {
    BuildStore([&](testkit::PagePmiValues& v) {
      v.halftoneOutInks = {200, 201, 202, 203};
      v.imageMax = v.convMax = v.areaMax = v.bandBmpMax = 200;
      pmi_.Declare(PmiDeclaration::String(paramid::kHalftoneModulePath, "HT", ""))
          .Declare(PmiDeclaration::String(paramid::kHalftoneResourcePath, "HR", ""))
          .Declare(PmiDeclaration::Int32(stageid::kConvValueBase, "CONV_BASE", 0))
          .Declare(PmiDeclaration::Int32(stageid::kConvValueModulus, "CONV_MOD", 0))
          .Declare(PmiDeclaration::Int32(stageid::kConvValueShift, "CONV_SHIFT", 0))
          .Declare(PmiDeclaration::Int32(stageid::kConvValueStart, "CONV_START", 0))
          .Declare(PmiDeclaration::Int32(paramid::kPageMode, "PAGE_MODE", 0));
      if (tweak) tweak(v);
    });
    SetPath(paramid::kHalftoneModulePath, FAKE_DOTSCREEN64_PATH);
    SetPath(paramid::kHalftoneResourcePath, dir_.Write("ht.tdf", testkit::PmiBuilder("VAR").Image()));
  }
  void SetPath(int32_t id, const std::string& path) {
    ASSERT_EQ(store_.SetValue(id, path.c_str(), static_cast<int32_t>(path.size() + 1), false), TROV_OK) << id;
  }
  void SetInt(int32_t id, int32_t value) { ASSERT_EQ(store_.SetValue(id, &value, 1, false), TROV_OK) << id; }

  // Clears the fake's log and results; it goes on consuming slices as dotscreen64 does.
  void ResetFake() {
    fake_.Reset();
    fake_.SetSetting("stepRows", 2);
    fake_.SetSetting("followOffset", 1);
  }
  // A controller wired as the instance wires it.
  std::unique_ptr<StandardJobController> MakeController() {
    fake_.SetSetting("stepRows", 2);
    fake_.SetSetting("followOffset", 1);
    auto c = std::make_unique<StandardJobController>(testkit::RecordingOutputStages(out_));
    EXPECT_EQ(c->CreateHalftoneStage(), TROV_OK);
    c->SetParamStore(&store_);
    c->SetLogger(&log_);
    c->SetPageRecords(&set_);
    return c;
  }
  // Initialize and StartJob.
  void Ready(JobController& c, int32_t spoolType = 0) {
    set_.SetSpoolType(spoolType);
    ASSERT_EQ(c.Initialize(spoolType, &NoSpool, nullptr), TROV_OK) << log_.LastError();
    ASSERT_EQ(c.StartJob(), TROV_OK) << log_.LastError();
  }
  TrovResult Band(JobController& c, testkit::Band& band) {
    AreaInfo* areas = nullptr;
    BandBmpInfo2* bitmaps = nullptr;
    if (TrovResult r = SetBand(band, &areas, &bitmaps); r != TROV_OK) return r;
    return c.BandOut(band.AreaCount(), areas, band.BitmapCount(), bitmaps, set_.imageNum, set_.images.data(),
                     set_.convNum, 0);
  }
  NormalHalftoneStage& Stage(JobController& c) { return *static_cast<NormalHalftoneStage*>(c.Halftone()); }

  DiagnosticLog log_{DiagFolders{dir_.Path() + "/no-trace", dir_.Path() + "/no-dump"}};
  testkit::FakeModule fake_{FAKE_DOTSCREEN64_PATH};
  std::shared_ptr<testkit::OutputJournal> out_ = std::make_shared<testkit::OutputJournal>();
};

} // namespace pipeline::test
