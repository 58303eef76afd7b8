#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "HalftoneValueStore.h"
#include "resource/CResourceBase.h"
#include "resource/CResourceEdit.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceTableLoader.h"
#include "common/TrovException.h"
#include "testkit/HalftoneResources.h"
#include "testkit/TdffBuilder.h"
#include "testkit/TempDir.h"

namespace {

using halftone::ResourceManager;
using testkit::HalftoneResourceSpec;

std::vector<uint8_t> Take(halftone::ResourceSource& source, uint8_t* buffer, uint32_t size) {
  std::vector<uint8_t> bytes(buffer, buffer + size);
  source.Free(buffer);
  return bytes;
}

class ResourceAccessTest : public testkit::TempDirTest {
protected:
  void SetUp() override {
    HalftoneResourceSpec spec;
    spec.resources = {{7, {1, 2, 3}}, {8, {8, 8}}, {9, {9}}};
    spec.int32Items = {{12, {100000, -2, 7}}};
    spec.controllerItem = {0x21, 0x22};
    resourcePath_ = temp_.File("halftone.tdf");
    testkit::WriteHalftoneResourceFile(resourcePath_, spec);
  }
  // A store without the values that call for conversion data.
  halftone::InitRecord Record() { return store_.Record(2); }

  std::string resourcePath_;
  halftonetest::ValueStore store_;
};

TEST_F(ResourceAccessTest, ModeIndexChoosesTheSource) {
  testkit::WriteReplacementTable(temp_.Path(), 100000001, {{8, {80, 81}}});
  ResourceManager base, edit;
  ASSERT_EQ(base.Init(100000000, resourcePath_.c_str(), temp_.Path().c_str(), Record()), TROV_OK);
  EXPECT_FALSE(base.UsesReplacementTable());
  ASSERT_EQ(edit.Init(100000001, resourcePath_.c_str(), temp_.Path().c_str(), Record()), TROV_OK);
  EXPECT_TRUE(edit.UsesReplacementTable());
  uint32_t size = 0;
  uint8_t* item = edit.ReadResource(8, &size);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(item, item + size), (std::vector<uint8_t>{80, 81}));
  EXPECT_EQ(edit.ReleaseResource(item), 0);
  item = edit.ReadResource(7, &size); // not listed: from the resource file
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(item, item + size), (std::vector<uint8_t>{1, 2, 3}));
  edit.ReleaseResource(item);
  item = base.ReadResource(8, &size);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(size, 2u);
  base.ReleaseResource(item);
}

TEST_F(ResourceAccessTest, ReplacementTableEdges) {
  struct Case {
    const char* name;
    bool writeTable;
    bool withDirectory;
    bool nullFolder;
    TrovResult expected;
  };
  const Case cases[] = {
      {"table without directory 0x40000015 is empty", true, false, false, TROV_OK},
      {"missing table file", false, false, false, TROV_ERR_RESOURCE},
      {"null replacement folder", true, true, true, TROV_ERR_PARAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir folder;
    if (c.writeTable) testkit::WriteReplacementTable(folder.Path(), 100000002, {}, c.withDirectory);
    ResourceManager manager;
    EXPECT_EQ(manager.Init(100000002, resourcePath_.c_str(), c.nullFolder ? nullptr : folder.Path().c_str(), Record()),
              c.expected);
    if (c.expected != TROV_OK) continue;
    uint32_t size = 0;
    uint8_t* item = manager.ReadResource(9, &size); // falls back to the resource file
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(size, 1u);
    manager.ReleaseResource(item);
  }
}

TEST_F(ResourceAccessTest, ListedIdNeverFallsBack) {
  // Ids 7 and 8 are listed in the table.
  testkit::TdffBuilder table;
  table.Bytes({testkit::kHalftoneResourceTag, 7}, {70});
  table.Bytes({testkit::kHalftoneResourceTag, 8}, {80});
  const std::string path = testkit::ReplacementTablePath(temp_.Path(), 100000003);
  table.Save(path);
  halftone::CResourceEdit edit(100000003);
  ASSERT_EQ(edit.Open(resourcePath_.c_str(), temp_.Path().c_str()), TROV_OK);
  ASSERT_EQ(edit.Table().itemCount, 2);
  // The table file goes away: listed ids read null rather than the resource file's item.
  std::remove(path.c_str());
  uint32_t size = 77;
  EXPECT_EQ(edit.ReadById(7, &size), nullptr);
  EXPECT_EQ(size, 77u);
  EXPECT_EQ(edit.GetSize(7, &size), TROV_ERR_RESOURCE);
  EXPECT_EQ(edit.GetSize(9, &size), TROV_OK);
  EXPECT_EQ(size, 1u);
}

TEST_F(ResourceAccessTest, TableHoldsEveryListedItem) {
  std::map<uint32_t, std::vector<uint8_t>> items;
  for (uint32_t id = 100; id < 114; ++id) items[id] = {static_cast<uint8_t>(id)};
  testkit::WriteReplacementTable(temp_.Path(), 100000004, items);
  halftone::CResourceEdit edit(100000004);
  ASSERT_EQ(edit.Open(resourcePath_.c_str(), temp_.Path().c_str()), TROV_OK);
  EXPECT_EQ(edit.Table().itemCount, 14);
  uint32_t size = 0;
  uint8_t* item = edit.ReadById(113, &size);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Take(edit, item, size), (std::vector<uint8_t>{113}));
}

TEST_F(ResourceAccessTest, ItemOfThirtyTwoBitElementsIsReadWhole) {
  halftone::CResourceBase base;
  ASSERT_EQ(base.Open(resourcePath_.c_str(), nullptr), TROV_OK);
  uint32_t size = 0;
  ASSERT_EQ(base.GetSize(12, &size), TROV_OK);
  EXPECT_EQ(size, 12u); // three elements of four bytes
  uint8_t* item = base.ReadById(12, &size);
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(size, 12u);
  int32_t values[3];
  std::memcpy(values, item, 12);
  base.Free(item);
  EXPECT_EQ(values[0], 100000);
  EXPECT_EQ(values[1], -2);
  EXPECT_EQ(values[2], 7);
  // The controller's own item.
  item = base.Read(halftone::kControllerItemTag, 0, &size);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Take(base, item, size), (std::vector<uint8_t>{0x21, 0x22}));
}

// Small files are read whole and their items looked up in memory, large ones item by item from
// the file: the items come out alike, and a cut file gives none.
TEST_F(ResourceAccessTest, ItemsReadAlikeFromSmallLargeAndCutFiles) {
  HalftoneResourceSpec spec;
  std::vector<uint8_t> large(1536 * 1024);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7 + i / 4096);
  spec.resources = {{7, {1, 2, 3}}, {8, large}};
  for (const bool whole : {true, false}) {
    if (!whole) spec.resources[9] = large; // past the size read whole
    const std::string path = temp_.File(whole ? "small.tdf" : "large.tdf");
    testkit::WriteHalftoneResourceFile(path, spec);
    halftone::CResourceBase base;
    ASSERT_EQ(base.Open(path.c_str(), nullptr), TROV_OK);
    uint32_t size = 0;
    uint8_t* item = base.ReadById(7, &size);
    ASSERT_NE(item, nullptr) << whole;
    EXPECT_EQ(Take(base, item, size), (std::vector<uint8_t>{1, 2, 3})) << whole;
    item = base.ReadById(8, &size);
    ASSERT_NE(item, nullptr) << whole;
    EXPECT_EQ(Take(base, item, size), large) << whole;
    EXPECT_EQ(base.ReadById(10, &size), nullptr) << whole;
  }
  spec.resources.erase(9);
  std::vector<uint8_t> image = testkit::HalftoneResourceImage(spec);
  image.resize(image.size() / 2);
  const std::string cut = temp_.Write("cut.tdf", image);
  halftone::CResourceBase base;
  if (base.Open(cut.c_str(), nullptr) == TROV_OK) {
    uint32_t size = 0;
    EXPECT_EQ(base.ReadById(8, &size), nullptr);
  }
}

TEST_F(ResourceAccessTest, HandAssembledImagesReadAsBuilt) {
  const std::string bytesFile = temp_.Write("hand1.tdf", testkit::HandAssembledByteItems());
  const std::string intFile = temp_.Write("hand2.tdf", testkit::HandAssembledInt32Item());
  halftone::CResourceBase a, b;
  ASSERT_EQ(a.Open(bytesFile.c_str(), nullptr), TROV_OK);
  ASSERT_EQ(b.Open(intFile.c_str(), nullptr), TROV_OK);
  uint32_t size = 0;
  uint8_t* item = a.ReadById(7, &size);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Take(a, item, size), (std::vector<uint8_t>{1, 2, 3, 4}));
  item = a.ReadById(9, &size);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Take(a, item, size), (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
  item = b.ReadById(5, &size);
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(size, 12u);
  int32_t first;
  std::memcpy(&first, item, 4);
  b.Free(item);
  EXPECT_EQ(first, 100000);
}

TEST_F(ResourceAccessTest, FailureCodes) {
  halftone::CResourceBase base;
  EXPECT_EQ(base.Open(nullptr, nullptr), TROV_ERR_PARAM);
  uint32_t size = 0;
  EXPECT_EQ(base.GetSize(7, &size), TROV_ERR_RESOURCE); // no path yet
  ASSERT_EQ(base.Open(resourcePath_.c_str(), nullptr), TROV_OK);
  EXPECT_EQ(base.GetSize(7, nullptr), TROV_ERR_PARAM);
  EXPECT_EQ(base.GetSize(4242, &size), TROV_ERR_RESOURCE);
  EXPECT_EQ(base.ReadById(4242, &size), nullptr);
  EXPECT_EQ(base.ReadById(7, nullptr), nullptr);
  halftone::CResourceBase missing;
  const std::string nowhere = temp_.File("none.tdf");
  ASSERT_EQ(missing.Open(nowhere.c_str(), nullptr), TROV_OK);
  EXPECT_EQ(missing.GetSize(7, &size), TROV_ERR_RESOURCE);
  EXPECT_EQ(missing.ReadById(7, &size), nullptr);

  halftone::ResourceTableLoader loader;
  EXPECT_EQ(loader.Load(nullptr, 100000001), TROV_ERR_PARAM);
  const std::string longFolder(300, 'a');
  EXPECT_EQ(loader.Load(longFolder.c_str(), 100000001), TROV_ERR_RESOURCE);

  ResourceManager manager;
  EXPECT_EQ(manager.Init(1, nullptr, nullptr, Record()), TROV_ERR_PARAM);
  const std::string longPath(260, 'p'); // 260 characters do not fit with their NUL
  EXPECT_EQ(manager.Init(1, longPath.c_str(), nullptr, Record()), TROV_ERR_PARAM);
  EXPECT_EQ(manager.Init(100000001, resourcePath_.c_str(), longPath.c_str(), Record()), TROV_ERR_PARAM);
  ASSERT_EQ(manager.Init(1, resourcePath_.c_str(), nullptr, Record()), TROV_OK);
  EXPECT_EQ(manager.ReleaseResource(nullptr), 0);

  EXPECT_STREQ(trov::TrovException(TROV_ERR_PARAM).what(), "TROV_ERR_PARAM");
  EXPECT_STREQ(trov::TrovException(TROV_ERR_RESOURCE).what(), "TROV_ERR_RESOURCE");
  EXPECT_STREQ(trov::TrovException(TROV_ERR_MEMORY).what(), "TROV_ERR_MEMORY");
  EXPECT_EQ(trov::TrovGuard([]() -> TrovResult { throw std::bad_alloc(); }), TROV_ERR_MEMORY);
  EXPECT_EQ(trov::TrovGuard([]() -> TrovResult { throw 5; }), TROV_ERR_INTERNAL);
}

TEST(ResourceTablePath, JoinsFolderAndNumber) {
  char path[260];
  ASSERT_TRUE(halftone::BuildResourceTablePath("/res", 100000001, path));
  EXPECT_STREQ(path, "/res/kxmc_rsp100000001.tdf");
  EXPECT_FALSE(halftone::BuildResourceTablePath(nullptr, 1, path));
}

} // namespace
