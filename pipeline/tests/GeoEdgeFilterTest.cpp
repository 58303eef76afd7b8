// The geometric edge filter: kernel size and shape, erosion with wrap-around padding (also for
// images smaller than the kernel), the threaded blur against a plain loop, the merge and the band
// collector.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "GeoEdgeFilter.h"

namespace pipeline {
namespace {

EdgeImage MakeImage(int32_t w, int32_t h, int32_t ch, int32_t res = 360, uint8_t fill = 0) {
  EdgeImage image;
  std::vector<int32_t> codes(static_cast<size_t>(ch));
  for (int32_t c = 0; c < ch; ++c)
    codes[static_cast<size_t>(c)] = c;
  EXPECT_EQ(image.Allocate(res, res, w, h, ch, codes.data()), 0);
  for (int32_t y = 0; y < h; ++y)
    std::fill(image.Row(y), image.Row(y) + w * ch, fill);
  return image;
}

EdgeImage RandomImage(int32_t w, int32_t h, int32_t ch, uint32_t seed) {
  EdgeImage image = MakeImage(w, h, ch);
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t i = 0; i < w * ch; ++i)
      image.Row(y)[i] = static_cast<uint8_t>(rng());
  return image;
}

// The blur as written: every pixel sums its kernel rows, then columns, in f32.
EdgeImage PlainBlur(const EdgeImage &p, int32_t w, int32_t h, int32_t ch, const std::vector<float> &kernel, int32_t k,
                    int32_t n) {
  EdgeImage b = MakeImage(w, h, ch);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < ch; ++c) {
        float s = 0.0f;
        for (int32_t r = 0; r < k; ++r)
          for (int32_t t = 0; t < n; ++t)
            s += static_cast<float>(p.Row(y + r)[(x + t) * ch + c]) * kernel[static_cast<size_t>(r * n + t)];
        b.Row(y)[x * ch + c] = static_cast<uint8_t>(std::trunc(s + 0.5f));
      }
  return b;
}

bool SameRows(const EdgeImage &a, const EdgeImage &b) {
  if (a.width != b.width || a.height != b.height || a.channels != b.channels)
    return false;
  for (int32_t y = 0; y < a.height; ++y)
    if (!std::equal(a.Row(y), a.Row(y) + a.width * a.channels, b.Row(y)))
      return false;
  return true;
}

TEST(GeoEdgeKernel, SizeIsOddAndAtLeastThree) {
  const struct { int32_t size, k; } cases[] = {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {7, 7}, {8, 7}};
  for (const auto &c : cases)
    EXPECT_EQ(GeoEdgeKernelRows(c.size), c.k) << c.size;
}

TEST(GeoEdgeKernel, WeightsFollowTheGaussianAndSumToOne) {
  for (int32_t n : {3, 5}) {
    const std::vector<float> w = GeoEdgeKernel(3, n, 1.5f);
    ASSERT_EQ(w.size(), static_cast<size_t>(3 * n));
    const float f = n == 5 ? 0.25f : 1.0f;
    float sum = 0.0f;
    for (float v : w)
      sum += v;
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    // Relative weights: horizontal distances count f times their square.
    const float centre = w[static_cast<size_t>(1 * n + n / 2)];
    const float right = w[static_cast<size_t>(1 * n + n / 2 + 1)];
    const float below = w[static_cast<size_t>(2 * n + n / 2)];
    EXPECT_NEAR(right / centre, std::exp(-f / (2 * 1.5f * 1.5f)), 1e-5f) << n;
    EXPECT_NEAR(below / centre, std::exp(-1.0f / (2 * 1.5f * 1.5f)), 1e-5f) << n;
  }
}

TEST(GeoEdgeErode, NeighboursAndMarginsWrapAround) {
  // All 200 but the last column, which is 0: the first column erodes to 0 through its left
  // neighbour on the far side, and the left margin repeats the image's last columns.
  EdgeImage src = MakeImage(6, 4, 1, 360, 200);
  for (int32_t y = 0; y < 4; ++y)
    src.Row(y)[5] = 0;
  EdgeImage p;
  ASSERT_EQ(GeoEdgeErode(src, p, 3, 3), 0);
  ASSERT_EQ(p.RowBytes(), 9);
  ASSERT_EQ(p.RowCount(), 7);
  const uint8_t *row = p.Row(1);
  EXPECT_EQ(row[1 + 0], 0);                                  // x = 0, its left neighbour is x = 5
  EXPECT_EQ(row[1 + 1], 200);                                // x = 1
  EXPECT_EQ(row[1 + 4], 0);                                  // x = 4, its right neighbour is x = 5
  EXPECT_EQ(row[0], row[1 + 5]);                             // left margin = last column
  EXPECT_EQ(row[1 + 6], row[1]);                             // right margin = first column
  EXPECT_TRUE(std::equal(p.Row(0), p.Row(0) + 9, p.Row(4))); // top margin = last image row
  EXPECT_TRUE(std::equal(p.Row(5), p.Row(5) + 9, p.Row(1))); // bottom margin = first image row
}

TEST(GeoEdgeErode, WideElementTakesTwoColumnsEachSide) {
  EdgeImage src = MakeImage(8, 3, 1, 360, 90);
  src.resX = 720;
  src.Row(1)[3] = 10;
  EdgeImage p;
  ASSERT_EQ(GeoEdgeErode(src, p, 3, 5), 0);
  const uint8_t *row = p.Row(1 + 1) + 2;
  EXPECT_EQ(row[1], 10); // two columns left of the dark pixel
  EXPECT_EQ(row[5], 10); // two to its right
  EXPECT_EQ(row[0], 90);
  EXPECT_EQ(p.Row(1 + 0)[2 + 2], 90); // the row above takes only the centre column
  EXPECT_EQ(p.Row(1 + 0)[2 + 3], 10);
}

TEST(GeoEdgeErode, ImagesSmallerThanTheKernelPadFromTheImageItself) {
  // One pixel against a 7 x 13 kernel: every margin byte the blur reads (k - 1 + 1 rows, n - 1 + 1
  // columns) is that pixel.
  EdgeImage src = MakeImage(1, 1, 2, 360, 0);
  src.resX = 720;
  src.Row(0)[0] = 40;
  src.Row(0)[1] = 80;
  EdgeImage p;
  ASSERT_EQ(GeoEdgeErode(src, p, 7, 13), 0);
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 13; ++x) {
      ASSERT_EQ(p.Row(y)[x * 2], 40) << x << "," << y;
      ASSERT_EQ(p.Row(y)[x * 2 + 1], 80) << x << "," << y;
    }
}

TEST(GeoEdgeBlurThread, WorkersEqualAPlainLoop) {
  for (int32_t k : {3, 7}) {
    for (bool wide : {false, true}) {
      const int32_t n = wide ? 2 * k - 1 : k;
      EdgeImage src = RandomImage(37, 29, 3, static_cast<uint32_t>(k + wide));
      if (wide)
        src.resX = 720;
      EdgeImage p;
      ASSERT_EQ(GeoEdgeErode(src, p, k, n), 0);
      const std::vector<float> kernel = GeoEdgeKernel(k, n, 1.3f);
      const EdgeImage plain = PlainBlur(p, 37, 29, 3, kernel, k, n);
      for (int32_t workers : {0, 1, 4, 16}) {
        EdgeImage b = MakeImage(37, 29, 3);
        ASSERT_EQ(GeoEdgeBlur(p, b, kernel.data(), k, n, workers), 0);
        EXPECT_TRUE(SameRows(b, plain)) << "k " << k << " wide " << wide << " workers " << workers;
      }
    }
  }
}

TEST(GeoEdgeProcess, UniformImageStaysUniform) {
  GeoEdgeFilter filter;
  IMAGE_INFO image{360, 360, 20, 12, 3, 2, nullptr, 2};
  TROV_CONVERT_INFO conv{};
  const int32_t mode = 3, res = 360;
  filter.SetParameters(1, &image, 1, &conv, nullptr, &mode, &res, &res, &res, &res, &res, &res);
  EdgeImage src = MakeImage(20, 12, 2, 360, 173), out;
  ASSERT_EQ(filter.Process(src, out, 5, 2.0f, kGeoEdgeMergeCopy), 0);
  ASSERT_EQ(out.width, 20);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t i = 0; i < 40; ++i)
      ASSERT_EQ(out.Row(y)[i], 173);
}

TEST(GeoEdgeProcess, MergePutsSourceAndBlurOnACheckerboard) {
  const struct {
    int32_t print, width;
    bool zero;
  } cases[] = {{720, 20, false}, {360, 10, true}};
  for (const auto &c : cases) {
    GeoEdgeFilter filter;
    IMAGE_INFO image{360, 360, 10, 6, 3, 1, nullptr, 1};
    TROV_CONVERT_INFO conv{};
    const int32_t mode = 1, proc = 360;
    filter.SetParameters(1, &image, 1, &conv, nullptr, &mode, &c.print, &c.print, &proc, &proc, &c.print, &c.print);
    EdgeImage src = RandomImage(10, 6, 1, 5), out;
    ASSERT_EQ(filter.Process(src, out, 3, 1.0f, kGeoEdgeMergeChecker), 0);
    ASSERT_EQ(out.width, c.width);
    // The blur of the same source, for the blurred cells.
    EdgeImage p, b = MakeImage(10, 6, 1);
    ASSERT_EQ(GeoEdgeErode(src, p, 3, 3), 0);
    const std::vector<float> kernel = GeoEdgeKernel(3, 3, 1.0f);
    ASSERT_EQ(GeoEdgeBlurRows(p, b, kernel.data(), 3, 3, 0, 6), 0);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 10; ++x) {
        if (c.zero) {
          ASSERT_EQ(out.Row(y)[x], 0);
          continue;
        }
        ASSERT_EQ(out.Row(2 * y)[2 * x], src.Row(y)[x]);
        ASSERT_EQ(out.Row(2 * y)[2 * x + 1], b.Row(y)[x]);
        ASSERT_EQ(out.Row(2 * y + 1)[2 * x], b.Row(y)[x]);
        ASSERT_EQ(out.Row(2 * y + 1)[2 * x + 1], src.Row(y)[x]);
      }
  }
}

TEST(GeoEdgeProcess, RefusesWhatItCannotFilter) {
  GeoEdgeFilter filter;
  IMAGE_INFO image{360, 360, 10, 6, 3, 1, nullptr, 1};
  TROV_CONVERT_INFO conv{};
  const int32_t mode = 3, res = 360;
  filter.SetParameters(1, &image, 1, &conv, nullptr, &mode, &res, &res, &res, &res, &res, &res);
  EdgeImage src = MakeImage(10, 6, 1), out;
  EXPECT_EQ(filter.Process(src, out, 3, 0.0f, kGeoEdgeMergeCopy), kGeoEdgeBadScale);
  EXPECT_EQ(filter.Process(src, out, 3, std::nanf(""), kGeoEdgeMergeCopy), kGeoEdgeBadScale);
}

TEST(GeoEdgeProcess, ScalesUpToTheProcessingResolution) {
  GeoEdgeFilter filter;
  IMAGE_INFO image{360, 360, 4, 3, 3, 1, nullptr, 1};
  TROV_CONVERT_INFO conv{};
  const int32_t mode = 3, proc = 720, out = 720;
  filter.SetParameters(1, &image, 1, &conv, nullptr, &mode, &out, &out, &proc, &proc, &out, &out);
  EXPECT_EQ(filter.ScaleX(), 2);
  EdgeImage src = MakeImage(4, 3, 1, 360, 77), result;
  ASSERT_EQ(filter.Process(src, result, 3, 1.0f, kGeoEdgeMergeCopy), 0);
  EXPECT_EQ(result.width, 8);
  EXPECT_EQ(result.height, 6);
  EXPECT_EQ(result.resX, 720);
}

TEST(GeoEdgeRecords, SingleModeSizesTheImageAtTheOutputResolution) {
  GeoEdgeFilter filter;
  int32_t codes[] = {200, 201, 202, 203};
  IMAGE_INFO image{360, 360, 100, 50, 3, 4, codes, 4};
  TROV_CONVERT_INFO conv{0, 4, codes, 0, 0, nullptr};
  const int32_t mode = 1, proc = 720, outRes = 1440;
  filter.SetParameters(1, &image, 1, &conv, nullptr, &mode, &outRes, &outRes, &proc, &proc, &outRes, &outRes);
  ASSERT_EQ(filter.SetGeometricImageInfo(image), 0);
  ASSERT_EQ(filter.RecordCount(), 1);
  EXPECT_EQ(filter.GeometricImages()[0].image_size_x, 2 * 100 * 2);
  EXPECT_EQ(filter.GeometricImages()[0].image_res_y, 1440);
  EXPECT_NE(filter.GeometricImages()[0].p_data_ch_code, codes);
  ASSERT_EQ(filter.SetGeometricConvertInfo(conv), 0);
  EXPECT_EQ(filter.GeometricConverts()[0].image_index, 0);

  GeoEdgeFilter unset;
  const int32_t zero = 0;
  unset.SetParameters(1, &image, 1, &conv, nullptr, &mode, &zero, &zero, &proc, &proc, nullptr, nullptr);
  EXPECT_EQ(unset.SetGeometricImageInfo(image), kGeoEdgeBadResolution);
}

TEST(GeoEdgeCollect, CopiesInksOfThePageAndRefusesBandsOutsideIt) {
  EdgeImage page = MakeImage(8, 6, 2);
  page.codes = {210, 211};
  std::vector<uint8_t> plane(4 * 10, 9);
  void *planes[] = {plane.data(), plane.data()};
  const int32_t order[] = {211, 999};
  TROV_RECT rect{2, 1, 6, 3};
  ASSERT_EQ(GeoEdgeFilter::CollectBand(&page, planes, 2, order, &rect, 8, 10, 0), 1);
  EXPECT_EQ(page.Row(1)[2 * 2 + 1], 9);
  EXPECT_EQ(page.Row(1)[2 * 2 + 0], 0);
  EXPECT_EQ(page.Row(0)[2 * 2 + 1], 0);
  EXPECT_EQ(page.Row(2)[5 * 2 + 1], 9);
  EXPECT_EQ(page.Row(2)[6 * 2 + 1], 0);
  const TROV_RECT refused[] = {{0, 4, 4, 7}, {0, 0, 9, 1}, {5, 0, 9, 1}, {-1, 0, 2, 1}};
  for (TROV_RECT r : refused)
    EXPECT_EQ(GeoEdgeFilter::CollectBand(&page, planes, 2, order, &r, 8, 10, 0), 0);
  void *none[] = {nullptr, nullptr};
  EXPECT_EQ(GeoEdgeFilter::CollectBand(&page, none, 1, order, &rect, 8, 10, 0), 0);
}

} // namespace
} // namespace pipeline
