// The sample printer's command resource loads, and every group sends its command with the values
// of a parameter store built from the sample print-mode file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CommandResource.h"
#include "ParamStore.h"
#include "ParamTable.h"
#include "PrintModeResource.h"
#include "SampleSetCopy.h"
#include "TrovParamIds.h"
#include "ValueCallbacks.h"
#include "platform/FileSystem.h"
#include "testkit/TempDir.h"

namespace {

using namespace pipeline;
using Bytes = std::vector<uint8_t>;

class Recording final : public SpoolSink {
public:
  int32_t Send(const uint8_t* data, int32_t size) override {
    sent.emplace_back(data, data + size);
    return 1;
  }
  std::vector<Bytes> sent;
};

class SampleCommands : public ::testing::Test {
protected:
  void SetUp() override {
    samples::test::CopySampleSet(dir_.Path());
    const std::string pmi = platform::JoinPath(dir_.Path(), "pmi.tdf");
    ASSERT_EQ(resource_.Load(pmi.c_str(), nullptr), TROV_OK);
    std::vector<StorePath> paths = {{paramid::kSettingsFolder, dir_.Path() + "/"}, {paramid::kPrimaryPmiPath, pmi},
                                    {paramid::kCommandResourcePath, dir_.File("commands.res")}};
    const std::vector<StoreInteger> integers = {{paramid::kHtThreadNum, 1}};
    ASSERT_EQ(store_.Initialize(&paths, &integers), TROV_OK) << store_.Message();
  }

  std::vector<Bytes> SendGroup(const CommandResource& commands, int32_t group) {
    Recording sink;
    EXPECT_EQ(commands.Send(group, sink), TROV_OK);
    return sink.sent;
  }

  testkit::TempDir dir_;
  PrintModeResource resource_;
  ParamTable table_;
  ParamStore store_{&table_, &resource_};
};

TEST_F(SampleCommands, EveryGroupSendsItsCommandWithTheStoresValues) {
  CommandResource commands;
  // The path as the output stage takes it: value 268 of the store.
  void* path = nullptr;
  int32_t size = 0, type = 0;
  ASSERT_GT(GetValueFunc(&table_, paramid::kCommandResourcePath, &path, &size, &type), 0);
  ASSERT_TRUE(commands.Load(static_cast<const char*>(path), &table_, GetValueFunc));
  EXPECT_EQ(commands.Version(), 110);

  const std::map<int32_t, Bytes> expected = {
      {0, {0x1B, '(', 'R', 4, 0, 'T', 'R', 'O', 'V'}},
      {2, {0x1B, '(', 'U', 4, 0, 0xD0, 0x02, 0xD0, 0x02}},        // 720 x 720 dpi
      {3, {0x1B, '(', 'D', 4, 0, 0, 0, 0x02, 0xD0}},              // big-endian
      {4, {0x1B, '(', 'S', 2, 0, 0xD0, 0x02}},                    // the optional value absent
      {6, {0x1B, '(', 'c', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}},        // a repeated block
      {7, {0x1B, '(', 'K', 4, 0, 1, 2, 3, 0x98}},                 // its checksum
      {8, {0x1B, '(', 'F', 1, 0, 0}},
      {9, {0x1B, '(', 'E', 1, 0, 0}},
      {10, {0x1B, '(', 'T', 1, 0, 1}},
      {11, {0x1B, '(', 'r', 1, 0, 1}},
      {12, {0x1B, '(', 'p', 1, 0, 0}},
      {13, {0x1B, '(', 'r', 1, 0, 0}},
      {14, {0x1B, '(', 'L', 8, 0, 0xD0, 0x02, 0, 0, 0, 0, 0, 0}}, // 64 bits
  };
  ASSERT_EQ(commands.Groups().size(), expected.size());
  for (const auto& [group, bytes] : expected) EXPECT_EQ(SendGroup(commands, group), std::vector<Bytes>{bytes}) << group;

  // Values are read at every send: the second mode prints at 1440 dpi across.
  const int32_t mode = 2;
  ASSERT_EQ(store_.SetValue(paramid::kPrintModeIndex, &mode, 1, true), TROV_OK) << store_.Message();
  EXPECT_EQ(SendGroup(commands, 2), (std::vector<Bytes>{{0x1B, '(', 'U', 4, 0, 0xA0, 0x05, 0xD0, 0x02}}));
}

} // namespace
