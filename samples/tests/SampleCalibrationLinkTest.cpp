// The calibration sample: print mode 4 carries a block-coded CMYK device link as value 1612,
// which the calibration check takes and the ICC module links; modes 1-3 carry none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ParamStore.h"
#include "ParamTable.h"
#include "PrintModeResource.h"
#include "SampleCalibrationLink.h"
#include "SampleWriters.h"
#include "TrovParamIds.h"
#include "common/BlockCodec.h"
#include "common/CalibResource.h"
#include "icc/transform/IccTransformApi.h"
#include "platform/FileSystem.h"
#include "testkit/TempDir.h"

namespace {

using namespace pipeline;

TEST(SampleCalibrationLink, ModeFourCarriesALinkTheIccModuleConvertsWith) {
  testkit::TempDir dir;
  std::string error;
  ASSERT_TRUE(samples::WritePrimaryPmi(dir.Path(), error)) << error;
  const std::string pmi = platform::JoinPath(dir.Path(), "pmi.tdf");
  PrintModeResource resource;
  ASSERT_EQ(resource.Load(pmi.c_str(), nullptr), TROV_OK);
  ParamTable table;
  ParamStore store(&table, &resource);
  std::vector<StorePath> paths = {{paramid::kSettingsFolder, dir.Path() + "/"}, {paramid::kPrimaryPmiPath, pmi}};
  ASSERT_EQ(store.Initialize(&paths, nullptr), TROV_OK) << store.Message();
  for (int32_t mode = 1; mode <= samples::kCalibrationPrintMode; ++mode) {
    ASSERT_EQ(store.SetValue(paramid::kPrintModeIndex, &mode, 1, true), TROV_OK) << store.Message();
    int32_t count = 0;
    void* data = nullptr;
    const bool present = table.GetCount(paramid::kCalibResource, &count, false) == TROV_OK && count > 0 &&
                         table.GetValuePointer(paramid::kCalibResource, &data, false) == TROV_OK;
    if (mode != samples::kCalibrationPrintMode) {
      EXPECT_FALSE(present) << "mode " << mode << " stays conversion-free";
      continue;
    }
    ASSERT_TRUE(present);
    CalibResource calib(data, size_t(count));
    EXPECT_EQ(calib.IsValid(), 1) << calib.Message();
    blockcodec::BlockUnpackWork work;
    const uint8_t* unpacked = nullptr;
    ASSERT_EQ(blockcodec::UnpackBlock(&work, static_cast<const uint8_t*>(data), size_t(count), &unpacked), blockcodec::kUnpackOk);
    ASSERT_EQ(work.wasPacked, 1);
    const icc::IccProfileSource source{icc::kIccSourceMemory, unpacked, work.unpackedSize};
    icc::IccProfile* profile = nullptr;
    ASSERT_EQ(icc::IccOpenProfile(&source, &profile), 0);
    icc::IccProfileEntry entry{profile, 0};
    icc::IccTransformOptions options{};
    options.flags = icc::kIccOptBlackHandling;
    icc::IccTransform* t = nullptr;
    ASSERT_EQ(icc::IccCreateTransform(&entry, 1, 2, &options, &t), 0);
    EXPECT_EQ(t->inputSpace, icc::kIccSpaceCmyk);
    EXPECT_EQ(t->outputSpace, icc::kIccSpaceCmyk);
    // Full ink comes back cut; paper white stays.
    const uint16_t in[8] = {65535, 65535, 65535, 65535, 0, 0, 0, 0};
    uint16_t out[8] = {};
    const icc::IccLineFormat f{2, 1, 16, 16, 11, 4, 11, 4};
    icc::IccContext* context = nullptr;
    ASSERT_EQ(icc::IccCreateContext(t, &f, 0, &context), 0);
    ASSERT_EQ(icc::IccTransformLines(context, 1, in, out), 0);
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(out[c], 65535 * samples::kCalibrationInkCut, 4) << c;
      EXPECT_EQ(out[4 + c], 0) << c;
    }
    icc::IccDeleteContext(context);
    icc::IccDeleteTransform(t);
    icc::IccFreeProfile(profile);
  }
}

} // namespace
