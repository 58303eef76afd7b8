#include <gtest/gtest.h>

#include <cstring>

#include "ColorConvertData.h"
#include "ConvertCacheRecord.h"
#include "HalftoneValueStore.h"
#include "common/ToneLutBuilder.h"
#include "common/ToneTables.h"
#include "resource/CResourceBase.h"
#include "resource/ResourceManager.h"
#include "testkit/HalftoneResources.h"
#include "testkit/RecordingConverter.h"
#include "testkit/TempDir.h"

namespace {

using halftone::ResourceManager;
using testkit::RecordingLog;

// Bytes the codec cannot shrink, so a coded block stays above the 768-byte minimum.
std::vector<uint8_t> Noise(size_t n) {
  std::vector<uint8_t> bytes(n);
  uint32_t x = 12345;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

TEST(ColorConvertPredicates, WhenAJobNeedsConversionData) {
  struct Case {
    const char* name;
    int32_t dataType;
    std::vector<int32_t> limit, layerCodes, geo;
    bool calibration;
    bool needed;
    int32_t dual;
  };
  const Case cases[] = {
      {"ink direct never", 3, {200}, {224}, {}, true, false, 0},
      {"mono never", 4, {200}, {224}, {}, true, false, 0},
      {"nothing asked", 2, {}, {239}, {}, false, false, 1},
      {"a layer ink other than 239", 2, {}, {239, 224}, {}, false, true, 1},
      {"calibration", -1, {}, {}, {}, true, true, 0},
      {"limit, no geometric edge value", 1, {200}, {}, {}, false, true, 1},
      {"limit with geometric edge on", 2, {200}, {}, {1}, false, false, 0},
      {"limit with geometric edge off", -2, {200}, {}, {0}, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    halftonetest::ValueStore store;
    if (!c.limit.empty()) store.Ints(1628, c.limit);
    if (!c.layerCodes.empty()) store.Ints(855, c.layerCodes);
    if (!c.geo.empty()) store.Ints(1079, c.geo);
    if (c.calibration) {
      store.Bytes(1612, testkit::KkccCalibration(16, 100));
      store.Int(1623, 1);
    }
    const halftone::InitRecord record = store.Record(c.dataType);
    EXPECT_EQ(halftone::NeedsColorConvertData(record), c.needed);
    EXPECT_EQ(halftone::DualInitCheck(record), c.dual);
  }
  // Ink direct on the stacked spool type turns the limit off.
  halftonetest::ValueStore store;
  store.Ints(1628, {200});
  store.Ints(308, {5});
  EXPECT_EQ(halftone::InkLimitPercent(store.Record(3)), -1);
  EXPECT_EQ(halftone::InkLimitPercent(store.Record(2)), 200);
  EXPECT_FALSE(halftone::HasLimitOrLayers(store.Record(3)));
}

TEST(ColorConvertPredicates, MergeInkListsAppendsLayerCodes) {
  halftonetest::ValueStore store;
  store.Ints(855, {2, 224, 239});
  const int32_t given[] = {1, 2, 3};
  int32_t merged[16] = {};
  EXPECT_EQ(halftone::MergeInkLists(store.Record(), 3, given, merged), 5);
  EXPECT_EQ(merged[3], 224);
  EXPECT_EQ(merged[4], 239);
  int32_t many[16];
  for (int32_t i = 0; i < 16; ++i) many[i] = 100 + i;
  EXPECT_EQ(halftone::MergeInkLists(store.Record(), 16, many, merged), 19); // counted, not stored
}

TEST(ColorConvertPredicates, CalibrationBlocksInsideTheValue) {
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    int32_t offset, length; // -1: refused
  };
  std::vector<uint8_t> outside = testkit::KkccCalibration(16, 100);
  const uint32_t far = 5000;
  std::memcpy(outside.data() + 284, &far, 4);
  const std::vector<uint8_t> coded = testkit::CodedCalibration(Noise(2000));
  const Case cases[] = {
      {"KKCC", testkit::KkccCalibration(16, 300), 24, 300},
      {"KKCC of 768 bytes", testkit::KkccCalibration(16, 100, 768), -1, 0},
      {"KKCC ending past the value", outside, -1, 0},
      {"KKCC with h past the value", testkit::KkccCalibration(0xFFFFFF00u, 10), -1, 0},
      {"block-coded, whole", coded, 0, static_cast<int32_t>(coded.size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    halftonetest::ValueStore store;
    store.Bytes(1612, c.block);
    const halftone::CalibrationData data = halftone::LocateCalibration(store.Record());
    if (c.offset < 0) {
      EXPECT_EQ(data.data, nullptr);
      continue;
    }
    ASSERT_NE(data.data, nullptr);
    EXPECT_EQ(static_cast<const uint8_t*>(data.data) - static_cast<const uint8_t*>(store.Data(1612)), c.offset);
    EXPECT_EQ(data.length, c.length);
  }
}

class ConvertedReadTest : public testkit::TempDirTest {
protected:
  void SetUp() override {
    testkit::ResetRecordingConverter();
    testkit::HalftoneResourceSpec spec;
    for (uint32_t id = 1; id <= 20; ++id) spec.resources[id] = {static_cast<uint8_t>(id), 0xAA};
    path_ = temp_.File("halftone.tdf");
    testkit::WriteHalftoneResourceFile(path_, spec);
    std::vector<int32_t> listed;
    for (int32_t id = 1; id <= 18; ++id) listed.push_back(id);
    store_.Ints(1616, listed);
    store_.Ints(1619, {9});
    store_.Ints(1613, {31});
    store_.Ints(1628, {200});
  }
  std::unique_ptr<ResourceManager> Manager(const halftone::ColorConverterCalls* calls) {
    auto manager = std::make_unique<ResourceManager>(calls);
    EXPECT_EQ(manager->Init(1, path_.c_str(), nullptr, store_.Record()), TROV_OK);
    if (manager->ColourData() != nullptr) {
      const uint8_t codes[] = {1, 2, 3, 0};
      const int32_t dg0[] = {100, 90, 80, 70}, dg255[] = {100, 100, 100, 100};
      manager->ColourData()->SetOutputInks(4, codes, dg0, dg255);
      manager->ColourData()->SetMultiDuty(0, nullptr);
    }
    return manager;
  }
  std::vector<uint8_t> Bytes(const uint8_t* data, uint32_t size) { return {data, data + size}; }
  const ConvertCacheRecord& Record() { return *static_cast<const ConvertCacheRecord*>(store_.Data(1627)); }

  std::string path_;
  halftonetest::ValueStore store_;
};

// Converted resources belong to this controller's conversion: its reads name no identity the
// engine could share its parse by; its plain pass reads the file as any source of it does.
TEST_F(ConvertedReadTest, ConvertedReadsNameNoIdentityAndThePlainPassNamesTheFile) {
  auto manager = Manager(testkit::RecordingConverterCalls());
  ASSERT_NE(manager->ColourData(), nullptr);
  EXPECT_EQ(manager->SourceIdentity(), nullptr);
  manager->SetReadMode(halftone::kReadModePlain);
  halftone::CResourceBase file;
  ASSERT_EQ(file.Open(path_.c_str(), nullptr), TROV_OK);
  const std::shared_ptr<const void> identity = manager->SourceIdentity();
  EXPECT_NE(identity, nullptr);
  EXPECT_EQ(identity, file.Identity());
}

TEST_F(ConvertedReadTest, ListedIdIsConvertedOnceAndCached) {
  auto manager = Manager(testkit::RecordingConverterCalls());
  ASSERT_NE(manager->ColourData(), nullptr);
  uint32_t size = 0;
  uint8_t* first = manager->ReadResource(7, &size);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Bytes(first, size), testkit::ConvertedForm({7, 0xAA}));
  uint8_t* again = manager->ReadResource(7, &size);
  EXPECT_EQ(again, first);
  EXPECT_EQ(RecordingLog().conversions.size(), 1u);
  EXPECT_EQ(manager->ReleaseResource(first), 0); // cached: kept
  EXPECT_EQ(Bytes(manager->ReadResource(7, &size), size), testkit::ConvertedForm({7, 0xAA}));
  // The record in value 1627: header and conversion inputs, 376 bytes in a 64-bit build (it
  // holds pointers, so the 32-bit one is shorter).
  ASSERT_EQ(store_.Count(1627), static_cast<int32_t>(sizeof(ConvertCacheRecord)));
  if constexpr (sizeof(void*) == 8) {
    EXPECT_EQ(sizeof(ConvertCacheRecord), 376u);
  }
  const ConvertCacheRecord& record = Record();
  EXPECT_EQ(record.zero, 0);
  EXPECT_EQ(record.ink_limit_percent, 200);
  EXPECT_EQ(record.value1613, 31);
  EXPECT_EQ(record.entry_count, 1);
  EXPECT_EQ(record.entries[0].id, 7);
  EXPECT_EQ(record.entries[0].data, first);
  EXPECT_EQ(record.param.ink_code_count, 4);
  EXPECT_EQ(record.param.duty_count, 4);
  EXPECT_EQ(record.param.ink_codes[3], 0);
  EXPECT_EQ(record.param.duty_values[0], 1024);
  EXPECT_EQ(record.param.dg0[1], 90);
  EXPECT_EQ(record.param.dg255[2], 100);
  EXPECT_EQ(record.param.value1616, 1);
  EXPECT_EQ(record.param.value1619, 9);
  EXPECT_EQ(record.calibration, nullptr);
  EXPECT_EQ(RecordingLog().conversions[0].calibration.size(), 0u);
  EXPECT_EQ(RecordingLog().contextsAlive, 0);
  // An id no list names comes raw and its release frees it.
  uint8_t* raw = manager->ReadResource(20, &size);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(Bytes(raw, size), (std::vector<uint8_t>{20, 0xAA}));
  EXPECT_EQ(manager->ReleaseResource(raw), 0);
  EXPECT_EQ(RecordingLog().conversions.size(), 1u);
  // Destroying the manager releases the blocks and clears value 1627.
  manager.reset();
  EXPECT_EQ(store_.Count(1627), 0);
}

TEST_F(ConvertedReadTest, SeventeenthConversionIsReturnedUncached) {
  auto manager = Manager(testkit::RecordingConverterCalls());
  uint32_t size = 0;
  for (uint32_t id = 1; id <= 16; ++id) ASSERT_NE(manager->ReadResource(id, &size), nullptr);
  EXPECT_EQ(Record().entry_count, 16);
  uint8_t* extra = manager->ReadResource(17, &size);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(Bytes(extra, size), testkit::ConvertedForm({17, 0xAA}));
  EXPECT_EQ(Record().entry_count, 16);
  manager->ReleaseResource(extra); // freed here; the leak checker would see it otherwise
  uint8_t* extraAgain = manager->ReadResource(17, &size);
  ASSERT_NE(extraAgain, nullptr);
  EXPECT_EQ(RecordingLog().conversions.size(), 18u);
  manager->ReleaseResource(extraAgain);
}

TEST_F(ConvertedReadTest, FailedConversionsGiveNull) {
  {
    auto manager = Manager(&halftone::kColorConverterCalls); // the resource is no LUT container
    uint32_t size = 5;
    EXPECT_EQ(manager->ReadResource(7, &size), nullptr);
    uint8_t* raw = manager->ReadResource(19, &size); // unlisted ids still read raw
    ASSERT_NE(raw, nullptr);
    manager->ReleaseResource(raw);
  }
  {
    auto manager = Manager(testkit::RecordingConverterCalls());
    manager->ColourData()->SetOutputInks(0, nullptr, nullptr, nullptr); // no output inks
    uint32_t size = 0;
    EXPECT_EQ(manager->ReadResource(7, &size), nullptr);
    RecordingLog().failCreateConverterWith = 0x20007;
    manager->ColourData()->SetOutputInks(1, std::vector<uint8_t>{1}.data(), nullptr, nullptr);
    EXPECT_EQ(manager->ReadResource(7, &size), nullptr);
    EXPECT_EQ(RecordingLog().contextsAlive, 0);
    EXPECT_EQ(manager->ReadResource(99, &size), nullptr); // not in the file
  }
}

TEST_F(ConvertedReadTest, PlainReadModeSkipsTheCache) {
  auto manager = Manager(testkit::RecordingConverterCalls());
  manager->SetReadMode(halftone::kReadModePlain);
  uint32_t size = 0;
  uint8_t* raw = manager->ReadResource(7, &size);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(Bytes(raw, size), (std::vector<uint8_t>{7, 0xAA}));
  manager->ReleaseResource(raw);
  EXPECT_TRUE(RecordingLog().conversions.empty());
}

TEST_F(ConvertedReadTest, CalibrationGoesToTheConverterWhenRequested) {
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    std::vector<uint8_t> expected;
  };
  const std::vector<uint8_t> kkcc = testkit::KkccCalibration(40, 200);
  const std::vector<uint8_t> coded = testkit::CodedCalibration(Noise(2000));
  const Case cases[] = {
      {"KKCC: its data", kkcc, std::vector<uint8_t>(kkcc.begin() + 48, kkcc.begin() + 248)},
      {"block-coded: whole", coded, coded},
      {"768 bytes: refused", std::vector<uint8_t>(768, 'K'), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ResetRecordingConverter();
    store_.Bytes(1612, c.block);
    store_.Int(1623, 1);
    auto manager = Manager(testkit::RecordingConverterCalls());
    uint32_t size = 0;
    ASSERT_NE(manager->ReadResource(3, &size), nullptr);
    ASSERT_EQ(RecordingLog().conversions.size(), 1u);
    EXPECT_EQ(RecordingLog().conversions[0].calibration, c.expected);
    EXPECT_EQ(manager->ColourData()->WithCalibration(), 1);
  }
}

TEST_F(ConvertedReadTest, InkPairsOnlyWhenOutputSetAndOrderAgree) {
  struct Case {
    const char* name;
    std::vector<int32_t> outSet;
    std::vector<uint8_t> order;
    bool pairs;
  };
  const Case cases[] = {
      {"same count", {1, 2, 3, 0}, {3, 2, 1, 0}, true},
      {"counts differ", {1, 2, 3, 0}, {3, 2, 1}, false},
      {"no output set", {}, {3, 2, 1, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ResetRecordingConverter();
    halftonetest::ValueStore& store = store_;
    store.Clear(1596);
    store.Clear(1626);
    if (!c.outSet.empty()) store.Ints(1596, c.outSet);
    store.Bytes(1626, c.order);
    auto manager = Manager(testkit::RecordingConverterCalls());
    tone::ToneLutBuilder builder;
    manager->ColourData()->SetToneLutBuilder(&builder);
    uint32_t size = 0;
    ASSERT_NE(manager->ReadResource(4, &size), nullptr);
    const testkit::ConversionRecord& seen = RecordingLog().conversions.at(0);
    EXPECT_EQ(seen.pairsSet, c.pairs);
    if (c.pairs) {
      EXPECT_EQ(seen.pairInks, c.outSet);
      EXPECT_EQ(seen.pairColours, c.order);
    }
    EXPECT_EQ(seen.toneBuilder, &builder);
    EXPECT_EQ(seen.inkCount, 4);
  }
}

TEST_F(ConvertedReadTest, ReInitCheckTable) {
  struct Case {
    const char* name;
    void (*change)(halftonetest::ValueStore&);
    int32_t withoutBuilder; // no builder: its limit reads -1 against 1628
    int32_t withBuilder;    // the builder's limit table at 200, no layer tables
  };
  const Case cases[] = {
      {"unchanged", [](halftonetest::ValueStore&) {}, 1, 0},
      {"calibration bytes differ",
       [](halftonetest::ValueStore& s) { s.Bytes(1612, testkit::KkccCalibration(16, 100)); }, 1, 1},
      {"limit differs", [](halftonetest::ValueStore& s) { s.Ints(1628, {180}); }, 1, 1},
      {"820 differs, no layer table to compare", [](halftonetest::ValueStore& s) { s.Ints(820, {5}); }, 1, 0},
      {"no longer needed", [](halftonetest::ValueStore& s) { s.Clear(1628); }, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    halftonetest::ValueStore store;
    store.Ints(1628, {200});
    store.Ints(1616, {1});
    ResourceManager manager(testkit::RecordingConverterCalls());
    ASSERT_EQ(manager.Init(1, path_.c_str(), nullptr, store.Record()), TROV_OK);
    ASSERT_NE(manager.ColourData(), nullptr);
    tone::ToneLutBuilder builder;
    std::vector<uint8_t> set(tone::kLimitSetBytes, 0);
    std::vector<int32_t> permille(64);
    const int32_t mags[] = {1024}, g[] = {100}, codes[] = {1};
    ASSERT_EQ(builder.Setup(mags, g, g, 1, codes, 1, codes), TROV_OK);
    ASSERT_EQ(builder.BuildLimit(200, set.data(), permille.data(), 64), TROV_OK);
    c.change(store);
    EXPECT_EQ(manager.ReInitCheck(store.Record()), c.withoutBuilder);
    manager.ColourData()->SetToneLutBuilder(&builder);
    EXPECT_EQ(manager.ReInitCheck(store.Record()), c.withBuilder);
  }
  // Without a builder value 820 is compared with the stored first job parameter.
  halftonetest::ValueStore store;
  store.Ints(1616, {1});
  store.Ints(855, {224});
  halftone::ColorConvertData data(store.Record(), nullptr, testkit::RecordingConverterCalls());
  EXPECT_EQ(data.ReInitCheck(store.Record()), 0);
  store.Ints(820, {3});
  EXPECT_EQ(data.ReInitCheck(store.Record()), 1);
  // Neither needed before nor now: nothing to rebuild.
  halftonetest::ValueStore plain;
  ResourceManager manager(testkit::RecordingConverterCalls());
  ASSERT_EQ(manager.Init(1, path_.c_str(), nullptr, plain.Record()), TROV_OK);
  EXPECT_EQ(manager.ColourData(), nullptr);
  EXPECT_EQ(manager.ReInitCheck(plain.Record()), 0);
}

TEST_F(ConvertedReadTest, LayerParametersMapToTheirValues) {
  struct Case {
    int32_t type;
    int32_t valueId;
    int32_t slot;
  };
  const Case cases[] = {{1, 820, 0},     {2, 858, 1}, {3, 845, 2}, {10003, 845, 2},
                        {4, 853, 3},     {10004, 853, 3}, {5, 851, 4}, {6, 856, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    halftonetest::ValueStore store;
    store.Ints(1628, {200});
    halftone::ColorConvertData data(store.Record(), nullptr, testkit::RecordingConverterCalls());
    tone::ToneLutBuilder builder;
    std::vector<uint8_t> layers(tone::kLayerSetBytes, 0);
    const int32_t mags[] = {1024, 1024}, g[] = {100, 100}, codes[] = {1, 231};
    ASSERT_EQ(builder.Setup(mags, g, g, 2, codes, 2, codes), TROV_OK);
    ASSERT_EQ(builder.AddLayer(c.type, 40, 0, 0, layers.data(), 0), TROV_OK);
    data.SetToneLutBuilder(&builder);
    EXPECT_TRUE(data.ParametersChanged(store.Record())); // value absent, paramA 40
    EXPECT_EQ(data.JobParams()[c.slot], 40);
    store.Ints(c.valueId, {40});
    EXPECT_FALSE(data.ParametersChanged(store.Record()));
    store.Ints(c.valueId, {41});
    EXPECT_TRUE(data.ParametersChanged(store.Record()));
  }
}

} // namespace
