// The instance, job end and call state of the ink consumption binding, over the fake libinkmeter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InkConsumptionModuleBinding.h"
#include "testkit/FakeModules.h"

namespace {

using namespace pipeline;

class InkBinding : public ::testing::Test {
protected:
  void SetUpFor(const char* path) {
    binding_ = std::make_unique<InkConsumptionModuleBinding>(path);
    ASSERT_EQ(binding_->Bind(), kBindOk);
    fake_ = std::make_unique<testkit::FakeModule>(path);
    ASSERT_EQ(binding_->SvCreateInstance()(binding_->InstanceSlot(), "/res/inkmeter.res"), SV_OK);
    binding_->SetCallState(kInkCreated);
    fake_->Reset();
  }
  void TearDown() override {
    if (binding_ && binding_->Instance() != nullptr) binding_->SvDeleteInstance()(binding_->Instance());
  }
  std::unique_ptr<InkConsumptionModuleBinding> binding_;
  std::unique_ptr<testkit::FakeModule> fake_;
};

TEST_F(InkBinding, NewBindingHasNoInstanceAndStateZero) {
  InkConsumptionModuleBinding binding(FAKE_INKMETER_PATH);
  EXPECT_EQ(binding.Instance(), nullptr);
  EXPECT_EQ(binding.CallState(), kInkNoInstance);
  EXPECT_EQ(binding.RepeatFlag(), 0);
}

TEST_F(InkBinding, EndJobEndsRepeatModeFirst) {
  SetUpFor(FAKE_INKMETER_PATH);
  binding_->SetRepeatFlag(1);
  EXPECT_EQ(binding_->EndJob(), TROV_OK);
  EXPECT_EQ(fake_->CallNames(), (std::vector<std::string>{"SvEndRepeatMode", "SvEndJob"}));
  EXPECT_EQ(binding_->RepeatFlag(), 0);
  EXPECT_EQ(binding_->CallState(), kInkJobEnded);
}

TEST_F(InkBinding, FailedRepeatEndStillEndsTheJobAndKeepsTheFlag) {
  SetUpFor(FAKE_INKMETER_PATH);
  binding_->SetRepeatFlag(1);
  fake_->SetResult("SvEndRepeatMode", -1, SV_ERR_SEQUENCE);
  EXPECT_EQ(binding_->EndJob(), TROV_OK);
  EXPECT_EQ(fake_->CallNames(), (std::vector<std::string>{"SvEndRepeatMode", "SvEndJob"}));
  EXPECT_EQ(binding_->RepeatFlag(), 1);
  EXPECT_EQ(binding_->CallState(), kInkJobEnded);
}

TEST_F(InkBinding, WithoutTheRepeatPairEndJobGoesStraightToTheJobEnd) {
  SetUpFor(FAKE_INKMETER_NO_REPEAT_PATH);
  binding_->SetRepeatFlag(1);
  EXPECT_EQ(binding_->EndJob(), TROV_OK);
  EXPECT_EQ(fake_->CallNames(), (std::vector<std::string>{"SvEndJob"}));
  EXPECT_EQ(binding_->RepeatFlag(), 1);
}

TEST_F(InkBinding, FailedJobEndLeavesTheState) {
  SetUpFor(FAKE_INKMETER_PATH);
  binding_->SetCallState(kInkPageEnded);
  fake_->SetResult("SvEndJob", 0, SV_ERR_SEQUENCE);
  EXPECT_EQ(binding_->EndJob(), TROV_ERR_INTERNAL);
  EXPECT_EQ(binding_->CallState(), kInkPageEnded);
  EXPECT_EQ(binding_->EndJob(), TROV_OK); // only the first call was told to fail
}

TEST_F(InkBinding, DeleteInstanceClearsHandleAndStateOnlyOnSuccess) {
  SetUpFor(FAKE_INKMETER_PATH);
  const SvHandle instance = binding_->Instance();
  fake_->SetResult("SvDeleteInstance", 0, SV_ERR_OTHER);
  EXPECT_EQ(binding_->DeleteInstance(), TROV_ERR_INTERNAL);
  EXPECT_EQ(binding_->Instance(), instance);
  EXPECT_EQ(binding_->CallState(), kInkCreated);
  EXPECT_EQ(binding_->DeleteInstance(), TROV_OK);
  EXPECT_EQ(binding_->Instance(), nullptr);
  EXPECT_EQ(binding_->CallState(), kInkNoInstance);
  const auto calls = fake_->CallsOf("SvDeleteInstance");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].handle, reinterpret_cast<uintptr_t>(instance));
}

TEST_F(InkBinding, UnboundEntriesFailWithoutACall) {
  InkConsumptionModuleBinding binding(nullptr);
  EXPECT_EQ(binding.Bind(), kBindLoadFailed);
  EXPECT_EQ(binding.DeleteInstance(), TROV_ERR_INTERNAL);
  EXPECT_EQ(binding.EndJob(), TROV_ERR_INTERNAL);
}

} // namespace
