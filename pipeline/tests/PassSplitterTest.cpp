#include "PassSplitter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "InterleavePasses.h"
#include "PassOrder.h"
#include "TrovErrors.h"

namespace {

using namespace pipeline;

// The pass of each cell as the format lists them: rows by y phase, each row by x phase.
struct SplitterCell {
  int32_t kx, ky;
  std::vector<std::vector<int32_t>> pass;
};
const std::vector<SplitterCell> kSplitterCells = {
    {1, 2, {{0}, {1}}},
    {1, 4, {{0}, {2}, {1}, {3}}},
    {2, 2, {{0, 1}, {3, 2}}},
    {2, 4, {{0, 2}, {4, 6}, {1, 3}, {5, 7}}},
    {3, 2, {{0, 2, 4}, {1, 3, 5}}},
    {3, 4, {{0, 2, 4}, {6, 8, 10}, {1, 3, 5}, {7, 9, 11}}},
    {4, 2, {{0, 1, 4, 5}, {3, 2, 7, 6}}},
    {4, 4, {{0, 2, 4, 6}, {8, 10, 12, 14}, {1, 3, 5, 7}, {9, 11, 13, 15}}},
};

// The listed pass of a cell; 0 for the one cell of 1 x 1, -1 for a cell the list lacks.
int32_t ListedPass(int32_t kx, int32_t ky, int32_t x, int32_t y) {
  for (const SplitterCell& c : kSplitterCells)
    if (c.kx == kx && c.ky == ky) return c.pass[static_cast<size_t>(y)][static_cast<size_t>(x)];
  return kx == 1 && ky == 1 ? 0 : -1;
}

TEST(PassOrderCells, EveryCellTableIsTheListedOne) {
  for (const SplitterCell& c : kSplitterCells)
    for (int32_t y = 0; y < c.ky; ++y)
      for (int32_t x = 0; x < c.kx; ++x)
        EXPECT_EQ(PassOfCell(c.kx, c.ky, x, y), ListedPass(c.kx, c.ky, x, y)) << c.kx << "x" << c.ky << " " << x << "," << y;
  EXPECT_EQ(PassOfCell(1, 1, 0, 0), 0);
  EXPECT_EQ(PassOfCell(2, 2, 2, 0), -1) << "a phase outside the cell";
  EXPECT_EQ(PassOfCell(3, 3, 0, 0), -1) << "a cell without a table";
}

// A page of packed lines, one plane per ink, with its own plain model of the pass images.
struct Page {
  int32_t width = 0, lines = 0, inks = 0, bits = 0, lineBytes = 0;
  std::vector<uint8_t> data; // ink j line i at j x lines x lineBytes + i x lineBytes

  Page(int32_t w, int32_t h, int32_t n, int32_t b, uint32_t seed) : width(w), lines(h), inks(n), bits(b) {
    lineBytes = ((w * b + 7) / 8 + 3) / 4 * 4 + 4; // padding beyond the pixels, left zero
    data.assign(static_cast<size_t>(lineBytes) * h * n, 0);
    std::mt19937 rng(seed);
    for (int32_t j = 0; j < n; ++j)
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) Set(j, y, x, static_cast<int32_t>(rng() % (1u << b)));
  }
  int64_t InkStride() const { return static_cast<int64_t>(lineBytes) * lines; }
  uint8_t* Line(int32_t ink, int32_t y) { return data.data() + ink * InkStride() + static_cast<int64_t>(y) * lineBytes; }
  void Set(int32_t ink, int32_t y, int32_t x, int32_t v) {
    const int32_t perByte = 8 / bits;
    const int shift = 8 - bits * (x % perByte + 1);
    uint8_t& byte = Line(ink, y)[x / perByte];
    byte = static_cast<uint8_t>((byte & ~(((1 << bits) - 1) << shift)) | (v << shift));
  }
  int32_t Get(int32_t ink, int32_t y, int32_t x) {
    if (y < 0 || y >= lines || x >= width) return 0;
    const int32_t perByte = 8 / bits;
    return (Line(ink, y)[x / perByte] >> (8 - bits * (x % perByte + 1))) & ((1 << bits) - 1);
  }
  // Row Y of pass g: pixel X comes from page line Y x ky + yg, column X x kx + xg.
  std::vector<uint8_t> PassRow(int32_t kx, int32_t ky, int32_t g, int32_t ink, int32_t row, int32_t bytes) {
    int32_t xg = 0, yg = 0;
    for (int32_t y = 0; y < ky; ++y)
      for (int32_t x = 0; x < kx; ++x)
        if (ListedPass(kx, ky, x, y) == g) xg = x, yg = y;
    std::vector<uint8_t> out(static_cast<size_t>(bytes), 0);
    const int32_t perByte = 8 / bits;
    for (int32_t X = 0; X < bytes * perByte; ++X) {
      const int32_t v = Get(ink, row * ky + yg, X * kx + xg);
      out[static_cast<size_t>(X / perByte)] |= static_cast<uint8_t>(v << (8 - bits * (X % perByte + 1)));
    }
    return out;
  }
};

using Rows = std::map<std::tuple<int32_t, int32_t, int32_t>, std::vector<uint8_t>>; // pass, row, ink

struct SplitRun {
  Rows rows;
  int32_t outLineBytes = 0;
  uint32_t result = 0;
};

void Collect(const PassOutput& out, int32_t inks, Rows& rows) {
  for (size_t g = 0; g < out.passes.size(); ++g)
    for (int32_t r = 0; r < out.rect.y1 - out.rect.y0; ++r)
      for (int32_t i = 0; i < inks; ++i) {
        const uint8_t* p = out.passes[g] + static_cast<int64_t>(i) * out.outInkBytes + static_cast<int64_t>(r) * out.outLineBytes;
        rows[{static_cast<int32_t>(g), out.rect.y0 + r, i}] = std::vector<uint8_t>(p, p + out.outLineBytes);
      }
}

// Feeds the bands (first line, count) as a stage does, advancing by the lines used, then flushes.
SplitRun Split(Page& page, int32_t xres, int32_t yres, int32_t passes, const std::vector<std::pair<int32_t, int32_t>>& bands,
          int32_t threads) {
  PassSplitter splitter;
  splitter.Reset();
  PassConverter* converter = splitter.SetBitDepth(page.bits);
  if (converter == nullptr) return {{}, 0, TROV_ERR_MEMORY};
  converter->BuildTables();
  SplitRun run;
  PassBand band;
  band.passCount = passes;
  band.inks = page.inks;
  band.xres = xres;
  band.yres = yres;
  band.bits = page.bits;
  band.lineBytes = page.lineBytes;
  band.inkStride = page.InkStride();
  band.threads = threads;
  auto feed = [&](int32_t y0, int32_t count, bool flush) {
    int32_t used = 0;
    for (int guard = 0; guard < 1000; ++guard) {
      band.rect = {0, y0 + used, page.width, y0 + count};
      band.data = count > used ? page.Line(0, y0 + used) : nullptr;
      band.flush = flush;
      PassOutput out;
      run.result = splitter.Process(band, &out);
      if (run.result != 0) return false;
      used += out.linesUsed;
      if (out.Ready()) {
        run.outLineBytes = out.outLineBytes;
        Collect(out, page.inks, run.rows);
      } else if (used >= count) {
        return true;
      }
      if (!out.Ready() && out.linesUsed == 0) return false;
    }
    return false;
  };
  for (size_t b = 0; b < bands.size(); ++b)
    if (!feed(bands[b].first, bands[b].second, false)) return run;
  feed(0, 0, true);
  return run;
}

void ExpectMatchesModel(Page& page, const SplitRun& run, int32_t kx, int32_t ky, int32_t passes) {
  ASSERT_EQ(run.result, 0u);
  ASSERT_GT(run.outLineBytes, 0);
  const int32_t passRows = (page.lines + ky - 1) / ky;
  for (int32_t g = 0; g < passes; ++g)
    for (int32_t r = 0; r < passRows; ++r)
      for (int32_t i = 0; i < page.inks; ++i) {
        const std::vector<uint8_t> want = page.PassRow(kx, ky, g, i, r, run.outLineBytes);
        auto it = run.rows.find({g, r, i});
        if (it == run.rows.end()) {
          EXPECT_EQ(want, std::vector<uint8_t>(want.size(), 0)) << "pass " << g << " row " << r << " missing";
          continue;
        }
        EXPECT_EQ(it->second, want) << "pass " << g << " row " << r << " ink " << i;
      }
}

TEST(PassSplitter, SpecifiedCasesOfTheGridAndTheSplit) {
  EXPECT_EQ(FindResolutionIndex(1200, 1200), 8);
  EXPECT_EQ(PassFactors2Bit(8).kx, 4);
  EXPECT_EQ(PassFactors2Bit(8).ky, 4);
  EXPECT_EQ(PassOrder2Bit(8, 1, 0), 2);
  EXPECT_EQ(PassOrder2Bit(8, 0, 2), 1);
  EXPECT_EQ(PassFactors1Bit(8).kx, 2);
  EXPECT_EQ(PassFactors1Bit(8).ky, 4);
  EXPECT_EQ(PassOrder2Bit(0, 0, 0), 0);
  EXPECT_EQ(PassOrder2Bit(8, 4, 0), 0);

  PassFormatter formatter;
  PassRequest request{700, 700, 64, 16, 1, 2};
  PassFormat format;
  EXPECT_EQ(formatter.QueryFormat(&request, &format), passcode::kNoResolution);
  request = {600, 1200, 0, 16, 1, 2};
  EXPECT_EQ(formatter.QueryFormat(&request, &format), passcode::kZeroExtent);
  EXPECT_EQ(formatter.QueryFormat(nullptr, &format), passcode::kNullArgument);
  request = {900, 1200, 100, 33, 1, 2};
  ASSERT_EQ(formatter.QueryFormat(&request, &format), 0);
  EXPECT_EQ(std::make_tuple(format.kx, format.ky, format.xres, format.width, format.height),
            std::make_tuple(3, 4, 300, 34, 9));

  // 2-bit pixels 0, 1, 2, 3, 0, 1, 2, 3 split two ways.
  PassConverter2Bit converter;
  converter.BuildTables();
  const uint8_t src[] = {0x1B, 0x1B, 0, 0};
  uint8_t out[2] = {};
  converter.Convert(2, 0, src, 8, out);
  EXPECT_EQ(out[0], 0x22); // 0, 2, 0, 2
  converter.Convert(2, 1, src, 8, out);
  EXPECT_EQ(out[0], 0x77); // 1, 3, 1, 3
  uint8_t untouched = 0xA5;
  converter.Convert(5, 0, src, 8, &untouched);
  EXPECT_EQ(untouched, 0xA5);
}

TEST(PassSplitter, UnknownResolutionFailsTheBandAsAFormatError) {
  Page page(64, 16, 1, 2, 1);
  const SplitRun run = Split(page, 700, 700, 2, {{0, 16}}, 1);
  EXPECT_EQ(run.result, TROV_ERR_PARAM);
  Page deep(64, 16, 1, 1, 1);
  EXPECT_EQ(Split(deep, 1200, 1200, 9, {{0, 16}}, 1).result, TROV_ERR_PARAM); // more passes than cells
}

TEST(PassSplitter, ShortBandIsHeldUntilTheBlockCompletes) {
  Page page(40, 64, 2, 2, 3);
  PassSplitter splitter;
  splitter.Reset();
  splitter.SetBitDepth(2)->BuildTables();
  PassBand band{2, 2, 300, 600, 2, page.Line(0, 0), {0, 0, 40, 10}, page.lineBytes, page.InkStride(), 1, false};
  PassOutput out;
  ASSERT_EQ(splitter.Process(band, &out), 0u);
  EXPECT_FALSE(out.Ready());
  EXPECT_EQ(out.linesUsed, 10);
  EXPECT_EQ(out.outLineBytes, 0);
  EXPECT_EQ(splitter.HeldLines(), 10);
  band.rect = {0, 10, 40, 40};
  band.data = page.Line(0, 10);
  ASSERT_EQ(splitter.Process(band, &out), 0u);
  ASSERT_TRUE(out.Ready());
  EXPECT_EQ(out.linesUsed, 22); // fills the 32-line block
  EXPECT_EQ(out.rect.y0, 0);
  EXPECT_EQ(out.rect.y1, 16);
  ASSERT_EQ(out.passes.size(), 2u);
}

struct GridCase {
  int32_t xres, yres, bits, kx, ky;
};

class PassSplitterGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(PassSplitterGrid, PassImagesMatchThePlainModelForAnyBandCut) {
  const GridCase c = GetParam();
  Page page(203, 150, 3, c.bits, static_cast<uint32_t>(c.xres + c.yres + c.bits));
  const int32_t passes = c.kx * c.ky;
  // Uneven bands, a gap of blank lines wider than a block, and a last band that ends the page.
  const std::vector<std::pair<int32_t, int32_t>> bands{{0, 7}, {7, 30}, {37, 1}, {38, 2}, {110, 33}, {143, 7}};
  for (auto& [y0, n] : std::vector<std::pair<int32_t, int32_t>>{{40, 70}})
    for (int32_t y = y0; y < y0 + n; ++y)
      for (int32_t i = 0; i < page.inks; ++i) std::fill(page.Line(i, y), page.Line(i, y) + page.lineBytes, 0);
  ExpectMatchesModel(page, Split(page, c.xres, c.yres, passes, bands, 4), c.kx, c.ky, passes);
  ExpectMatchesModel(page, Split(page, c.xres, c.yres, passes, {{0, 150}}, 2), c.kx, c.ky, passes);
}

INSTANTIATE_TEST_SUITE_P(Grids, PassSplitterGrid,
                         ::testing::Values(GridCase{300, 600, 2, 1, 2}, GridCase{300, 1200, 2, 1, 4},
                                           GridCase{600, 600, 2, 2, 2}, GridCase{600, 1200, 2, 2, 4},
                                           GridCase{900, 600, 2, 3, 2}, GridCase{900, 1200, 2, 3, 4},
                                           GridCase{1200, 600, 2, 4, 2}, GridCase{1200, 1200, 2, 4, 4},
                                           GridCase{1800, 1200, 2, 1, 1}, GridCase{1200, 1200, 1, 2, 4},
                                           GridCase{1800, 1200, 1, 3, 4}, GridCase{2400, 1200, 1, 4, 4},
                                           GridCase{600, 600, 1, 1, 1}),
                         [](const ::testing::TestParamInfo<GridCase>& info) {
                           const GridCase& c = info.param;
                           return std::to_string(c.xres) + "x" + std::to_string(c.yres) + "at" + std::to_string(c.bits);
                         });

TEST(PassSplitter, FlushOfABandLongerThanTheBlockComesBackThroughLinesUsed) {
  Page page(64, 80, 1, 2, 9);
  PassSplitter splitter;
  splitter.Reset();
  splitter.SetBitDepth(2)->BuildTables();
  PassBand band{4, 1, 600, 600, 2, page.Line(0, 0), {0, 0, 64, 20}, page.lineBytes, page.InkStride(), 1, false};
  PassOutput out;
  ASSERT_EQ(splitter.Process(band, &out), 0u);
  ASSERT_EQ(splitter.HeldLines(), 20);
  // The last band: 60 lines after 20 held do not fit one 32-line block.
  band.rect = {0, 20, 64, 80};
  band.data = page.Line(0, 20);
  band.flush = true;
  ASSERT_EQ(splitter.Process(band, &out), 0u);
  ASSERT_TRUE(out.Ready());
  EXPECT_EQ(out.linesUsed, 12);
  EXPECT_EQ(out.rect.y0, 0);
  EXPECT_EQ(out.rect.y1, 16);
  ExpectMatchesModel(page, Split(page, 600, 600, 4, {{0, 20}, {20, 60}}, 1), 2, 2, 4);
}

TEST(PassSplitter, OneAndSixteenThreadsGiveTheSamePasses) {
  Page page(1001, 300, 4, 2, 77);
  const SplitRun one = Split(page, 1200, 1200, 16, {{0, 64}, {64, 100}, {164, 136}}, 1);
  const SplitRun sixteen = Split(page, 1200, 1200, 16, {{0, 64}, {64, 100}, {164, 136}}, 16);
  ASSERT_EQ(one.result, 0u);
  ASSERT_EQ(sixteen.result, 0u);
  EXPECT_EQ(one.rows, sixteen.rows);
  ExpectMatchesModel(page, sixteen, 4, 4, 16);
}

TEST(InterleavePasses, MergesSplitPassesBackIntoTheRaster) {
  for (const GridCase c : {GridCase{300, 600, 2, 1, 2}, GridCase{600, 600, 2, 2, 2}, GridCase{900, 1200, 2, 3, 4},
                           GridCase{1200, 600, 2, 4, 2}, GridCase{1200, 1200, 2, 4, 4}}) {
    const int32_t width = 48 * c.kx, lines = 16 * c.ky, n = c.kx * c.ky;
    Page page(width, lines, 2, 2, static_cast<uint32_t>(n));
    PassSplitter splitter;
    splitter.Reset();
    splitter.SetBitDepth(2)->BuildTables();
    PassBand band{n, 2, c.xres, c.yres, 2, page.Line(0, 0), {0, 0, width, lines}, page.lineBytes, page.InkStride(), 2, false};
    PassOutput out;
    ASSERT_EQ(splitter.Process(band, &out), 0u);
    ASSERT_TRUE(out.Ready());
    std::vector<const uint8_t*> planes(out.passes.begin(), out.passes.end());
    const PassRect rect{0, 0, width / c.kx, 16};
    std::vector<uint8_t> merged(static_cast<size_t>(InterleavedSize(rect, c.kx, c.ky, 2)), 0);
    InterleavedRaster raster;
    ASSERT_EQ(InterleavePasses(n, planes.data(), rect, c.kx, c.ky, 2, 2, out.outLineBytes, out.outInkBytes,
                               merged.data(), &raster),
              0u);
    EXPECT_EQ(raster.rect.x1, width);
    EXPECT_EQ(raster.rect.y1, lines);
    ASSERT_EQ(raster.lineBytes, width / 4);
    for (int32_t i = 0; i < 2; ++i)
      for (int32_t y = 0; y < lines; ++y)
        EXPECT_EQ(0, std::memcmp(merged.data() + i * raster.inkBytes + y * raster.lineBytes, page.Line(i, y),
                                 static_cast<size_t>(raster.lineBytes)))
            << c.kx << "x" << c.ky << " ink " << i << " line " << y;
  }
}

TEST(InterleavePasses, RefusesAGridWithoutAPassTable) {
  const uint8_t plane[4] = {};
  const uint8_t* planes[4] = {plane, plane, plane, nullptr};
  uint8_t out[8] = {};
  InterleavedRaster raster;
  const PassRect rect{0, 0, 4, 1};
  EXPECT_EQ(InterleavePasses(3, planes, rect, 3, 1, 1, 2, 4, 4, out, &raster), TROV_ERR_PARAM);
  EXPECT_EQ(InterleavePasses(2, planes, rect, 1, 2, 1, 1, 4, 4, out, &raster), TROV_ERR_PARAM);
  EXPECT_EQ(InterleavePasses(4, planes, rect, 2, 2, 1, 2, 4, 4, out, &raster), TROV_ERR_PARAM); // plane 3 missing
}

} // namespace
