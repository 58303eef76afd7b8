// Colour edge detection: the rule's vectors, the one-row delay across bands and the page-end
// flush against the rule applied to the whole page, the same planes at 1 and 8 workers, images
// that are not CMYK, and bitmaps that hold only their area's columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "ColorEdgeDetector.h"
#include "ColorEdgeKernel.h"

namespace pipeline {
namespace {

struct Pixel {
  uint8_t v[4];
};

TEST(ColorEdgeRule, IndexVectors) {
  const Pixel zero{{0, 0, 0, 0}}, black{{0, 0, 0, 255}};
  const struct {
    Pixel p, up, left, right, down;
    int32_t index;
    bool edge;
  } cases[] = {
      {zero, zero, zero, zero, zero, 255, false},
      {black, black, black, black, black, 507, false},
      {black, black, zero, black, black, 379, true},
      {black, zero, zero, zero, zero, 35, false},
  };
  for (const auto &c : cases) {
    const int32_t index = ColorEdgeIndex(c.p.v, c.up.v, c.left.v, c.right.v, c.down.v);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(ColorEdgeIndexIsEdge(index), c.edge) << index;
  }
  // h = 99 above 64: no neighbourhood makes it an edge.
  const Pixel chroma{{200, 0, 0, 128}};
  for (const Pixel &n : {zero, black, chroma})
    EXPECT_FALSE(ColorEdgeIndexIsEdge(ColorEdgeIndex(chroma.v, n.v, zero.v, n.v, n.v)));
}

// A CMYK page with its edge bytes as the rule gives them over the whole page.
struct Page {
  int32_t width, height;
  std::vector<uint8_t> cmyk; // width x 4 bytes a row
  std::vector<uint8_t> edges;

  Page(int32_t w, int32_t h, uint32_t seed) : width(w), height(h), cmyk(static_cast<size_t>(w * h * 4)) {
    std::mt19937 rng(seed);
    // Mostly solid black or none with little chroma, so that edges occur; some of every value.
    for (size_t i = 0; i < cmyk.size(); ++i) {
      const uint32_t r = rng();
      if (i % 4 == 3)
        cmyk[i] = static_cast<uint8_t>(r % 4 == 0 ? (r >> 8) & 0xFF : ((r >> 8) & 1) * 255);
      else
        cmyk[i] = static_cast<uint8_t>(r % 8 == 0 ? (r >> 8) & 0xFF : (r >> 8) % 8);
    }
    edges.assign(static_cast<size_t>(w * h), 0);
    const uint8_t none[4] = {0, 0, 0, 0};
    auto at = [&](int32_t x, int32_t y) {
      return x < 0 || y < 0 || x >= w || y >= h ? none : &cmyk[static_cast<size_t>((y * w + x) * 4)];
    };
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (ColorEdgeIndexIsEdge(ColorEdgeIndex(at(x, y), at(x, y - 1), at(x - 1, y), at(x + 1, y), at(x, y + 1))))
          edges[static_cast<size_t>(y * w + x)] = kColorEdgeBit;
  }
};

// Runs a page through the detector in bands of the given heights; per image row the five planes
// as handed on, in the order they left.
class EdgeRun {
public:
  EdgeRun(const Page &page, int32_t workers) : page_(page), workers_(workers) {
    image_ = {720, 720, page.width, page.height, 2, 4, codes_, 4};
    const IMAGE_INFO *records = &image_;
    EXPECT_EQ(detector_.Setup(1, &records, nullptr), TROV_OK);
    EXPECT_EQ(records, detector_.Images());
    EXPECT_EQ(records->data_ch_num, 5);
    EXPECT_EQ(records->bytes_for_next_pixel, 5);
  }
  void Band(int32_t top, int32_t bottom, int32_t left = 0, int32_t right = -1) {
    if (right < 0)
      right = page_.width;
    // The bitmap holds the area's columns only.
    std::vector<uint8_t> bits(static_cast<size_t>((right - left) * (bottom - top) * 4));
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = left; x < right; ++x)
        for (int32_t c = 0; c < 4; ++c)
          bits[static_cast<size_t>(((y - top) * (right - left) + x - left) * 4 + c)] =
              page_.cmyk[static_cast<size_t>((y * page_.width + x) * 4 + c)];
    uint8_t *planes[4] = {bits.data(), bits.data() + 1, bits.data() + 2, bits.data() + 3};
    AreaInfo area{{left, top, right, bottom}, {left, top, right, bottom}};
    BandBmpInfo2 bitmap{planes, (right - left) * 4, 0};
    IMAGE_INFO image = image_;
    TROV_RECT out{};
    ASSERT_EQ(detector_.DetectEdge(&area, 1, 1, &bitmap, &image, workers_, &out), TROV_OK);
    Collect(area, bitmap, image, out);
  }
  void Flush() {
    AreaInfo area{};
    BandBmpInfo2 bitmap{};
    IMAGE_INFO image = image_;
    TROV_RECT out{};
    ASSERT_EQ(detector_.DetectEdgeFlush(&out, &image, 1, &area, &bitmap), TROV_OK);
    Collect(area, bitmap, image, out);
    EXPECT_FALSE(detector_.RowsPending());
  }
  std::map<int32_t, std::vector<uint8_t>> rows;
  std::vector<TROV_RECT> outs;
  ColorEdgeDetector detector_;

private:
  void Collect(const AreaInfo &area, const BandBmpInfo2 &bitmap, const IMAGE_INFO &image, const TROV_RECT &out) {
    outs.push_back(out);
    ASSERT_EQ(image.data_ch_num, 5);
    ASSERT_EQ(image.p_data_ch_code[4], 3);
    for (int32_t y = out.top; y < out.bottom; ++y) {
      ASSERT_EQ(rows.count(y), 0u) << "row " << y << " handed on twice";
      std::vector<uint8_t> &row = rows[y];
      for (int32_t x = 0; x < page_.width; ++x)
        for (int32_t p = 0; p < 5; ++p)
          row.push_back(bitmap.pp_bits[p][static_cast<int64_t>(y - area.band_rect.top) * bitmap.bytes_for_next_line +
                                          static_cast<int64_t>(x) * image.bytes_for_next_pixel]);
    }
  }
  const Page &page_;
  int32_t workers_;
  int32_t codes_[4] = {4, 5, 6, 7};
  IMAGE_INFO image_{};
};

void ExpectPage(const EdgeRun &run, const Page &page) {
  ASSERT_EQ(run.rows.size(), static_cast<size_t>(page.height));
  for (int32_t y = 0; y < page.height; ++y) {
    const std::vector<uint8_t> &row = run.rows.at(y);
    for (int32_t x = 0; x < page.width; ++x) {
      for (int32_t c = 0; c < 4; ++c)
        ASSERT_EQ(row[static_cast<size_t>(x * 5 + c)], page.cmyk[static_cast<size_t>((y * page.width + x) * 4 + c)]);
      ASSERT_EQ(row[static_cast<size_t>(x * 5 + 4)], page.edges[static_cast<size_t>(y * page.width + x)])
          << x << "," << y;
    }
  }
}

TEST(ColorEdgeDetector, BandsLeaveOneRowLateAndTheFlushEndsThePage) {
  const Page page(23, 30, 1);
  EdgeRun run(page, 1);
  run.Band(0, 1);
  EXPECT_EQ(run.outs.back().top, run.outs.back().bottom); // a one-row band classifies nothing yet
  run.Band(1, 8);
  EXPECT_EQ(run.outs.back().top, 0);
  EXPECT_EQ(run.outs.back().bottom, 7);
  run.Band(8, 20);
  run.Band(20, 30);
  EXPECT_TRUE(run.detector_.RowsPending());
  run.Flush();
  EXPECT_GT(std::count(page.edges.begin(), page.edges.end(), kColorEdgeBit), 0);
  EXPECT_EQ(run.outs.back().top, 29);
  EXPECT_EQ(run.outs.back().bottom, 30);
  ExpectPage(run, page);
}

TEST(ColorEdgeDetectorThread, OneAndEightWorkersGiveTheSamePlanes) {
  const Page page(61, 96, 7);
  EdgeRun one(page, 1), eight(page, 8), none(page, 0);
  for (EdgeRun *run : {&one, &eight, &none}) {
    for (int32_t top = 0; top < 96; top += 32)
      run->Band(top, top + 32);
    run->Flush();
    ExpectPage(*run, page);
  }
  EXPECT_EQ(one.rows, eight.rows);
}

TEST(ColorEdgeDetector, BandsThatDoNotTouchStartANewSegment) {
  const Page page(10, 20, 3);
  EdgeRun run(page, 1);
  run.Band(0, 5);
  run.Flush();
  run.Band(12, 20);
  EXPECT_EQ(run.outs.back().top, 12); // no row above it is held
  run.Flush();
  // The second segment's first row sees a zero row above: as a page of its own would.
  Page second(10, 8, 0);
  std::copy(page.cmyk.begin() + 12 * 10 * 4, page.cmyk.end(), second.cmyk.begin());
  const Page expected = [&] {
    Page p = second;
    const uint8_t none[4] = {0, 0, 0, 0};
    auto at = [&](int32_t x, int32_t y) {
      return x < 0 || y < 0 || x >= 10 || y >= 8 ? none : &p.cmyk[static_cast<size_t>((y * 10 + x) * 4)];
    };
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 10; ++x)
        p.edges[static_cast<size_t>(y * 10 + x)] =
            ColorEdgeIndexIsEdge(ColorEdgeIndex(at(x, y), at(x, y - 1), at(x - 1, y), at(x + 1, y), at(x, y + 1)))
                ? kColorEdgeBit
                : 0;
    return p;
  }();
  for (int32_t y = 12; y < 20; ++y)
    for (int32_t x = 0; x < 10; ++x)
      EXPECT_EQ(run.rows.at(y)[static_cast<size_t>(x * 5 + 4)], expected.edges[static_cast<size_t>((y - 12) * 10 + x)]);
}

TEST(ColorEdgeDetector, AnAreaNarrowerThanTheImageFillsOnlyItsColumns) {
  Page page(20, 6, 9);
  // What lies outside the area never reaches the detector: as zero on the page.
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 20; ++x)
      if (x < 5 || x >= 15)
        for (int32_t c = 0; c < 4; ++c)
          page.cmyk[static_cast<size_t>((y * 20 + x) * 4 + c)] = 0;
  const Page expected = [&] {
    Page p(20, 6, 9);
    p.cmyk = page.cmyk;
    const uint8_t none[4] = {0, 0, 0, 0};
    auto at = [&](int32_t x, int32_t y) {
      return x < 0 || y < 0 || x >= 20 || y >= 6 ? none : &p.cmyk[static_cast<size_t>((y * 20 + x) * 4)];
    };
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 20; ++x)
        p.edges[static_cast<size_t>(y * 20 + x)] =
            ColorEdgeIndexIsEdge(ColorEdgeIndex(at(x, y), at(x, y - 1), at(x - 1, y), at(x + 1, y), at(x, y + 1)))
                ? kColorEdgeBit
                : 0;
    return p;
  }();
  EdgeRun run(page, 2);
  run.Band(0, 6, 5, 15);
  run.Flush();
  ExpectPage(run, expected);
}

TEST(ColorEdgeDetector, OtherImagesAreDelayedUnchangedAndWideCmykIsRefused) {
  int32_t cmykCodes[4] = {4, 5, 6, 7}, inkCodes[2] = {210, 211};
  IMAGE_INFO images[2] = {{720, 720, 4, 4, 2, 4, cmykCodes, 4}, {720, 720, 4, 4, 3, 2, inkCodes, 2}};
  ColorEdgeDetector detector;
  const IMAGE_INFO *records = images;
  ASSERT_EQ(detector.Setup(2, &records, nullptr), TROV_OK);
  EXPECT_EQ(records[1].data_ch_num, 2);
  EXPECT_EQ(records[1].p_data_ch_code[1], 211);
  std::vector<uint8_t> cmyk(4 * 4 * 4, 0), ink(4 * 4 * 2);
  for (size_t i = 0; i < ink.size(); ++i)
    ink[i] = static_cast<uint8_t>(i);
  uint8_t *cmykPlanes[4] = {cmyk.data(), cmyk.data() + 1, cmyk.data() + 2, cmyk.data() + 3};
  uint8_t *inkPlanes[2] = {ink.data(), ink.data() + 1};
  AreaInfo area{{0, 0, 4, 4}, {0, 0, 4, 4}};
  BandBmpInfo2 bitmaps[2] = {{cmykPlanes, 16, 0}, {inkPlanes, 8, 0}};
  IMAGE_INFO band[2] = {images[0], images[1]};
  TROV_RECT out{};
  ASSERT_EQ(detector.DetectEdge(&area, 1, 2, bitmaps, band, 1, &out), TROV_OK);
  ASSERT_EQ(out.bottom, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x)
      for (int32_t c = 0; c < 2; ++c)
        EXPECT_EQ(bitmaps[1].pp_bits[c][y * bitmaps[1].bytes_for_next_line + x * band[1].bytes_for_next_pixel],
                  ink[static_cast<size_t>((y * 4 + x) * 2 + c)]);
  EXPECT_EQ(detector.DetectEdge(&area, 1, 1, bitmaps, band, 1, &out), TROV_ERR_PARAM);

  int32_t many[21] = {};
  IMAGE_INFO wide{720, 720, 4, 4, 2, 21, many, 21};
  const IMAGE_INFO *wideRecords = &wide;
  EXPECT_EQ(detector.Setup(1, &wideRecords, nullptr), TROV_ERR_PARAM);
  EXPECT_EQ(wideRecords, &wide);
}

} // namespace
} // namespace pipeline
