// dotscreen64.so loaded by path, driven in the pipeline's calling order.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "SampleConversion.h"

namespace dotscreentest {
namespace {

class Library {
public:
  Library() : handle_(dlopen(DOTSCREEN64_PATH, RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  template <typename Fn>
  Fn* Get(const char* name) const {
    return reinterpret_cast<Fn*>(dlsym(handle_, name));
  }
  bool Loaded() const { return handle_ != nullptr; }

private:
  void* handle_;
};

class HtifLibraryTest : public ::testing::Test {
protected:
  Library lib_;
};

TEST_F(HtifLibraryTest, EveryExportAnswersANullHandleAndANullOutPointer) {
  ASSERT_TRUE(lib_.Loaded()) << dlerror();
  uint32_t u = 0;
  int32_t i = 0;
  void* p = nullptr;
  uint8_t* bytes = nullptr;
  HTIF_DO_PARAM param{};
  HTIF_DO_OUTPUT out{};
  HTIF_INIT_PARAM init{};
  struct Case {
    const char* name;
    uint32_t result;
    uint32_t (*call)(const Library&, void* h, uint32_t* u, int32_t* i, void** p, uint8_t** b, HTIF_DO_PARAM*,
                     HTIF_DO_OUTPUT*, HTIF_INIT_PARAM*);
  };
#define CALL(fn, ...)                                                                                              \
  [](const Library& l, void* h, uint32_t* u, int32_t* i, void** p, uint8_t** b, HTIF_DO_PARAM* dp,                \
     HTIF_DO_OUTPUT* o, HTIF_INIT_PARAM* ip) -> uint32_t {                                                       \
    (void)u, (void)i, (void)p, (void)b, (void)dp, (void)o, (void)ip;                                               \
    return l.Get<fn##Fn>(#fn)(__VA_ARGS__);                                                                        \
  }
  const Case cases[] = {
      {"HTIF_StartPage", 0x0A000000, CALL(HTIF_StartPage, h, nullptr)},
      {"HTIF_GetInkBufferSize", 0x0A000000, CALL(HTIF_GetInkBufferSize, h, u, 2, 0)},
      {"HTIF_GetOutputBufferSize", 0x0A000000, CALL(HTIF_GetOutputBufferSize, h, u, 2, 0)},
      {"HTIF_GetVPosition", 0x0A000000, CALL(HTIF_GetVPosition, h, u)},
      {"HTIF_SetVPosition", 0x0A000000, CALL(HTIF_SetVPosition, h, 0)},
      {"HTIF_GetUnprocessedLineNum", 0x0A000000, CALL(HTIF_GetUnprocessedLineNum, h, u)},
      {"HTIF_DoConvertColor", 0x0A000000, CALL(HTIF_DoConvertColor, h, dp, o)},
      {"HTIF_DoHalftone", 0x0A000000, CALL(HTIF_DoHalftone, h, dp, o)},
      {"HTIF_RemaindNormal", 0x0A000000, CALL(HTIF_RemaindNormal, h, o)},
      {"HTIF_EndPage", 0x09000000, CALL(HTIF_EndPage, h)},
      {"HTIF_Terminate", 0, CALL(HTIF_Terminate, h)},
      {"HTIF_ReInitCheck", 0x0A000000, CALL(HTIF_ReInitCheck, h, ip, u)},
      {"HTIF_GetOutBufSizeInHtBuf", 0x0A000000, CALL(HTIF_GetOutBufSizeInHtBuf, h, u, u)},
      {"HTIF_GetDoubleGamma", 0x0A000000, CALL(HTIF_GetDoubleGamma, h, 0, i, i)},
      {"HTIF_GetProcessLine", 0x0A000000, CALL(HTIF_GetProcessLine, h, u)},
      {"HTIF_GetInkOrder", 0x0A000000, CALL(HTIF_GetInkOrder, h, u, b)},
      {"HTIF_GetMsshtInfo", 0x0A000000, CALL(HTIF_GetMsshtInfo, h, u, u)},
      {"HTIF_RemaindStacked", 0x0A000000, CALL(HTIF_RemaindStacked, h, dp, o)},
      {"HTIF_GetInputBufferSize", 0x0A000000, CALL(HTIF_GetInputBufferSize, h, u, 2)},
      {"HTIF_GetIntentBufferSize", 0x0A000000, CALL(HTIF_GetIntentBufferSize, h, u, 2)},
      {"HTIF_GetCCCBufferSize", 0x0A000000, CALL(HTIF_GetCCCBufferSize, h, u, 2)},
      {"HTIF_GetInputBufferExpansion", 0x0A000000, CALL(HTIF_GetInputBufferExpansion, h, u)},
      {"HTIF_GetSlut", 0x0A000000, CALL(HTIF_GetSlut, h, u, p)},
      {"HTIF_GetColorConvertData", 0x0A000000, CALL(HTIF_GetColorConvertData, h, *b, nullptr, 0)},
      {"HTIF_GetDoubleGammaOrg", 0x0A000000, CALL(HTIF_GetDoubleGammaOrg, h, i, i, i, i, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(lib_, nullptr, &u, &i, &p, &bytes, &param, &out, &init), c.result) << c.name;
  }
  auto initialize = lib_.Get<HTIF_InitializeFn>("HTIF_Initialize");
  void* handle = nullptr;
  EXPECT_EQ(initialize(nullptr, &init), 0x0A000000u);
  EXPECT_EQ(initialize(&handle, nullptr), 0x0A000000u);
  EXPECT_EQ(handle, nullptr);

  // A live handle with each out-pointer null.
  SampleConversion sample;
  ASSERT_EQ(initialize(&handle, sample.Param()), 0u);
  ASSERT_NE(handle, nullptr);
  for (const Case& c : cases) {
    const std::string name = c.name;
    if (name == "HTIF_Terminate" || name == "HTIF_StartPage" || name == "HTIF_SetVPosition" ||
        name == "HTIF_EndPage" || name == "HTIF_GetSlut" || name == "HTIF_DoConvertColor" ||
        name == "HTIF_DoHalftone" || name == "HTIF_RemaindNormal" || name == "HTIF_RemaindStacked" ||
        name == "HTIF_GetColorConvertData" || name == "HTIF_GetDoubleGamma" || name == "HTIF_GetDoubleGammaOrg")
      continue;
    EXPECT_EQ(c.call(lib_, handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0x0A000000u)
        << name;
  }
  uint8_t* order = nullptr;
  EXPECT_EQ(lib_.Get<HTIF_GetInkOrderFn>("HTIF_GetInkOrder")(handle, nullptr, &order), 0x0A000000u);
  EXPECT_EQ(lib_.Get<HTIF_GetInkOrderFn>("HTIF_GetInkOrder")(handle, &u, nullptr), 0x0A000000u);
  EXPECT_EQ(lib_.Get<HTIF_SetVPositionFn>("HTIF_SetVPosition")(handle, -1), 0x0A000000u);
  EXPECT_EQ(lib_.Get<HTIF_DoHalftoneFn>("HTIF_DoHalftone")(handle, nullptr, &out), 0x0A000000u);
  EXPECT_EQ(lib_.Get<HTIF_DoHalftoneFn>("HTIF_DoHalftone")(handle, &param, nullptr), 0x0A000000u);
  EXPECT_EQ(lib_.Get<HTIF_TerminateFn>("HTIF_Terminate")(handle), 0u);
}

// The pipeline's per-page order on a 3-row band: two rows come back at once, the third waits
// and comes out of the flush; all equal the engine's own band run on the same rows.
TEST_F(HtifLibraryTest, SampleCmykBandThroughTheLibraryEqualsTheEngineBandRun) {
  ASSERT_TRUE(lib_.Loaded()) << dlerror();
  SampleConversion sample;
  ReferenceEngine reference;
  ASSERT_TRUE(reference.Started());
  void* h = nullptr;
  ASSERT_EQ(lib_.Get<HTIF_InitializeFn>("HTIF_Initialize")(&h, sample.Param()), 0u);
  sample.Scribble(); // the pipeline frees its records after the call
  ASSERT_EQ(lib_.Get<HTIF_StartPageFn>("HTIF_StartPage")(h, nullptr), 0u);
  uint32_t processLine = 0;
  ASSERT_EQ(lib_.Get<HTIF_GetProcessLineFn>("HTIF_GetProcessLine")(h, &processLine), 0u);
  EXPECT_EQ(processLine, 2u);
  ASSERT_EQ(lib_.Get<HTIF_SetVPositionFn>("HTIF_SetVPosition")(h, 0), 0u);
  uint32_t inkCount = 0;
  uint8_t* order = nullptr;
  ASSERT_EQ(lib_.Get<HTIF_GetInkOrderFn>("HTIF_GetInkOrder")(h, &inkCount, &order), 0u);
  ASSERT_EQ(inkCount, 4u);
  for (uint32_t k = 0; k < inkCount; ++k) EXPECT_EQ(order[k], sample.Inks()[k]);
  uint32_t outSize = 0;
  ASSERT_EQ(lib_.Get<HTIF_GetOutputBufferSizeFn>("HTIF_GetOutputBufferSize")(h, &outSize, 2, 0), 0u);
  const int32_t rowBytes = (2 * kSampleWidth + 7) / 8;
  EXPECT_EQ(outSize, 4u * 2u * static_cast<uint32_t>(rowBytes));

  std::mt19937 random(5);
  std::vector<uint8_t> rows(3 * kSampleWidth * 4);
  for (auto& v : rows) v = static_cast<uint8_t>(random());
  std::vector<std::vector<uint8_t>> band;
  for (int32_t r = 0; r < 3; ++r)
    band.emplace_back(rows.begin() + r * kSampleWidth * 4, rows.begin() + (r + 1) * kSampleWidth * 4);
  HTIF_DO_PARAM param{};
  for (int32_t c = 0; c < 4; ++c) param.inputData[c] = rows.data() + c;
  param.inputChNum = 4;
  param.bpl = kSampleWidth * 4;
  param.h_data_size = kSampleWidth * 4;
  param.width = kSampleWidth;
  param.height = 3;
  param.yExpand = 100;
  param.clipRect[0] = 0;
  param.clipRect[1] = 0;
  param.clipRect[2] = kSampleWidth;
  param.clipRect[3] = 3;
  std::vector<uint8_t> buffer(outSize, 0xCC);
  HTIF_DO_OUTPUT out{};
  out.outputData = buffer.data();
  out.bufferHeight = 2;
  auto doHalftone = lib_.Get<HTIF_DoHalftoneFn>("HTIF_DoHalftone");
  auto unprocessed = lib_.Get<HTIF_GetUnprocessedLineNumFn>("HTIF_GetUnprocessedLineNum");
  auto check = [&](int32_t firstRow, int32_t rows) {
    std::vector<std::vector<uint8_t>> pixels(band.begin() + firstRow, band.begin() + firstRow + rows);
    const auto expected = reference.Halftone(pixels, firstRow, rowBytes);
    ASSERT_EQ(reference.status, 0);
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t j = 0; j < 4; ++j) {
        const uint8_t* got = buffer.data() + j * out.inkOffset + r * rowBytes;
        EXPECT_EQ(std::vector<uint8_t>(got, got + rowBytes), expected[r * 4 + j]) << "row " << firstRow + r;
      }
  };

  ASSERT_EQ(doHalftone(h, &param, &out), 0u);
  EXPECT_EQ(out.outputLineNum, 2);
  EXPECT_EQ(out.vPos, 0);
  EXPECT_EQ(out.inkNum, 4);
  EXPECT_EQ(out.inkOffset, 2 * rowBytes);
  EXPECT_EQ(out.outputLineSize, 4 * rowBytes);
  check(0, 2);
  ASSERT_EQ(doHalftone(h, &param, &out), 0u);
  EXPECT_EQ(out.outputLineNum, 0);
  uint32_t pending = 0;
  ASSERT_EQ(unprocessed(h, &pending), 0u);
  EXPECT_EQ(pending, 1u);
  ASSERT_EQ(lib_.Get<HTIF_RemaindNormalFn>("HTIF_RemaindNormal")(h, &out), 0u);
  EXPECT_EQ(out.outputLineNum, 1);
  EXPECT_EQ(out.vPos, 2);
  check(2, 1);
  ASSERT_EQ(lib_.Get<HTIF_RemaindNormalFn>("HTIF_RemaindNormal")(h, &out), 0u);
  EXPECT_EQ(out.outputLineNum, 0);
  EXPECT_EQ(lib_.Get<HTIF_EndPageFn>("HTIF_EndPage")(h), 0u);
  EXPECT_EQ(lib_.Get<HTIF_TerminateFn>("HTIF_Terminate")(h), 0u);
}

// The pipeline's IDF query converts single CMYK colours through the started page: each equals
// the engine's own conversion of the job, paper white takes no ink and full cyan some.
TEST_F(HtifLibraryTest, OneColourConvertsAsTheEngineConvertsIt) {
  ASSERT_TRUE(lib_.Loaded()) << dlerror();
  SampleConversion sample;
  ReferenceEngine reference;
  ASSERT_TRUE(reference.Started());
  void* h = nullptr;
  ASSERT_EQ(lib_.Get<HTIF_InitializeFn>("HTIF_Initialize")(&h, sample.Param()), 0u);
  ASSERT_EQ(lib_.Get<HTIF_StartPageFn>("HTIF_StartPage")(h, nullptr), 0u);
  auto convert = lib_.Get<HTIF_GetColorConvertDataFn>("HTIF_GetColorConvertData");
  const uint8_t colours[][4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {64, 0, 0, 0}, {12, 200, 77, 31}, {255, 255, 255, 255}};
  std::vector<std::vector<uint8_t>> got;
  for (const auto& colour : colours) {
    std::vector<uint8_t> out(20, 0xEE);
    ASSERT_EQ(convert(h, out.data(), colour, 0), 0u);
    const std::vector<uint8_t> expected = reference.Convert(colour);
    ASSERT_EQ(reference.status, 0);
    ASSERT_EQ(expected.size(), sample.Inks().size());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), expected)
        << int(colour[0]) << " " << int(colour[1]) << " " << int(colour[2]) << " " << int(colour[3]);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 4, out.end()), std::vector<uint8_t>(16, 0xEE)) << "past the inks";
    got.push_back(out);
  }
  EXPECT_EQ(std::vector<uint8_t>(got[0].begin(), got[0].begin() + 4), std::vector<uint8_t>(4, 0));
  EXPECT_GT(*std::max_element(got[1].begin(), got[1].begin() + 4), 0);
  EXPECT_EQ(lib_.Get<HTIF_EndPageFn>("HTIF_EndPage")(h), 0u);
  EXPECT_EQ(lib_.Get<HTIF_TerminateFn>("HTIF_Terminate")(h), 0u);
}

// The size formulas by rows and ink count, the position, and the answers that never vary.
TEST_F(HtifLibraryTest, BufferSizesPositionAndFixedAnswers) {
  ASSERT_TRUE(lib_.Loaded()) << dlerror();
  SampleConversion sample;
  void* h = nullptr;
  ASSERT_EQ(lib_.Get<HTIF_InitializeFn>("HTIF_Initialize")(&h, sample.Param()), 0u);
  const uint32_t width = kSampleWidth, rowBytes = (2 * kSampleWidth + 7) / 8;
  struct Case {
    int32_t line, inks;
    uint32_t ink, output; // expected sizes
  };
  const Case cases[] = {
      {3, 0, 4 * width * 4, 4 * 3 * rowBytes}, // 3 rows count 4 for the inks, 3 for the output
      {0, 0, 2 * width * 4, 4 * 2 * rowBytes}, {-1, 0, 2 * width * 4, 4 * 2 * rowBytes},
      {2, 2, 2 * width * 2, 2 * 2 * rowBytes}, {1, -3, 2 * width * 4, 4 * 1 * rowBytes},
  };
  auto inkSize = lib_.Get<HTIF_GetInkBufferSizeFn>("HTIF_GetInkBufferSize");
  auto outputSize = lib_.Get<HTIF_GetOutputBufferSizeFn>("HTIF_GetOutputBufferSize");
  for (const Case& c : cases) {
    uint32_t size = 0;
    EXPECT_EQ(inkSize(h, &size, c.line, c.inks), 0u);
    EXPECT_EQ(size, c.ink) << "Line " << c.line << " UseInkNum " << c.inks;
    EXPECT_EQ(outputSize(h, &size, c.line, c.inks), 0u);
    EXPECT_EQ(size, c.output) << "Line " << c.line << " UseInkNum " << c.inks;
  }
  // A product past 32 bits is no size.
  uint32_t size = 7;
  EXPECT_EQ(inkSize(h, &size, 0x7FFFFFFE, 0x7FFF), 0x09000000u);
  EXPECT_EQ(size, 0u);
  uint32_t lines = 0;
  EXPECT_EQ(lib_.Get<HTIF_GetOutBufSizeInHtBufFn>("HTIF_GetOutBufSizeInHtBuf")(h, &size, &lines), 0u);
  EXPECT_EQ(size, 2 * 4 * rowBytes);
  EXPECT_EQ(lines, 2u);

  uint32_t position = 0;
  ASSERT_EQ(lib_.Get<HTIF_SetVPositionFn>("HTIF_SetVPosition")(h, 5), 0u);
  EXPECT_EQ(lib_.Get<HTIF_SetVPositionFn>("HTIF_SetVPosition")(h, -1), 0x0A000000u);
  ASSERT_EQ(lib_.Get<HTIF_GetVPositionFn>("HTIF_GetVPosition")(h, &position), 0u);
  EXPECT_EQ(position, 5u); // the refused position left it as it was

  uint32_t mssht = 7, heads = 7;
  EXPECT_EQ(lib_.Get<HTIF_GetMsshtInfoFn>("HTIF_GetMsshtInfo")(h, &mssht, &heads), 0u);
  EXPECT_EQ(mssht, 0u);
  EXPECT_EQ(heads, 1u);
  EXPECT_EQ(lib_.Get<HTIF_TerminateFn>("HTIF_Terminate")(h), 0u);

  // A direct-halftone conversion has no engine: its SLUT query answers 0 and writes nothing.
  SampleConversion direct;
  direct.Param()->p_image_info->data_type = 8;
  direct.Store().Int(1577, 4); // the engine is made and started before the image type is looked at
  h = nullptr;
  ASSERT_EQ(lib_.Get<HTIF_InitializeFn>("HTIF_Initialize")(&h, direct.Param()), 0u);
  uint32_t slutSize = 77;
  int marker = 0;
  void* slut = &marker;
  EXPECT_EQ(lib_.Get<HTIF_GetSlutFn>("HTIF_GetSlut")(h, &slutSize, &slut), 0u);
  EXPECT_EQ(slutSize, 77u);
  EXPECT_EQ(slut, &marker);
  EXPECT_EQ(lib_.Get<HTIF_TerminateFn>("HTIF_Terminate")(h), 0u);
}

// A failing re-initialisation deletes the controller it was given and leaves no handle behind.
TEST_F(HtifLibraryTest, AFailingReinitialisationDeletesTheControllerAndClearsTheHandle) {
  ASSERT_TRUE(lib_.Loaded()) << dlerror();
  SampleConversion sample;
  auto initialize = lib_.Get<HTIF_InitializeFn>("HTIF_Initialize");
  void* h = nullptr;
  ASSERT_EQ(initialize(&h, sample.Param()), 0u);
  ASSERT_NE(h, nullptr);
  sample.Store().Clear(518);
  EXPECT_EQ(initialize(&h, sample.Param()), 0x05000000u);
  EXPECT_EQ(h, nullptr);
}

} // namespace
} // namespace dotscreentest
