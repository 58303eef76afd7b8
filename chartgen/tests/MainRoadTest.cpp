// chartgen's main job on the real modules: the set mksamples writes, with bandpipe64.so,
// dotscreen64.so, passweave64.so and libinkmeter.so beside it, printed to a ".prn" that decodes
// command by command between the command resource's groups and replays into dots that stay on
// the canvas, print only the patch's ink and grow with its IDF value; the same job on a recording
// fake passweave64 hands it the very lines the printer data print.
#include <algorithm>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "ChartRender.h"
#include "ChartRun.h"
#include "ChartTestSupport.h"
#include "platform/Process.h"
#include "testkit/FakeModules.h"
#include "testkit/RasterStreamDecoder.h"
#include "testkit/RasterStreamReplay.h"
#include "testkit/HostSection.h"
#include "testkit/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testkit::RasterCommandKind;

constexpr int32_t kDpi = 720;

// The sample set with the modules beside it, as the README's main job has it; a copy of the set
// in from when one is given.
void MakeSampleSet(const testkit::TempDir& dir, const char* passweave, const testkit::TempDir* from = nullptr) {
  if (from != nullptr) {
    for (const auto& entry : fs::directory_iterator(from->Path()))
      if (entry.path().extension() != ".so" && entry.path().extension() != ".prn")
        fs::copy(entry.path(), dir.File(entry.path().filename().string()), fs::copy_options::recursive);
  } else {
    charttest::CopySampleSet(dir.Path());
  }
  charttest::CopyModules(dir.Path(), passweave);
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> bytes;
  for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
  return bytes;
}

// The sample command resource's groups at 720 x 720 dpi, assembled by hand: job and page start
// (groups 0, 2, 3, 4, 14) ahead of the raster, page end, job end and the instance's end (7, 8, 9,
// 10) after it.
const std::vector<uint8_t> kHead = [] {
  std::vector<uint8_t> b = Bytes({0x1B, '(', 'R', 4, 0, 'T', 'R', 'O', 'V'});          // 0
  for (const auto& g : {Bytes({0x1B, '(', 'U', 4, 0, 0xD0, 0x02, 0xD0, 0x02}),          // 2: 720, 720
                        Bytes({0x1B, '(', 'D', 4, 0, 0x00, 0x00, 0x02, 0xD0}),          // 3: 720 big-endian
                        Bytes({0x1B, '(', 'S', 2, 0, 0xD0, 0x02}),                      // 4: value 2999 absent
                        Bytes({0x1B, '(', 'L', 8, 0, 0xD0, 0x02, 0, 0, 0, 0, 0, 0})})   // 14: 64-bit 720
    b.insert(b.end(), g.begin(), g.end());
  return b;
}();
const std::vector<uint8_t> kTail = Bytes({0x1B, '(', 'K', 4, 0, 1, 2, 3, 0x98,  // 7: checksum of the bytes before
                                          0x1B, '(', 'F', 1, 0, 0,             // 8
                                          0x1B, '(', 'E', 1, 0, 0,             // 9
                                          0x1B, '(', 'T', 1, 0, 1});           // 10

struct Chart {
  double paperWidth = 25;
  int32_t lower = 0;
  int32_t interval = 25;
  int32_t patches = 17;
  int32_t mode = 1;
  std::vector<std::string> Arguments(const std::string& output) const {
    return {"/S", "chartgen.ini", "/M", std::to_string(mode), "/N", "Rough", "/W", std::to_string(paperWidth), "/L",
            std::to_string(lower), "/I", std::to_string(interval), "/O", output};
  }
  // Canvas and patch geometry as chartgen composes the page.
  size_t CanvasWidth() const { return static_cast<size_t>(kDpi * (paperWidth - 0.8)); }
  static constexpr size_t kCanvasHeight = 900;
  static constexpr size_t kLabelRows = 468; // 0.65 inch
  // The patch rows of the sample image, clear of the blank gap around each patch.
  static constexpr size_t kPatchTop = kLabelRows + 16, kPatchBottom = kLabelRows + 360 - 16;
  static size_t Left(int32_t p, double pitch = 0.7833) {
    return static_cast<size_t>(p * pitch * kDpi) + static_cast<size_t>(kDpi * 2.9581);
  }
};
const Chart kSmall{};               // 25-inch paper, IDF 0 to 400 by 25: 17 patches, a narrower canvas

const Chart kRough{44, 0, 10, 41};  // the README's main job

// The ink planes of a page, one 2-bit dot code per pixel, by ink code.
using InkPlanes = std::map<uint8_t, testkit::RasterPlane>;

// The sample's halftone output order of the inks, as passweave64 prints them: C, M, Y, K.
constexpr uint8_t kInkCodes[] = {1, 2, 3, 0};
constexpr uint8_t kCyan = 1;
constexpr uint8_t kBlack = 0;

class MainRoadTest : public testing::Test {
protected:
  // The printer data between the groups, decoded and replayed onto planes a little larger than
  // the paper, so that a dot off the canvas shows.
  static InkPlanes Replay(const std::vector<uint8_t>& prn, const Chart& chart) {
    EXPECT_GT(prn.size(), kHead.size() + kTail.size());
    EXPECT_TRUE(std::equal(kHead.begin(), kHead.end(), prn.begin()));
    EXPECT_TRUE(std::equal(kTail.rbegin(), kTail.rend(), prn.rbegin()));
    const std::span<const uint8_t> raster(prn.data() + kHead.size(), prn.size() - kHead.size() - kTail.size());
    const testkit::RasterStreamDecodeResult decoded = testkit::RasterStreamDecoder().Decode(raster);
    EXPECT_TRUE(decoded.Ok()) << testkit::RasterStreamMessage(decoded.error) << " at " << decoded.errorOffset;
    testkit::RasterReplaySetup setup;
    setup.columnUnit = setup.positionUnit = 20; // 14400ths of an inch: one 720 dpi dot
    for (size_t i = 0; i < std::size(kInkCodes); ++i) setup.routes.push_back({kInkCodes[i], -1, i, 0, 2});
    setup.planeCount = std::size(kInkCodes);
    setup.planeWidth = static_cast<size_t>(chart.paperWidth * kDpi) + 64;
    setup.planeHeight = Chart::kCanvasHeight + 64;
    const testkit::RasterReplayResult replay = testkit::ReplayRasterStream(decoded.commands, setup);
    EXPECT_TRUE(replay.Ok()) << testkit::RasterStreamMessage(replay.error) << " at " << replay.errorOffset << ", row "
                             << replay.row << ", column " << replay.column;
    InkPlanes planes;
    for (size_t i = 0; i < replay.planes.size(); ++i) planes[kInkCodes[i]] = replay.planes[i];
    return planes;
  }

  static int RunChartgen(const testkit::TempDir& dir, const Chart& chart, const std::string& output) {
    const platform::ProcessOutcome run = platform::RunProgram(CHARTGEN_PATH, chart.Arguments(output), dir.Path());
    EXPECT_EQ(run.status, platform::ProcessStatus::Exited);
    return run.exitCode;
  }
};

// The dots of one plane in a rectangle: count of dots and sum of their codes.
struct DotTally {
  size_t dots = 0;
  size_t weight = 0;
};
// Rows are walked through plain pointers: test code builds unoptimised, and these loops run over
// every dot of a 44-inch page.
DotTally Tally(const testkit::RasterPlane& plane, size_t top, size_t bottom, size_t left, size_t right) {
  DotTally t;
  const size_t end = std::min(right, plane.width);
  for (size_t y = top; y < bottom && y < plane.height; ++y) {
    const uint8_t* row = plane.dots.data() + y * plane.width;
    for (size_t x = left; x < end; ++x) {
      const uint8_t d = row[x];
      t.dots += d != 0;
      t.weight += d;
    }
  }
  return t;
}

// What every chart page must show: dots only on the canvas, patches of cyan alone, the labels
// above them in black.
void ExpectChartPage(const InkPlanes& planes, const Chart& chart) {
  const size_t width = chart.CanvasWidth();
  for (const auto& [ink, plane] : planes) {
    ASSERT_GT(plane.width, width);
    const DotTally right = Tally(plane, 0, plane.height, width, plane.width);
    const DotTally below = Tally(plane, Chart::kCanvasHeight, plane.height, 0, plane.width);
    EXPECT_EQ(right.dots + below.dots, 0u) << "ink " << int(ink) << " prints off the canvas";
  }
  for (int32_t p = 0; p < chart.patches; ++p) {
    SCOPED_TRACE(testing::Message() << "patch " << p << ", IDF " << chart.lower + p * chart.interval);
    for (const auto& [ink, plane] : planes) {
      const DotTally t = Tally(plane, Chart::kPatchTop, Chart::kPatchBottom, Chart::Left(p) + 16, Chart::Left(p + 1) - 16);
      if (ink == kCyan && chart.lower + p * chart.interval > 0) {
        EXPECT_GT(t.dots, 0u);
      } else {
        EXPECT_EQ(t.dots, 0u) << "ink " << int(ink);
      }
    }
  }
  EXPECT_GT(Tally(planes.at(kBlack), 0, Chart::kLabelRows, 0, width).dots, 0u) << "no labels";
}

// The cyan of each patch against its IDF value: none at 0, more ink at every step (the patches
// ask for a quarter of full ink at 100 %, so that even 400 % does not saturate the screen).
void ExpectDotsGrowWithTheIdf(const InkPlanes& planes, const Chart& chart) {
  std::vector<size_t> weights;
  for (int32_t p = 0; p < chart.patches; ++p)
    weights.push_back(
        Tally(planes.at(kCyan), Chart::kPatchTop, Chart::kPatchBottom, Chart::Left(p) + 16, Chart::Left(p + 1) - 16)
            .weight);
  std::string all;
  for (size_t w : weights) all += " " + std::to_string(w);
  if (chart.lower == 0) {
    EXPECT_EQ(weights.front(), 0u) << "weights:" << all;
  }
  for (size_t p = 1; p < weights.size(); ++p) EXPECT_GT(weights[p], weights[p - 1]) << "patch " << p << ", weights:" << all;
}

// The same job in this process, on the recording fake passweave64: the lines it was handed, laid
// out as the replay lays out the printed dots (ink k of the band is the k-th of kInkCodes).
InkPlanes LinesHandedToTheFake(const testkit::TempDir& dir, const Chart& chart, size_t width, size_t height) {
  testkit::FakeModule weave(dir.File("passweave64.so"));
  weave.SetSetting("copyLines", 1);
  std::ifstream in(dir.File("chartgen.ini"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* key : {"config_path=", "htm2_mdl_path=", "htm2_ini_path=", "image_path=", "additional_image_path="}) {
    const size_t at = text.find(std::string("\n") + key) + 1 + std::string(key).size();
    text.insert(at, dir.Path() + "/");
  }
  const std::string settings = dir.Write("absolute.ini", text);
  std::vector<std::string> arguments = chart.Arguments(dir.File("fake.prn"));
  arguments[1] = settings;
  std::vector<const char*> argv{"chartgen"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  int32_t code = -1;
  const std::string printed = charttest::StdoutOf([&] {
    chartgen::ChartRun run;
    code = chartgen::PrepareChart(static_cast<int>(argv.size()), argv.data(), run);
    if (code == 0) code = chartgen::RenderChart(run);
    chartgen::ReleaseRun(run);
  });
  EXPECT_EQ(code, 0) << printed;
  if (code != 0) return {};

  const std::vector<uint8_t> prn = testkit::ReadFileBytes(dir.File("fake.prn"));
  InkPlanes planes;
  for (uint8_t ink : kInkCodes) planes[ink] = {width, height, std::vector<uint8_t>(width * height, 0)};
  EXPECT_TRUE(std::equal(kHead.begin(), kHead.end(), prn.begin()));
  EXPECT_TRUE(std::equal(kTail.rbegin(), kTail.rend(), prn.rbegin()));
  auto u32 = [&](size_t at) {
    return uint32_t(prn[at]) | uint32_t(prn[at + 1]) << 8 | uint32_t(prn[at + 2]) << 16 | uint32_t(prn[at + 3]) << 24;
  };
  size_t at = kHead.size();
  size_t blocks = 0;
  size_t outside = 0;
  while (at + testkit::kFakeWeaveLinesHeaderSize <= prn.size() - kTail.size() &&
         std::memcmp(&prn[at], testkit::kFakeWeaveLinesTag, 4) == 0) {
    const auto first = static_cast<int32_t>(u32(at + 5));
    const uint32_t lines = u32(at + 9), inks = u32(at + 13), lineBytes = u32(at + 17);
    if (lines != 0) {
      EXPECT_EQ(inks, std::size(kInkCodes));
    }
    const uint8_t* data = &prn[at + testkit::kFakeWeaveLinesHeaderSize];
    at += testkit::kFakeWeaveLinesHeaderSize + size_t{lines} * inks * lineBytes;
    if (at > prn.size()) break;
    ++blocks;
    for (uint32_t k = 0; k < inks && k < std::size(kInkCodes); ++k) {
      uint8_t* dots = planes[kInkCodes[k]].dots.data();
      for (uint32_t y = 0; y < lines; ++y) {
        const uint8_t* line = data + (size_t{k} * lines + y) * lineBytes;
        const int64_t row = int64_t{first} + y;
        for (size_t x = 0; x < size_t{lineBytes} * 4; ++x) {
          const uint8_t dot = (line[x / 4] >> (6 - 2 * (x % 4))) & 3;
          if (dot == 0) continue;
          if (row >= 0 && size_t(row) < height && x < width)
            dots[size_t(row) * width + x] = dot;
          else
            ++outside;
        }
      }
    }
  }
  EXPECT_GT(blocks, 0u);
  EXPECT_EQ(outside, 0u) << "dots handed beyond the planes";
  EXPECT_EQ(at, prn.size() - kTail.size()) << "the fake's lines end before the page's groups";
  return planes;
}

// The control types on the README's chart: the MDF controller (the README's main job) on the
// sample's mode 1, the two ink-direct controllers on mode 7, whose inks carry the ink codes an
// ink-direct image names.
struct ControlCase {
  int32_t controlType;
  int32_t mode;
  const char* name;
};
constexpr ControlCase kControlCases[] = {{0, 1, "Mdf"}, {1, 7, "InkDirect"}, {2, 7, "InkAmount"}};

// The sample set's chartgen settings with another control type.
void SetControlType(const testkit::TempDir& dir, int32_t type) {
  std::ifstream in(dir.File("chartgen.ini"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const std::string key = "htm2_control_type=0\n";
  const size_t at = text.find(key);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, key.size(), "htm2_control_type=" + std::to_string(type) + "\n");
  dir.Write("chartgen.ini", text);
}

class MainRoadTypeTest : public MainRoadTest, public testing::WithParamInterface<ControlCase> {};

// One run per control type on the real modules feeds every check of the printed page, and the
// same job on the recording fake passweave64 shows the lines the weave was handed.
TEST_P(MainRoadTypeTest, TheRoughChartOn44InchPaperPrintsTheLinesTheWeaveIsHanded) {
  Chart chart = kRough;
  chart.mode = GetParam().mode;
  testkit::TempDir dir;
  MakeSampleSet(dir, PASSWEAVE64_PATH);
  SetControlType(dir, GetParam().controlType);
  ASSERT_EQ(RunChartgen(dir, chart, "chart.prn"), 0);
  const InkPlanes planes = Replay(testkit::ReadFileBytes(dir.File("chart.prn")), chart);
  ASSERT_EQ(planes.size(), 4u);
  ExpectChartPage(planes, chart);
  ExpectDotsGrowWithTheIdf(planes, chart);

  testkit::TempDir fake;
  MakeSampleSet(fake, FAKE_PASSWEAVE64_PATH, &dir);
  const InkPlanes handed = LinesHandedToTheFake(fake, chart, planes.at(kCyan).width, planes.at(kCyan).height);
  ASSERT_EQ(handed.size(), planes.size());
  for (const auto& [ink, plane] : planes) {
    const std::vector<uint8_t>& other = handed.at(ink).dots;
    ASSERT_EQ(other.size(), plane.dots.size()) << "ink " << int(ink);
    size_t wrong = 0;
    if (other != plane.dots)
      for (size_t i = 0; i < other.size(); ++i) wrong += plane.dots.data()[i] != other.data()[i];
    EXPECT_EQ(wrong, 0u) << "ink " << int(ink);
  }
}

INSTANTIATE_TEST_SUITE_P(ControlTypes, MainRoadTypeTest, testing::ValuesIn(kControlCases),
                         [](const testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

// The README's main job prints the same bytes whatever the halftone thread count: a band of 8
// rows is halftoned by one worker, and every worker's engine instances share their tables. The
// bytes are the ones the job printed before its halftone work was made proportional to the
// page's pixels (992,170 bytes).
constexpr uint64_t kMainJobPrintDigest = 0x06cfe8c4e50eb6aeu;

TEST_F(MainRoadTest, TheMainJobPrintsTheSameBytesAtOneTwoAndEightHalftoneThreads) {
  testkit::TempDir dir;
  MakeSampleSet(dir, PASSWEAVE64_PATH);
  const std::vector<uint8_t> pipelineSettings = testkit::ReadFileBytes(dir.File("bandpipe64.ini"));
  std::map<int, std::vector<uint8_t>> printed;
  for (const int threads : {1, 2, 8}) {
    std::string text(pipelineSettings.begin(), pipelineSettings.end());
    text += "\nHT_ThreadNum=" + std::to_string(threads) + "\n";
    dir.Write("bandpipe64.ini", text);
    const std::string output = "chart" + std::to_string(threads) + ".prn";
    ASSERT_EQ(RunChartgen(dir, kRough, output), 0) << threads << " threads";
    printed[threads] = testkit::ReadFileBytes(dir.File(output));
  }
  ASSERT_GT(printed[1].size(), kHead.size() + kTail.size());
  EXPECT_TRUE(printed[2] == printed[1]) << "2 threads";
  EXPECT_TRUE(printed[8] == printed[1]) << "8 threads";
  EXPECT_EQ(printed[1].size(), 992170u);
  EXPECT_EQ(charttest::PrintDigest(printed[1]), kMainJobPrintDigest) << std::hex << charttest::PrintDigest(printed[1]);
}

// The section run hands its bytes over from the pipeline's spool thread (a 4 MiB ring).
TEST_F(MainRoadTest, SmallChartFromTheSpoolThreadIntoASectionHoldsWhatTheFileHolds) {
  testkit::TempDir dir;
  MakeSampleSet(dir, PASSWEAVE64_PATH);
  ASSERT_EQ(RunChartgen(dir, kSmall, "chart.prn"), 0);
  const std::vector<uint8_t> file = testkit::ReadFileBytes(dir.File("chart.prn"));
  ASSERT_GT(file.size(), kHead.size() + kTail.size());
  const std::string name = "chartgen_road_" + std::to_string(getpid());
  testkit::HostSection section(name, 8 + file.size());
  std::ofstream(dir.File("bandpipe64.ini"), std::ios::app) << "MW_SpoolBufferSize=4\n";
  ASSERT_EQ(RunChartgen(dir, kSmall, "Local\\" + name), 0);
  const std::vector<uint8_t> bytes = section.Bytes();
  uint64_t count = 0;
  for (int i = 7; i >= 0; --i) count = count << 8 | bytes[static_cast<size_t>(i)];
  EXPECT_EQ(count, file.size());
  EXPECT_TRUE(std::equal(file.begin(), file.end(), bytes.begin() + 8)) << "the section differs from the file";
}

} // namespace
