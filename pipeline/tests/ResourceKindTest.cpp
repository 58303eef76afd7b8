// The kind check of resource files, as the print-mode resource and the stages make it.
#include <gtest/gtest.h>

#include "ResourceKind.h"
#include "testkit/PmiBuilder.h"
#include "testkit/TempDir.h"

namespace {

using pipeline::CheckResourceKind;
using pipeline::CheckResourceKindInMemory;

std::vector<uint8_t> OfKind(std::string_view kind) { return testkit::PmiBuilder(kind).Image(); }

TEST(ResourceKind, KindStringMustMatchExactly) {
  struct Case {
    const char* stored;
    int32_t kind;
    TrovResult result;
  };
  const Case cases[] = {
      {"VAR", pipeline::kKindHalftone, TROV_OK},
      {"PMID", pipeline::kKindHalftone, TROV_ERR_FILE_FORMAT},
      {"VARX", pipeline::kKindHalftone, TROV_ERR_FILE_FORMAT},
      {"VA", pipeline::kKindHalftone, TROV_ERR_FILE_FORMAT},
      {"MWR", pipeline::kKindMicroweave, TROV_OK},
      {"KXMI", pipeline::kKindSecondaryPmi, TROV_OK},
      {"KRSP", pipeline::kKindResource3, TROV_OK},
      {"anything", 5, TROV_OK}, // a kind number outside the table expects nothing
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = OfKind(c.stored);
    EXPECT_EQ(CheckResourceKindInMemory(image.data(), static_cast<uint32_t>(image.size()), c.kind), c.result)
        << c.stored << " as kind " << c.kind;
  }
}

TEST(ResourceKind, FilesThatCannotBeChecked) {
  testkit::TempDir dir;
  const std::string good = dir.Write("ht.tdf", OfKind("VAR"));
  EXPECT_EQ(CheckResourceKind(good.c_str(), pipeline::kKindHalftone), TROV_OK);
  EXPECT_EQ(CheckResourceKind(good.c_str(), pipeline::kKindMicroweave), TROV_ERR_FILE_FORMAT);
  // A missing path opens nothing: there is no kind to compare.
  EXPECT_EQ(CheckResourceKind(nullptr, pipeline::kKindHalftone), TROV_ERR_FILE_FORMAT);
  // The direct reader opens a missing file and fails its first query.
  EXPECT_EQ(CheckResourceKind(dir.File("none.tdf").c_str(), pipeline::kKindHalftone), TROV_ERR_FILE_OPEN);
  const std::string text = dir.Write("text.tdf", std::string("not a resource file"));
  EXPECT_EQ(CheckResourceKind(text.c_str(), pipeline::kKindHalftone), TROV_ERR_FILE_FORMAT);
  // No kind item at all.
  testkit::PmiBuilder bare;
  bare.File().File().Document()->DeleteItem(testkit::TdffPath({pmi::kKind}).data());
  std::vector<uint8_t> image = bare.Image();
  EXPECT_EQ(CheckResourceKindInMemory(image.data(), static_cast<uint32_t>(image.size()), 0), TROV_ERR_FILE_FORMAT);
}

} // namespace
