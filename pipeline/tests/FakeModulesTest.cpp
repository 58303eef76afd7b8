// The fake modules answer as the stage tests rely on: dotscreen64's rows, held rows and dot
// codes, passweave64's lines per call and tagged blocks, configured failures and their error-log
// lines. They are driven through the bindings, as the stages will drive them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HalftoneModuleBinding.h"
#include "MicroweaveModuleBinding.h"
#include "TrovErrors.h"
#include "testkit/FakeModules.h"
#include "testkit/TempDir.h"

namespace {

using namespace pipeline;

constexpr int32_t kWidth = 10;

class FakeDotscreen : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(binding_.Bind(), kBindOk);
    image_.image_size_x = kWidth;
    conv_.image_index = 0;
    conv_.out_ink_num = 2;
    conv_.p_out_ink_code = inkCodes_;
    init_.image_info_num = 1;
    init_.p_image_info = &image_;
    init_.conv_info_num = 1;
    init_.p_conv_info = &conv_;
    init_.log = &log_;
    ASSERT_EQ(binding_.HTIF_Initialize()(&handle_, &init_), 0u);
  }
  void TearDown() override { binding_.HTIF_Terminate()(handle_); }

  // A band of one channel whose pixel (x, y) is x * 16 + y.
  HTIF_DO_PARAM Band(int32_t rows) {
    pixels_.assign(static_cast<size_t>(rows * kWidth), 0);
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < kWidth; ++x) pixels_[static_cast<size_t>(y * kWidth + x)] = static_cast<uint8_t>(x * 16 + y);
    HTIF_DO_PARAM p{};
    p.inputData[0] = pixels_.data();
    p.inputChNum = 1;
    p.bpl = kWidth;
    p.width = kWidth;
    p.height = rows;
    return p;
  }

  // The code of pixel x of output row r of ink i in the caller's buffer.
  static uint8_t CodeAt(const HTIF_DO_OUTPUT& out, int32_t ink, int32_t r, int32_t x) {
    const uint8_t byte = out.outputData[ink * out.inkOffset + r * testkit::FakeLineBytes(kWidth) + x / 4];
    return static_cast<uint8_t>((byte >> (6 - 2 * (x % 4))) & 3);
  }

  HalftoneModuleBinding binding_{FAKE_DOTSCREEN64_PATH};
  testkit::FakeModule fake_{FAKE_DOTSCREEN64_PATH};
  int32_t inkCodes_[2] = {5, 7};
  IMAGE_INFO image_{};
  TROV_CONVERT_INFO conv_{};
  HTIF_INIT_PARAM init_{};
  DiagLog log_{};
  void* handle_ = nullptr;
  std::vector<uint8_t> pixels_;
};

TEST_F(FakeDotscreen, SizesFollowTheConversionsInksAndWidth) {
  uint32_t value = 0;
  EXPECT_EQ(binding_.HTIF_GetProcessLine()(handle_, &value), 0u);
  EXPECT_EQ(value, 2u);
  EXPECT_EQ(binding_.HTIF_GetOutputBufferSize()(handle_, &value, 0, 0), 0u);
  EXPECT_EQ(value, 2u * 2u * 3u); // inks x rows x line bytes
  EXPECT_EQ(binding_.HTIF_GetInkBufferSize()(handle_, &value, 3, 0), 0u);
  EXPECT_EQ(value, 4u * kWidth * 2u);
  uint32_t inks = 0;
  uint8_t* order = nullptr;
  ASSERT_EQ(binding_.HTIF_GetInkOrder()(handle_, &inks, &order), 0u);
  ASSERT_EQ(inks, 2u);
  EXPECT_EQ(order[0], 5);
  EXPECT_EQ(order[1], 7);
  EXPECT_EQ(binding_.HTIF_SetVPosition()(handle_, -1), TROV_ERR_PARAM);
  EXPECT_EQ(binding_.HTIF_EndPage()(nullptr), TROV_ERR_MEMORY);
  EXPECT_EQ(binding_.HTIF_Terminate()(nullptr), 0u);
}

TEST_F(FakeDotscreen, HalftonesRowPairsHoldsTheOddRowAndFlushesIt) {
  std::vector<uint8_t> buffer(2 * 2 * 3, 0xEE);
  HTIF_DO_OUTPUT out{};
  out.outputData = buffer.data();
  HTIF_DO_PARAM band = Band(3);
  ASSERT_EQ(binding_.HTIF_DoHalftone()(handle_, &band, &out), 0u);
  EXPECT_EQ(out.bufferHeight, 2); // 0 is taken as 2
  EXPECT_EQ(out.outputLineNum, 2);
  EXPECT_EQ(out.outputHeadNum, 1);
  EXPECT_EQ(out.vPos, 0);
  EXPECT_EQ(out.inkNum, 2);
  EXPECT_EQ(out.inkCode[1], 7);
  EXPECT_EQ(out.outputLineSize, 6);
  EXPECT_EQ(out.inkOffset, 6);
  for (int32_t ink = 0; ink < 2; ++ink)
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t x = 0; x < kWidth; ++x)
        EXPECT_EQ(CodeAt(out, ink, r, x), testkit::FakeDotCode(static_cast<uint8_t>(x * 16 + r), r, ink));
  uint32_t held = 0;
  EXPECT_EQ(binding_.HTIF_GetUnprocessedLineNum()(handle_, &held), 0u);
  EXPECT_EQ(held, 1u);

  ASSERT_EQ(binding_.HTIF_RemaindNormal()(handle_, &out), 0u);
  EXPECT_EQ(out.outputLineNum, 1);
  EXPECT_EQ(out.vPos, 2);
  EXPECT_EQ(CodeAt(out, 1, 0, 3), testkit::FakeDotCode(3 * 16 + 2, 2, 1));
  const auto calls = fake_.CallsOf("HTIF_DoHalftone");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].handle, reinterpret_cast<uintptr_t>(handle_));
  EXPECT_EQ(calls[0].args[0], kWidth);
  EXPECT_EQ(calls[0].args[1], 3);
}

TEST_F(FakeDotscreen, ConfiguredFailuresAnswerPerCallAndReachTheErrorLog) {
  testkit::TempDir dir;
  const std::string errorLog = dir.File("ErrStrInfo.log");
  std::snprintf(log_.error_log_path, sizeof log_.error_log_path, "%s", errorLog.c_str());
  fake_.SetResult("HTIF_DoHalftone", 1, TROV_ERR_PARAM_OUTRANGE);
  std::vector<uint8_t> buffer(12);
  HTIF_DO_OUTPUT out{};
  out.outputData = buffer.data();
  HTIF_DO_PARAM band = Band(2);
  EXPECT_EQ(binding_.HTIF_DoHalftone()(handle_, &band, &out), 0u);
  EXPECT_EQ(binding_.HTIF_DoHalftone()(handle_, &band, &out), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_EQ(binding_.HTIF_DoHalftone()(handle_, &band, &out), 0u);
  EXPECT_STREQ(log_.last_error, "HT: fake HTIF_DoHalftone answered 0x03000000\n");
  EXPECT_EQ(testkit::ReadFileText(errorLog), "HT: fake HTIF_DoHalftone answered 0x03000000\n");
  EXPECT_EQ(fake_.CallsOf("HTIF_DoHalftone")[1].result, TROV_ERR_PARAM_OUTRANGE);
}

TEST_F(FakeDotscreen, FailedInitializationDeletesTheController) {
  fake_.SetResult("HTIF_Initialize", -1, TROV_ERR_MEMORY);
  EXPECT_EQ(binding_.HTIF_Initialize()(&handle_, &init_), TROV_ERR_MEMORY);
  EXPECT_EQ(handle_, nullptr);
}

// The value callback of a store that holds only value 314.
int32_t InstanceModeStore(void* context, int32_t id, void** data, int32_t* size, int32_t* type) {
  *data = nullptr;
  *size = 0;
  *type = 0;
  if (id != 314 || context == nullptr) return 0;
  *data = context;
  *size = 4;
  *type = kParamSint32;
  return 1;
}

struct Blocks {
  std::vector<std::vector<uint8_t>> received;
  int32_t answer = 1;
  static int32_t Out(void* self, const uint8_t* bytes, int32_t length) {
    auto* b = static_cast<Blocks*>(self);
    b->received.emplace_back(bytes, bytes + length);
    return b->answer;
  }
};

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= uint32_t{b[at + i]} << (8 * i);
  return v;
}

TEST(FakePassweave, LinesPerCallFollowValue314AndEachCallSendsATaggedBlock) {
  MicroweaveModuleBinding binding(FAKE_PASSWEAVE64_PATH);
  ASSERT_EQ(binding.Bind(), kBindOk);
  testkit::FakeModule fake(FAKE_PASSWEAVE64_PATH);
  Blocks blocks;
  int32_t mode = 1;
  MWIF_INIT_PARAM init{};
  init.m_getValueFunc = InstanceModeStore;
  init.m_getValueParam = &mode;
  init.rasterOut = Blocks::Out;
  init.rasterOutParam = &blocks;
  init.linesPerCall = 7;
  init.instanceNo = 3;
  void* handle = nullptr;
  ASSERT_EQ(binding.MWIF_Initialize()(&handle, &init), 0u);
  EXPECT_EQ(init.linesPerCall, 7); // one instance for the page: left as it is
  mode = 0;
  ASSERT_EQ(binding.MWIF_Initialize()(&handle, &init), 0u);
  EXPECT_EQ(init.linesPerCall, 16);

  std::vector<uint8_t> lines = {1, 2, 3, 4, 5, 6};
  MWIF_DO_PARAM band{2, 1, lines.data(), 2, 3, 40, 0};
  ASSERT_EQ(binding.MWIF_DoMicroWeave()(handle, &band), 0u);
  MWIF_DO_PARAM end{2, 1, nullptr, 2, 0, 43, 1};
  ASSERT_EQ(binding.MWIF_DoMicroWeave()(handle, &end), 0u);
  ASSERT_EQ(blocks.received.size(), 2u);
  const std::vector<uint8_t>& block = blocks.received[0];
  ASSERT_EQ(block.size(), testkit::kFakeWeaveBlockSize);
  EXPECT_EQ(std::memcmp(block.data(), testkit::kFakeWeaveTag, 4), 0);
  EXPECT_EQ(block[4], 3);
  EXPECT_EQ(U32At(block, 5), 40u);
  EXPECT_EQ(U32At(block, 9), 3u);
  EXPECT_EQ(U32At(block, 13), testkit::FakeDigest(lines.data(), lines.size()));
  EXPECT_EQ(U32At(blocks.received[1], 13), 0u);

  blocks.answer = 0;
  EXPECT_EQ(binding.MWIF_DoMicroWeave()(handle, &band), TROV_ERR_SPOOL);
  EXPECT_EQ(binding.MWIF_Terminate()(handle), 0u);
  const auto inits = fake.CallsOf("MWIF_Initialize");
  ASSERT_EQ(inits.size(), 2u);
  EXPECT_EQ(inits[0].args[2], 1); // value 314 as read
  EXPECT_EQ(inits[1].args[3], 16);
}

} // namespace
