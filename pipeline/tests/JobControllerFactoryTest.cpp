// The controller factory and instance creation over the job controller.
#include <gtest/gtest.h>

#include "Ct3JobController.h"
#include "InstanceFixture.h"
#include "JobControllerVariants.h"
#include "StageMessages.h"
#include "TrovMessages.h"
#include "testkit/OutputStageRecorder.h"

namespace pipeline::test {
namespace {

enum class Kind { Standard, Stacked, Ct3 };

TEST(JobControllerFactory, ChoosesTheControllerBySpoolTypeAndStackedValue) {
  const int32_t two = 2, zero = 0;
  struct Case {
    int32_t spoolType;
    const int32_t* value1610;
    Kind kind;
  } cases[] = {
      {2, &two, Kind::Standard}, {2, nullptr, Kind::Standard}, {5, &two, Kind::Ct3},   {6, &two, Kind::Stacked},
      {0, &two, Kind::Stacked},  {0, &zero, Kind::Standard},   {5, nullptr, Kind::Ct3}, {6, nullptr, Kind::Standard},
      {3, &zero, Kind::Standard},
  };
  for (const Case& c : cases) {
    std::unique_ptr<JobControllerInterface> made = CreateJobController(c.spoolType, c.value1610, {});
    ASSERT_NE(made, nullptr);
    const bool ct3 = dynamic_cast<Ct3JobController*>(made.get()) != nullptr;
    const bool stacked = dynamic_cast<StackedJobController*>(made.get()) != nullptr && !ct3;
    const bool standard = dynamic_cast<StandardJobController*>(made.get()) != nullptr && !ct3 && !stacked;
    EXPECT_EQ(ct3, c.kind == Kind::Ct3) << c.spoolType;
    EXPECT_EQ(stacked, c.kind == Kind::Stacked) << c.spoolType;
    EXPECT_EQ(standard, c.kind == Kind::Standard) << c.spoolType;
  }
}

class ControllerCreation : public InstanceFixture {
protected:
  void SetUp() override {
    dir_.Write("ht.tdf", testkit::PmiBuilder("VAR").Image());
    Resources({}, std::string("PM=.\\pmi.tdf\nHT=") + FAKE_DOTSCREEN64_PATH + "\nHR=.\\ht.tdf\n");
  }
  uint32_t CreateWith(InstanceHooks hooks) {
    return TrovCreate(&handle_, ini_.c_str(), -1, false, AnySpool(), nullptr, std::move(hooks), Folders());
  }
  std::shared_ptr<testkit::OutputJournal> out_ = std::make_shared<testkit::OutputJournal>();
};

TEST_F(ControllerCreation, SucceedsWithTheStandardControllerAndRunsAJob) {
  InstanceHooks hooks{[this](int32_t type, const int32_t* v) {
                        return CreateJobController(type, v, testkit::RecordingOutputStages(out_));
                      },
                      {}};
  ASSERT_EQ(CreateWith(hooks), TROV_OK) << Details();
  EXPECT_EQ(out_->made, 1);
  EXPECT_EQ(TROV_StartJob(handle_), TROV_OK) << Details();
  EXPECT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();
  EXPECT_EQ(TROV_DeleteInstance(handle_), TROV_OK);
  handle_ = nullptr;
  const std::vector<std::string> expected{"SetParamStore", "SetLogger", "SetPageRecords", "Initialize(0)",
                                          "StartJob", "EndJob", "Terminate"};
  EXPECT_EQ(out_->calls, expected);
}

TEST_F(ControllerCreation, LibraryControllerEndsAtItsOutputStageAndAFailedStageFactoryIsMemory) {
  // The library's controller makes its output stage, which needs a command resource.
  EXPECT_EQ(TrovErrorClass(CreateWith(LibraryInstanceHooks())), TROV_ERR_FILE_OPEN);
  EXPECT_EQ(handle_, nullptr);
  out_->results["new"] = TROV_ERR_MEMORY;
  InstanceHooks hooks{[this](int32_t type, const int32_t* v) {
                        return CreateJobController(type, v, testkit::RecordingOutputStages(out_));
                      },
                      {}};
  EXPECT_EQ(CreateWith(hooks), TROV_ERR_MEMORY);
  EXPECT_EQ(out_->made, 0);
}

// Spool type 5 gets the command-language controller, which makes its own output stage (not the
// output stage factory's); the stacked controller makes its stacked stage at Initialize.
TEST_F(ControllerCreation, CommandLanguageControllerMakesItsOwnOutputStageAndTheStackedControllerBindsItsStage) {
  bool madeCt3 = false;
  InstanceHooks hooks{[this, &madeCt3](int32_t t, const int32_t* v) {
                        std::unique_ptr<JobControllerInterface> made =
                            CreateJobController(t, v, testkit::RecordingOutputStages(out_));
                        madeCt3 = dynamic_cast<Ct3JobController*>(made.get()) != nullptr;
                        return made;
                      },
                      {}};
  TROV_HANDLE handle = nullptr;
  const uint32_t r = TrovCreate(&handle, ini_.c_str(), 5, true, AnySpool(), nullptr, hooks, Folders());
  EXPECT_TRUE(madeCt3);
  EXPECT_EQ(out_->made, 0) << "the output stage factory is not asked";
  // Its own stage opens the command resource, which this store does not name.
  EXPECT_EQ(TrovErrorClass(r), TROV_ERR_FILE_OPEN);
  EXPECT_EQ(handle, nullptr);
  if (handle != nullptr) TROV_DeleteInstance(handle);
  std::unique_ptr<JobControllerInterface> stacked = CreateJobController(0, std::array<int32_t, 1>{2}.data(), {});
  EXPECT_EQ(stacked->CreateHalftoneStage(), TROV_OK);
  // Without a parameter store the stacked stage finds no module path.
  EXPECT_EQ(TrovErrorClass(stacked->Initialize(0, +[] {}, nullptr)), TROV_ERR_FILE_OPEN);
}

} // namespace
} // namespace pipeline::test
