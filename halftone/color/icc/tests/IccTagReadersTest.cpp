// Tag-type readers: writer output comes back exactly, hand-assembled profiles read as written, and
// every count, offset and length that does not fit the tag is refused.
#include <gtest/gtest.h>

#include <cstring>

#include "IccTestSupport.h"
#include "testkit/IccWriter.h"

using namespace icc;
using icctest::ParsedTag;
using icctest::ProfilePtr;
namespace tw = testkit::icc;

namespace {

class IccTagReaders : public ::testing::Test {
protected:
  void SetUp() override {
    bytes_ = tw::IccProfileWriter(4, "prtr", "CMYK", "Lab ").Build();
    ASSERT_EQ(icctest::ReadFromMemory(bytes_, profile_), 0);
  }
  bool Parse(const std::vector<uint8_t>& raw, ParsedTag& out) { return icctest::ParseRaw(profile_.get(), raw, out); }
  int32_t Size(const std::vector<uint8_t>& raw) {
    int32_t size = -1;
    EXPECT_EQ(IccParseTag(profile_.get(), static_cast<int32_t>(raw.size()), raw.data(), &size, nullptr), 0);
    return size;
  }
  std::vector<uint8_t> bytes_;
  ProfilePtr profile_;
};

template <class Entry> std::vector<uint16_t> Column(const Entry* table, int channels, int entries, int c) {
  std::vector<uint16_t> out;
  for (int j = 0; j < entries; ++j) out.push_back(table[j * channels + c]);
  return out;
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

} // namespace

TEST_F(IccTagReaders, CurvesAndHints) {
  ParsedTag t;
  ASSERT_TRUE(Parse(tw::CurvTag({}), t));
  EXPECT_EQ(t.As<IccCurvRecord>()->count, 0u);
  ASSERT_TRUE(Parse(tw::CurvTag({0x0300}), t));
  EXPECT_EQ(t.Record()->hintCount, 0);
  ASSERT_TRUE(Parse(tw::CurvTag({0x0301}), t));
  EXPECT_EQ(t.Record()->hintCount, 1);
  EXPECT_EQ(t.Record()->hints[0], kIccHintSteepGamma);
  const std::vector<uint16_t> ramp = tw::SampleCurve(300, 1);
  ASSERT_TRUE(Parse(tw::CurvTag(ramp), t));
  EXPECT_EQ(std::vector<uint16_t>(IccCurvEntries(t.As<IccCurvRecord>()), IccCurvEntries(t.As<IccCurvRecord>()) + 300), ramp);

  ASSERT_TRUE(Parse(tw::ParaTag(3, {2.4, 0.947867, 0.052133, 0.077399, 0.04045}), t));
  const auto* para = t.As<IccParaRecord>();
  EXPECT_EQ(para->functionType, 3);
  EXPECT_EQ(t.size, 40 + 14 + 5 * 4);
  EXPECT_EQ(IccFixedValue(IccParaParams(para)[4]), tw::ToS15(0.04045));
  // An unknown function type keeps what the tag holds: (32 - 12) / 4 values.
  std::vector<uint8_t> nine = tw::ParaTag(9, {1, 2, 3, 4, 5});
  ASSERT_EQ(nine.size(), 32u);
  EXPECT_EQ(Size(nine), 40 + 14 + 5 * 4);
  ASSERT_TRUE(Parse(tw::ParaTag(0, {3.0}), t));
  EXPECT_EQ(t.Record()->hintCount, 1);
  ASSERT_TRUE(Parse(tw::ParaTag(0, {2.99}), t));
  EXPECT_EQ(t.Record()->hintCount, 0);

  std::vector<uint8_t> xyz = tw::XyzTag({{0.5, -0.25, 1.0}});
  ASSERT_EQ(xyz.size(), 20u);
  ASSERT_TRUE(Parse(xyz, t));
  EXPECT_EQ(t.As<IccXyzRecord>()->count, 1u);
  EXPECT_EQ(IccXyzValues(t.As<IccXyzRecord>())[1].integer, -1);
  EXPECT_EQ(IccXyzValues(t.As<IccXyzRecord>())[1].fraction, 0xC000);
}

TEST_F(IccTagReaders, LutsComeBackExactly) {
  for (bool wide : {true, false}) {
    const tw::LutTables lut = tw::SampleLut(4, 3, 5, wide ? 40 : 256);
    ParsedTag t;
    ASSERT_TRUE(Parse(wide ? tw::Mft2Tag(lut) : tw::Mft1Tag(lut), t));
    auto check = [&](const auto* r) {
      EXPECT_EQ(r->inputs, 4);
      EXPECT_EQ(r->outputs, 3);
      EXPECT_EQ(r->gridPoints, 5);
      EXPECT_EQ(r->matrix[4].integer, 1);
      const int n = wide ? 40 : 256;
      for (int c = 0; c < 4; ++c) {
        std::vector<uint16_t> want = lut.inputTables[static_cast<size_t>(c)];
        if (!wide)
          for (auto& v : want) v &= 0xFF;
        EXPECT_EQ(Column(r->inputTables, 4, n, c), want);
      }
      for (size_t i = 0; i < lut.clut.size(); ++i)
        ASSERT_EQ(r->clut[i], wide ? lut.clut[i] : (lut.clut[i] & 0xFF)) << i;
      for (int c = 0; c < 3; ++c) {
        std::vector<uint16_t> want = lut.outputTables[static_cast<size_t>(c)];
        if (!wide)
          for (auto& v : want) v &= 0xFF;
        EXPECT_EQ(Column(r->outputTables, 3, n, c), want);
      }
    };
    if (wide) {
      EXPECT_EQ(t.Record()->typeIndex, kIccTypeMft2);
      EXPECT_EQ(t.As<IccMft2Record>()->inputEntries, 40);
      check(t.As<IccMft2Record>());
    } else {
      EXPECT_EQ(t.Record()->typeIndex, kIccTypeMft1);
      check(t.As<IccMft1Record>());
    }
  }
}

TEST_F(IccTagReaders, LutAbComeBackExactly) {
  for (bool aToB : {true, false})
    for (int precision : {1, 2}) {
      const int in = aToB ? 4 : 3, out = aToB ? 3 : 4;
      const tw::LutAb lut = tw::SampleLutAb(in, out, aToB, precision);
      ParsedTag t;
      ASSERT_TRUE(Parse(tw::LutAbTag(lut, aToB), t));
      EXPECT_EQ(t.Record()->typeIndex, aToB ? kIccTypeMab : kIccTypeMba);
      const auto* r = t.As<IccLutAbRecord>();
      const IccLutAbView v = IccViewLutAb(r, aToB);
      ASSERT_NE(v.clut, nullptr);
      ASSERT_NE(v.matrix, nullptr);
      EXPECT_EQ(IccFixedValue(v.matrix[0]), tw::ToS15(0.9));
      EXPECT_EQ(v.clut->precision, precision);
      size_t nodes = 1;
      for (int i = 0; i < in; ++i) {
        EXPECT_EQ(v.clut->grid[i], lut.clut->grid[static_cast<size_t>(i)]);
        nodes *= v.clut->grid[i];
      }
      for (size_t i = 0; i < nodes * static_cast<size_t>(out); ++i) {
        const uint16_t got = precision == 2 ? static_cast<const uint16_t*>(IccLutClutSamples(v.clut))[i]
                                            : static_cast<const uint8_t*>(IccLutClutSamples(v.clut))[i];
        ASSERT_EQ(got, lut.clut->values[i]) << i;
      }
      const int aCount = aToB ? in : out;
      for (int c = 0; c < aCount; ++c) {
        const auto* curv = static_cast<const IccCurvRecord*>(v.a[c]);
        ASSERT_NE(curv, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(curv) % 4, 0u);
        EXPECT_EQ(std::vector<uint16_t>(IccCurvEntries(curv), IccCurvEntries(curv) + curv->count), tw::SampleCurve(33, c));
      }
      const int mCount = aToB ? out : in;
      for (int c = 0; c < mCount; ++c) {
        const auto* para = static_cast<const IccParaRecord*>(v.m[c]);
        EXPECT_EQ(para->functionType, c % 5);
        EXPECT_EQ(IccFixedValue(IccParaParams(para)[0]), tw::ToS15(2.2));
        EXPECT_TRUE(IccSigEquals(static_cast<const IccTypeHead*>(v.b[c])->signature, "para"));
      }
    }
}

TEST_F(IccTagReaders, PrivateAndTextTypes) {
  ParsedTag t;
  ASSERT_TRUE(Parse(tw::GrdiTag(7, 9, {0, 100, 255}), t));
  const auto* g = t.As<IccGrdiRecord>();
  EXPECT_EQ(g->first, 7);
  EXPECT_EQ(g->second, 9);
  ASSERT_EQ(g->count, 3);
  EXPECT_EQ(g->values[1], 100);
  std::array<std::array<double, 3>, 8> triples{};
  for (int i = 0; i < 8; ++i) triples[static_cast<size_t>(i)] = {0.01 * i, 0.02 * i, 0.03 * i};
  ASSERT_TRUE(Parse(tw::WqbkTag(triples), t));
  EXPECT_EQ(IccFixedValue(t.As<IccWqbkRecord>()->xyz[7][2]), tw::ToS15(0.21));
  ASSERT_TRUE(Parse(tw::DescTag("printer"), t));
  const auto* d = t.As<IccDescRecord>();
  EXPECT_STREQ(d->ascii, "printer");
  EXPECT_EQ(d->asciiLength, 8u);
  // The language code is 0, so its third and fourth bytes are zero.
  EXPECT_EQ(t.Record()->hintCount, 1);
  EXPECT_EQ(t.Record()->hints[0], kIccHintZeroLanguageByte);
  std::vector<uint8_t> open = tw::DescTag("ab");
  open[14] = 'c'; // the terminator becomes a character
  ASSERT_TRUE(Parse(open, t));
  EXPECT_EQ(t.Record()->hints[0], kIccHintUnterminatedText);
  ASSERT_TRUE(Parse(tw::MlucTag("hello"), t));
  EXPECT_EQ(t.Record()->typeIndex, kIccTypeMluc);
  ASSERT_TRUE(Parse(tw::TextTag("copyright"), t));
  EXPECT_EQ(t.Record()->typeIndex, kIccTypeText);
}

TEST_F(IccTagReaders, FieldsThatDoNotFitTheTagAreRefused) {
  auto truncated = [](std::vector<uint8_t> b, size_t keep) {
    b.resize(keep);
    return b;
  };
  auto patched = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
    PutU32(b, at, v);
    return b;
  };
  const std::vector<uint8_t> mft2 = tw::Mft2Tag(tw::SampleLut(3, 3, 3, 16));
  const std::vector<uint8_t> mab = tw::LutAbTag(tw::SampleLutAb(3, 3, true, 2), true);
  std::vector<uint8_t> badPrecision = mab;
  // The CLUT offset is at 24; its precision byte 16 bytes into the element.
  const uint32_t clutAt = static_cast<uint32_t>(mab[24]) << 24 | mab[25] << 16 | mab[26] << 8 | mab[27];
  badPrecision[clutAt + 16] = 3;
  std::vector<uint8_t> manyChannels = mab;
  manyChannels[8] = 16;
  std::vector<uint8_t> bigGrid = mft2;
  bigGrid[10] = 255;
  std::vector<uint8_t> wideMft2Count = mft2;
  wideMft2Count[48] = 0xFF;
  // 2000 mluc records that all point at one 60000-byte text: a record thousands of times its tag.
  std::vector<uint8_t> aliased = {'m', 'l', 'u', 'c', 0, 0, 0, 0};
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) aliased.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
  };
  u32(2000);
  u32(12);
  for (int i = 0; i < 2000; ++i) {
    aliased.insert(aliased.end(), {'e', 'n', 'U', 'S'});
    u32(60000);
    u32(16 + 2000 * 12);
  }
  aliased.resize(aliased.size() + 60000, 'a');
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"mluc records on one text", aliased},
      {"tag under 8", {'c', 'u', 'r', 'v', 0, 0}},
      {"curv count", patched(tw::CurvTag({1, 2, 3}), 8, 4)},
      {"curv count wraps", patched(tw::CurvTag({1, 2, 3}), 8, 0x80000001u)},
      {"para short", truncated(tw::ParaTag(3, {1, 2, 3, 4, 5}), 30)},
      {"para header", truncated(tw::ParaTag(0, {1}), 11)},
      {"XYZ under 8", truncated(tw::XyzTag({{1, 1, 1}}), 7)},
      {"mft2 entries", wideMft2Count},
      {"mft2 grid", bigGrid},
      {"mft2 short", truncated(mft2, mft2.size() - 1)},
      {"mft1 short", truncated(tw::Mft1Tag(tw::SampleLut(3, 3, 2, 256)), 1000)},
      {"mAB offset", patched(mab, 12, 0xFFFFFFF0u)},
      {"mAB curve offset", patched(mab, 28, static_cast<uint32_t>(mab.size()) - 4)},
      {"mAB precision", badPrecision},
      {"mAB channels", manyChannels},
      {"mAB short", truncated(mab, mab.size() - 3)},
      {"desc ascii length", patched(tw::DescTag("x"), 8, 1000)},
      {"desc unicode length", patched(tw::DescTag("x"), 18, 0x7FFFFFFF)},
      {"mluc record size", patched(tw::MlucTag("abc"), 12, 4)},
      {"mluc offset", patched(tw::MlucTag("abc"), 24, 0xFFFFFFFFu)},
      {"grdi count", truncated(tw::GrdiTag(1, 2, {1, 2, 3}), 18)},
      {"wqbk under 104", truncated(tw::WqbkTag({}), 103)},
  };
  for (const auto& [name, raw] : cases) EXPECT_EQ(Size(raw), 0) << name;
}

// A version-2 lut16 RGB-to-RGB identity link with a 2-point grid, byte by byte.
TEST(IccHandAssembled, Lut16IdentityLink) {
  std::vector<uint8_t> p(128, 0);
  const uint8_t header[] = {0, 0, 0x01, 0x0C, 't', 'r', 'o', 'v', 0x02, 0x10, 0, 0, 'l', 'i', 'n', 'k',
                            'R', 'G', 'B', ' ', 'R', 'G', 'B', ' '};
  std::memcpy(p.data(), header, sizeof header);
  std::memcpy(p.data() + 36, "acsp", 4);
  const uint8_t directory[] = {0, 0, 0, 1, 'A', '2', 'B', '0', 0, 0, 0, 0x90, 0, 0, 0, 0x7C};
  p.insert(p.end(), directory, directory + sizeof directory);
  const uint8_t lut[] = {
      'm', 'f', 't', '2', 0, 0, 0, 0, 3, 3, 2, 0,
      0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // matrix row 1
      0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
      0, 2, 0, 2,                                      // 2 input and 2 output entries
      0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, // input tables
      // CLUT: node (r, g, b) holds (r, g, b) at 0 or 0xFFFF, b fastest
      0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0xFF, 0xFF,  0, 0, 0xFF, 0xFF, 0, 0,  0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0, 0, 0, 0,  0xFF, 0xFF, 0, 0, 0xFF, 0xFF,  0xFF, 0xFF, 0xFF, 0xFF, 0, 0,  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF}; // output tables
  static_assert(sizeof lut == 124);
  p.insert(p.end(), lut, lut + sizeof lut);
  ASSERT_EQ(p.size(), 0x10Cu);
  ProfilePtr profile;
  ASSERT_EQ(icctest::ReadFromMemory(p, profile), 0);
  EXPECT_EQ(profile->header.version, 0x210u);
  ParsedTag t;
  ASSERT_TRUE(icctest::ParseTag(profile.get(), "A2B0", t));
  const auto* r = t.As<IccMft2Record>();
  EXPECT_EQ(r->gridPoints, 2);
  EXPECT_EQ(r->inputTables[1], 0);
  EXPECT_EQ(r->inputTables[3], 0xFFFF);
  for (int node = 0; node < 8; ++node)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(r->clut[node * 3 + c], (node >> (2 - c) & 1) ? 0xFFFF : 0) << node;
}

// A version-4 mAB RGB-to-Lab link: A curves (identity para), a 2-point 8-bit CLUT, B curves.
TEST(IccHandAssembled, LutAbLink) {
  std::vector<uint8_t> p(128, 0);
  const uint8_t header[] = {0, 0, 0, 0, 't', 'r', 'o', 'v', 0x04, 0x30, 0, 0, 'l', 'i', 'n', 'k',
                            'R', 'G', 'B', ' ', 'L', 'a', 'b', ' '};
  std::memcpy(p.data(), header, sizeof header);
  std::memcpy(p.data() + 36, "acsp", 4);
  const uint8_t directory[] = {0, 0, 0, 1, 'A', '2', 'B', '0', 0, 0, 0, 0x90, 0, 0, 0, 136};
  p.insert(p.end(), directory, directory + sizeof directory);
  // Laid out field by field, offsets written out, so that the bytes stay readable.
  std::vector<uint8_t> t;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) t.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
  };
  auto text = [&](const char* s) {
    for (int i = 0; i < 4; ++i) t.push_back(static_cast<uint8_t>(s[i]));
  };
  auto identityPara = [&]() { text("para"); u32(0); u32(0); u32(0x00010000); };
  const uint8_t clutHead[] = {2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  text("mAB "); u32(0); t.insert(t.end(), {3, 3, 0, 0});
  u32(32); u32(0); u32(0); u32(80); u32(124);
  identityPara(); identityPara(); identityPara();
  t.insert(t.end(), clutHead, clutHead + sizeof clutHead);
  for (int node = 0; node < 8; ++node) { t.push_back(static_cast<uint8_t>(node * 30)); t.push_back(128); t.push_back(128); }
  identityPara(); identityPara(); identityPara();           // 124..172
  ASSERT_EQ(t.size(), 172u);
  p[143] = 172;
  p.insert(p.end(), t.begin(), t.end());
  const uint32_t total = static_cast<uint32_t>(p.size());
  PutU32(p, 0, total);
  ProfilePtr profile;
  ASSERT_EQ(icctest::ReadFromMemory(p, profile), 0);
  ParsedTag parsed;
  ASSERT_TRUE(icctest::ParseTag(profile.get(), "A2B0", parsed));
  const IccLutAbView v = IccViewLutAb(parsed.As<IccLutAbRecord>(), true);
  ASSERT_NE(v.clut, nullptr);
  EXPECT_EQ(v.matrix, nullptr);
  EXPECT_EQ(v.m[0], nullptr);
  EXPECT_EQ(v.clut->precision, 1);
  EXPECT_EQ(static_cast<const uint8_t*>(IccLutClutSamples(v.clut))[21], 210);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(static_cast<const IccParaRecord*>(v.a[c])->functionType, 0);
    EXPECT_EQ(IccParaParams(static_cast<const IccParaRecord*>(v.b[c]))[0].integer, 1);
  }
}
