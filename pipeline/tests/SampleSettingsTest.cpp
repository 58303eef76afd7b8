// The sample "bandpipe64.ini" creates an instance, and the module paths it names bind: the test
// copies the fake modules under the real modules' names beside it.
#include <gtest/gtest.h>

#include <filesystem>

#include "HalftoneModuleBinding.h"
#include "InkConsumptionModuleBinding.h"
#include "InstanceFixture.h"
#include "MicroweaveModuleBinding.h"
#include "TrovParamIds.h"

namespace pipeline::test {
namespace {

class SampleSettings : public InstanceFixture {
protected:
  std::string Path(int32_t id) {
    char text[300] = {};
    int32_t count = sizeof text;
    if (Instance().Store().GetValues(id, text, &count, false) != TROV_OK) return {};
    return text;
  }
};

TEST_F(SampleSettings, SampleSettingsCreateAnInstanceWhoseModulesBind) {
  std::string error;
  ASSERT_TRUE(samples::WriteBandpipeSettings(dir_.Path(), error)) << error;
  Resources({}, samples::kBandpipeSettings);
  namespace fs = std::filesystem;
  fs::copy_file(FAKE_DOTSCREEN64_PATH, dir_.File("dotscreen64.so"));
  fs::copy_file(FAKE_PASSWEAVE64_PATH, dir_.File("passweave64.so"));
  fs::copy_file(FAKE_INKMETER_PATH, dir_.File("libinkmeter.so"));
  ASSERT_EQ(Create(), TROV_OK);

  EXPECT_EQ(Path(paramid::kCommandResourcePath), dir_.File("commands.res"));
  EXPECT_EQ(Path(paramid::kHalftoneResourcePath), dir_.File("halftone.tdf"));
  EXPECT_EQ(Path(paramid::kMicroweaveResourcePath), dir_.File("weave.bin"));
  EXPECT_EQ(Path(paramid::kInkMeterResourcePath), dir_.File("inkmeter.res"));
  HalftoneModuleBinding halftone(Path(paramid::kHalftoneModulePath).c_str());
  MicroweaveModuleBinding microweave(Path(paramid::kMicroweaveModulePath).c_str());
  InkConsumptionModuleBinding inkmeter(Path(paramid::kInkMeterModulePath).c_str());
  EXPECT_EQ(halftone.Bind(), kBindOk) << Path(paramid::kHalftoneModulePath);
  EXPECT_EQ(microweave.Bind(), kBindOk);
  EXPECT_EQ(inkmeter.Bind(), kBindOk);
}

} // namespace
} // namespace pipeline::test
