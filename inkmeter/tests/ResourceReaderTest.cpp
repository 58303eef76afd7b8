// The ink consumption resource file: both byte orders, any placement the offsets describe, and
// every way a file can be refused.
#include "ResourceReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "Except.h"
#include "InkTestSupport.h"
#include "ResetDictionary.h"

namespace {

using testkit::Endian;

struct Outcome {
  SvResult code = SV_OK;
  std::string message;
  sorvel::ParamDict dictionary;
};

Outcome Load(const std::vector<uint8_t>& bytes) {
  Outcome out;
  try {
    sorvel::ResourceReader reader;
    reader.Parse(bytes);
    sorvel::StoreRecords(reader, out.dictionary);
  } catch (const sorvel::Except& e) {
    out.code = e.Code();
    out.message = e.what();
  } catch (const std::exception&) {
    out.code = SV_ERR_OTHER;
  }
  return out;
}

void Append(std::vector<uint8_t>& file, std::initializer_list<uint8_t> bytes) { file.insert(file.end(), bytes); }

// Written by hand: header, index table at 48, section table at 64, one record at 80 (the ink list
// {7, -8}), and the digest of the 96 bytes before it as md5sum gives it.
std::vector<uint8_t> HandAssembledLittleEndian() {
  std::vector<uint8_t> f = {0x89, 'K', 'X', 'S', 'V', 'R', 'S', 'C', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0};
  Append(f, {'I', 'I', 0, 0, 0x70, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0});
  Append(f, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Append(f, {1, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x00, 0x01, 0x02, 0x50, 0, 0, 0});
  Append(f, {0, 0, 0, 0, 0x30, 0, 0, 0, 0x50, 0, 0, 0, 0, 0, 0, 0});
  Append(f, {0x02, 0x00, 0x01, 0x02, 0, 2, 0, 0, 7, 0, 0, 0, 0xf8, 0xff, 0xff, 0xff});
  Append(f, {0x30, 0xdc, 0x07, 0xfe, 0xf7, 0xcb, 0x5d, 0x12, 0x89, 0xf5, 0x80, 0xe1, 0x12, 0x50, 0xfd, 0x0d});
  return f;
}

// The same placement big-endian, with the density {-2.5}.
std::vector<uint8_t> HandAssembledBigEndian() {
  std::vector<uint8_t> f = {0x89, 'K', 'X', 'S', 'V', 'R', 'S', 'C', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0};
  Append(f, {'M', 'M', 0, 0, 0, 0, 0, 0x70, 0, 0, 0, 0, 0, 0, 0, 0x40});
  Append(f, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Append(f, {0, 0, 0, 1, 0, 0, 0, 0, 0x02, 0x06, 0x00, 0x01, 0, 0, 0, 0x50});
  Append(f, {0, 0, 0, 0, 0, 0, 0, 0x30, 0, 0, 0, 0x50, 0, 0, 0, 0});
  Append(f, {0x02, 0x06, 0x00, 0x01, 5, 1, 0, 0, 0xc0, 0x04, 0, 0, 0, 0, 0, 0});
  Append(f, {0x80, 0x53, 0xd3, 0x88, 0x50, 0xc6, 0x46, 0x20, 0xf8, 0x33, 0xf8, 0x14, 0xf1, 0xe2, 0x7b, 0x38});
  return f;
}

TEST(ResourceReader, ReadsHandAssembledFilesOfBothByteOrders) {
  Outcome little = Load(HandAssembledLittleEndian());
  ASSERT_EQ(little.code, SV_OK) << little.message;
  ASSERT_NE(little.dictionary.Get<int32_t>(SVIDS32_SV_INK_LIST), nullptr);
  EXPECT_EQ(*little.dictionary.Get<int32_t>(SVIDS32_SV_INK_LIST), (std::vector<int32_t>{7, -8}));
  Outcome big = Load(HandAssembledBigEndian());
  ASSERT_EQ(big.code, SV_OK) << big.message;
  ASSERT_NE(big.dictionary.Get<double>(SVIDS32_SV_INK_DENSITY), nullptr);
  EXPECT_EQ(*big.dictionary.Get<double>(SVIDS32_SV_INK_DENSITY), std::vector<double>{-2.5});
}

TEST(ResourceReader, BothByteOrdersLoadIntoTheSameDictionary) {
  testkit::InkResourceWriter w;
  w.Int32(0x2010002, {1, -2, INT32_MAX})
      .UInt8(0x1040001, {0, 255})
      .Chars(0x1040002, "Cyan")
      .Float32(0x1050001, {1.5f, -0.0f})
      .Float64(0x2060004, {1e-300, -7.25})
      .Raw(0x1010099, 1, 1, {9, 0, 0, 9}); // type 1 is an integer too (same bytes either way)
  Outcome little = Load(w.Build(Endian::Little));
  Outcome big = Load(w.Build(Endian::Big));
  ASSERT_EQ(little.code, SV_OK) << little.message;
  ASSERT_EQ(big.code, SV_OK) << big.message;
  EXPECT_EQ(little.dictionary.Size(), 6u);
  EXPECT_TRUE(little.dictionary == big.dictionary);
  ASSERT_NE(big.dictionary.Get<int32_t>(0x1010099), nullptr);
  EXPECT_EQ(big.dictionary.Get<int32_t>(0x1010099)->front(), 0x09000009);
}

TEST(ResourceReader, LaterRecordsReplaceEarlierOnesAndEmptyRecordsErase) {
  testkit::InkResourceWriter w;
  w.Int32(0x2010002, {1}).Float64(0x2010002, {2.0}).Int32(0x2010004, {3}).Int32(0x2010004, {});
  Outcome out = Load(w.Build());
  ASSERT_EQ(out.code, SV_OK);
  EXPECT_EQ(out.dictionary.Get<int32_t>(0x2010002), nullptr);
  ASSERT_NE(out.dictionary.Get<double>(0x2010002), nullptr);
  EXPECT_EQ(out.dictionary.Get<double>(0x2010002)->front(), 2.0);
  EXPECT_EQ(out.dictionary.Size(), 1u);
}

TEST(ResourceReader, LowestVersionGatesTheFile) {
  struct Case {
    std::vector<int32_t> version;
    SvResult code;
    std::string message;
  };
  const Case cases[] = {
      {{10302}, SV_OK, ""},
      {{-1}, SV_OK, ""},
      {{}, SV_OK, ""},
      {{10303, 1}, SV_ERR_RESOURCE, "Resource lowest versionn is 10303, but SDK vesion is 10302."},
  };
  for (const Case& c : cases) {
    testkit::InkResourceWriter w;
    w.Int32(SVIDS32_SV_RESOURCE_LOWEST_VERSION, c.version).Int32(SVIDS32_SV_RESOURCE_LOWEST_VERSION, {99999});
    Outcome out = Load(w.Build());
    EXPECT_EQ(out.code, c.code) << c.version.size();
    EXPECT_EQ(out.message, c.message);
  }
  testkit::InkResourceWriter floating;
  floating.Float64(SVIDS32_SV_RESOURCE_LOWEST_VERSION, {1.0});
  EXPECT_EQ(Load(floating.Build()).code, SV_ERR_OTHER);
}

TEST(ResourceReader, DamagedFilesAreRefusedWithTheirMessage) {
  const std::vector<uint8_t> good = inktest::SingleInkResource().Build();
  auto setU32 = [](std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    SvResult code;
    const char* message;
  };
  const Case cases[] = {
      {"last signature byte", [](auto& f) { f[15] = 1; }, SV_ERR_RESOURCE, "File signature mismatch."},
      {"shorter than a signature", [](auto& f) { f.resize(10); }, SV_ERR_RESOURCE, "File signature mismatch."},
      {"empty file", [](auto& f) { f.clear(); }, SV_ERR_RESOURCE, "File signature mismatch."},
      {"element changed", [](auto& f) { f[f.size() - 20] ^= 1; }, SV_ERR_RESOURCE, "Resource checksum is mismuch."},
      {"digest changed", [](auto& f) { f.back() ^= 1; }, SV_ERR_RESOURCE, "Resource checksum is mismuch."},
      {"cut inside the records", [](auto& f) { f.erase(f.end() - 30, f.end()); }, SV_ERR_RESOURCE,
       "Resource checksum is mismuch."},
      {"cut inside the header", [](auto& f) { f.resize(30); }, SV_ERR_RESOURCE, "Resource checksum is mismuch."},
      // The size and count fields come from the file: a size beyond the file's end and a record
      // count far beyond what it holds are found out before anything is allocated for them.
      {"size field beyond the end",
       [&](auto& f) {
         setU32(f, testkit::kInkResourceSizeOffset, 0xFFFFFFF0u);
         testkit::ResealInkResource(f);
       },
       SV_ERR_RESOURCE, "Resource checksum is mismuch."},
      {"record count beyond the end",
       [&](auto& f) {
         setU32(f, 64, 0xFFFFFFFFu);
         testkit::ResealInkResource(f);
       },
       SV_ERR_RESOURCE, "Resource checksum is mismuch."},
      {"section table beyond the end",
       [&](auto& f) {
         setU32(f, testkit::kInkResourceSectionOffset, 0x7FFFFFFFu);
         testkit::ResealInkResource(f);
       },
       SV_ERR_RESOURCE, "Resource checksum is mismuch."},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = good;
    c.damage(file);
    Outcome out = Load(file);
    EXPECT_EQ(out.code, c.code) << c.name;
    EXPECT_EQ(out.message, c.message) << c.name;
    EXPECT_EQ(out.dictionary.Size(), 0u) << c.name;
  }
}

TEST(ResourceReader, UnknownElementTypeIsFoundBeforeTheDigest) {
  testkit::InkResourceWriter w;
  w.Int32(0x2010002, {1}).Raw(0x2010003, 6, 1, {0, 0, 0, 0});
  std::vector<uint8_t> file = w.Build();
  file.back() ^= 0xFF;
  Outcome out = Load(file);
  EXPECT_EQ(out.code, SV_ERR_RESOURCE);
  EXPECT_EQ(out.message, "resource conteins uknown data type.");
}

TEST(ResourceReader, PathThatNamesNoFileIsAnArgumentError) {
  testkit::TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  for (const std::string& path : {dir.File("missing.res"), dir.File("folder"), std::string()}) {
    sorvel::ParamDict dictionary;
    try {
      sorvel::ResetDictionary(path, dictionary);
      ADD_FAILURE() << path;
    } catch (const sorvel::Except& e) {
      EXPECT_EQ(e.Code(), SV_ERR_ARGUMENT);
      EXPECT_EQ(std::string(e.what()), "Not exists resource file(" + path + ").");
    }
  }
}

} // namespace
