#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ParamTable.h"
#include "testkit/TempDir.h"

namespace {

using namespace pipeline;

class ParamTableDump : public testkit::TempDirTest {
protected:
  void SetUp() override { ASSERT_EQ(table_.SetupParamIDTable(), TROV_OK); }

  template <typename T>
  void Put(int32_t id, int32_t type, std::vector<T> values) {
    table_.FindEntry(id)->Declare(type, kParamReadWrite, id, -1, "V");
    ASSERT_EQ(table_.SetTypedValue(id, values.data(), static_cast<int32_t>(values.size()), false), TROV_OK) << id;
  }

  ParamTable table_;
};

TEST_F(ParamTableDump, WritesEveryDeclaredEntryByGroupAndIndex) {
  std::vector<uint8_t> bytes(40);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  Put<int32_t>(258, kParamSint32, {5});
  Put<int32_t>(259, kParamBool, {7});
  Put<int32_t>(260, kParamBool, {0});
  Put<int16_t>(512, kParamSint16, {-3});
  Put<int64_t>(513, kParamSint64, {5000000000LL});
  Put<double>(514, kParamDouble, {1.5});
  Put<int32_t>(770, kParamSint32Array, {1, 2});
  Put<uint8_t>(771, kParamUint8Array, bytes);
  Put<char>(772, kParamString, {'a', 'b', 'c', '\0'});
  table_.FindEntry(773)->Declare(kParamSint16Array, kParamReadWrite, 773, -1, "never stored");
  Put<int16_t>(774, kParamSint16Array, {-1, 2});
  Put<int64_t>(775, kParamSint64Array, {9});
  Put<double>(2364, kParamDoubleArray, {0.5, 2});

  std::string path = temp_.File("HTM2_0102_03h_1_TableInfo.log");
  ASSERT_EQ(table_.DumpTable(path.c_str()), TROV_OK);
  std::string hex;
  char cell[8];
  for (int i = 0; i < 32; ++i) {
    std::snprintf(cell, sizeof cell, "%02x ", i);
    hex += cell;
  }
  EXPECT_EQ(testkit::ReadFileText(path), "[ParamID]\n"
                                         " 102 [SINT32  ] 5 \n"
                                         " 103 [BOOL    ] KX_TRUE\n"
                                         " 104 [BOOL    ] KX_FALSE\n"
                                         " 200 [SINT16  ] -3 \n"
                                         " 201 [SINT64  ] 5000000000 \n"
                                         " 202 [DOUBLE  ] 1.500000 \n"
                                         " 302 [SINT32* ] 1 2 \n"
                                         " 303 [UINT08* ] " +
                                             hex +
                                             "... more data exist* [40]\n"
                                             " 304 [STR*    ] abc\n"
                                             " 305 [SINT16* ] NULL\n"
                                             " 306 [SINT16* ] -1 2 \n"
                                             " 307 [SINT64* ] 9 \n"
                                             " 93c [DOUBLE* ] 0.500000 2.000000 \n");
}

TEST_F(ParamTableDump, RefusesWithoutALogAndStopsAtAnUnknownType) {
  EXPECT_EQ(table_.DumpTable(nullptr), TROV_ERR_PARAM_NOT_SUPPORT);
  EXPECT_EQ(table_.DumpTable(""), TROV_ERR_FILE_OPEN);

  Put<int32_t>(258, kParamSint32, {1});
  table_.FindEntry(259)->Declare(9, kParamReadWrite, 259, -1, "odd");
  Put<int32_t>(260, kParamSint32, {2});
  std::string path = temp_.File("TableInfo.log");
  EXPECT_EQ(table_.DumpTable(path.c_str()), TROV_ERR_INTERNAL);
  EXPECT_EQ(testkit::ReadFileText(path), "[ParamID]\n 102 [SINT32  ] 1 \n");
}

} // namespace
