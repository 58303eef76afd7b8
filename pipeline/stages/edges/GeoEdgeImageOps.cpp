// The image operations of the geometric edge filter: the blur kernel, erosion with wrap-around
// padding, the threaded blur, pixel replication and the checkerboard merge.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "GeoEdgeFilter.h"
#include "ThreadKit.h"

namespace pipeline {

namespace {

// Wrap-around index: neighbours and margins outside the image come from its far side, however
// small the image is against the kernel.
inline int32_t Wrap(int32_t i, int32_t size) {
  // The remainder takes the sign of i, so a negative index needs the correction: with a size of 5,
  // -1 becomes 4 and -7 becomes 3. The size must be above 0, which GeoEdgeErode ensures by
  // returning early.
  const int32_t m = i % size;
  return m < 0 ? m + size : m;
}

// What the workers share during one blur. Only nextRow changes and it is touched under the lock
// while they run; the images and kernel need no lock because each row of the target goes to a
// single worker.
struct BlurShared {
  const EdgeImage *padded;
  EdgeImage *blurred;
  const float *kernel;
  int32_t k;
  int32_t n;
  CriticalSection lock;
  int32_t nextRow = 0;
};

// One accumulator per byte of the row: each pixel still sums its terms in kernel order (rows,
// then columns), while the inner loop runs along the row.
void BlurRowsInto(const EdgeImage &p, EdgeImage &b, const float *kernel, int32_t k, int32_t n, int32_t firstRow,
                  int32_t endRow, float *acc) {
  const int32_t ch = b.channels;
  const size_t len = static_cast<size_t>(b.width) * static_cast<size_t>(ch);
  for (int32_t y = firstRow; y < endRow; ++y) {
    std::fill(acc, acc + len, 0.0f);
    for (int32_t r = 0; r < k; ++r) {
      // GeoEdgeErode put source pixel (0, 0) at row k / 2, column n / 2 of the padded image.
      // Starting at row y and column 0 therefore centres the kernel on the target pixel without
      // any offset here.
      const uint8_t *row = p.Row(y + r);
      for (int32_t t = 0; t < n; ++t) {
        const float wt = kernel[r * n + t];
        const uint8_t *s = row + static_cast<size_t>(t) * static_cast<size_t>(ch);
        // For the last kernel column this reads up to column n + width - 2, inside the n + width
        // columns of the padded row.
        for (size_t i = 0; i < len; ++i)
          acc[i] += static_cast<float>(s[i]) * wt;
      }
    }
    uint8_t *out = b.Row(y);
    // Rounding in the normalised weights can lift a full 255 slightly, and the added 0.5 makes it
    // 255.5 in any case; the cap keeps the conversion to a byte in range. A sum of 127.5 becomes
    // 128.
    for (size_t i = 0; i < len; ++i)
      out[i] = static_cast<uint8_t>(std::min(acc[i] + 0.5f, 255.0f));
  }
}

// One worker's view: the shared state and an accumulator row of its own, as two workers adding
// into one row would mix their sums.
struct BlurWorker {
  BlurShared *shared;
  float *acc;
};

// Takes one row at a time until none is left, so a slow worker does not hold up a fixed share of
// the page.
uint32_t BlurThread(void *argument) {
  auto *worker = static_cast<BlurWorker *>(argument);
  BlurShared &s = *worker->shared;
  for (;;) {
    EnterLock(&s.lock);
    // The counter stops at the height and is not raised past it; after the join GeoEdgeBlur reads
    // it to learn which rows are left.
    const int32_t y = s.nextRow < s.blurred->height ? s.nextRow++ : -1;
    LeaveLock(&s.lock);
    if (y < 0)
      return 0;
    // The blur itself runs outside the lock, which covers just the counter.
    BlurRowsInto(*s.padded, *s.blurred, s.kernel, s.k, s.n, y, y + 1, worker->acc);
  }
}

// Bytes of pixel data in a row, without any padding; also the number of accumulators a blurring
// thread needs.
size_t RowLength(const EdgeImage &b) { return static_cast<size_t>(b.width) * static_cast<size_t>(b.channels); }

} // namespace

// A size of 4 gives 3 and 7 stays 7; 0 or a negative size ends at the minimum of 3. An odd k gives
// the kernel a centre row.
int32_t GeoEdgeKernelRows(int32_t size) {
  const int32_t k = size % 2 == 0 ? size - 1 : size;
  return std::max(k, 3);
}

// Expects odd k and n and a sigma above 0, which GeoEdgeFilter::Process ensures before the call.
std::vector<float> GeoEdgeKernel(int32_t k, int32_t n, float sigma) {
  std::vector<float> w(static_cast<size_t>(k) * static_cast<size_t>(n));
  const float f = n == 2 * k - 1 ? 0.25f : 1.0f;
  // This factor is the same for each weight, so apart from rounding it drops out when the weights
  // are divided by their sum.
  const float norm = std::sqrt(6.2831855f) * sigma;
  const float twoSigma2 = 2.0f * sigma * sigma;
  float sum = 0.0f;
  for (int32_t r = -(k / 2); r <= k / 2; ++r)
    for (int32_t t = -(n / 2); t <= n / 2; ++t) {
      const float tf = static_cast<float>(t);
      // The factor f rescales just the column distance: with k = 3 and n = 5, column offset 2
      // counts 2 * 0.25 * 2 = 1, the same as row offset 1. The kernel thus covers a similar span
      // on both axes when columns are twice as dense.
      const float v = std::exp(-(tf * f * tf + static_cast<float>(r * r)) / twoSigma2) / norm;
      w[static_cast<size_t>((r + k / 2) * n + (t + n / 2))] = v;
      sum += v;
    }
  // Dividing by the computed sum keeps a flat area at its level after the blur, whatever part of
  // the curve the kernel cuts off.
  for (float &v : w)
    v /= sum;
  return w;
}

// Works in two phases: the eroded pixels go to the inner area at (n / 2, k / 2), then the margins
// are copied from that area. The margins thus hold eroded values, and they can be filled only once
// the inner area is complete.
int32_t GeoEdgeErode(const EdgeImage &src, EdgeImage &p, int32_t k, int32_t n) {
  const int32_t w = src.width, h = src.height, ch = src.channels;
  // The two margins take n - 1 columns and k - 1 rows, so one spare column and row stay zero; the
  // blur does not reach them.
  if (p.Allocate(src.resX, src.resY, w, h, ch, src.codes.data(), n + w, k + h) != 0)
    return kGeoEdgeOutOfMemory;
  if (w <= 0 || h <= 0 || ch <= 0)
    return 0;
  // With unequal resolutions the erosion also looks two columns to each side, in keeping with the
  // wider kernel.
  const bool wide = src.resX != src.resY;
  const int32_t hx = n / 2, hy = k / 2;
  std::vector<int32_t> cols;
  try {
    cols.resize(static_cast<size_t>(w) + 4);
  } catch (const std::bad_alloc &) {
    return kGeoEdgeOutOfMemory;
  }
  // cols[x + 2] is the wrapped column of x - 2 .. w + 1.
  for (int32_t x = -2; x < w + 2; ++x)
    cols[static_cast<size_t>(x + 2)] = Wrap(x, w);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t *up = src.Row(Wrap(y - 1, h));
    const uint8_t *mid = src.Row(y);
    const uint8_t *down = src.Row(Wrap(y + 1, h));
    uint8_t *out = p.Row(y + hy) + static_cast<int64_t>(hx) * ch;
    for (int32_t x = 0; x < w; ++x) {
      const int64_t c0 = static_cast<int64_t>(x) * ch;
      // The table is shifted by 2, so x + 1 is the left neighbour and x + 3 the right one. At x =
      // 0 with w = 5 the left neighbour is column 4.
      const int64_t l1 = static_cast<int64_t>(cols[static_cast<size_t>(x + 1)]) * ch;
      const int64_t r1 = static_cast<int64_t>(cols[static_cast<size_t>(x + 3)]) * ch;
      const int64_t l2 = static_cast<int64_t>(cols[static_cast<size_t>(x)]) * ch;
      const int64_t r2 = static_cast<int64_t>(cols[static_cast<size_t>(x + 4)]) * ch;
      for (int32_t c = 0; c < ch; ++c) {
        // The minimum over the pixel and its four direct neighbours, per channel: a single
        // neighbour at 0 clears the pixel, so areas shrink by about one pixel at their edges.
        uint8_t m = std::min({up[c0 + c], down[c0 + c], mid[c0 + c], mid[l1 + c], mid[r1 + c]});
        if (wide)
          m = std::min({m, mid[l2 + c], mid[r2 + c]});
        out[c0 + c] = m;
      }
    }
  }
  const size_t pixel = static_cast<size_t>(ch);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t *row = p.Row(y + hy);
    // With hx = 2 and w = 5 the left margin takes source columns 3 and 4, and the right margin
    // columns 0 and 1.
    for (int32_t i = 0; i < hx; ++i) {
      std::memcpy(row + static_cast<size_t>(i) * pixel, row + static_cast<size_t>(hx + Wrap(i - hx, w)) * pixel, pixel);
      std::memcpy(row + static_cast<size_t>(hx + w + i) * pixel, row + static_cast<size_t>(hx + Wrap(i, w)) * pixel,
                  pixel);
    }
  }
  const size_t rowBytes = static_cast<size_t>(p.RowBytes());
  // Whole rows are copied, side margins included, which fills the corners as well; this has to
  // follow the column pass.
  for (int32_t r = 0; r < hy; ++r) {
    std::memcpy(p.Row(r), p.Row(hy + Wrap(r - hy, h)), rowBytes);
    std::memcpy(p.Row(hy + h + r), p.Row(hy + Wrap(r, h)), rowBytes);
  }
  return 0;
}

// The single-threaded way in, with an accumulator of its own; calls on separate row ranges write
// separate rows.
int32_t GeoEdgeBlurRows(const EdgeImage &p, EdgeImage &b, const float *kernel, int32_t k, int32_t n, int32_t firstRow,
                        int32_t endRow) {
  if (RowLength(b) == 0)
    return 0;
  std::unique_ptr<float[]> acc(new (std::nothrow) float[RowLength(b)]);
  if (acc == nullptr)
    return kGeoEdgeOutOfMemory;
  BlurRowsInto(p, b, kernel, k, n, firstRow, endRow, acc.get());
  return 0;
}

int32_t GeoEdgeBlur(const EdgeImage &p, EdgeImage &b, const float *kernel, int32_t k, int32_t n, int32_t workers) {
  const size_t len = RowLength(b);
  if (len == 0)
    return 0;
  // A count of 0 is allowed and leaves the whole image to the calling thread.
  workers = std::clamp(workers, 0, kMaxJoinedThreads);
  // Every worker's row accumulator is made here, so that no allocation can fail on a worker.
  std::unique_ptr<float[]> acc(new (std::nothrow) float[len * static_cast<size_t>(workers + 1)]);
  if (acc == nullptr)
    return kGeoEdgeOutOfMemory;
  BlurShared shared{&p, &b, kernel, k, n, {}, 0};
  // Both lists get their full size before a thread starts, because running threads hold pointers
  // into them and a later growth would move the elements.
  std::vector<BlurWorker> tasks;
  std::vector<ThreadDesc> threads;
  try {
    tasks.resize(static_cast<size_t>(workers));
    threads.resize(static_cast<size_t>(workers));
  } catch (const std::bad_alloc &) {
    return kGeoEdgeOutOfMemory;
  }
  int started = 0;
  for (int32_t i = 0; i < workers; ++i) {
    // Slot 0 of the accumulator block belongs to the calling thread, so worker i uses slot i + 1.
    tasks[static_cast<size_t>(i)] = {&shared, acc.get() + len * static_cast<size_t>(i + 1)};
    threads[static_cast<size_t>(i)].routine = BlurThread;
    threads[static_cast<size_t>(i)].argument = &tasks[static_cast<size_t>(i)];
    // A failed start just ends the loop; the workers already running share out the remaining rows
    // among themselves.
    if (StartThread(&threads[static_cast<size_t>(i)]) != TROV_OK)
      break;
    ++started;
  }
  if (started > 0) {
    // The workers use shared, tasks and acc from this call's scope, so they must have finished
    // before it returns.
    JoinThreads(threads.data(), started);
    CloseThreads(threads.data(), started);
  }
  // Rows no worker took (none could be started) are blurred here, so B is never left blank.
  if (shared.nextRow < b.height)
    BlurRowsInto(p, b, kernel, k, n, shared.nextRow, b.height, acc.get());
  return 0;
}

// With both factors at 1 this is a plain copy into a newly allocated image, which the filter uses
// for its copy mode.
int32_t GeoEdgeReplicate(const EdgeImage &src, EdgeImage &dst, int32_t fx, int32_t fy) {
  if (fx < 1 || fy < 1)
    return kGeoEdgeBadScale;
  const int64_t w = static_cast<int64_t>(fx) * src.width, h = static_cast<int64_t>(fy) * src.height;
  // The resolution grows with the pixel count, so the image keeps its physical size.
  const int64_t rx = static_cast<int64_t>(fx) * src.resX, ry = static_cast<int64_t>(fy) * src.resY;
  if (w > INT32_MAX || h > INT32_MAX || rx > INT32_MAX || ry > INT32_MAX)
    return kGeoEdgeOutOfMemory;
  if (dst.Allocate(static_cast<int32_t>(rx), static_cast<int32_t>(ry), static_cast<int32_t>(w), static_cast<int32_t>(h),
                   src.channels, src.codes.data()) != 0)
    return kGeoEdgeOutOfMemory;
  const size_t ch = static_cast<size_t>(src.channels);
  const size_t srcLen = static_cast<size_t>(src.width) * ch;
  for (int32_t y = 0; y < dst.height; ++y) {
    // Integer division repeats each source row fy times, and x / fx below does the same for
    // columns: with fx = 2, target columns 4 and 5 both take source column 2.
    const uint8_t *s = src.Row(y / fy);
    uint8_t *d = dst.Row(y);
    if (fx == 1) {
      std::memcpy(d, s, srcLen);
      continue;
    }
    for (int32_t x = 0; x < dst.width; ++x)
      std::memcpy(d + static_cast<size_t>(x) * ch, s + static_cast<size_t>(x / fx) * ch, ch);
  }
  return 0;
}

// The result must already measure a * width by b * height. With a = 4 and b = 2 one source pixel
// fills two cells: source, blurred, source, blurred on the upper row and the reverse on the lower
// one.
void GeoEdgeMerge(const EdgeImage &src, const EdgeImage &blurred, EdgeImage &result, int32_t a, int32_t b) {
  const int32_t ch = src.channels;
  for (int32_t y = 0; y < src.height; ++y) {
    const uint8_t *s = src.Row(y);
    const uint8_t *bl = blurred.Row(y);
    for (int32_t j = 0; j < b / 2; ++j) {
      // Each j covers one pair of result rows within the block of source row y.
      uint8_t *top = result.Row(b * y + 2 * j);
      uint8_t *bottom = result.Row(b * y + 2 * j + 1);
      for (int32_t x = 0; x < src.width; ++x)
        for (int32_t i = 0; i < a / 2; ++i) {
          const size_t left = static_cast<size_t>(a * x + 2 * i) * static_cast<size_t>(ch);
          const size_t right = left + static_cast<size_t>(ch);
          const size_t at = static_cast<size_t>(x) * static_cast<size_t>(ch);
          for (int32_t c = 0; c < ch; ++c) {
            top[left + c] = s[at + c];
            top[right + c] = bl[at + c];
            bottom[left + c] = bl[at + c];
            bottom[right + c] = s[at + c];
          }
        }
    }
  }
}

} // namespace pipeline
