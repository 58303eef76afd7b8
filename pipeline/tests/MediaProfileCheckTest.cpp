#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ParamStoreFixture.h"
#include "TrovMessages.h"
#include "TrovParamIds.h"
#include "common/CalibResource.h"
#include "testkit/ByteBuilder.h"

namespace {

using namespace pipeline;
using pipeline::test::ParamStoreFixture;
using testkit::ByteBuilder;
using testkit::Endian;

const std::string kProfileName = "Glossy.icc";

// A profile of the class and colour space given, with a "desc" tag naming it.
std::vector<uint8_t> Profile(const char* profileClass = "prtr", const char* colorSpace = "CMYK") {
  ByteBuilder b(Endian::Big);
  b.U32(0).Zeros(8).Text(profileClass).Text(colorSpace).Text("Lab ");
  for (uint16_t field : {2024, 5, 6, 7, 8, 9}) b.U16(field);
  b.Zeros(128 - b.Size());
  const uint32_t textLength = static_cast<uint32_t>(kProfileName.size() + 1);
  b.U32(1).Text("desc").U32(144).U32(12 + textLength);
  b.Text("desc").U32(0).U32(textLength).CString(kProfileName);
  b.PatchU32(0, static_cast<uint32_t>(b.Size()));
  return b.Take();
}

// A calibration resource made from the profile.
std::vector<uint8_t> Calibration(const std::vector<uint8_t>& profile, const std::string& name = kProfileName) {
  std::vector<uint8_t> data(800, 0);
  std::memcpy(data.data(), "KKCC", 4);
  std::memcpy(data.data() + 292, profile.data(), 128);
  std::memcpy(data.data() + 420, name.data(), name.size());
  return data;
}

class MediaProfileCheck : public ParamStoreFixture {
protected:
  void SetUp() override {
    ParamStoreFixture::SetUp();
    Declare(paramid::kCalibResource, kParamUint8Array);
    Declare(paramid::kMediaProfile, kParamUint8Array);
    DeclareInt(paramid::kCalibMatchesProfile, -1);
    DeclareList(paramid::support_input_data_type, {-2});
  }
  TrovResult Store(int32_t id, const std::vector<uint8_t>& bytes) {
    return store_.SetValue(id, bytes.data(), static_cast<int32_t>(bytes.size()), false);
  }
};

TEST_F(MediaProfileCheck, MatchIsKeptWhicheverIsStoredLast) {
  const std::vector<uint8_t> profile = Profile();
  ASSERT_EQ(Store(paramid::kMediaProfile, profile), TROV_OK);
  EXPECT_EQ(Int(paramid::kCalibMatchesProfile), 0);
  ASSERT_EQ(Store(paramid::kCalibResource, Calibration(profile)), TROV_OK);
  EXPECT_EQ(Int(paramid::kCalibMatchesProfile), 1);
  EXPECT_STREQ(store_.Message(), "");

  // A resource made for another profile is stored, reported in the message, and 1623 is 0.
  ASSERT_EQ(Store(paramid::kCalibResource, Calibration(profile, "Matte.icc")), TROV_OK);
  EXPECT_EQ(Int(paramid::kCalibMatchesProfile), 0);
  EXPECT_STREQ(store_.Message(), kCalibMsgFileName);
}

TEST_F(MediaProfileCheck, InvalidDataIsRefusedOnlyForTheValueBeingStored) {
  std::vector<uint8_t> bad(800, 0);
  EXPECT_EQ(Store(paramid::kCalibResource, bad), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_STREQ(store_.Message(), kCalibMsgIllegalData);
  // Storing the profile next: the bad resource is not the caller's concern now.
  EXPECT_EQ(Store(paramid::kMediaProfile, Profile()), TROV_OK);
  EXPECT_STREQ(store_.Message(), "");
  EXPECT_EQ(Int(paramid::kCalibMatchesProfile), 0);
}

TEST_F(MediaProfileCheck, ProfileMustBeAPrinterProfileOfAnAcceptedColourSpace) {
  EXPECT_EQ(Store(paramid::kMediaProfile, Profile("mntr")), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_STREQ(store_.Message(), msg::kMediaProfileIllegal);
  EXPECT_EQ(Store(paramid::kMediaProfile, Profile("prtr", "RGB ")), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_STREQ(store_.Message(), msg::kMediaProfileColorSpace);
  // Other colour spaces pass; RGB passes once RGB input is accepted.
  EXPECT_EQ(Store(paramid::kMediaProfile, Profile("prtr", "GRAY")), TROV_OK);
  ASSERT_EQ(StoreInts(paramid::support_input_data_type, {2, 1}), TROV_OK);
  EXPECT_EQ(Store(paramid::kMediaProfile, Profile("prtr", "RGB ")), TROV_OK);
  DeclareList(paramid::support_input_data_type, {1});
  EXPECT_EQ(Store(paramid::kMediaProfile, Profile()), TROV_ERR_PARAM_OUTRANGE);
}

} // namespace
