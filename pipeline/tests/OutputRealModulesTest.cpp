// Pages of the sample printer through the exports on the real modules (the set mksamples writes,
// with dotscreen64, passweave64 and libinkmeter beside it): the stream is the command resource's
// groups around passweave64's printer commands, alike with the spool ring on and off; the dots it
// prints are the lines the same job hands the recording fake passweave64; the page's ink amounts
// are libinkmeter's; chartgen's full chart prints on one worker and on eight alike.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <span>

#include "CommandResource.h"
#include "InkConsumptionClient.h"
#include "InstanceFixture.h"
#include "JobControllerInterface.h"
#include "OutputStageBase.h"
#include "ParamTable.h"
#include "SampleRoadFixture.h"
#include "SpoolerSink.h"
#include "TrovParamIds.h"
#include "ValueCallbacks.h"
#include "testkit/FakeControl.h"
#include "testkit/FakeModules.h"
#include "testkit/PageBuilder.h"
#include "testkit/RasterStreamDecoder.h"
#include "testkit/RasterStreamReplay.h"
#include "testkit/RecordingSpool.h"

namespace pipeline::test {
namespace {

using testkit::RasterCommandKind;

// The sample's halftone output order of the inks, as passweave64 prints them: C, M, Y, K.
constexpr uint8_t kInkCodes[] = {1, 2, 3, 0};

using InkPlanes = std::vector<testkit::RasterPlane>;

struct JobOptions {
  int32_t ringMiB = 0;
  int32_t threads = 1;
  int32_t patches = 1;
  int32_t bandLines = 32;
  bool thinCyan = false; // cyan on every other pixel only
  bool askTheModule = false;
  int32_t refuseCall = -1; // the spool function's call that answers 0
};

struct JobOutcome {
  uint32_t startPage = TROV_OK;
  std::vector<uint8_t> stream;
  std::vector<uint8_t> head; // groups 0, 2, 3, 4, 14
  std::vector<uint8_t> tail; // groups 7, 8, 9
  std::vector<int32_t> inkAmounts;
  std::vector<uint64_t> dotCounts;
  // What a client of its own gets from libinkmeter for the page's counts (1296) and job values.
  std::vector<int32_t> moduleAmounts;
};

class OutputRealModules : public InstanceFixture {
protected:
  // The sample set in dir with the real modules beside it, passweave64 being the one given.
  static void MakeSampleSet(const testkit::TempDir& dir, const char* passweave) {
    SampleModules modules = RealModules();
    modules.passweave = passweave;
    CopySampleSet(dir, modules);
  }
  void SetUp() override {
    TraceTo(0);
    MakeSampleSet(dir_, PASSWEAVE64_PATH);
  }
  void TearDown() override {
    if (handle_ != nullptr) TROV_DeleteInstance(handle_);
    handle_ = nullptr;
  }
  void Set(int32_t id, int32_t value) { ASSERT_EQ(Instance().Store().SetValue(id, &value, 1, true), TROV_OK) << id; }

  std::vector<uint8_t> GroupBytes(const std::string& folder, std::initializer_list<int32_t> groups) {
    return CommandGroupBytes(folder + "/commands.res", Instance(), groups);
  }

  // One chart page of `patches` patches, 64 lines high, in bands of bandLines, from the set in folder.
  JobOutcome RunJob(const std::string& folder, const JobOptions& options) {
    JobOutcome out;
    spool_.Reset();
    const std::string ini = folder + "/bandpipe64.ini";
    uint32_t r = TrovCreate(&handle_, ini.c_str(), 1, true,
                            reinterpret_cast<TROV_ANY_SPOOL_FUNC>(&testkit::RecordingSpool::Extended), &spool_,
                            LibraryInstanceHooks(), Folders());
    EXPECT_EQ(r, TROV_OK) << TraceFile("ErrStrInfo.log");
    if (r != TROV_OK) return out;
    Set(outid::kRingSize, options.ringMiB);
    Set(paramid::kHtThreadNum, options.threads);
    Set(outid::kInkAmountCalc, 1);
    // As chartgen raises the record limits for its chart.
    for (int32_t id : {278, 279, 281, 282, 283}) Set(id, 200);
    if (options.refuseCall >= 0) spool_.AnswerAt(static_cast<size_t>(options.refuseCall), 0);
    EXPECT_EQ(TROV_StartJob(handle_), TROV_OK) << Details();
    testkit::ChartShape shape;
    shape.resX = shape.resY = 720;
    shape.patches = options.patches;
    testkit::Page page = testkit::MakeChartPage(shape);
    r = TROV_StartPage(handle_, &page.base, page.ImageCount(), page.images.data(), page.ConvCount(), page.convs.data());
    out.startPage = r;
    if (options.refuseCall < 0) {
      EXPECT_EQ(r, TROV_OK) << Details();
    }
    if (r != TROV_OK) return out;
    for (int32_t top = 0; top < shape.height; top += options.bandLines) {
      const int32_t bottom = std::min(top + options.bandLines, shape.height);
      testkit::Band band = testkit::MakeChartBand(shape, top, bottom);
      // Every ink but magenta gets a ramp that differs from pixel to pixel and band to band.
      std::vector<uint8_t>& pixels = *band.pixels.front();
      for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i % 4 == 1 || (options.thinCyan && i % 8 == 0)
                        ? 0
                        : static_cast<uint8_t>((i / 4) * 37 + size_t(top) * 11 + (i % 4) * 50);
      r = TROV_BandOut2(handle_, band.AreaCount(), band.areas.data(), band.BitmapCount(), band.bitmaps2.data(),
                        bottom == shape.height);
      EXPECT_EQ(r, TROV_OK) << Details();
      if (r != TROV_OK) return out;
    }
    EXPECT_EQ(TROV_EndPage(handle_, 1), TROV_OK) << Details();
    EXPECT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();
    out.stream = spool_.Bytes();
    out.head = GroupBytes(folder, {0, 2, 3, 4, 14});
    out.tail = GroupBytes(folder, {7, 8, 9});
    Instance().ReadInts(outid::kInkAmount, out.inkAmounts);
    std::vector<uint8_t> counts(1024);
    int32_t n = static_cast<int32_t>(counts.size());
    if (Instance().Store().GetValues(outid::kDotCounts, counts.data(), &n, false) == TROV_OK)
      for (int32_t i = 0; i + 8 <= n; i += 8) {
        uint64_t v = 0;
        std::memcpy(&v, &counts[static_cast<size_t>(i)], 8);
        out.dotCounts.push_back(v);
      }
    if (options.askTheModule) out.moduleAmounts = ModuleAmounts(folder, page, out.dotCounts);
    EXPECT_EQ(TROV_DeleteInstance(handle_), TROV_OK);
    handle_ = nullptr;
    return out;
  }

  // One page of the counts through a client of the test's own, over the instance's store.
  std::vector<int32_t> ModuleAmounts(const std::string& folder, const testkit::Page& page,
                                     const std::vector<uint64_t>& counts) {
    char text[kStageTextCapacity] = {};
    InkConsumptionClient client;
    std::vector<int32_t> amounts(4, -1);
    EXPECT_EQ(client.Create((folder + "/libinkmeter.so").c_str(), (folder + "/inkmeter.res").c_str(), nullptr, text),
              TROV_OK)
        << text;
    const IMAGE_INFO& first = page.images[0];
    const int32_t args[4] = {first.image_size_x, first.image_size_y, first.image_res_x, first.image_res_y};
    EXPECT_EQ(client.StartJob(), TROV_OK) << text;
    EXPECT_EQ(client.SetJobParams(&Instance().Store(), args), TROV_OK) << text;
    // The count opens and closes the page itself.
    EXPECT_EQ(client.AddPageDotCount(static_cast<int32_t>(counts.size() / 3), counts.data(), 0, 0), TROV_OK) << text;
    EXPECT_EQ(client.EndJob(), TROV_OK) << text;
    int32_t num = static_cast<int32_t>(amounts.size());
    EXPECT_EQ(client.GetValue(SVIDS32_SV_INK_AMOUNT, amounts.data(), &num), TROV_OK) << text;
    EXPECT_EQ(client.Delete(), TROV_OK) << text;
    return amounts;
  }

  // The stream between the groups, which must frame it.
  static std::span<const uint8_t> Raster(const JobOutcome& job) {
    EXPECT_GT(job.stream.size(), job.head.size() + job.tail.size());
    if (job.stream.size() <= job.head.size() + job.tail.size()) return {};
    EXPECT_TRUE(std::equal(job.head.begin(), job.head.end(), job.stream.begin()));
    EXPECT_TRUE(std::equal(job.tail.rbegin(), job.tail.rend(), job.stream.rbegin()));
    return {job.stream.data() + job.head.size(), job.stream.size() - job.head.size() - job.tail.size()};
  }

  static constexpr size_t kPlaneWidth = 44 * 720 + 64;
  static constexpr size_t kPlaneHeight = 64 + 64;

  // passweave64's printer commands replayed into dots, one plane per ink of kInkCodes.
  static InkPlanes Replay(const std::vector<testkit::RasterCommand>& commands) {
    testkit::RasterReplaySetup setup;
    setup.columnUnit = setup.positionUnit = 20; // 14400ths of an inch: one 720 dpi dot
    for (size_t i = 0; i < std::size(kInkCodes); ++i) setup.routes.push_back({kInkCodes[i], -1, i, 0, 2});
    setup.planeCount = std::size(kInkCodes);
    setup.planeWidth = kPlaneWidth;
    setup.planeHeight = kPlaneHeight;
    const testkit::RasterReplayResult replay = testkit::ReplayRasterStream(commands, setup);
    EXPECT_TRUE(replay.Ok()) << testkit::RasterStreamMessage(replay.error) << " at " << replay.errorOffset;
    return replay.planes;
  }

  // The lines the recording fake was handed, laid out as the replay lays out the printed dots.
  static InkPlanes HandedLines(std::span<const uint8_t> raster) {
    InkPlanes planes(std::size(kInkCodes), {kPlaneWidth, kPlaneHeight, std::vector<uint8_t>(kPlaneWidth * kPlaneHeight)});
    auto u32 = [&](size_t at) {
      uint32_t v = 0;
      for (int i = 0; i < 4; ++i) v |= uint32_t(raster[at + size_t(i)]) << (8 * i);
      return v;
    };
    size_t at = 0;
    while (at + testkit::kFakeWeaveLinesHeaderSize <= raster.size() &&
           std::memcmp(&raster[at], testkit::kFakeWeaveLinesTag, 4) == 0) {
      const auto first = static_cast<int32_t>(u32(at + 5));
      const uint32_t lines = u32(at + 9), inks = u32(at + 13), lineBytes = u32(at + 17);
      const size_t size = size_t{lines} * inks * lineBytes;
      const uint8_t* data = &raster[at + testkit::kFakeWeaveLinesHeaderSize];
      at += testkit::kFakeWeaveLinesHeaderSize + size;
      if (at > raster.size()) break;
      for (uint32_t k = 0; k < inks && k < std::size(kInkCodes); ++k)
        for (uint32_t y = 0; y < lines; ++y)
          for (size_t x = 0; x < size_t{lineBytes} * 4; ++x) {
            const uint8_t dot = (data[(size_t{k} * lines + y) * lineBytes + x / 4] >> (6 - 2 * (x % 4))) & 3;
            const int64_t row = int64_t{first} + y;
            if (dot != 0 && row >= 0 && size_t(row) < kPlaneHeight && x < kPlaneWidth)
              planes[k].dots[size_t(row) * kPlaneWidth + x] = dot;
          }
    }
    EXPECT_EQ(at, raster.size()) << "the fake's lines end before the page's groups";
    return planes;
  }

  testkit::RecordingSpool spool_;
};

TEST_F(OutputRealModules, TwoBandPageIsFramedByTheGroupsAndDecodesAlikeWithAndWithoutTheRing) {
  std::vector<uint8_t> first;
  for (int32_t ring : {0, 4}) {
    SCOPED_TRACE(testing::Message() << "ring " << ring << " MiB");
    const JobOutcome job = RunJob(dir_.Path(), {ring, 1, 1, 32});
    const std::span<const uint8_t> raster = Raster(job);
    ASSERT_FALSE(raster.empty());
    ASSERT_EQ(raster[0], 0x1B);
    const testkit::RasterStreamDecodeResult decoded = testkit::RasterStreamDecoder().Decode(raster);
    ASSERT_TRUE(decoded.Ok()) << testkit::RasterStreamMessage(decoded.error) << " at " << decoded.errorOffset;
    ASSERT_GE(decoded.commands.size(), 4u);
    EXPECT_EQ(decoded.commands[0].kind, RasterCommandKind::kRasterUnit);
    EXPECT_EQ(decoded.commands[1].kind, RasterCommandKind::kEscM);
    EXPECT_EQ(decoded.commands[2].kind, RasterCommandKind::kDotSize);
    size_t blocks = 0;
    for (const auto& c : decoded.commands) blocks += c.kind == RasterCommandKind::kRasterData;
    EXPECT_GT(blocks, 0u);
    // Every block from the first raster command on went out under the raster data kind.
    bool raster221 = false;
    for (const auto& block : spool_.Blocks()) {
      if (block.bytes.size() >= 2 && block.bytes[0] == 0x1B && block.bytes[1] == 0x69) raster221 = true;
      if (raster221 && block.bytes.size() >= 2 && block.bytes[0] == 0x1B && block.bytes[1] == 0x69) {
        EXPECT_EQ(block.kind, kKindRaster);
      }
    }
    EXPECT_TRUE(raster221);
    if (first.empty()) first = job.stream;
    else EXPECT_EQ(job.stream, first) << "the ring changed the stream";
  }
}

// passweave64 writes its job set-up while it is initialised for the page; the stage holds it
// until the page's groups are out. A refusal of that held output fails the page start.
TEST_F(OutputRealModules, ARefusedHeldWeaveSetUpFailsThePageStart) {
  const JobOutcome job = RunJob(dir_.Path(), {});
  int32_t first = -1;
  size_t at = 0;
  const auto blocks = spool_.Blocks();
  for (size_t i = 0; i < blocks.size() && first < 0; ++i) {
    if (at == job.head.size()) first = static_cast<int32_t>(i);
    at += blocks[i].bytes.size();
  }
  ASSERT_GE(first, 0) << "no block starts where the page's groups end";
  JobOptions refusing;
  refusing.refuseCall = first;
  const JobOutcome refused = RunJob(dir_.Path(), refusing);
  EXPECT_EQ(refused.startPage & 0xFF000000u, TROV_ERR_SPOOL);
}

TEST_F(OutputRealModules, PrintedDotsAreTheLinesTheSameJobHandsTheRecordingWeave) {
  const JobOutcome real = RunJob(dir_.Path(), {});
  const testkit::RasterStreamDecodeResult decoded = testkit::RasterStreamDecoder().Decode(Raster(real));
  ASSERT_TRUE(decoded.Ok()) << testkit::RasterStreamMessage(decoded.error) << " at " << decoded.errorOffset;
  const InkPlanes printed = Replay(decoded.commands);
  ASSERT_EQ(printed.size(), std::size(kInkCodes));

  testkit::TempDir fakeDir;
  MakeSampleSet(fakeDir, FAKE_PASSWEAVE64_PATH);
  testkit::FakeModule weave(fakeDir.File("passweave64.so"));
  weave.SetSetting("copyLines", 1);
  const JobOutcome fake = RunJob(fakeDir.Path(), {});
  const InkPlanes handed = HandedLines(Raster(fake));
  size_t dots = 0;
  for (size_t k = 0; k < printed.size(); ++k) {
    size_t wrong = 0;
    for (size_t i = 0; i < printed[k].dots.size(); ++i) {
      wrong += printed[k].dots[i] != handed[k].dots[i];
      dots += printed[k].dots[i] != 0;
    }
    EXPECT_EQ(wrong, 0u) << "ink " << int(kInkCodes[k]);
  }
  EXPECT_GT(dots, 0u);
}

// Value 1301 after the job holds libinkmeter's amounts for the page's dot counts, as a client of
// the test's own gets them for the same counts and job values; an ink without dots (magenta)
// carries only the module's fixed share (its flushing and cleaning).
TEST_F(OutputRealModules, InkAmountsAreLibinkmetersForThePageDots) {
  JobOptions options;
  options.askTheModule = true;
  const JobOutcome job = RunJob(dir_.Path(), options);
  // INKSET_ALL(prt) of the sample: C, M, Y, K, three counts per ink at 2 bits.
  ASSERT_EQ(job.inkAmounts.size(), 4u);
  ASSERT_EQ(job.dotCounts.size(), 12u);
  EXPECT_EQ(job.dotCounts[3] + job.dotCounts[4] + job.dotCounts[5], 0u);
  EXPECT_GT(job.dotCounts[0] + job.dotCounts[1] + job.dotCounts[2], 0u);
  EXPECT_EQ(job.inkAmounts, job.moduleAmounts);
  for (int32_t amount : job.inkAmounts) EXPECT_GT(amount, 0);
}

// Every value the output stage reads on this road is declared by the sample print-mode file.
TEST_F(OutputRealModules, TheSamplePrintModeFileDeclaresEveryValueTheOutputStageReads) {
  ASSERT_EQ(TrovCreate(&handle_, (dir_.Path() + "/bandpipe64.ini").c_str(), 1, true,
                       reinterpret_cast<TROV_ANY_SPOOL_FUNC>(&testkit::RecordingSpool::Extended), &spool_,
                       LibraryInstanceHooks(), Folders()),
            TROV_OK);
  const int32_t ids[] = {265, 266, 268, 289, 300, 314, 315, 770, 771, 786, 1295, 1296, 1299, 1301,
                         1566, 1567, 1568, 1610, 1645, 2341, 2342};
  for (int32_t id : ids) {
    const ParamEntry* entry = Instance().Store().Table()->FindEntry(id);
    EXPECT_TRUE(entry != nullptr && entry->type != 0) << id;
  }
}

// chartgen's full chart (41 patches, 43 conversions, one out-group over them all) in 8-line
// bands prints: its printer commands decode between the groups.
TEST_F(OutputRealModules, FullChartPagePrints) {
  const JobOutcome job = RunJob(dir_.Path(), {0, 1, 41, 8});
  const testkit::RasterStreamDecodeResult decoded = testkit::RasterStreamDecoder().Decode(Raster(job));
  ASSERT_TRUE(decoded.Ok()) << testkit::RasterStreamMessage(decoded.error) << " at " << decoded.errorOffset;
  size_t blocks = 0;
  for (const auto& c : decoded.commands) blocks += c.kind == RasterCommandKind::kRasterData;
  EXPECT_GT(blocks, 0u);
}

// The halftone workers and the spool ring's thread on the real modules: a chart of 3 patches
// (5 conversions) prints the same stream and amounts on 8 workers with the ring as on one without.
TEST_F(OutputRealModules, ConcurrentEightWorkersAndTheRingPrintAsOneWorker) {
  const JobOutcome one = RunJob(dir_.Path(), {0, 1, 3, 16});
  const JobOutcome eight = RunJob(dir_.Path(), {4, 8, 3, 16});
  ASSERT_FALSE(Raster(one).empty());
  EXPECT_EQ(eight.stream, one.stream);
  EXPECT_EQ(eight.inkAmounts, one.inkAmounts);
}

} // namespace
} // namespace pipeline::test
