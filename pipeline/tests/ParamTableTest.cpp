#include "ParamTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ValueCallbacks.h"
#include "testkit/TempDir.h"

namespace {

using namespace pipeline;

template <typename T>
std::vector<uint8_t> Raw(std::initializer_list<T> values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

std::vector<uint8_t> Text(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

constexpr int32_t kId = 770; // any declared id of the table

class ParamTableTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(table_.SetupParamIDTable(), TROV_OK); }

  ParamEntry& Declare(int32_t id, int32_t type, int32_t access = kParamReadWrite) {
    ParamEntry* entry = table_.FindEntry(id);
    EXPECT_NE(entry, nullptr);
    entry->Declare(type, access, id, -1, "TEST_VALUE");
    return *entry;
  }

  std::vector<int32_t> Ints(int32_t id) {
    int32_t number = 64;
    std::vector<int32_t> values(64);
    EXPECT_EQ(table_.CopyValues(id, values.data(), &number, false), TROV_OK);
    values.resize(static_cast<size_t>(number));
    return values;
  }

  ParamTable table_;
};

struct CheckCase {
  const char* name;
  int32_t type;
  std::function<void(ParamEntry&)> declare;
  std::vector<uint8_t> data; // empty: a null data pointer
  int32_t count;
  TrovResult expected;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

void Ranges(ParamEntry& e, std::vector<ParamRange> ranges) {
  e.value_check = kCheckRanges;
  e.value_ranges = std::move(ranges);
}
void List(ParamEntry& e, std::vector<int32_t> list) {
  e.value_check = kCheckList;
  e.value_list = std::move(list);
}
void NoCheck(ParamEntry&) {}

class ParamCheckRules : public ParamTableTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(ParamCheckRules, StoreAndCheckAgree) {
  const CheckCase& c = GetParam();
  c.declare(Declare(kId, c.type));
  const void* data = c.data.empty() ? nullptr : c.data.data();
  EXPECT_EQ(table_.CheckValue(kId, data, c.count), c.expected);
  EXPECT_EQ(table_.SetTypedValue(kId, data, c.count, true), c.expected);
}

const testkit::TempDir kFolder;
const std::string kExistingFile = kFolder.Write("media.icc", "x");

INSTANTIATE_TEST_SUITE_P(
    Rules, ParamCheckRules,
    ::testing::Values(
        CheckCase{"scalar plain", kParamSint32, NoCheck, Raw<int32_t>({7}), 1, TROV_OK},
        CheckCase{"scalar without data", kParamSint32, NoCheck, {}, 1, TROV_ERR_PARAM_NOT_SUPPORT},
        CheckCase{"scalar count 0", kParamSint32, NoCheck, Raw<int32_t>({7}), 0, TROV_ERR_PARAM_NOT_SUPPORT},
        CheckCase{"scalar count 2", kParamSint32, NoCheck, Raw<int32_t>({7, 8}), 2, TROV_ERR_PARAM_OUTRANGE},
        CheckCase{"in second range", kParamSint32, [](auto& e) { Ranges(e, {{0, 10}, {20, 30}}); },
                  Raw<int32_t>({25}), 1, TROV_OK},
        CheckCase{"between ranges", kParamSint32, [](auto& e) { Ranges(e, {{0, 10}, {20, 30}}); },
                  Raw<int32_t>({15}), 1, TROV_ERR_PARAM_OUTRANGE},
        CheckCase{"range check without ranges", kParamSint32, [](auto& e) { Ranges(e, {}); }, Raw<int32_t>({0}), 1,
                  TROV_ERR_PARAM_OUTRANGE},
        CheckCase{"in list", kParamSint32, [](auto& e) { List(e, {1, 3}); }, Raw<int32_t>({3}), 1, TROV_OK},
        CheckCase{"not in list", kParamSint32, [](auto& e) { List(e, {1, 3}); }, Raw<int32_t>({2}), 1,
                  TROV_ERR_PARAM_OUTRANGE},
        CheckCase{"empty list", kParamSint32, [](auto& e) { List(e, {}); }, Raw<int32_t>({2}), 1,
                  TROV_ERR_PARAM_OUTRANGE},
        CheckCase{"sint16 bound", kParamSint16, [](auto& e) { Ranges(e, {{-5, 5}}); }, Raw<int16_t>({-5}), 1, TROV_OK},
        // 0x100000005 would pass as its low 32 bits.
        CheckCase{"sint64 beyond 32 bits", kParamSint64, [](auto& e) { Ranges(e, {{0, 10}}); },
                  Raw<int64_t>({0x100000005LL}), 1, TROV_ERR_PARAM_OUTRANGE},
        CheckCase{"double inside", kParamDouble, [](auto& e) { Ranges(e, {{0, 1}}); }, Raw<double>({0.5}), 1, TROV_OK},
        CheckCase{"double outside", kParamDouble, [](auto& e) { Ranges(e, {{0, 1}}); }, Raw<double>({1.5}), 1,
                  TROV_ERR_PARAM_OUTRANGE},
        CheckCase{"bool checked as given", kParamBool, [](auto& e) { List(e, {0, 1}); }, Raw<int32_t>({5}), 1,
                  TROV_ERR_PARAM_OUTRANGE},
        CheckCase{"bytes unsigned", kParamUint8Array, [](auto& e) { Ranges(e, {{100, 255}}); }, Raw<uint8_t>({250}),
                  1, TROV_OK},
        CheckCase{"text with its NUL checked", kParamString, [](auto& e) { Ranges(e, {{0, 127}}); },
                  Text(std::string_view("abc\0", 4)), 4, TROV_OK},
        CheckCase{"text chars signed", kParamString, [](auto& e) { Ranges(e, {{0, 127}}); },
                  Text(std::string_view("\xE9\0", 2)), 2, TROV_ERR_PARAM_OUTRANGE},
        CheckCase{"text without NUL", kParamString, NoCheck, Text("abc"), 3, TROV_ERR_PARAM_OUTRANGE},
        CheckCase{"existing file", kParamString, [](auto& e) { e.value_check = kCheckExistingFile; },
                  Text(std::string_view(kExistingFile.c_str(), kExistingFile.size() + 1)),
                  static_cast<int32_t>(kExistingFile.size() + 1), TROV_OK},
        CheckCase{"missing file", kParamString, [](auto& e) { e.value_check = kCheckExistingFile; },
                  Text(std::string_view("/nonexistent/x\0", 15)), 15, TROV_ERR_FILE_OPEN},
        CheckCase{"file check on a number", kParamSint32, [](auto& e) { e.value_check = kCheckExistingFile; },
                  Raw<int32_t>({1}), 1, TROV_ERR_INTERNAL},
        CheckCase{"negative array count", kParamSint32Array, NoCheck, Raw<int32_t>({1}), -1, TROV_ERR_PARAM_OUTRANGE},
        CheckCase{"empty array refused", kParamSint32Array, NoCheck, {}, 0, TROV_ERR_PARAM_OUTRANGE},
        CheckCase{"empty array allowed", kParamSint32Array, [](auto& e) { e.allow_empty = 1; }, {}, 0, TROV_OK},
        CheckCase{"count in range", kParamSint32Array,
                  [](auto& e) {
                    e.count_check = kCountCheckRanges;
                    e.count_ranges = {{2, 3}};
                  },
                  Raw<int32_t>({1, 2}), 2, TROV_OK},
        CheckCase{"count outside range", kParamSint32Array,
                  [](auto& e) {
                    e.count_check = kCountCheckRanges;
                    e.count_ranges = {{2, 3}};
                  },
                  Raw<int32_t>({1, 2, 3, 4}), 4, TROV_ERR_PARAM_OUTRANGE},
        CheckCase{"count check without ranges", kParamSint32Array, [](auto& e) { e.count_check = kCountCheckRanges; },
                  Raw<int32_t>({1}), 1, TROV_ERR_PARAM_OUTRANGE},
        CheckCase{"unknown type", 9, NoCheck, Raw<int32_t>({1}), 1, TROV_ERR_INTERNAL}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST_F(ParamTableTest, AccessKindsGateOnlyCheckedOperations) {
  struct Case {
    int32_t access;
    bool storeAllowed;
    bool readAllowed;
  } cases[] = {{kParamReadWrite, true, true}, {kParamReadOnly, false, true}, {kParamWriteOnly, true, false}, {3, false, false}};
  const int32_t value = 4;
  for (const Case& c : cases) {
    Declare(kId, kParamSint32, c.access);
    int32_t number = 1, out = 0, count = 0;
    void* pointer = nullptr;
    EXPECT_EQ(table_.SetTypedValue(kId, &value, 1, true), c.storeAllowed ? TROV_OK : TROV_ERR_PARAM_OUTRANGE);
    EXPECT_EQ(table_.CopyValues(kId, &out, &number, true), c.readAllowed ? TROV_OK : TROV_ERR_PARAM_OUTRANGE);
    EXPECT_EQ(table_.GetValuePointer(kId, &pointer, true), c.readAllowed ? TROV_OK : TROV_ERR_PARAM_OUTRANGE);
    EXPECT_EQ(table_.GetCount(kId, &count, true), c.readAllowed ? TROV_OK : TROV_ERR_PARAM_OUTRANGE);
    EXPECT_EQ(table_.SetTypedValue(kId, &value, 1, false), TROV_OK) << c.access;
    EXPECT_EQ(table_.CopyValues(kId, &out, &number, false), TROV_OK) << c.access;
    EXPECT_EQ(out, 4);
  }
}

TEST_F(ParamTableTest, CallbacksStoreReadBackAndRefuse) {
  ParamEntry& list = Declare(kId, kParamSint32Array);
  Ranges(list, {{0, 100}});
  list.allow_empty = 1;
  const int32_t values[] = {1, 2, 3};
  EXPECT_EQ(SetValueFunc(&table_, kId, values, 3), 3);

  void* data = nullptr;
  int32_t size = 0, type = 0;
  ASSERT_EQ(GetValueFunc(&table_, kId, &data, &size, &type), 3);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(type, kParamSint32Array);
  EXPECT_EQ(std::vector<int32_t>(static_cast<int32_t*>(data), static_cast<int32_t*>(data) + 3),
            (std::vector<int32_t>{1, 2, 3}));

  const int32_t refused[] = {5, 500};
  EXPECT_EQ(SetValueFunc(&table_, kId, refused, 2), 0);
  EXPECT_EQ(Ints(kId), (std::vector<int32_t>{1, 2, 3})); // the refused store left the old value
  EXPECT_EQ(SetValueFunc(&table_, kId, nullptr, 0), 0);  // stored, but no elements
  EXPECT_EQ(GetValueFunc(&table_, kId, &data, &size, &type), 0);
  EXPECT_EQ(data, nullptr);
  void* pointer = &data;
  EXPECT_EQ(table_.GetValuePointer(kId, &pointer, false), TROV_OK);
  EXPECT_EQ(pointer, nullptr);

  // A BOOL of 5 is stored as 1 and reads as one byte.
  Declare(771, kParamBool);
  const int32_t five = 5;
  EXPECT_EQ(SetValueFunc(&table_, 771, &five, 1), 1);
  ASSERT_EQ(GetValueFunc(&table_, 771, &data, &size, &type), 1);
  EXPECT_EQ(size, 1);
  EXPECT_EQ(*static_cast<uint8_t*>(data), 1);

  EXPECT_EQ(GetValueFunc(nullptr, kId, &data, &size, &type), 0);
  EXPECT_EQ(SetValueFunc(nullptr, kId, values, 3), 0);
  EXPECT_EQ(GetValueFunc(&table_, kId, nullptr, &size, &type), 0);
}

TEST_F(ParamTableTest, IdsBeyondTheBoundAreRefused) {
  Declare(258, kParamSint32);
  const int32_t value = 1;
  int32_t number = 1, out = 0, low = 0, high = 0;
  void* pointer = nullptr;
  for (int32_t id : {2365, 2366, 0x10102, -1}) {
    EXPECT_EQ(table_.SetTypedValue(id, &value, 1, false), TROV_ERR_PARAM_OUTRANGE) << id;
    EXPECT_EQ(table_.CopyValues(id, &out, &number, false), TROV_ERR_PARAM_OUTRANGE) << id;
    EXPECT_EQ(table_.GetValuePointer(id, &pointer, false), TROV_ERR_PARAM_OUTRANGE) << id;
    EXPECT_EQ(table_.GetCount(id, &number, false), TROV_ERR_PARAM_OUTRANGE) << id;
    EXPECT_EQ(table_.SetDefault(id, &value, 1), TROV_ERR_PARAM_OUTRANGE) << id;
    EXPECT_EQ(table_.RestoreDefault(id), TROV_ERR_PARAM_OUTRANGE) << id;
    EXPECT_EQ(table_.GetValueBounds(id, &low, &high), TROV_ERR_PARAM_OUTRANGE) << id;
  }
  // The value query finds 258 by the low 16 bits, but its count read refuses the id.
  int32_t size = 0, type = 0;
  EXPECT_EQ(table_.QueryValue(0x10102, &pointer, &size, &type), 0);
  EXPECT_EQ(pointer, nullptr);
  EXPECT_EQ(type, kParamSint32);
}

TEST_F(ParamTableTest, CopyValuesTellsTheSizeFirst) {
  Declare(kId, kParamSint32Array).allow_empty = 1;
  int32_t number = 5;
  EXPECT_EQ(table_.CopyValues(kId, nullptr, &number, false), TROV_OK); // never stored: no elements
  EXPECT_EQ(number, 0);
  ASSERT_EQ(table_.SetTypedValue(kId, nullptr, 0, false), TROV_OK);
  EXPECT_EQ(table_.CopyValues(kId, nullptr, &number, false), TROV_OK);
  EXPECT_EQ(number, 0);

  const int32_t values[] = {4, 5, 6};
  ASSERT_EQ(table_.SetTypedValue(kId, values, 3, false), TROV_OK);
  EXPECT_EQ(table_.CopyValues(kId, nullptr, &number, false), TROV_ERR_BUFFER_SIZE);
  EXPECT_EQ(number, 3);
  int32_t out[3] = {};
  number = 2;
  EXPECT_EQ(table_.CopyValues(kId, out, &number, false), TROV_ERR_BUFFER_SIZE);
  EXPECT_EQ(number, 3);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(table_.CopyValues(kId, out, &number, false), TROV_OK);
  EXPECT_EQ(out[2], 6);
  number = -1;
  EXPECT_EQ(table_.CopyValues(kId, out, &number, false), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_EQ(table_.CopyValues(kId, out, nullptr, false), TROV_ERR_PARAM);
}

TEST_F(ParamTableTest, ArrayBufferIsReusedWhileItsCapacitySuffices) {
  Declare(kId, kParamSint32Array);
  std::vector<int32_t> twenty(20, 7), ten(10, 8), thirty(30, 9);
  ASSERT_EQ(table_.SetTypedValue(kId, twenty.data(), 20, false), TROV_OK);
  void* before = nullptr;
  ASSERT_EQ(table_.GetValuePointer(kId, &before, false), TROV_OK);
  ASSERT_EQ(table_.SetTypedValue(kId, ten.data(), 10, false), TROV_OK);
  void* after = nullptr;
  ASSERT_EQ(table_.GetValuePointer(kId, &after, false), TROV_OK);
  EXPECT_EQ(before, after);
  EXPECT_EQ(Ints(kId), ten);
  EXPECT_EQ(table_.FindEntry(kId)->capacity, 20);
  ASSERT_EQ(table_.SetTypedValue(kId, thirty.data(), 30, false), TROV_OK);
  EXPECT_EQ(table_.FindEntry(kId)->capacity, 30);
  EXPECT_EQ(Ints(kId), thirty);
}

TEST_F(ParamTableTest, DefaultsAreRestored) {
  Declare(kId, kParamSint32Array);
  const int32_t fallback[] = {7, 8};
  const int32_t current[] = {1};
  ASSERT_EQ(table_.SetDefault(kId, fallback, 2), TROV_OK);
  ASSERT_EQ(table_.SetTypedValue(kId, current, 1, false), TROV_OK);
  ASSERT_EQ(table_.RestoreDefault(kId), TROV_OK);
  EXPECT_EQ(Ints(kId), (std::vector<int32_t>{7, 8}));
  ASSERT_EQ(table_.SetDefault(kId, nullptr, 0), TROV_OK); // no default: the array empties
  ASSERT_EQ(table_.RestoreDefault(kId), TROV_OK);
  EXPECT_TRUE(Ints(kId).empty());

  Declare(771, kParamBool);
  const int32_t nine = 9;
  ASSERT_EQ(table_.SetDefault(771, &nine, 1), TROV_OK);
  ASSERT_EQ(table_.RestoreDefault(771), TROV_OK);
  EXPECT_EQ(Ints(771), (std::vector<int32_t>{1}));
  Declare(772, kParamSint32);
  ASSERT_EQ(table_.SetTypedValue(772, &nine, 1, false), TROV_OK);
  ASSERT_EQ(table_.RestoreDefault(772), TROV_OK); // a scalar without default becomes 0
  EXPECT_EQ(Ints(772), (std::vector<int32_t>{0}));
  Declare(773, 9);
  EXPECT_EQ(table_.SetDefault(773, &nine, 1), TROV_ERR_INTERNAL);
}

TEST_F(ParamTableTest, BoundsSpanAllRanges) {
  Ranges(Declare(kId, kParamSint32Array), {{5, 10}, {-3, 2}});
  int32_t low = 0, high = 0;
  EXPECT_EQ(table_.GetValueBounds(kId, &low, &high), TROV_OK);
  EXPECT_EQ(low, -3);
  EXPECT_EQ(high, 10);
  EXPECT_EQ(table_.GetValueBounds(kId, &low, nullptr), TROV_ERR_PARAM);
  Ranges(Declare(771, kParamString), {{0, 127}});
  EXPECT_EQ(table_.GetValueBounds(771, &low, &high), TROV_ERR_PARAM_NOT_SUPPORT);
  Declare(772, kParamDouble);
  EXPECT_EQ(table_.GetValueBounds(772, &low, &high), TROV_ERR_PARAM_NOT_SUPPORT);
}

TEST_F(ParamTableTest, LongNamesKeepFortyNineCharacters) {
  ParamEntry* entry = table_.FindEntry(kId);
  entry->Declare(kParamSint32, kParamReadWrite, kId, 302, std::string(60, 'N').c_str());
  EXPECT_EQ(std::string(entry->name), std::string(49, 'N'));
  EXPECT_EQ(entry->name_size, 50);
}

TEST_F(ParamTableTest, ReleaseEmptiesTheTable) {
  Declare(kId, kParamSint32);
  table_.Release();
  EXPECT_EQ(table_.FindEntry(kId), nullptr);
  void* data = nullptr;
  int32_t size = 0, type = 0;
  EXPECT_EQ(GetValueFunc(&table_, kId, &data, &size, &type), 0);
  ASSERT_EQ(table_.SetupParamIDTable(), TROV_OK);
  EXPECT_EQ(table_.FindEntry(kId)->internal_id, 0); // zero-filled again
  EXPECT_EQ(table_.FindEntry(2364)->internal_id, 0);
  EXPECT_EQ(table_.FindEntry(2365), nullptr);
  EXPECT_EQ(table_.FindEntry(255), nullptr);
}

} // namespace

// The system's own 32-bit integers land in whatever element type a file declared for the id.
TEST_F(ParamTableTest, Int32ValuesAreConvertedToTheDeclaredType) {
  const int32_t values[] = {-3, 300};
  struct Case {
    int32_t type;
    int32_t count;
    std::vector<uint8_t> stored;
  } cases[] = {
      {kParamSint32, 1, Raw<int32_t>({-3})},       {kParamBool, 1, Raw<int32_t>({1})},
      {kParamSint16, 1, Raw<int16_t>({-3})},       {kParamSint64, 1, Raw<int64_t>({-3})},
      {kParamDouble, 1, Raw<double>({-3.0})},      {kParamSint16Array, 2, Raw<int16_t>({-3, 300})},
      {kParamSint64Array, 2, Raw<int64_t>({-3, 300})}, {kParamDoubleArray, 2, Raw<double>({-3.0, 300.0})},
      {kParamUint8Array, 2, Raw<uint8_t>({253, 44})},
  };
  for (const Case& c : cases) {
    Declare(kId, c.type);
    ASSERT_EQ(table_.SetInt32Values(kId, values, c.count, false), TROV_OK) << c.type;
    void* pointer = nullptr;
    ASSERT_EQ(table_.GetValuePointer(kId, &pointer, false), TROV_OK);
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(std::memcmp(pointer, c.stored.data(), c.stored.size()), 0) << c.type;
  }
  Declare(kId, 9); // no element type: refused, nothing read
  EXPECT_EQ(table_.SetInt32Values(kId, values, 1, false), TROV_ERR_INTERNAL);
}
