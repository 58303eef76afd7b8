#pragma once
// A parameter store over a table whose entries the test declares directly; its print-mode
// resource stays closed unless a test loads one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ParamStore.h"
#include "ParamTable.h"
#include "PrintModeResource.h"

namespace pipeline::test {

class ParamStoreFixture : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(table_.SetupParamIDTable(), TROV_OK); }

  ParamEntry& Declare(int32_t id, int32_t type, int32_t access = kParamReadWrite) {
    ParamEntry* entry = table_.FindEntry(id);
    EXPECT_NE(entry, nullptr) << id;
    entry->Declare(type, access, id, -1, ("ID_" + std::to_string(id)).c_str());
    entry->allow_empty = IsParamArrayType(type) ? 1 : 0;
    return *entry;
  }
  void DeclareList(int32_t id, const std::vector<int32_t>& values) {
    Declare(id, kParamSint32Array);
    ASSERT_EQ(table_.SetTypedValue(id, values.data(), static_cast<int32_t>(values.size()), false), TROV_OK) << id;
  }
  void DeclareInt(int32_t id, int32_t value) {
    Declare(id, kParamSint32);
    ASSERT_EQ(table_.SetTypedValue(id, &value, 1, false), TROV_OK) << id;
  }
  void DeclareText(int32_t id, const std::string& text = {}) {
    Declare(id, kParamString);
    if (!text.empty()) SetText(id, text);
  }
  void SetText(int32_t id, const std::string& text) {
    ASSERT_EQ(table_.SetTypedValue(id, text.c_str(), static_cast<int32_t>(text.size() + 1), false), TROV_OK);
  }

  template <typename T = int32_t>
  std::vector<T> Values(int32_t id) {
    int32_t number = 0;
    table_.CopyValues(id, nullptr, &number, false);
    std::vector<T> values(static_cast<size_t>(number));
    EXPECT_EQ(table_.CopyValues(id, values.data(), &number, false), TROV_OK) << id;
    return values;
  }
  int32_t Int(int32_t id) {
    int32_t value = 0, number = 1;
    EXPECT_EQ(table_.CopyValues(id, &value, &number, false), TROV_OK) << id;
    return value;
  }
  std::string Text(int32_t id) {
    std::vector<char> chars = Values<char>(id);
    return chars.empty() ? std::string() : std::string(chars.data());
  }

  TrovResult StoreInts(int32_t id, const std::vector<int32_t>& values, bool check = false) {
    return store_.SetValue(id, values.data(), static_cast<int32_t>(values.size()), check);
  }
  TrovResult StoreText(int32_t id, const std::string& text, bool check = false) {
    return store_.SetValue(id, text.c_str(), static_cast<int32_t>(text.size() + 1), check);
  }

  ParamTable table_;
  PrintModeResource resource_;
  ParamStore store_{&table_, &resource_};
};

} // namespace pipeline::test
