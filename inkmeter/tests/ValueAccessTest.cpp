// SvSetValue and SvGetValue: typed storage by the id's type byte, the version answer, size
// queries and shortened copies, and the resource reload.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "InkTestSupport.h"

namespace {

class ValueAccess : public ::testing::Test {
protected:
  inktest::Instance instance_{inktest::SingleInkResource()};
  SvHandle h() const { return instance_.Handle(); }
};

TEST_F(ValueAccess, StoredValuesComeBackForEveryElementType) {
  const int32_t ints[] = {1, -2, 3};
  const char chars[] = {'a', 'b'};
  const float floats[] = {0.1f, -3.5e-20f};
  const double doubles[] = {1.0 / 3.0};
  const int64_t wide[] = {INT64_MIN, 5};
  // Type bytes 1, 2 and 3 all store 32-bit integers.
  ASSERT_EQ(SvSetValue(h(), 0x1010005, ints, 3), SV_OK);
  ASSERT_EQ(SvSetValue(h(), 0x1030099, ints, 1), SV_OK);
  ASSERT_EQ(SvSetValue(h(), 0x1040001, chars, 2), SV_OK);
  ASSERT_EQ(SvSetValue(h(), 0x1050001, floats, 2), SV_OK);
  ASSERT_EQ(SvSetValue(h(), 0x2060099, doubles, 1), SV_OK);
  ASSERT_EQ(SvSetValue(h(), 0x1070001, wide, 2), SV_OK);

  auto roundTrip = [&](SvParamId id, const void* expected, size_t elementSize, int32_t count) {
    alignas(8) unsigned char buf[64] = {};
    int32_t num = 8;
    ASSERT_EQ(SvGetValue(h(), id, buf, &num), SV_OK);
    ASSERT_EQ(num, count) << std::hex << id;
    EXPECT_EQ(std::memcmp(buf, expected, elementSize * static_cast<size_t>(count)), 0) << std::hex << id;
  };
  roundTrip(0x1010005, ints, 4, 3);
  roundTrip(0x1030099, ints, 4, 1);
  roundTrip(0x1040001, chars, 1, 2);
  roundTrip(0x1050001, floats, 4, 2); // bit for bit
  roundTrip(0x2060099, doubles, 8, 1);
  roundTrip(0x1070001, wide, 8, 2);
}

TEST_F(ValueAccess, ShortBufferGetsTheFirstElementsAndTheFullCount) {
  ASSERT_EQ(instance_.SetInts(SVIDS32_SV_PRINT_UNIT, {5, 6, 7}), SV_OK);
  int32_t buf[3] = {-1, -1, -1};
  int32_t num = 1;
  EXPECT_EQ(SvGetValue(h(), SVIDS32_SV_PRINT_UNIT, buf, &num), SV_OK);
  EXPECT_EQ(num, 3);
  EXPECT_EQ(buf[0], 5);
  EXPECT_EQ(buf[1], -1);
  num = 0;
  EXPECT_EQ(SvGetValue(h(), SVIDS32_SV_PRINT_UNIT, buf, &num), SV_OK);
  EXPECT_EQ(num, 3);
  EXPECT_EQ(buf[0], 5);
  num = 99;
  EXPECT_EQ(SvGetValue(h(), SVIDS32_SV_PRINT_UNIT, nullptr, &num), SV_OK); // size query
  EXPECT_EQ(num, 3);
}

TEST_F(ValueAccess, NullDataOrZeroCountErasesAndAbsentReadsAsZero) {
  static const int32_t v = 4;
  struct Erase {
    const int32_t* data;
    int32_t num;
  };
  for (const Erase& erase : {Erase{nullptr, 3}, Erase{&v, 0}}) {
    ASSERT_EQ(SvSetValue(h(), SVIDS32_SV_PRINT_UNIT, &v, 1), SV_OK);
    EXPECT_EQ(SvSetValue(h(), SVIDS32_SV_PRINT_UNIT, erase.data, erase.num), SV_OK);
    int32_t buf = -1, num = 1;
    EXPECT_EQ(SvGetValue(h(), SVIDS32_SV_PRINT_UNIT, &buf, &num), SV_OK);
    EXPECT_EQ(num, 0);
    EXPECT_EQ(buf, -1);
  }
}

TEST_F(ValueAccess, VersionIsAnsweredAndNeverStored) {
  const int32_t seven = 7;
  EXPECT_EQ(SvSetValue(h(), SVIDS32_SV_VERSION, &seven, 1), SV_OK);
  int32_t version = 0, num = 4;
  EXPECT_EQ(SvGetValue(h(), SVIDS32_SV_VERSION, &version, &num), SV_OK);
  EXPECT_EQ(version, 10302);
  EXPECT_EQ(num, 1);
  version = -1;
  num = 0;
  EXPECT_EQ(SvGetValue(h(), SVIDS32_SV_VERSION, &version, &num), SV_OK);
  EXPECT_EQ(version, -1);
  EXPECT_EQ(num, 0);
  EXPECT_EQ(SvGetValue(h(), SVIDS32_SV_VERSION, nullptr, nullptr), SV_OK);
}

TEST_F(ValueAccess, RefusedCallsChangeNothing) {
  ASSERT_EQ(instance_.SetInts(SVIDS32_SV_PRINT_UNIT, {5}), SV_OK);
  const int32_t v[] = {9, 9};
  // Unknown type bytes (0 and above 7) are argument errors on both sides.
  for (SvParamId unknown : {0x1000005u, 0x1080005u, 0xFFFF0005u}) {
    EXPECT_EQ(SvSetValue(h(), unknown, v, 1), SV_ERR_ARGUMENT);
    int32_t buf = -1, num = 1;
    EXPECT_EQ(SvGetValue(h(), unknown, &buf, &num), SV_ERR_ARGUMENT);
    EXPECT_EQ(buf, -1);
    EXPECT_EQ(num, 1);
  }
  // A negative count is refused before the old value is touched.
  EXPECT_EQ(SvSetValue(h(), SVIDS32_SV_PRINT_UNIT, v, -1), SV_ERR_OTHER);
  EXPECT_EQ(instance_.GetInts(SVIDS32_SV_PRINT_UNIT), std::vector<int32_t>{5});
  // A count that is missing, or a negative capacity for a buffer.
  EXPECT_EQ(SvGetValue(h(), SVIDS32_SV_PRINT_UNIT, nullptr, nullptr), SV_ERR_ARGUMENT);
  int32_t buf = -1, num = -2;
  EXPECT_EQ(SvGetValue(h(), SVIDS32_SV_PRINT_UNIT, &buf, &num), SV_ERR_ARGUMENT);
  EXPECT_EQ(buf, -1);
  EXPECT_EQ(num, -2);
}

TEST_F(ValueAccess, EntriesKeepTheirStoredTypeWhateverTheIdSays) {
  testkit::InkResourceWriter w = inktest::SingleInkResource();
  w.UInt8(0x1040007, {1, 2}).Chars(0x1040008, "ab").Float64(0x1010020, {2.0});
  inktest::Instance instance(w);
  char buf[4] = {};
  int32_t num = 4;
  EXPECT_EQ(SvGetValue(instance.Handle(), 0x1040007, buf, &num), SV_OK);
  EXPECT_EQ(num, 0); // unsigned 8-bit entries are never read
  num = 4;
  EXPECT_EQ(SvGetValue(instance.Handle(), 0x1040008, buf, &num), SV_OK);
  EXPECT_EQ(num, 2);
  EXPECT_EQ(std::string(buf, 2), "ab");
  EXPECT_TRUE(instance.GetInts(0x1010020).empty()); // a double record under an integer id
}

TEST_F(ValueAccess, ResetReloadsTheFileAndDropsCallerValues) {
  ASSERT_EQ(instance_.SetInts(SVIDS32_SV_PRINT_UNIT, {5}), SV_OK);
  ASSERT_EQ(instance_.SetInts(SVIDS32_SV_INK_LIST, {77}), SV_OK);
  // The file is read anew: a replaced file's tables come in.
  testkit::InkResourceWriter changed = inktest::SingleInkResource();
  changed.Int32(SVIDS32_SV_VSD_LIST, {4, 5});
  ASSERT_TRUE(changed.Write(instance_.Path()));
  EXPECT_EQ(SvSetValue(h(), SVIDS32_SV_PARAM_RESET, nullptr, 0), SV_OK);
  EXPECT_TRUE(instance_.GetInts(SVIDS32_SV_PRINT_UNIT).empty());
  EXPECT_EQ(instance_.GetInts(SVIDS32_SV_INK_LIST), std::vector<int32_t>{10});
  EXPECT_EQ(instance_.GetInts(SVIDS32_SV_VSD_LIST), (std::vector<int32_t>{4, 5}));

  std::filesystem::remove(instance_.Path());
  EXPECT_EQ(SvSetValue(h(), SVIDS32_SV_PARAM_RESET, nullptr, 0), SV_ERR_ARGUMENT);
  EXPECT_TRUE(instance_.GetInts(SVIDS32_SV_INK_LIST).empty());
}

} // namespace
