/*
 * Gives the chain tests a fresh engine pool with the error code cleared, plus short ways to make
 * parsed containers and ink sets. Parse and Inks return raw pointers; the vectors at the end of
 * the class own the container bytes, ink lists and sets behind them, so those last as long as the
 * fixture. SetUp must run first, because Parse hands on the callbacks and the pool that it fills
 * in.
 */
#pragma once
// A pool over test callbacks, containers parsed from testkit's chain builder, and ink sets made
// from a code list (plane order = ink list order unless given).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "EngineError.h"
#include "EngineResources.h"
#include "InkSet.h"
#include "testkit/ChainContainers.h"
#include "testkit/EngineCallbacks.h"

namespace halftone::test {

class ChainTest : public ::testing::Test {
protected:
  void SetUp() override {
    RecordEngineError(0);
    cb_ = host_.Callbacks();
    pool_ = CreatePool(cb_.alloc, cb_.free, reinterpret_cast<void*>(cb_.memsetFn));
    ASSERT_NE(pool_, nullptr);
  }
  void TearDown() override {
    DestroyPool(pool_);
    // Clears whatever a refusal test recorded, so that the code does not leak into a later test.
    RecordEngineError(0);
  }
  // The container's bytes stay alive with the fixture.
  const LutSet* Parse(const testkit::ChainContainerSpec& spec, std::vector<int32_t> positions = {}) {
    containers_.push_back(std::make_unique<testkit::ChainBytes>(testkit::ChainContainer(spec)));
    const testkit::ChainBytes& b = *containers_.back();
    DenseGridPositions p{};
    // No positions is passed as count -1, not 0, so a test cannot ask for an empty list through
    // this helper.
    p.count = positions.empty() ? -1 : static_cast<int32_t>(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) p.values[i] = positions[i];
    return ParseLutSet(ResourceBytes{b.data(), static_cast<uint32_t>(b.size())}, p,
                       ParserCallbacks{cb_.strncmpFn, cb_.memcmpFn, cb_.atoiFn}, pool_);
  }
  const InkSet* Inks(std::vector<int32_t> codes, std::vector<int32_t> planes = {}, int32_t kind = kInkSetBuiltIn) {
    auto list = std::make_unique<InkCodeList>();
    auto plane = std::make_unique<InkCodeList>();
    list->count = static_cast<int32_t>(codes.size());
    for (size_t i = 0; i < codes.size(); ++i) list->codes[i] = codes[i];
    if (planes.empty()) planes = codes;
    plane->count = static_cast<int32_t>(planes.size());
    for (size_t i = 0; i < planes.size(); ++i) plane->codes[i] = planes[i];
    auto set = std::make_unique<InkSet>();
    set->inkList = list.get();
    set->planeOrder = plane.get();
    set->sourceKind = kind;
    set->outputOrderCount = list->count;
    // Moving the unique_ptr leaves the list itself in place, so the raw pointers stored in the set
    // above stay good.
    lists_.push_back(std::move(list));
    lists_.push_back(std::move(plane));
    sets_.push_back(std::move(set));
    return sets_.back().get();
  }

  testkit::EngineResourceHost host_;
  EngineCallbackSet cb_{};
  EnginePool* pool_ = nullptr;
  std::vector<std::unique_ptr<testkit::ChainBytes>> containers_;
  std::vector<std::unique_ptr<InkCodeList>> lists_;
  std::vector<std::unique_ptr<InkSet>> sets_;
};

} // namespace halftone::test
