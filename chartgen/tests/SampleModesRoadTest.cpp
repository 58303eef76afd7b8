// Every chart mode of the sample printer from the command line, as a user runs it: mksamples'
// set with the built modules beside it, chartgen with the settings file that offers the mode, the
// Rough chart to a ".prn" whose bytes decode between the command groups (passweave64's raster
// stream, or the packet stream of the command language), ink what the chart asks for and, read
// back as the printer lays the dots, cover the chart's pixels on the mode's grid.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "ChartTestSupport.h"
#include "PrnInkPlanes.h"
#include "platform/Process.h"
#include "testkit/PacketStreamDecoder.h"
#include "testkit/RasterStreamDecoder.h"
#include "testkit/SampleWhiteInk.h"
#include "testkit/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr double kModePaperWidth = 25;
// The nozzle rows' ink codes as passweave64 prints them.
constexpr uint8_t kLabelRow = 0; // the labels
constexpr uint8_t kPatchRow = 1;  // the Rough chart's patches

enum class Stream { kRaster, kPackets };

struct ModeCase {
  const char* name;
  const char* settings; // the settings file whose mode table offers the mode
  int32_t mode;
  int32_t rl; // -1: the mode table's default
  Stream stream;
  int32_t dpi;
  bool white; // the white image prints on the white nozzle row
  uint64_t digest; // the print's bytes as every mode printed them before its road was made faster
};

// One row per mode (and for the /RL cases), in the order of the print modes.
constexpr ModeCase kModeCases[] = {
    {"Mode1", "chartgen.ini", 1, -1, Stream::kRaster, 720, false, 0xb551b648edcbbea3u},
    {"Mode1Rl0", "chartgen.ini", 1, 0, Stream::kRaster, 720, false, 0xb551b648edcbbea3u},
    {"Mode3", "chartgen.ini", 3, -1, Stream::kRaster, 720, false, 0xa0e2956dbeae064au}, // the table's /RL 1
    {"Mode3Rl0", "chartgen.ini", 3, 0, Stream::kRaster, 720, false, 0xa0e2956dbeae064au},
    {"Mode4", "chartgen.ini", 4, -1, Stream::kRaster, 720, false, 0x53817ba1d0b9c4acu},
    {"Mode5", "chartgen.ini", 5, -1, Stream::kRaster, 720, true, 0x4c4904bc61c3f75u},
    {"Mode6", "chartgen.ini", 6, -1, Stream::kRaster, 720, false, 0xd4ab7de40fe7f8f0u},
    {"Mode7", "chartgen.ini", 7, -1, Stream::kRaster, 720, false, 0xe209fa2362d33009u},
    {"Mode8", "chartgen_cl.ini", 8, -1, Stream::kPackets, 720, false, 0xf928242e46eb2fd7u},
    // Mode 10's since its resources describe the 600 dpi printer of four 300 dpi heads.
    {"Mode10", "chartgen_600.ini", 10, -1, Stream::kRaster, 600, false, 0x0a88cda824279fb2u},
    {"Mode11", "chartgen.ini", 11, -1, Stream::kRaster, 720, true, 0xb3e22bcc61f12717u},
};

// The command groups around the printer data are ESC ( commands of fixed sizes whatever the
// resolution: job and page start (groups 0, 2, 3, 4, 14; the command language sends 14 with
// neither) and page end, job end and the instance's end (7, 8, 9, 10).
struct Groups {
  const char* letters;
  size_t bytes;
};
constexpr Groups kRasterHead{"RUDSL", 9 + 9 + 9 + 7 + 13};
constexpr Groups kPacketHead{"RUDS", 9 + 9 + 9 + 7};
constexpr Groups kPageAndJobEnd{"KFET", 9 + 6 + 6 + 6};

// The letters of the ESC ( commands that fill `bytes` from `at`.
std::string CommandLetters(const std::vector<uint8_t>& prn, size_t at, size_t bytes) {
  std::string letters;
  for (size_t end = at + bytes; at + 5 <= end && prn[at] == 0x1B && prn[at + 1] == '(';) {
    letters += static_cast<char>(prn[at + 2]);
    at += 5 + (size_t{prn[at + 3]} | size_t{prn[at + 4]} << 8);
  }
  return letters;
}

// The printer data between the groups, once the groups are where they belong.
std::span<const uint8_t> Between(const std::vector<uint8_t>& prn, const Groups& head) {
  if (prn.size() <= head.bytes + kPageAndJobEnd.bytes) {
    ADD_FAILURE() << "no printer data between the command groups (" << prn.size() << " bytes)";
    return {};
  }
  EXPECT_EQ(CommandLetters(prn, 0, head.bytes), head.letters);
  EXPECT_EQ(CommandLetters(prn, prn.size() - kPageAndJobEnd.bytes, kPageAndJobEnd.bytes), kPageAndJobEnd.letters);
  return {prn.data() + head.bytes, prn.size() - head.bytes - kPageAndJobEnd.bytes};
}

// The nozzle rows whose raster blocks received dots.
std::set<uint8_t> InkedRows(const testkit::RasterStreamDecodeResult& decoded) {
  std::set<uint8_t> inked;
  for (const auto& c : decoded.commands)
    if (c.kind == testkit::RasterCommandKind::kRasterData)
      for (uint8_t b : c.block.lines)
        if (b != 0) {
          inked.insert(c.block.ink);
          break;
        }
  return inked;
}

// The raster unit the page's blocks are printed in: the last ESC ( D before the first block.
uint16_t RasterUnitResolution(const testkit::RasterStreamDecodeResult& decoded) {
  uint16_t r = 0;
  for (const auto& c : decoded.commands) {
    if (c.kind == testkit::RasterCommandKind::kRasterData) break;
    if (c.kind == testkit::RasterCommandKind::kRasterUnit) r = c.resolution;
  }
  return r;
}

// The dots read back as the sample printer lays them (its heads placed as the printer has them)
// cover the chart's pixels exactly, one plane column and row a step of the mode's grid: the
// raster unit over a column's and a row's units is the mode's resolution.
void ExpectChartGrid(const std::vector<uint8_t>& prn, uint16_t unitResolution, int32_t dpi) {
  const prnpicture::PrnInkPlanes planes = prnpicture::ReadPrnInkPlanes(prn);
  ASSERT_TRUE(planes.ok) << planes.message;
  ASSERT_GT(planes.columnUnits, 0u);
  ASSERT_GT(planes.rowUnits, 0u);
  EXPECT_EQ(unitResolution / planes.columnUnits, static_cast<uint32_t>(dpi));
  EXPECT_EQ(unitResolution / planes.rowUnits, static_cast<uint32_t>(dpi));
  const auto width = static_cast<size_t>(dpi * (kModePaperWidth - 0.8));
  const auto height = static_cast<size_t>(1.25 * dpi);
  for (const prnpicture::InkPlane& ink : planes.inks) {
    EXPECT_EQ(ink.plane.width, width) << "ink " << int(ink.inkCode);
    EXPECT_EQ(ink.plane.height, height) << "ink " << int(ink.inkCode);
  }
}

class SampleModesRoadTest : public testing::TestWithParam<ModeCase> {
protected:
  // One sample set for every mode: chartgen only writes its output there.
  static void SetUpTestSuite() {
    dir_ = new testkit::TempDir;
    charttest::CopySampleSetWithModules(dir_->Path());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::vector<uint8_t> Print(const ModeCase& c) {
    const std::string output = std::string(c.name) + ".prn";
    std::vector<std::string> arguments = {"/S", c.settings, "/M", std::to_string(c.mode), "/N", "Rough", "/W",
                                          std::to_string(kModePaperWidth), "/L", "0", "/I", "25", "/O", output};
    if (c.rl >= 0) arguments.insert(arguments.end(), {"/RL", std::to_string(c.rl)});
    if (c.white) arguments.insert(arguments.end(), {"/F", "80"}); // the white layer's IDF
    const platform::ProcessOutcome run = platform::RunProgram(CHARTGEN_PATH, arguments, dir_->Path());
    EXPECT_EQ(run.status, platform::ProcessStatus::Exited);
    EXPECT_EQ(run.exitCode, 0);
    return run.exitCode == 0 ? testkit::ReadFileBytes(dir_->File(output)) : std::vector<uint8_t>{};
  }

  static testkit::TempDir* dir_;
};

testkit::TempDir* SampleModesRoadTest::dir_ = nullptr;

TEST_P(SampleModesRoadTest, TheRoughChartPrintsAndItsBytesDecode) {
  const ModeCase& c = GetParam();
  const std::vector<uint8_t> prn = Print(c);
  ASSERT_FALSE(prn.empty());
  EXPECT_EQ(charttest::PrintDigest(prn), c.digest) << std::hex << "digest 0x" << charttest::PrintDigest(prn);
  if (c.stream == Stream::kRaster) {
    const std::span<const uint8_t> raster = Between(prn, kRasterHead);
    const testkit::RasterStreamDecodeResult decoded = testkit::RasterStreamDecoder().Decode(raster);
    EXPECT_TRUE(decoded.Ok()) << testkit::RasterStreamMessage(decoded.error) << " at " << decoded.errorOffset;
    // The patches are cyan, the labels black; a white mode's white image prints on its own row.
    std::set<uint8_t> rows = {kLabelRow, kPatchRow};
    if (c.white) rows.insert(testkit::kSampleWhiteInk);
    EXPECT_EQ(InkedRows(decoded), rows);
    ExpectChartGrid(prn, RasterUnitResolution(decoded), c.dpi);
    return;
  }
  const std::span<const uint8_t> packets = Between(prn, kPacketHead);
  const testkit::DecodedStream decoded = testkit::DecodePacketStream(packets.data(), packets.size());
  ASSERT_TRUE(decoded.ok) << decoded.error;
  // The whole canvas, line by line, with ink on it.
  const int32_t canvasWidth = static_cast<int32_t>(c.dpi * (kModePaperWidth - 0.8));
  size_t lines = 0, inked = 0;
  for (const testkit::DecodedChunk& chunk : decoded.chunks) {
    EXPECT_EQ(chunk.w, canvasWidth);
    lines += static_cast<size_t>(chunk.h);
    for (uint8_t p : chunk.pixels) inked += p != 0;
  }
  EXPECT_EQ(lines, static_cast<size_t>(1.25 * c.dpi));
  EXPECT_GT(inked, 0u);
}

INSTANTIATE_TEST_SUITE_P(ChartModes, SampleModesRoadTest, testing::ValuesIn(kModeCases),
                         [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

} // namespace
