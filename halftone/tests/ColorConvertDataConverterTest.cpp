// Converted reads on the real colour converter: the job's LUT containers go through the ink-limit
// route with the controller's tone LUT builder, and what the converter refuses gives a null read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ColorConvertData.h"
#include "ColorConverterCalls.h"
#include "ConvertCacheRecord.h"
#include "HalftoneValueStore.h"
#include "color/ColorConvertContext.h"
#include "color/PackedLutData.h"
#include "common/ToneLutBuilder.h"
#include "common/ToneTables.h"
#include "lut/LutTableView.h"
#include "resource/ResourceManager.h"
#include "testkit/EngineResources.h"
#include "testkit/HalftoneResources.h"
#include "testkit/IccWriter.h"
#include "testkit/TempDir.h"

namespace {

using halftone::ResourceManager;
using Bytes = std::vector<uint8_t>;

const std::vector<int32_t> kInks = {1, 2, 3, 0};
const Bytes kColours = {1, 2, 3, 4};

// 17^3 points, four channels near the identity: the corners hold up to 4 x 255.
Bytes Container(int grid = 17) {
  testkit::LutContainerSpec spec;
  spec.dimension = 3;
  spec.grid = grid;
  spec.channelCodes = kColours;
  spec.rstp = 1;
  return testkit::LutContainer(spec);
}

// The controller's builder: every ink limited to 200 %.
struct Calibration {
  tone::ToneLutBuilder builder;
  Bytes limitSet = Bytes(tone::kLimitSetBytes, 0);
  std::vector<int32_t> permille = std::vector<int32_t>(4 * 65536, 0);
  explicit Calibration(int32_t percent = 200) {
    const std::vector<int32_t> magnitudes(kInks.size(), 1024), g(kInks.size(), 100);
    EXPECT_EQ(builder.Setup(magnitudes.data(), g.data(), g.data(), 4, kInks.data(), 4, kInks.data()), TROV_OK);
    EXPECT_EQ(builder.BuildLimit(percent, limitSet.data(), permille.data(), static_cast<int32_t>(permille.size())),
              TROV_OK);
  }
};

// An RGB identity device link: the profile route's table, carried by a calibration block.
Bytes IdentityLink() {
  testkit::icc::LutTables lut;
  lut.inputs = lut.outputs = 3;
  lut.gridPoints = 17;
  lut.inputTables.assign(3, {0, 65535});
  lut.outputTables.assign(3, {0, 65535});
  for (int n = 0; n < 17 * 17 * 17; ++n)
    for (int c : {n / 289, n / 17 % 17, n % 17}) lut.clut.push_back(uint16_t(std::min(c * 4096, 65535)));
  return testkit::icc::IccProfileWriter(2, "link", "RGB ", "RGB ").Tag("A2B0", testkit::icc::Mft2Tag(lut)).Build();
}

// A "KKCC" block whose data (from 8 + h, past the end word at 284) is `payload`.
Bytes KkccHolding(const Bytes& payload) {
  const uint32_t h = 300, end = 8 + h + static_cast<uint32_t>(payload.size());
  Bytes block(std::max<size_t>(1024, end), 0);
  std::memcpy(block.data(), "KKCC", 4);
  std::memcpy(block.data() + 4, &h, 4);
  std::memcpy(block.data() + 284, &end, 4);
  std::copy(payload.begin(), payload.end(), block.begin() + 8 + h);
  return block;
}

// The same container converted through the colour API directly, as the cache must hold it.
Bytes Direct(const Bytes& lut, Calibration& cal, const Bytes& table = {}) {
  halftone::ColorConvertContext ctx;
  EXPECT_EQ(color::CreateColorConverter(&ctx.converter, static_cast<int32_t>(lut.size()), lut.data(), &ctx),
            color::CNV_OK);
  EXPECT_EQ(color::SetInkCodePairs(&ctx, 4, kInks.data(), kColours.data()), TROV_OK);
  const int32_t count = 4;
  EXPECT_EQ(color::SetConverterParam(&ctx, color::kParamInkCount, 4, &count), TROV_OK);
  EXPECT_EQ(color::SetConverterParam(&ctx, color::kParamCalibration, 4, &cal.builder), TROV_OK);
  if (!table.empty()) {
    EXPECT_EQ(color::SetConverterParam(&ctx, color::kParamOptionTable, static_cast<int32_t>(table.size()), table.data()),
              TROV_OK);
  }
  uint32_t size = 0;
  EXPECT_EQ(color::GetConvertedData(&ctx, &size, nullptr), TROV_OK);
  Bytes out(size);
  EXPECT_EQ(color::GetConvertedData(&ctx, &size, out.data()), TROV_OK);
  color::DestroyColorConverter(&ctx.converter);
  return out;
}

std::vector<int32_t> TableOf(const uint8_t* block, uint32_t size) {
  color::ByteBlock plain;
  if (color::UnpackDataBlock(block, static_cast<int32_t>(size), &plain) != 0) return {};
  lut::LutTableView view;
  if (!view.Load(plain.length, plain.data.get()) || view.TableValues() == nullptr) return {};
  return {view.TableValues(), view.TableValues() + view.TableCount()};
}

class RealConverterReadTest : public testkit::TempDirTest {
protected:
  void SetUp() override {
    testkit::HalftoneResourceSpec spec;
    for (uint32_t id = 1; id <= 18; ++id) spec.resources[id] = Container();
    spec.resources[19] = {19, 0xAA}; // listed, but no LUT container
    path_ = temp_.File("halftone.tdf");
    testkit::WriteHalftoneResourceFile(path_, spec);
    std::vector<int32_t> listed;
    for (int32_t id = 1; id <= 19; ++id) listed.push_back(id);
    store_.Ints(1616, listed);
    store_.Ints(1628, {200});
    store_.Ints(1596, kInks);
    store_.Bytes(1626, kColours);
  }
  std::unique_ptr<ResourceManager> Manager(tone::ToneLutBuilder* builder) {
    auto manager = std::make_unique<ResourceManager>(&halftone::kColorConverterCalls);
    EXPECT_EQ(manager->Init(1, path_.c_str(), nullptr, store_.Record()), TROV_OK);
    if (manager->ColourData() != nullptr) {
      const uint8_t codes[] = {1, 2, 3, 0};
      const int32_t dg[] = {100, 100, 100, 100};
      manager->ColourData()->SetOutputInks(4, codes, dg, dg);
      manager->ColourData()->SetMultiDuty(0, nullptr);
      manager->ColourData()->SetToneLutBuilder(builder);
    }
    return manager;
  }
  const ConvertCacheRecord& Record() { return *static_cast<const ConvertCacheRecord*>(store_.Data(1627)); }

  std::string path_;
  halftonetest::ValueStore store_;
};

TEST_F(RealConverterReadTest, ListedIdGoesThroughTheInkLimitRouteOnceAndIsCached) {
  Calibration cal;
  auto manager = Manager(&cal.builder);
  ASSERT_NE(manager->ColourData(), nullptr);
  uint32_t size = 0;
  uint8_t* first = manager->ReadResource(7, &size);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Bytes(first, first + size), Direct(Container(), cal));
  EXPECT_EQ(first[7], 0xBA); // stored packed, planar
  // The limit took ink off the full corner and left the empty one alone.
  const Bytes raw = Container();
  const std::vector<int32_t> table = TableOf(first, size);
  ASSERT_EQ(table.size(), size_t{17 * 17 * 17 * 4});
  const size_t last = table.size() - 4;
  EXPECT_EQ(std::vector<int32_t>(table.begin(), table.begin() + 4), std::vector<int32_t>(4, 0));
  EXPECT_LT(table[last] + table[last + 1] + table[last + 2] + table[last + 3], 4 * 255);
  EXPECT_EQ(cal.builder.LimitTable()->limitPercent, 200);
  // Cached: the same block again, and its release keeps it.
  EXPECT_EQ(manager->ReadResource(7, &size), first);
  EXPECT_EQ(manager->ReleaseResource(first), 0);
  EXPECT_EQ(manager->ReadResource(7, &size), first);
  EXPECT_EQ(Record().entry_count, 1);
  EXPECT_EQ(Record().entries[0].data, first);
  EXPECT_EQ(Record().entries[0].size, static_cast<int32_t>(size));
  manager.reset();
  EXPECT_EQ(store_.Count(1627), 0);
}

TEST_F(RealConverterReadTest, SeventeenthConversionIsReturnedUncachedAndEqual) {
  Calibration cal;
  auto manager = Manager(&cal.builder);
  uint32_t size = 0;
  for (uint32_t id = 1; id <= 16; ++id) ASSERT_NE(manager->ReadResource(id, &size), nullptr) << id;
  const Bytes cached(manager->ReadResource(16, &size), manager->ReadResource(16, &size) + size);
  uint8_t* extra = manager->ReadResource(17, &size);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(Bytes(extra, extra + size), cached); // same container, same result
  EXPECT_EQ(Record().entry_count, 16);
  manager->ReleaseResource(extra);
}

TEST_F(RealConverterReadTest, ARequestedCalibrationLinkRunsBeforeTheInkLimit) {
  const Bytes link = IdentityLink();
  store_.Bytes(1612, KkccHolding(link));
  store_.Int(1623, 1);
  Calibration cal;
  auto manager = Manager(&cal.builder);
  uint32_t size = 0;
  uint8_t* block = manager->ReadResource(7, &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(manager->ColourData()->WithCalibration(), 1);
  EXPECT_EQ(Bytes(block, block + size), Direct(Container(), cal, link));
  // The identity link keeps the grid's first and last nodes; the limit still holds at the corner.
  Calibration plain;
  const std::vector<int32_t> linked = TableOf(block, size);
  const Bytes without = Direct(Container(), plain);
  const std::vector<int32_t> unlinked = TableOf(without.data(), static_cast<uint32_t>(without.size()));
  ASSERT_EQ(linked.size(), unlinked.size());
  ASSERT_FALSE(linked.empty());
  const size_t last = linked.size() - 4;
  EXPECT_EQ(std::vector<int32_t>(linked.begin(), linked.begin() + 4), std::vector<int32_t>(unlinked.begin(), unlinked.begin() + 4));
  EXPECT_EQ(std::vector<int32_t>(linked.begin() + long(last), linked.end()),
            std::vector<int32_t>(unlinked.begin() + long(last), unlinked.end()));
}

TEST_F(RealConverterReadTest, WhatTheConverterRefusesGivesNull) {
  struct Case {
    const char* name;
    void (*change)(halftonetest::ValueStore&);
    bool withBuilder;
    uint32_t id;
  };
  const Case cases[] = {
      {"no LUT container", [](halftonetest::ValueStore&) {}, true, 19},
      // Neither builder nor option table: the size pass gives 0 and no block has that size.
      {"builder not set yet", [](halftonetest::ValueStore&) {}, false, 7},
      {"ink lists of different counts: no pairs", [](halftonetest::ValueStore& s) { s.Bytes(1626, {1, 2, 3}); }, true, 7},
      {"no output ink set: no pairs", [](halftonetest::ValueStore& s) { s.Clear(1596); }, true, 7},
      // The calibration block goes to the profile route, which takes ICC profiles only.
      {"calibration block that is no profile",
       [](halftonetest::ValueStore& s) {
         s.Bytes(1612, testkit::KkccCalibration(40, 200));
         s.Int(1623, 1);
       },
       true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.change(store_);
    Calibration cal;
    auto manager = Manager(c.withBuilder ? &cal.builder : nullptr);
    ASSERT_NE(manager->ColourData(), nullptr);
    uint32_t size = 5;
    EXPECT_EQ(manager->ReadResource(c.id, &size), nullptr);
    EXPECT_EQ(Record().entry_count, 0);
    uint8_t* raw = manager->ReadResource(20, &size); // not in the file
    EXPECT_EQ(raw, nullptr);
  }
}

} // namespace
