// The API trace: the text of a short call sequence, the value rows, the band function traces and
// the data file names.
#include <gtest/gtest.h>

#include <filesystem>

#include "ApiTraceLog.h"
#include "PageInstanceFixture.h"

namespace pipeline::test {
namespace {

class ApiTrace : public PageInstanceFixture {
protected:
  // A logger on the test's trace folder with the category bits given.
  std::unique_ptr<ApiTraceLog> Logger(uint32_t bits) {
    TraceTo(bits);
    auto log = std::make_unique<ApiTraceLog>(DiagFolders{dir_.Path() + "/none", dir_.Path() + "/none"});
    EXPECT_TRUE(log->Init(trace_.c_str()));
    return log;
  }
  std::vector<std::string> DataFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(trace_)) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 4 && name.substr(name.size() - 4) == ".dat") names.push_back(name.substr(name.find("_p")));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ApiTrace, ShortCallSequenceGoldenText) {
  PageResources();
  TraceTo(0x101);
  ASSERT_EQ(Create(0, true), TROV_OK);
  ASSERT_EQ(TROV_StartJob(handle_), TROV_OK);
  int32_t inks[4] = {};
  int32_t count = 4;
  ASSERT_EQ(TROV_GetValue(handle_, 528, inks, &count), TROV_OK);
  EXPECT_EQ(TROV_SetValue(handle_, 528, inks, -1), TROV_ERR_PARAM_OUTRANGE);
  ASSERT_EQ(TROV_EndJob(handle_), TROV_OK);
  ASSERT_EQ(TROV_DeleteInstance(handle_), TROV_OK);
  handle_ = nullptr;
  EXPECT_EQ(TraceFile("API.log"),
            "[CreateInstance2]\n\t p_ini_filepath = " + ini_ + "\n\t spool_func_type = 0\n\t return_code = 0h(0)\n\n"
            "[TROV_StartJob]\n\t return_code = 0h(0)\n\n"
            "[TROV_GetValue]\n\t param_id = KXINKSET_ALL(prt) (528)\n\t p_value_num = 4\n\t p_value = 0 1 2 3 \n"
            "\t return_code = 0h(0)\n\n"
            "[TROV_SetValue]\n\t param_id = KXINKSET_ALL(prt) (528)\n\t value_num = -1\n"
            "\t return_code = 3000000h(50331648)\n\n"
            "[TROV_EndJob]\n\t return_code = 0h(0)\n\n"
            "[TROV_DeleteInstance]\n\t return_code = 0h(0)\n\n");
}

TEST_F(ApiTrace, ValueRowsStringsAndTheMoreDataLine) {
  auto log = Logger(1);
  log->SetValue(kDiagApiTrace, "[TROV_SetValue]\n", {kParamString, "NAME"}, 7, "abc\0zz", 6);
  std::vector<uint8_t> bytes(200, 0xAB);
  log->SetValue(kDiagApiTrace, "[TROV_SetValue]\n", {kParamUint8Array, "B"}, 8, bytes.data(), 200);
  log->SetValue(kDiagApiTrace, "[TROV_SetValue]\n", {kParamUint8Array, "B"}, 8, bytes.data(), 160);
  log->SetValue(kDiagApiTrace, "[TROV_SetValue]\n", {}, 9, nullptr, 3);
  std::string row = "";
  for (int i = 0; i < 16; ++i) row += "AB ";
  std::string rows = "\t p_value = " + row;
  for (int r = 1; r < 10; ++r) rows += "\n\t\t\t " + row;
  rows += "\n";
  EXPECT_EQ(TraceFile("API.log"),
            "[TROV_SetValue]\n\t param_id = KXNAME (7)\n\t value_num = 6\n\t p_value = abc\n"
            "[TROV_SetValue]\n\t param_id = KXB (8)\n\t value_num = 200\n" + rows + "\t\t\t ...(more data exist)\n"
            "[TROV_SetValue]\n\t param_id = KXB (8)\n\t value_num = 160\n" + rows +
            "[TROV_SetValue]\n\t param_id = 9\n\t value_num = 3\n");
}

// A value line past the 2048-character line is cut to 2047 characters, not lost.
TEST_F(ApiTrace, AnOverlongValueLineIsCut) {
  auto log = Logger(1);
  const std::string text(3000, 'v');
  log->SetValue(kDiagApiTrace, "[TROV_SetValue]\n", {kParamString, "NAME"}, 7, text.c_str(), 3001);
  const std::string line = "\t p_value = " + text;
  EXPECT_EQ(TraceFile("API.log"),
            "[TROV_SetValue]\n\t param_id = KXNAME (7)\n\t value_num = 3001\n" + line.substr(0, 2047));
}

TEST_F(ApiTrace, BandFunctionTracesAndTheirDataFiles) {
  auto log = Logger(0x103);
  log->StartJob();
  log->CountPage();
  std::vector<uint8_t> c0 = {1, 2, 3, 4}, c1 = {5, 6, 7, 8};
  void* planes[2] = {c0.data(), c1.data()};
  const int32_t order[2] = {200, 203};
  TROV_RECT rect{0, 0, 16, 2};
  log->HalftoneCallback(planes, 2, order, &rect, 2, 2, 1);
  log->InkAmountCallback(planes, 2, order, &rect, 2, 2, 0);
  const std::string body = "\t ink_num = 2\n\t p_ink_order = 200 203 \n"
                           "\t p_data_rect = {left = 0, top = 0, right = 16, bottom = 2}\n"
                           "\t bit_per_pixel = 2\n\t bytes_for_next_line = 2\n";
  const std::string hto = TraceFile("HTO.log");
  EXPECT_EQ(hto.substr(0, 18), "CallBack_Halftone\n");
  EXPECT_NE(hto.find(body + "\t layer_number = 1\n\n"), std::string::npos);
  EXPECT_NE(TraceFile("IKO.log").find(body + "\t layer_number = 0\n\n"), std::string::npos);
  EXPECT_EQ(DataFiles(), (std::vector<std::string>{"_p1_g0_c0.dat", "_p1_g0_c1.dat", "_p1_g1_c0.dat", "_p1_g1_c1.dat"}));
}

TEST_F(ApiTrace, BandDataFileNamesFollowPageAndRepeatCounters) {
  auto log = Logger(0x2);
  log->StartJob();
  log->CountPage();
  testkit::Band band = testkit::MakeBand({{0, 0, 4, 2}}, 4, 4);
  log->BandData(1, band.areas.data(), 1, band.bitmaps.data());
  log->StartRepeat();
  log->DoRepeat();
  log->CountPage(); // not counted in repeat mode
  log->BandData(1, band.areas.data(), 1, band.bitmaps.data());
  EXPECT_EQ(DataFiles(), (std::vector<std::string>{"_p1_i0.dat", "_p2_r2_i0.dat"}));
  EXPECT_TRUE(TraceFile("API.log").empty()) << "bit 0x2 alone writes no text";
}

} // namespace
} // namespace pipeline::test
