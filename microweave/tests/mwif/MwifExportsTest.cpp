// The five exports over an in-test parameter store and the sample weave resource: call order,
// refusals, the engine error rule, and whole pages that decode and replay to their input.
#include <gtest/gtest.h>

#include <random>

#include "MwifCodes.h"
#include "MwifTestSupport.h"
#include "WeaveJobContext.h"
#include "testkit/RasterStreamDecoder.h"
#include "testkit/RasterStreamReplay.h"

namespace {

using namespace mwiftest;
using testkit::RasterCommandKind;

constexpr int32_t kInks = 4;

std::vector<uint8_t> RandomBand(int32_t lines, uint32_t seed) {
  std::vector<uint8_t> bytes(size_t(lines) * kInks * PageSetup::kWidthBytes);
  std::mt19937 random(seed);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

class Exports : public ::testing::Test {
protected:
  Exports() {
    weavePath_ = WriteWeaveFile(dir_, "weave.bin", {{256, testkit::SampleWeaveResource()}});
    SampleStore(store_, weavePath_);
  }
  ~Exports() override {
    if (handle_ != nullptr) MWIF_Terminate(handle_);
  }
  void TraceOn(PageSetup& page) {
    std::snprintf(page.log.trace_prefix, sizeof page.log.trace_prefix, "%s/", dir_.Path().c_str());
    std::snprintf(page.log.error_log_path, sizeof page.log.error_log_path, "%s/ErrStrInfo.log", dir_.Path().c_str());
    page.log.category_bits = mwif::kTraceCategory;
  }
  std::string Trace(int n = 1) const { return testkit::ReadFileText(dir_.File("API_MW" + std::to_string(n) + ".log")); }
  // Hands the page (line by line, the inks of a line one after another) over in bands laid out
  // as the pipeline's halftone output is: each ink's lines one after another, inks a plane apart.
  uint32_t Draw(const std::vector<uint8_t>& page, int32_t lines, int32_t band) {
    const int32_t w = PageSetup::kWidthBytes;
    for (int32_t first = 0; first < lines; first += band) {
      const int32_t count = std::min(band, lines - first);
      std::vector<uint8_t> planes(size_t(count) * kInks * w);
      for (int32_t y = 0; y < count; ++y) {
        for (int32_t ink = 0; ink < kInks; ++ink) {
          std::memcpy(&planes[(size_t(ink) * count + y) * w], &page[(size_t(first + y) * kInks + ink) * w], size_t(w));
        }
      }
      MWIF_DO_PARAM d{kInks, count * w, planes.data(), kInks * w, count, first, 0};
      if (uint32_t code = MWIF_DoMicroWeave(handle_, &d)) return code;
    }
    MWIF_DO_PARAM end{kInks, 0, nullptr, 0, 0, 0, 1};
    return MWIF_DoMicroWeave(handle_, &end);
  }

  testkit::TempDir dir_;
  std::string weavePath_;
  TestStore store_;
  void* handle_ = nullptr;
};

testkit::RasterReplaySetup Replay(int32_t lines) {
  testkit::RasterReplaySetup setup;
  setup.columnUnit = setup.positionUnit = 20;
  const uint8_t codes[] = {1, 2, 3, 0};
  for (size_t i = 0; i < kInks; ++i) setup.routes.push_back({codes[i], -1, i, 0, 2});
  setup.planeCount = kInks;
  setup.planeWidth = PageSetup::kWidthBytes * PageSetup::kDotsPerByte;
  setup.planeHeight = size_t(lines);
  return setup;
}

TEST_F(Exports, RandomPagesInBandsReplayToTheirInput) {
  for (const auto& [lines, band] : {std::pair{400, 64}, std::pair{333, 17}}) {
    PageSetup page(store_, lines);
    ASSERT_EQ(MWIF_Initialize(&handle_, &page.init), 0u);
    const std::vector<uint8_t> image = RandomBand(lines, uint32_t(lines));
    ASSERT_EQ(Draw(image, lines, band), 0u);
    ASSERT_EQ(MWIF_Terminate(handle_), 0u);
    handle_ = nullptr;
    const std::vector<uint8_t> start = {0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, 0x14, 0x14, 0x1B, 0x28, 0x6D, 0x01,
                                        0x00, 0x00, 0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x01};
    ASSERT_GE(page.sink.bytes.size(), start.size());
    EXPECT_EQ(std::vector<uint8_t>(page.sink.bytes.begin(), page.sink.bytes.begin() + start.size()), start);
    const auto decoded = testkit::RasterStreamDecoder().Decode(page.sink.bytes);
    ASSERT_TRUE(decoded.Ok());
    const auto replay = testkit::ReplayRasterStream(decoded.commands, Replay(lines));
    ASSERT_TRUE(replay.Ok()) << int(replay.error) << " at " << replay.errorOffset;
    for (int32_t ink = 0; ink < kInks; ++ink) {
      size_t wrong = 0;
      for (int32_t y = 0; y < lines; ++y) {
        const uint8_t* line = image.data() + (size_t(y) * kInks + ink) * PageSetup::kWidthBytes;
        for (int32_t x = 0; x < PageSetup::kWidthBytes * 4; ++x) {
          wrong += replay.planes[size_t(ink)].At(size_t(y), size_t(x)) != ((line[x / 4] >> (6 - 2 * (x % 4))) & 3);
        }
      }
      EXPECT_EQ(wrong, 0u) << "ink " << ink << ", " << lines << " lines";
    }
  }
}

TEST_F(Exports, NullsAndOutOfRangeRecordsAreRefused) {
  PageSetup page(store_, 100);
  EXPECT_EQ(MWIF_Initialize(nullptr, &page.init), mwif::kBadArgument);
  EXPECT_EQ(MWIF_Initialize(&handle_, nullptr), mwif::kBadArgument);
  for (int32_t inks : {-1, 61}) {
    PageSetup bad(store_, 100);
    bad.init.inkNum = inks;
    EXPECT_EQ(MWIF_Initialize(&handle_, &bad.init), mwif::kBadArgument);
    EXPECT_EQ(handle_, nullptr);
  }
  PageSetup noLog(store_, 100);
  noLog.init.log = nullptr;
  EXPECT_EQ(MWIF_Initialize(&handle_, &noLog.init), mwif::kBadArgument);
  PageSetup noImage(store_, 100);
  noImage.init.p_image_info = nullptr;
  EXPECT_EQ(MWIF_Initialize(&handle_, &noImage.init), mwif::kBadArgument);
  PageSetup noBase(store_, 100);
  noBase.init.p_base_info = nullptr;
  EXPECT_EQ(MWIF_Initialize(&handle_, &noBase.init), mwif::kBadArgument);
  PageSetup zeroResolution(store_, 100);
  zeroResolution.image.image_res_x = 0;
  EXPECT_EQ(MWIF_Initialize(&handle_, &zeroResolution.init), mwif::kMissingValue);
  EXPECT_EQ(handle_, nullptr);
  MWIF_DO_PARAM d{};
  EXPECT_EQ(MWIF_DoMicroWeave(nullptr, &d), mwif::kBadArgument);
  EXPECT_EQ(MWIF_MoveDown(nullptr, 1, 0), mwif::kBadArgument);
  EXPECT_EQ(MWIF_Terminate(nullptr), mwif::kBadArgument);
  EXPECT_EQ(MWIF_Flush(nullptr), mwif::kBadArgument);
}

TEST_F(Exports, RequiredValuesMissingLeaveNoHandle) {
  for (int32_t id : {770, 771, 512, 513, 515, 1568}) {
    TestStore store;
    SampleStore(store, weavePath_);
    store.Remove(id);
    PageSetup page(store, 100);
    EXPECT_EQ(MWIF_Initialize(&handle_, &page.init), mwif::kMissingValue) << id;
    EXPECT_EQ(handle_, nullptr);
  }
  TestStore noPath;
  SampleStore(noPath, weavePath_);
  noPath.Remove(266);
  PageSetup page(noPath, 100);
  EXPECT_EQ(MWIF_Initialize(&handle_, &page.init), mwif::kBadArgument);
  noPath.Text(264, weavePath_);
  EXPECT_EQ(MWIF_Initialize(&handle_, &page.init), 0u) << "264 stands in for 266";
}

TEST_F(Exports, BandsAndPageEnds) {
  PageSetup page(store_, 200);
  ASSERT_EQ(MWIF_Initialize(&handle_, &page.init), 0u);
  const size_t setup = page.sink.bytes.size();
  std::vector<uint8_t> band = RandomBand(8, 1);
  MWIF_DO_PARAM empty{kInks, 16, band.data(), 64, 0, 0, 0};
  EXPECT_EQ(MWIF_DoMicroWeave(handle_, &empty), 0u);
  EXPECT_EQ(page.sink.bytes.size(), setup) << "no lines: nothing sent";
  MWIF_DO_PARAM fewerInks{kInks - 1, 16, band.data(), 48, 8, 0, 0};
  EXPECT_EQ(MWIF_DoMicroWeave(handle_, &fewerInks), mwif::kBadArgument);
  MWIF_DO_PARAM shortLines{kInks, 8, band.data(), 32, 8, 0, 0};
  EXPECT_EQ(MWIF_DoMicroWeave(handle_, &shortLines), mwif::kBadArgument) << "ink lines of 8 bytes, printed lines of 16";
  MWIF_DO_PARAM nothing{kInks, 16, nullptr, 64, 8, 0, 0};
  EXPECT_EQ(MWIF_DoMicroWeave(handle_, &nothing), mwif::kBadArgument);
  // Page end with data: the band is drawn and the page stays open.
  MWIF_DO_PARAM drawn{kInks, 16, band.data(), 64, 8, 0, 1};
  EXPECT_EQ(MWIF_DoMicroWeave(handle_, &drawn), 0u);
  MWIF_DO_PARAM next{kInks, 16, band.data(), 64, 8, 8, 0};
  EXPECT_EQ(MWIF_DoMicroWeave(handle_, &next), 0u) << "the page is still open";
  EXPECT_EQ(MWIF_MoveDown(handle_, 4, 16), mwif::kMissingValue) << "the engine takes no blank feed";
  MWIF_DO_PARAM end{kInks, 0, nullptr, 0, 0, 0, 1};
  EXPECT_EQ(MWIF_DoMicroWeave(handle_, &end), 0u);
}

// One engine weaving two layers takes bands of line sets: each line holds every ink's line, the
// inks inkOffset apart. A set whose last ink line would end past it is refused before the engine
// reads it.
TEST_F(Exports, LineSetsMustHoldEveryInkLine) {
  testkit::SampleWeaveOptions layered;
  layered.stackedLayers = 2;
  SampleStore(store_, WriteWeaveFile(dir_, "layers.bin", {{256, testkit::SampleWeaveResource(layered)}}));
  store_.Int(1645, 2);
  PageSetup page(store_, 200);
  ASSERT_EQ(MWIF_Initialize(&handle_, &page.init), 0u) << page.errText;
  const int32_t w = PageSetup::kWidthBytes;
  std::vector<uint8_t> band(size_t(8) * 2 * kInks * w, 0x55);
  MWIF_DO_PARAM planar{kInks, 8 * w, band.data(), 2 * kInks * w, 8, 0, 0};
  EXPECT_EQ(MWIF_DoMicroWeave(handle_, &planar), mwif::kBadArgument) << "the fourth ink line starts 3 x 128 bytes on";
  MWIF_DO_PARAM sets{kInks, w, band.data(), 2 * kInks * w, 8, 0, 0};
  EXPECT_EQ(MWIF_DoMicroWeave(handle_, &sets), 0u);
}

TEST_F(Exports, APageWithoutInksTakesNoBand) {
  PageSetup page(store_, 200);
  ASSERT_EQ(MWIF_Initialize(&handle_, &page.init), 0u);
  // A job whose page names no inks: the engine would weave every ink of its resource.
  static_cast<mwif::WeaveJobContext*>(handle_)->inkCount = 0;
  std::vector<uint8_t> band = RandomBand(8, 3);
  MWIF_DO_PARAM d{kInks, 8 * PageSetup::kWidthBytes, band.data(), kInks * PageSetup::kWidthBytes, 8, 0, 0};
  EXPECT_EQ(MWIF_DoMicroWeave(handle_, &d), mwif::kBadArgument);
}

TEST_F(Exports, ALayerCountPastAByteIsRefused) {
  store_.Int(1645, 256); // the engine's page would take it as 0 layers
  PageSetup page(store_, 200);
  EXPECT_EQ(MWIF_Initialize(&handle_, &page.init), mwif::kBadArgument);
}

struct EngineTextCase {
  uint32_t code;
  const char* text;
};

TEST(EngineErrors, TextByCodeAndTheResultCode) {
  for (const EngineTextCase& c :
       {EngineTextCase{1, "Core Module Error"}, {100, "Core Module Error"}, {101, "Resource Module Error"},
        {250, "Logic Engine Module Error"}, {301, "RXL/T Command Module Error"}, {500, "Raster data Buffering Module Error"},
        {501, "Decompress Module Error"}, {700, "Simple Trandform Module Error"},
        {701, "Simple Trandform Resource Module Error"}, {900, "API Error"}, {901, "Unknown Error"},
        {0x40522, "Unknown Error"}}) {
    EXPECT_STREQ(mwif::EngineErrorText(c.code), c.text) << c.code;
  }
  testkit::TempDir dir;
  DiagLog log{};
  std::snprintf(log.error_log_path, sizeof log.error_log_path, "%s/ErrStrInfo.log", dir.Path().c_str());
  mwif::WeaveJobContext* context = mwif::NewContext();
  ASSERT_NE(context, nullptr);
  char message[27] = {}; // holds the first message and its NUL, not the second
  context->trace.log = &log;
  context->errText = message;
  context->errTextSize = sizeof message;
  EXPECT_EQ(mwif::EngineResult(*context, 0), 0u);
  EXPECT_EQ(mwif::EngineResult(*context, 1), 0x7F200001u);
  EXPECT_STREQ(message, "MW : Core Module Error(1)\n");
  EXPECT_EQ(mwif::EngineResult(*context, 0x40522), 0x7F240522u);
  EXPECT_STREQ(message, "") << "a message longer than the caller's buffer is not cut";
  EXPECT_STREQ(log.last_error, "MW : Unknown Error(263458)\n");
  EXPECT_EQ(testkit::ReadFileText(log.error_log_path), "MW : Core Module Error(1)\nMW : Unknown Error(263458)\n");
  mwif::FreeContext(context);
}

TEST_F(Exports, APageStartWhileThePageIsOpenFailsAndDestroysTheContext) {
  PageSetup page(store_, 100);
  TraceOn(page);
  ASSERT_EQ(MWIF_Initialize(&handle_, &page.init), 0u);
  EXPECT_EQ(MWIF_Initialize(&handle_, &page.init), 0x7F240522u);
  EXPECT_EQ(handle_, nullptr);
  EXPECT_STREQ(page.log.last_error, "MW : Unknown Error(263458)\n");
  EXPECT_STREQ(page.errText, "MW : Unknown Error(263458)\n");
}

TEST_F(Exports, TerminateAfterAFailedFlushFreesTheContext) {
  PageSetup page(store_, 100);
  ASSERT_EQ(MWIF_Initialize(&handle_, &page.init), 0u);
  MWIF_DO_PARAM end{kInks, 0, nullptr, 0, 0, 0, 1};
  ASSERT_EQ(MWIF_DoMicroWeave(handle_, &end), 0u);
  EXPECT_NE(MWIF_Flush(handle_), 0u) << "no page to end";
  EXPECT_EQ(MWIF_Terminate(handle_), 0u);
  handle_ = nullptr;
}

TEST_F(Exports, FlushEndsThePageAndStartsTheNext) {
  PageSetup page(store_, 100);
  ASSERT_EQ(MWIF_Initialize(&handle_, &page.init), 0u);
  const size_t first = page.sink.bytes.size();
  EXPECT_EQ(MWIF_Flush(handle_), 0u);
  EXPECT_EQ(page.sink.bytes.size(), 2 * first) << "the next page's setup again";
  EXPECT_EQ(Draw(RandomBand(100, 5), 100, 50), 0u);
}

TEST_F(Exports, ARefusedChunkFailsTheCallThatSentIt) {
  PageSetup page(store_, 100);
  page.sink.refuseChunk = 1; // ESC ( m of the page setup
  EXPECT_EQ(MWIF_Initialize(&handle_, &page.init) & 0xFFFFFF00u, 0x7F230300u);
  EXPECT_EQ(handle_, nullptr);
  EXPECT_EQ(page.sink.bytes.size(), 9u) << "ESC ( D stays sent";
}

} // namespace
