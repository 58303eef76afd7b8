#pragma once
// An engine instance over test callbacks, and the records a CMYK job uses.
#include <gtest/gtest.h>

#include <cstring>

#include "EngineCodes.h"
#include "EngineError.h"
#include "EngineInstance.h"
#include "testkit/EngineCallbacks.h"
#include "testkit/EngineSampleSet.h"

namespace halftone::test {

inline EngineImageRecord CmykImage() { return EngineImageRecord{4, 1, 4, 0, 1024, VEX_CPR_IMAGE_NORMALIZE}; }
inline EngineHalftoneRecord CmykHalftone() { return EngineHalftoneRecord{1, 0, 4, 0, 3, 720, 720, 2, 0, 1, 1}; }
// The CMYK halftone record of a sample condition (a row of the sample mode table).
inline EngineHalftoneRecord CmykHalftone(const testkit::SampleCondition& c) {
  EngineHalftoneRecord h = CmykHalftone();
  h.intent_type = c.intentType;
  h.ht_type = c.htType;
  h.h_resolution = c.hResolution;
  h.v_resolution = c.vResolution;
  return h;
}
inline VEX_CPR_JOB_SETTING DefaultSetting(int32_t inkElement = 1) {
  return VEX_CPR_JOB_SETTING{inkElement, 0, 2, 3, 0, 0, 12, 1, 1, 3, 0};
}

// A DUTY_FACTOR_MODE block with the given scale.
inline void MakeDutyBlock(int32_t* block, int32_t scale) {
  std::memcpy(block, "DUTY_FACTOR_MODE", 16);
  block[4] = scale;
  for (int i = 5; i < 32; ++i) block[i] = -1;
}

class EngineTest : public ::testing::Test {
protected:
  void SetUp() override {
    RecordEngineError(0);
    baseline_ = testkit::EngineResourceHost::LiveBlocks();
    callbacks_ = host_.Callbacks();
  }
  void TearDown() override {
    if (instance_ != nullptr) {
      EXPECT_EQ(VEX_DeleteInstance(instance_), 0);
    }
    EXPECT_EQ(testkit::EngineResourceHost::LiveBlocks(), baseline_);
    RecordEngineError(0);
  }
  int32_t Create(EngineHalftoneRecord h = CmykHalftone(), int32_t outputKind = kOutputHostHalftone,
                 const EngineOptionRecord* option = nullptr, EngineImageRecord image = CmykImage(), int32_t classes = 1) {
    if (instance_ != nullptr) VEX_DeleteInstance(instance_);
    instance_ = nullptr;
    return VEX_CreateInstanceEx(&instance_, &image, &h, option, &callbacks_, outputKind, classes, nullptr);
  }
  int LiveSinceSetUp() const { return testkit::EngineResourceHost::LiveBlocks() - baseline_; }

  testkit::EngineResourceHost host_;
  EngineCallbackSet callbacks_{};
  EngineInstance* instance_ = nullptr;
  int baseline_ = 0;
};

} // namespace halftone::test
