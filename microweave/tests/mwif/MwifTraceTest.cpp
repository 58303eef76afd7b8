// The API trace: file naming, the switches, and one whole job's trace line by line.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "MwifCodes.h"
#include "MwifTestSupport.h"
#include "MwifTrace.h"
#include "common/TraceFile.h"

namespace {

using namespace mwiftest;

// Addresses differ from run to run: the value of every address line becomes "ADDRh".
std::string MaskAddresses(const std::string& text) {
  static const char* const kAddressNames[] = {"m_getValueParam", "m_getValueFunc", "rasterOut", "rasterOutParam",
                                              "log", "data", "malloc", "free", "memcpy", "memset", "SendValue",
                                              "p_reference_sv", "RequestValue", "p_reference_rv", "p_buffers["};
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    const size_t name = line.find_first_not_of("\t ");
    const size_t eq = line.find(" = ");
    if (name != std::string::npos && eq != std::string::npos && line.back() == 'h') {
      const std::string key = line.substr(name, eq - name);
      for (const char* a : kAddressNames) {
        if (key == a || (key.rfind("p_buffers[", 0) == 0 && std::string(a) == "p_buffers[")) {
          line = line.substr(0, eq + 3) + "ADDRh";
          break;
        }
      }
    }
    out += line + "\n";
  }
  return out;
}

class Traces : public ::testing::Test {
protected:
  Traces() {
    weavePath_ = WriteWeaveFile(dir_, "weave.bin", {{256, testkit::SampleWeaveResource()}});
    SampleStore(store_, weavePath_);
  }
  void TraceOn(PageSetup& page, uint8_t dump) {
    std::snprintf(page.log.trace_prefix, sizeof page.log.trace_prefix, "%s/", dir_.Path().c_str());
    page.log.category_bits = mwif::kTraceCategory;
    page.log.trace_on = dump;
  }
  testkit::TempDir dir_;
  std::string weavePath_;
  TestStore store_;
};

TEST_F(Traces, OneJob) {
  PageSetup page(store_, 4);
  TraceOn(page, 1);
  void* handle = nullptr;
  ASSERT_EQ(MWIF_Initialize(&handle, &page.init), 0u);
  std::vector<uint8_t> band(2 * 64);
  MWIF_DO_PARAM d{4, 32, band.data(), 64, 2, 0, 0};
  ASSERT_EQ(MWIF_DoMicroWeave(handle, &d), 0u);
  MWIF_DO_PARAM end{4, 0, nullptr, 0, 0, 0, 1};
  ASSERT_EQ(MWIF_DoMicroWeave(handle, &end), 0u);
  ASSERT_EQ(MWIF_Terminate(handle), 0u);
  // Every record at its depth; the page-record dumps are the pipeline's own.
  const std::string expected =
      "[MWIF_Initialize]\n"
      "\t\t initParam\n"
      "\t\t\t m_getValueParam = ADDRh\n"
      "\t\t\t m_getValueFunc = ADDRh\n"
      "\t\t\t leftMargin = 0\n"
      "\t\t\t inkNum = 4\n"
      "\t\t\t hr_inkCode = 1 2 3 0 \n"
      "\t\t\t ht_inkCode = 01 02 03 00 \n"
      "\t\t\t rasterOut = ADDRh\n"
      "\t\t\t rasterOutParam = ADDRh\n"
      "\t\t\t m_repeatModeFlg = 0\n"
      "\t\t\t ht_image_info_num = 1\n"
      "\t\t\t ht_conv_info_num = 0\n"
      "\t\t\t p_base_info\n"
      "\t\t\t\t paper_size_id = 0\n"
      "\t\t\t\t paper_size_x = 64\n"
      "\t\t\t\t paper_size_y = 4\n"
      "\t\t\t\t out_group_info_num = 0\n"
      "\t\t\t\t p_out_group_info = NULL\n"
      "\t\t\t\t color_conv_ch_info_num = 0\n"
      "\t\t\t\t p_color_conv_ch_info = NULL\n"
      "\t\t\t image_info_num = 1\n"
      "\t\t\t p_image_info\n"
      "\t\t\t\t [0]\n"
      "\t\t\t\t\t image_res_x = 720\n"
      "\t\t\t\t\t image_res_y = 720\n"
      "\t\t\t\t\t image_size_x = 64\n"
      "\t\t\t\t\t image_size_y = 4\n"
      "\t\t\t\t\t data_type = 0\n"
      "\t\t\t\t\t data_ch_num = 0\n"
      "\t\t\t\t\t data_ch_code = NULL\n"
      "\t\t\t\t\t bytes_for_next_pixel = 0\n"
      "\t\t\t p_conv_info == NULL\n"
      "\t\t\t log = ADDRh\n"
      "\t[MW_CreateJob]\n"
      "\t\t\t p_createjob_param\n"
      "\t\t\t\t major_version = 2\n"
      "\t\t\t\t minor_version = 5\n"
      "\t\t\t\t weft_mode = 0\n"
      "\t\t\t\t unit_no = 00h\n"
      "\t\t\t\t paper_source = 0\n"
      "\t\t\t p_createjob_param->resource\n"
      "\t\t\t\t kind = 0\n"
      "\t\t\t\t p_ID = NULLd\n"
      "\t\t\t\t p_data = 2\n"
      "\t\t\t p_option\n"
      "\t\t\t\t exparams_num = 0\n"
      "\t\t\t p_exparams == NULL\n"
      "\t\t\t p_common_function\n"
      "\t\t\t\t malloc = ADDRh\n"
      "\t\t\t\t free = ADDRh\n"
      "\t\t\t\t memcpy = ADDRh\n"
      "\t\t\t\t memset = ADDRh\n"
      "\t\t\t p_callback_function\n"
      "\t\t\t\t SendValue = ADDRh\n"
      "\t\t\t\t p_reference_sv = ADDRh\n"
      "\t\t\t\t RequestValue = ADDRh\n"
      "\t\t\t\t p_reference_rv = ADDRh\n"
      "\t\t return_code = 0\n"
      "\n"
      "\t[MW_StartJob]\n"
      "\t\t\t p_startjob_param\n"
      "\t\t\t\t width = 16\n"
      "\t\t\t\t length = 4\n"
      "\t\t\t p_option\n"
      "\t\t\t\t exparams_num = 3\n"
      "\t\t\t kind == WEFTD_VALUE_HEADTILT_CORRV\n"
      "\t\t\t\t p_value = 0\n"
      "\t\t\t\t result = 0\n"
      "\t\t\t kind == WEFTD_VALUE_BLANKDATA_OUT\n"
      "\t\t\t\t p_value = 0\n"
      "\t\t\t\t result = 0\n"
      "\t\t\t kind == WEFTD_VALUE_RXLT_NO_OUT\n"
      "\t\t\t\t p_value = 0\n"
      "\t\t\t\t result = 0\n"
      "\t\t return_code = 0\n"
      "\n"
      "\t[MW_GetValue]\n"
      "\t\t\t kind = 1007\n"
      "\t\t return_code = 0\n"
      "\n"
      "\t[MW_StartPage]\n"
      "\t\t\t leftoffset = 0\n"
      "\t\t\t ink_num = 4\n"
      "\t\t\t layer_num = 0\n"
      "\n"
      "\t\t\t p_option\n"
      "\t\t\t\t exparams_num = 0\n"
      "\t\t\t p_exparams == NULL\n"
      "\t\t return_code = 0\n"
      "\n"
      "\t return_code = 0\n"
      "\n"
      "[MWIF_DoMicroWeave]\n"
      "\t\t pDoParam\n"
      "\t\t\t inkNum = 4\n"
      "\t\t\t inkOffset = 32\n"
      "\t\t\t data = ADDRh\n"
      "\t\t\t size = 64\n"
      "\t\t\t htLineNum = 2\n"
      "\t\t\t bPageEnd = 0\n"
      "\t[MW_DrawData]\n"
      "\t\t\t p_rasterdata\n"
      "\t\t\t\t p_buffers[0] = ADDRh\n"
      "\t\t\t\t p_buffers[1] = ADDRh\n"
      "\t\t\t\t next_ink_offset = 32\n"
      "\t\t\t\t v_size = 2\n"
      "\t\t\t\t v_position = 0\n"
      "\t\t return_code = 0\n"
      "\n"
      "\t return_code = 0\n"
      "\n"
      "[MWIF_DoMicroWeave]\n"
      "\t\t pDoParam\n"
      "\t\t\t inkNum = 4\n"
      "\t\t\t inkOffset = 0\n"
      "\t\t\t data = ADDRh\n"
      "\t\t\t size = 0\n"
      "\t\t\t htLineNum = 0\n"
      "\t\t\t bPageEnd = 1\n"
      "\t[MW_EndPage]\n"
      "\t\t return_code = 0\n"
      "\n"
      "\t return_code = 0\n"
      "\n"
      "[MWIF_Terminate]\n"
      "\t[MW_EndJob]\n"
      "\t[MW_DestroyJob]\n"
      "\t\t return\n"
      "\n"
      "\t return_code = 0\n"
      "\n";
  EXPECT_EQ(MaskAddresses(testkit::ReadFileText(dir_.File("API_MW1.log"))), expected);
}

TEST_F(Traces, TheFirstFreeNameAndTheSwitches) {
  testkit::TempDir folder;
  std::ofstream(folder.File("API_MW1.log")) << "x";
  std::ofstream(folder.File("API_MW2.log")) << "x";
  PageSetup page(store_, 4);
  std::snprintf(page.log.trace_prefix, sizeof page.log.trace_prefix, "%s/", folder.Path().c_str());
  // Category bit clear: a name is chosen, nothing is written.
  void* handle = nullptr;
  ASSERT_EQ(MWIF_Initialize(&handle, &page.init), 0u);
  EXPECT_FALSE(IsRegularFile(folder.File("API_MW3.log").c_str()));
  MWIF_Terminate(handle);
  // Bit set, dump byte 0: the Initialize record is its header line.
  page.log.category_bits = mwif::kTraceCategory;
  handle = nullptr;
  ASSERT_EQ(MWIF_Initialize(&handle, &page.init), 0u);
  const std::string trace = testkit::ReadFileText(folder.File("API_MW3.log"));
  EXPECT_EQ(trace.rfind("[MWIF_Initialize]\n\t[MW_CreateJob]\n", 0), 0u) << trace.substr(0, 60);
  MWIF_Terminate(handle);
}

TEST_F(Traces, AFolderTooLongForTheNameWritesNoTrace) {
  mwif::TraceState state;
  DiagLog log{};
  std::memset(log.trace_prefix, 'a', 250);
  state.log = &log;
  mwif::ChooseTraceFile(state);
  EXPECT_STREQ(state.path, "");
  std::memset(log.trace_prefix, 'a', 200);
  log.trace_prefix[200] = '\0';
  mwif::ChooseTraceFile(state);
  EXPECT_STREQ(state.path, (std::string(200, 'a') + "API_MW1.log").c_str());
}

TEST_F(Traces, ManyInkCodesShowTheFirst32) {
  PageSetup page(store_, 4);
  TraceOn(page, 1);
  std::vector<uint8_t> codes(40, 1);
  std::vector<int32_t> hr(40, 1);
  page.init.inkNum = 40;
  page.init.ht_inkCode = codes.data();
  page.init.hr_inkCode = hr.data();
  void* handle = nullptr;
  EXPECT_NE(MWIF_Initialize(&handle, &page.init), 0u) << "the sample has four inks";
  std::string ones;
  for (int i = 0; i < 32; ++i) ones += "01 ";
  const std::string trace = testkit::ReadFileText(dir_.File("API_MW1.log"));
  EXPECT_NE(trace.find("ht_inkCode = " + ones + "... more data exist* [40]\n"), std::string::npos);
}

} // namespace
