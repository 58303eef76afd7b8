// The controller's API trace through dotscreen64.so: file names, the exact lines of a call, the
// depth of engine calls, list forms, and what the category bits switch.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ApiTrace.h"
#include "SampleConversion.h"

namespace dotscreentest {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A band of two flat CMYK rows across the sample width, and room for its halftoned rows.
struct FlatBand {
  FlatBand() {
    for (int32_t c = 0; c < 4; ++c) param.inputData[c] = pixels.data() + c;
    param.inputChNum = 4;
    param.bpl = param.h_data_size = kSampleWidth * 4;
    param.width = kSampleWidth;
    param.height = 2;
    param.yExpand = 100;
    param.clipRect[2] = kSampleWidth;
    param.clipRect[3] = 2;
  }
  std::vector<uint8_t> pixels = std::vector<uint8_t>(2 * kSampleWidth * 4, 0x40);
  HTIF_DO_PARAM param{};
  std::vector<uint8_t> buffer = std::vector<uint8_t>(4 * 2 * kSampleWidth, 0);
};

class ApiTraceTest : public ::testing::Test {
protected:
  void SetUp() override {
    lib_ = dlopen(DOTSCREEN64_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
    prefix_ = dir_.File("");
    std::snprintf(log_.trace_prefix, sizeof log_.trace_prefix, "%s", prefix_.c_str());
    log_.category_bits = halftone::kTraceApiBit;
    sample_.Param()->log = &log_;
  }
  void TearDown() override {
    if (handle_ != nullptr) Get<HTIF_TerminateFn>("HTIF_Terminate")(handle_);
    if (lib_ != nullptr) dlclose(lib_);
  }
  template <typename Fn> Fn* Get(const char* name) { return reinterpret_cast<Fn*>(dlsym(lib_, name)); }
  uint32_t Initialize() { return Get<HTIF_InitializeFn>("HTIF_Initialize")(&handle_, sample_.Param()); }
  std::string Trace(int32_t n = 1) { return ReadAll(prefix_ + "API_HT" + std::to_string(n) + ".log"); }

  testkit::TempDir dir_;
  std::string prefix_;
  DiagLog log_{};
  SampleConversion sample_;
  void* lib_ = nullptr;
  void* handle_ = nullptr;
};

TEST_F(ApiTraceTest, ACallWritesItsHeaderResultAndReturnCodeAtItsDepth) {
  ASSERT_EQ(Initialize(), 0u);
  const size_t before = Trace().size();
  uint32_t lines = 0;
  ASSERT_EQ(Get<HTIF_GetProcessLineFn>("HTIF_GetProcessLine")(handle_, &lines), 0u);
  EXPECT_EQ(Trace().substr(before), "[HTIF_GetProcessLine]\n\t pLineNum = 2\n\t return_code = 0h(0)\n\n");
  const size_t second = Trace().size();
  EXPECT_EQ(Get<HTIF_GetProcessLineFn>("HTIF_GetProcessLine")(handle_, nullptr), TROV_ERR_PARAM);
  EXPECT_EQ(Trace().substr(second),
            "[HTIF_GetProcessLine]\n\t pLineNum = NULL\n\t return_code = A000000h(167772160)\n\n");
}

TEST_F(ApiTraceTest, EngineCallsNestOneTabDeeperAndTheDepthComesBack) {
  ASSERT_EQ(Initialize(), 0u);
  ASSERT_EQ(Get<HTIF_StartPageFn>("HTIF_StartPage")(handle_, nullptr), 0u);
  const std::string start = Trace();
  EXPECT_NE(start.find("[HTIF_StartPage]\n\t switch_pos = NULL\n\t[VEX_CPR_StartPage]\n\t\t return_code = 0h(0)\n\n"
                       "\t return_code = 0h(0)\n\n"),
            std::string::npos);
  // The initialisation traced its resource set-up (and the source it chose: no replacement
  // table here) and the engine's creation inside its own call.
  EXPECT_NE(start.find("[HTIF_Initialize]\n\tLOG:InitializeResource()\n\tLOG:CResourceBase was created\n\n"
                       "\t[VEX_CPR_GetDefaultValue]\n"),
            std::string::npos);
  EXPECT_NE(start.find("\tLOG:CreateInstance()\n"), std::string::npos);
  EXPECT_NE(start.find("\t\t\t image\n"), std::string::npos);
  const size_t before = start.size();
  uint32_t size = 0;
  ASSERT_EQ(Get<HTIF_GetInkBufferSizeFn>("HTIF_GetInkBufferSize")(handle_, &size, 3, 0), 0u);
  ASSERT_EQ(Get<HTIF_ReInitCheckFn>("HTIF_ReInitCheck")(handle_, sample_.Param(), &size), 0u);
  ASSERT_EQ(Get<HTIF_GetProcessLineFn>("HTIF_GetProcessLine")(handle_, &size), 0u);
  const std::string tail = Trace().substr(before);
  // All three calls start at depth 0: the size query and the check left the depth as they found it.
  EXPECT_EQ(tail.rfind("[HTIF_GetInkBufferSize]\n", 0), 0u);
  EXPECT_NE(tail.find("\n[HTIF_ReInitCheck]\n"), std::string::npos);
  EXPECT_NE(tail.find("\n[HTIF_GetProcessLine]\n"), std::string::npos);

  // The engine's halftoning inside HTIF_DoHalftone is one tab deeper; the next call is at depth 0.
  FlatBand flat;
  HTIF_DO_PARAM& param = flat.param;
  std::vector<uint8_t>& buffer = flat.buffer;
  HTIF_DO_OUTPUT out{};
  out.outputData = buffer.data();
  out.bufferHeight = 2;
  const size_t band = Trace().size();
  ASSERT_EQ(Get<HTIF_DoHalftoneFn>("HTIF_DoHalftone")(handle_, &param, &out), 0u);
  ASSERT_EQ(out.outputLineNum, 2);
  ASSERT_EQ(Get<HTIF_GetProcessLineFn>("HTIF_GetProcessLine")(handle_, &size), 0u);
  const std::string halftoning = Trace().substr(band);
  EXPECT_EQ(halftoning.rfind("[HTIF_DoHalftone]\n", 0), 0u);
  EXPECT_NE(halftoning.find("\n\t[VEX_CPR_Halftone]\n"), std::string::npos);
  EXPECT_NE(halftoning.find("\n\t return_code = 0h(0)\n\n[HTIF_GetProcessLine]\n"), std::string::npos);
}

// The engine's halftoning lists a buffer per band row for each code of values 518 and 786 as the
// latest initialisation found them.
TEST_F(ApiTraceTest, TheHalftoningListsABufferPerRowForEachCodeTheInkSetsHold) {
  FlatBand flat;
  HTIF_DO_PARAM& param = flat.param;
  std::vector<uint8_t>& buffer = flat.buffer;
  // The entries of the named list in the trace since `from`.
  const auto listed = [&](const std::string& name, size_t from) {
    const std::string trace = Trace().substr(from);
    const size_t at = trace.find(" " + name + " = { ");
    if (at == std::string::npos) return -1;
    const std::string list = trace.substr(at, trace.find(" }", at) - at);
    return static_cast<int>(std::count(list.begin(), list.end(), ',')) + 1;
  };
  std::vector<int32_t> source = sample_.Inks();
  for (int32_t round = 0; round < 2; ++round) {
    ASSERT_EQ(Initialize(), 0u) << round;
    ASSERT_EQ(Get<HTIF_StartPageFn>("HTIF_StartPage")(handle_, nullptr), 0u);
    ASSERT_EQ(Get<HTIF_SetVPositionFn>("HTIF_SetVPosition")(handle_, 0), 0u);
    HTIF_DO_OUTPUT out{};
    out.outputData = buffer.data();
    out.bufferHeight = 2;
    const size_t band = Trace().size();
    ASSERT_EQ(Get<HTIF_DoHalftoneFn>("HTIF_DoHalftone")(handle_, &param, &out), 0u) << round;
    ASSERT_EQ(out.outputLineNum, 2) << round;
    EXPECT_EQ(listed("input_buffer", band), 2 * static_cast<int>(source.size())) << round;
    EXPECT_EQ(listed("output_buffer", band), 2 * static_cast<int>(sample_.Inks().size())) << round;
    ASSERT_EQ(Get<HTIF_EndPageFn>("HTIF_EndPage")(handle_), 0u);
    // The next page's source set holds one code more.
    source.push_back(99);
    sample_.Store().Ints(518, source);
  }
}

TEST_F(ApiTraceTest, WithoutTheTraceBitNoLinesButFilesAreNamedAndBlocksDumped) {
  log_.category_bits = 0;
  sample_.Store().Bytes(1587, {1, 0, 1, 0, 9}); // a user colour block of 5 bytes
  ASSERT_EQ(Initialize(), 0u);
  EXPECT_FALSE(std::filesystem::exists(prefix_ + "API_HT1.log"));
  EXPECT_EQ(ReadAll(prefix_ + "API_HT1_USC.bin"), std::string("\x01\x00\x01\x00\x09", 5));
}

// The names are searched when first used; controllers set up one after another still number
// their files in that order while tracing, and share the first free number while not.
TEST_F(ApiTraceTest, ControllersInTurnTakeTheNextNumberWhileTracingAndShareItWhenNot) {
  sample_.Store().Bytes(1587, {1, 0, 1, 0, 9});
  void* second = nullptr;
  ASSERT_EQ(Initialize(), 0u);
  ASSERT_EQ(Get<HTIF_InitializeFn>("HTIF_Initialize")(&second, sample_.Param()), 0u);
  ASSERT_EQ(Get<HTIF_InitializeFn>("HTIF_Initialize")(&handle_, sample_.Param()), 0u); // keeps its file
  EXPECT_EQ(Trace(1).find("[HTIF_Initialize]\n"), 0u);
  EXPECT_NE(Trace(1).find("[HTIF_Initialize]\n", 1), std::string::npos);
  EXPECT_EQ(Trace(2).find("[HTIF_Initialize]\n"), 0u);
  EXPECT_FALSE(std::filesystem::exists(prefix_ + "API_HT3.log"));
  EXPECT_EQ(ReadAll(prefix_ + "API_HT2_USC.bin"), std::string("\x01\x00\x01\x00\x09", 5));
  Get<HTIF_TerminateFn>("HTIF_Terminate")(second);
  second = nullptr;

  log_.category_bits = 0;
  void* quiet[2] = {};
  for (void*& h : quiet) ASSERT_EQ(Get<HTIF_InitializeFn>("HTIF_Initialize")(&h, sample_.Param()), 0u);
  EXPECT_FALSE(std::filesystem::exists(prefix_ + "API_HT3.log"));
  EXPECT_EQ(ReadAll(prefix_ + "API_HT3_USC.bin"), std::string("\x01\x00\x01\x00\x09\x01\x00\x01\x00\x09", 10));
  for (void* h : quiet) Get<HTIF_TerminateFn>("HTIF_Terminate")(h);
}

TEST_F(ApiTraceTest, FileNumbersTakeTheFirstFreeOne) {
  std::ofstream(prefix_ + "API_HT1.log") << "x";
  std::ofstream(prefix_ + "CMC_C1.bin") << "x";
  halftone::ApiTrace trace;
  trace.Attach(&log_);
  trace.NameFiles();
  EXPECT_EQ(std::string(trace.TracePath()), prefix_ + "API_HT2.log");
  EXPECT_EQ(std::string(trace.DumpBase()), prefix_ + "API_HT2");
  EXPECT_EQ(std::string(trace.CmcPath()), prefix_ + "CMC_C2.bin");

  // An empty prefix names files in the current folder.
  const std::filesystem::path before = std::filesystem::current_path();
  const std::string empty = dir_.File("empty");
  std::filesystem::create_directory(empty);
  std::filesystem::current_path(empty);
  DiagLog bare{};
  bare.category_bits = halftone::kTraceApiBit;
  halftone::ApiTrace here;
  here.Attach(&bare);
  here.NameFiles();
  here.DumpBlock("_CB", "\x05\x06", 2); // the dumps too, whatever the category bits
  std::filesystem::current_path(before);
  EXPECT_EQ(ReadAll(empty + "/API_HT1_CB.bin"), "\x05\x06");
  EXPECT_EQ(std::string(here.TracePath()), "API_HT1.log");
  EXPECT_EQ(std::string(here.DumpBase()), "API_HT1");
  EXPECT_EQ(std::string(here.CmcPath()), "CMC_C1.bin");
}

TEST_F(ApiTraceTest, ListsShowTheirLimitAndForms) {
  halftone::ApiTrace trace;
  const int32_t v[5] = {1, 2, 3, 4, 5};
  const uint8_t b[3] = {0x0A, 0xFF, 7};
  EXPECT_EQ(trace.List("value", v, 5, 4, 1, halftone::ListForm::kInt32), "\t value = { 1, 2, 3, 4... }\n");
  EXPECT_EQ(trace.List("id", b, 3, 3, 0, halftone::ListForm::kByteHex), " id = { 0Ah, FFh, 07h }\n");
  EXPECT_EQ(trace.List("one", v, 0, 4, 0, halftone::ListForm::kInt32), " one = { 1 }\n");
  EXPECT_EQ(trace.List<int32_t>("none", nullptr, 3, 3, 2, halftone::ListForm::kInt32), "\t\t none = NULL\n");
}

TEST_F(ApiTraceTest, ThePrinterIdDumpNeedsItsOwnBit) {
  sample_.Store().Bytes(1549, {' ', 3, 0x41, 0x42, 0x43});
  log_.category_bits = halftone::kTraceColorDumpBit;
  ASSERT_EQ(Initialize(), 0u);
  EXPECT_FALSE(std::filesystem::exists(prefix_ + "CMC_C1.bin"));
  Get<HTIF_TerminateFn>("HTIF_Terminate")(handle_);
  handle_ = nullptr;
  log_.category_bits = halftone::kTraceColorDumpBit | halftone::kTracePrinterIdBit;
  ASSERT_EQ(Initialize(), 0u);
  EXPECT_EQ(ReadAll(prefix_ + "CMC_C1.bin"), "BC"); // the payload: L - 1 bytes from offset 3
}

} // namespace
} // namespace dotscreentest
