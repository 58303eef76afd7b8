#pragma once
// A parameter table with a few declared values, a sink that records every command it gets, and
// the command resource loaded from builder bytes over that table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CommandResource.h"
#include "ParamTable.h"
#include "ValueCallbacks.h"
#include "testkit/CommandResourceBuilder.h"

namespace cmdtest {

using Bytes = std::vector<uint8_t>;

class RecordingSink final : public pipeline::SpoolSink {
public:
  int32_t Send(const uint8_t* data, int32_t size) override {
    sent.emplace_back(data, data + size);
    return static_cast<int32_t>(sent.size()) == refuseCall ? 0 : 1;
  }
  std::vector<Bytes> sent;
  int32_t refuseCall = 0; // 1-based call that is refused; 0 none
};

// Internal ids of the table that the tests give values to.
inline constexpr int32_t kIntId = 770;
inline constexpr int32_t kOtherIntId = 771;
inline constexpr int32_t kTextId = 772;
inline constexpr int32_t kRealId = 773;
inline constexpr int32_t kWideId = 774;
inline constexpr int32_t kBoolId = 775;
inline constexpr int32_t kEmptyArrayId = 776;
inline constexpr int32_t kAbsentId = 777; // declared, never given a value
inline constexpr int32_t kUndeclaredId = 780;

class CommandResourceTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(table_.SetupParamIDTable(), TROV_OK); }

  template <typename T> void Store(int32_t id, int32_t type, const std::vector<T>& values) {
    table_.FindEntry(id)->Declare(type, kParamReadWrite, id, -1, "TEST_VALUE");
    ASSERT_EQ(table_.SetTypedValue(id, values.empty() ? nullptr : values.data(), static_cast<int32_t>(values.size()),
                                   false),
              TROV_OK);
  }
  void StoreText(int32_t id, const std::string& text) {
    std::vector<char> chars(text.begin(), text.end());
    chars.push_back('\0');
    Store(id, kParamString, chars);
  }
  void Declare(int32_t id, int32_t type) { table_.FindEntry(id)->Declare(type, kParamReadWrite, id, -1, "TEST"); }

  bool Load(const Bytes& file) { return resource_.Parse(file, &table_, pipeline::GetValueFunc); }
  // The commands one group of the file sends.
  std::vector<Bytes> Sent(const testkit::CommandResourceBuilder& builder, int32_t group = 0) {
    EXPECT_TRUE(Load(builder.Build()));
    RecordingSink sink;
    EXPECT_EQ(resource_.Send(group, sink), TROV_OK);
    return sink.sent;
  }

  pipeline::ParamTable table_;
  pipeline::CommandResource resource_;
};

} // namespace cmdtest
