// The output stage's framing: which command groups reach the caller, under which data kind, for
// jobs of cut-sheet, banner and colour-base pages, repeats, the band spool types and refusals.
#include "Ct3OutputStage.h"
#include "Profiler.h"
#include "testkit/TempDir.h"
#include "OutputStageFixture.h"
#include "RasterLineStage.h"


namespace pipeline::test {
namespace {

using Groups = std::vector<int32_t>;

class OutputStageTest : public OutputStageFixture {
protected:
  void SetUp() override {
    BuildOutputStore();
    Page();
  }
  // A job of `pages` pages ended with `terminate`, in page mode `mode`.
  void RunJob(int32_t pages, int32_t terminate, int32_t mode) {
    SetInt(paramid::kPageMode, mode);
    auto s = MakeStage();
    ASSERT_EQ(Init(*s), TROV_OK) << log_.LastError();
    ASSERT_EQ(s->StartJob(), TROV_OK);
    for (int32_t p = 0; p < pages; ++p) {
      ASSERT_EQ(StartPage(*s), TROV_OK) << log_.LastError();
      ASSERT_EQ(s->EndPage(terminate, mode), TROV_OK) << log_.LastError();
    }
    ASSERT_EQ(s->EndJob(), TROV_OK);
  }
};

TEST_F(OutputStageTest, JobsSendTheirGroupsInOrder) {
  struct Case {
    int32_t mode, terminate, layerMode;
    Groups groups;
  } cases[] = {
      {0, 1, 0, {0, 2, 3, 4, 14, 7, 8, 4, 14, 7, 8, 4, 14, 7, 8, 9}},
      {0, 1, 1, {0, 2, 3, 4, 14, 7, 8, 4, 7, 8, 4, 7, 8, 9}},
      {1, 1, 0, {0, 2, 3, 4, 14, 14, 14, 7, 8, 9}},
      {1, 1, 1, {0, 2, 3, 4, 14, 7, 8, 9}},
      {2, 1, 0, {0, 2, 3, 4, 14, 8, 4, 14, 8, 4, 14, 8, 9}},
      {0, 0, 1, {0, 2, 3, 4, 14, 6, 7, 8, 4, 6, 7, 8, 4, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " terminate " << c.terminate << " 795 " << c.layerMode);
    spool_.Reset();
    SetInt(outid::kLayerMode, c.layerMode);
    RunJob(3, c.terminate, c.mode);
    EXPECT_EQ(SentGroups(), c.groups);
  }
}

// The call-timing profiler marks the first command of every page, not of the job's first only.
TEST_F(OutputStageTest, EveryPageMarksItsFirstCommand) {
  Profiler profiler;
  const testkit::TempDir folder;
  const std::string log = folder.File("time.log");
  profiler.Start(log.c_str());
  set_.SetProfiler(&profiler);
  RunJob(3, 1, 0);
  set_.SetProfiler(nullptr);
  profiler.Flush();
  const std::string text = testkit::ReadFileText(log);
  size_t marks = 0;
  for (size_t at = text.find("Send 1st Command"); at != std::string::npos; at = text.find("Send 1st Command", at + 1))
    ++marks;
  EXPECT_EQ(marks, 1u + 3u) << "the job start and each page";
}

TEST_F(OutputStageTest, GroupsCarryTheirDataKinds) {
  RunJob(1, 0, 0);
  std::vector<std::pair<int32_t, int32_t>> got;
  for (const SentItem& item : Sent())
    if (item.group >= 0) got.emplace_back(item.group, item.kind);
  const std::vector<std::pair<int32_t, int32_t>> want{{0, 100}, {2, 100}, {3, 210}, {4, 220}, {14, 220},
                                                      {6, 220}, {7, 220}, {8, 220}, {9, 100}};
  EXPECT_EQ(got, want);
  int32_t marker = 0;
  ASSERT_EQ(ReadStageInt(&store_, outid::kPageEndMarker, &marker), TROV_OK);
  EXPECT_EQ(marker, 12);
}

TEST_F(OutputStageTest, RepeatModeFramesItsPagesAsCutSheets) {
  SetInt(paramid::kPageMode, 1);
  auto s = MakeStage();
  ASSERT_EQ(Init(*s), TROV_OK);
  ASSERT_EQ(s->StartJob(), TROV_OK);
  ASSERT_EQ(s->StartRepeatMode(), TROV_OK);
  ASSERT_EQ(StartPage(*s), TROV_OK);
  ASSERT_EQ(s->EndPage(1, 1), TROV_OK);
  ASSERT_EQ(s->DoRepeat(), TROV_OK);
  ASSERT_EQ(s->EndRepeatMode(), TROV_OK);
  ASSERT_EQ(s->EndJob(), TROV_OK);
  EXPECT_EQ(SentGroups(), (Groups{0, 2, 11, 3, 4, 14, 7, 8, 12, 13, 9}));
  const auto sent = Sent();
  EXPECT_EQ(sent[2].kind, 200);
}

TEST_F(OutputStageTest, TerminateSendsGroupTenAndGroupOneOnRequest) {
  auto s = MakeStage();
  ASSERT_EQ(Init(*s), TROV_OK);
  ASSERT_EQ(s->SendCommandGroup1(), TROV_OK);
  ASSERT_EQ(s->Terminate(), TROV_OK);
  EXPECT_EQ(SentGroups(), (Groups{0, 1, 10}));
  EXPECT_EQ(s->Channel(), nullptr);
}

TEST_F(OutputStageTest, MissingGroupsSendNothing) {
  SetPath(paramid::kCommandResourcePath, dir_.Write("few.res", Commands({0, 2, 9}).Build()));
  RunJob(2, 0, 0);
  EXPECT_EQ(SentGroups(), (Groups{0, 2, 9}));
}

TEST_F(OutputStageTest, BandSpoolTypesAndDotCountOnlySendNoPageGroups) {
  for (int32_t type : {TROV_SPOOL_TYPE_INK_AMOUNT_BAND, TROV_SPOOL_TYPE_HALFTONE_BAND}) {
    SCOPED_TRACE(type);
    spool_.Reset();
    auto s = MakeStage();
    ASSERT_EQ(Init(*s, type), TROV_OK);
    ASSERT_EQ(s->StartJob(), TROV_OK);
    ASSERT_EQ(StartPage(*s), TROV_OK);
    ASSERT_EQ(s->EndPage(0, 0), TROV_OK);
    ASSERT_EQ(s->EndJob(), TROV_OK);
    EXPECT_EQ(spool_.Count(), 0u);
    EXPECT_FALSE(s->Channel()->Ring().IsRunning());
    EXPECT_TRUE(weave_.CallsOf("MWIF_Initialize").empty());
  }
  spool_.Reset();
  SetInt(outid::kOutputMode, 2);
  SetInt(outid::kRingSize, 4);
  RunJob(1, 0, 0);
  EXPECT_EQ(SentGroups(), (Groups{0}));
}

TEST_F(OutputStageTest, RefusalsAndBadResources) {
  {
    SCOPED_TRACE("a refused group send");
    spool_.AnswerAt(2, 0); // group 3 of the first page
    auto s = MakeStage();
    ASSERT_EQ(Init(*s), TROV_OK);
    ASSERT_EQ(s->StartJob(), TROV_OK);
    EXPECT_EQ(StartPage(*s), TROV_ERR_SPOOL);
  }
  {
    SCOPED_TRACE("page mode 3");
    spool_.Reset();
    SetInt(paramid::kPageMode, 3);
    auto s = MakeStage();
    ASSERT_EQ(Init(*s), TROV_OK);
    ASSERT_EQ(s->StartJob(), TROV_OK);
    const size_t before = spool_.Count();
    EXPECT_EQ(StartPage(*s), TROV_ERR_PARAM_OUTRANGE);
    EXPECT_EQ(spool_.Count(), before);
    SetInt(paramid::kPageMode, 0);
  }
  {
    SCOPED_TRACE("a cut command resource");
    SetPath(paramid::kCommandResourcePath, dir_.Write("cut.res", testkit::CutTo(Commands().Build(), 40)));
    auto s = MakeStage();
    EXPECT_EQ(Init(*s), 0x07400000u);
    EXPECT_NE(log_.LastError().find("Command resource file wrong ["), std::string::npos);
  }
  {
    SCOPED_TRACE("a missing command resource");
    SetPath(paramid::kCommandResourcePath, dir_.Path() + "/none.res");
    auto s = MakeStage();
    EXPECT_EQ(Init(*s), 0x06400000u);
  }
  {
    SCOPED_TRACE("a module path that loads nothing");
    SetPath(paramid::kCommandResourcePath, dir_.Write("commands.res", Commands().Build()));
    SetPath(paramid::kMicroweaveModulePath, dir_.Path() + "/none.so");
    auto s = MakeStage();
    EXPECT_EQ(Init(*s), 0x06200000u);
    EXPECT_NE(log_.LastError().find("Microweave module path wrong ["), std::string::npos);
  }
  {
    SCOPED_TRACE("a weave resource of another kind");
    SetPath(paramid::kMicroweaveModulePath, FAKE_PASSWEAVE64_PATH);
    SetPath(paramid::kMicroweaveResourcePath, dir_.Write("mw.tdf", testkit::PmiBuilder("VAR").Image()));
    auto s = MakeStage();
    EXPECT_EQ(Init(*s), 0x07200000u);
  }
}

TEST_F(OutputStageTest, FactoryPicksTheStageBySpoolType) {
  for (int32_t type : {0, 1, 2, 3, 4, 9}) EXPECT_NE(dynamic_cast<MicroweaveStage*>(CreateOutputStage(type, 0, nullptr).get()), nullptr);
  EXPECT_NE(dynamic_cast<Ct3OutputStage*>(CreateOutputStage(5, 0, nullptr).get()), nullptr);
  EXPECT_NE(dynamic_cast<CallbackOutputStageD*>(CreateOutputStage(6, 0, nullptr).get()), nullptr);
  EXPECT_NE(dynamic_cast<CallbackOutputStageU*>(CreateOutputStage(7, 0, nullptr).get()), nullptr);
}

} // namespace
} // namespace pipeline::test
