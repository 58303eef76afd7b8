#pragma once
// A sample-printer job started with the band path's builders, and CMYK bands to feed it.
#include <vector>

#include "BandJobBuilders.h"
#include "BandRuns.h"
#include "EngineFixture.h"
#include "testkit/EngineSampleSet.h"

namespace halftone::test {

inline int32_t PoolBlockCount(const EnginePool* pool) {
  int32_t n = 0;
  for (const EnginePoolBlock* b = pool->first; b != nullptr; b = b->next) ++n;
  return n;
}

class BandPathTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    for (auto& [id, bytes] : testkit::SampleHalftoneResources()) host_.Put(id, bytes);
  }
  static EngineHalftoneRecord SampleRow(int32_t row = 0) { return CmykHalftone(testkit::SampleConditions()[row]); }
  // 0 or the job start's code (-1 when creation failed).
  int32_t StartJob(EngineHalftoneRecord h = SampleRow(), EngineImageRecord image = CmykImage(), int32_t inkElement = 1,
                   const EngineOptionRecord* option = nullptr) {
    if (Create(h, kOutputHostHalftone, option, image) != 0) return -1;
    VEX_CPR_JOB_SETTING setting = DefaultSetting(inkElement);
    return VEX_StartJob(instance_, &setting, kBandPathJobBuilders);
  }
  BandStages* Stages() const { return static_cast<BandStages*>(instance_->bandStages); }
};

// A pool of its own for the band objects a test builds by hand.
class BandUnitTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    pool_ = CreatePool(callbacks_.alloc, callbacks_.free, reinterpret_cast<void*>(callbacks_.memsetFn));
    ASSERT_NE(pool_, nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(DestroyPool(pool_), 0);
    EngineTest::TearDown();
  }
  EnginePool* pool_ = nullptr;
};

// Pixel-interleaved input rows (pixel offset = channels): channel c of band row r starts at
// byte c of that row.
struct InterleavedBand {
  InterleavedBand(int32_t channels, int32_t rows, int32_t width)
      : channels(channels), rows(rows), width(width), data(static_cast<size_t>(channels) * rows * width) {
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < channels; ++c) pointers.push_back(Pixel(r, 0) + c);
  }
  uint8_t* Pixel(int32_t row, int32_t x) { return data.data() + (static_cast<size_t>(row) * width + x) * channels; }
  const uint8_t* const* Pointers() const { return pointers.data(); }
  int32_t channels, rows, width;
  std::vector<uint8_t> data;
  std::vector<const uint8_t*> pointers;
};

// Output rows for `rows` × `inks` ink rows of `width` 2-bit pixels.
struct InkRows {
  InkRows(int32_t count, int32_t width) : bytes(count, std::vector<uint8_t>(width / 4 + 8, 0)) {
    for (auto& r : bytes) pointers.push_back(r.data());
  }
  uint8_t* const* Pointers() { return pointers.data(); }
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<uint8_t*> pointers;
};

} // namespace halftone::test
