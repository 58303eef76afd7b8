#pragma once
// What the dot-size table and ink curve tests share: a pool, a hand-made ink set and tables.
#include <gtest/gtest.h>

#include <vector>

#include "DotSizeTables.h"
#include "EngineError.h"
#include "testkit/EngineCallbacks.h"
#include "testkit/EngineResources.h"

namespace halftone::test {

class DotSizeTest : public ::testing::Test {
protected:
  void SetUp() override {
    RecordEngineError(0);
    cb_ = host_.Callbacks();
    pool_ = CreatePool(cb_.alloc, cb_.free, reinterpret_cast<void*>(cb_.memsetFn));
    UseInks({1, 2, 3, 0}, 3);
  }
  void TearDown() override {
    DestroyPool(pool_);
    RecordEngineError(0);
  }

  // Ink list `codes`, each with `kinds` levels, in dither slots 0, 1, ...
  void UseInks(const std::vector<int32_t>& codes, int32_t kinds) {
    list_ = InkCodeList{};
    inkSet_ = InkSet{};
    list_.count = static_cast<int32_t>(codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
      list_.codes[i] = codes[i];
      inkSet_.maxLevel[i] = kinds;
      inkSet_.indexOrder[i] = static_cast<int32_t>(i);
    }
    for (size_t i = codes.size(); i < kMaxInks; ++i) inkSet_.indexOrder[i] = -1;
    inkSet_.inkList = &list_;
    inkSet_.planeOrder = &list_;
  }

  // A table of `levels` x `kinds` in storage the test owns.
  SmlTable Table(int32_t levels, std::vector<int32_t> sizes, std::vector<int32_t> amounts) {
    store_.push_back(std::move(amounts));
    SmlTable t{};
    t.levels = levels;
    t.kinds = static_cast<int32_t>(sizes.size());
    for (size_t k = 0; k < sizes.size(); ++k) t.dotSizes[k] = sizes[k];
    t.amounts = store_.back().data();
    t.format = &format_;
    t.valueA = t.valueB = t.valueA2 = t.valueB2 = 100;
    return t;
  }

  // 256 levels of one kind of size `size`, amount = level x 16 (volume rising by 16 x size).
  SmlTable Ramp(int32_t size) {
    std::vector<int32_t> a(256);
    for (int32_t l = 0; l < 256; ++l) a[static_cast<size_t>(l)] = l * 16;
    return Table(256, {size}, a);
  }

  testkit::EngineResourceHost host_;
  EngineCallbackSet cb_{};
  EnginePool* pool_ = nullptr;
  InkCodeList list_{};
  InkSet inkSet_{};
  SmlFormat format_{0, 1, 3, 1};
  std::vector<std::vector<int32_t>> store_;
};

} // namespace halftone::test
