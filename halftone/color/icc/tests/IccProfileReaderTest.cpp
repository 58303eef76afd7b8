// The reader against Debian's colord profiles and against small profiles built for one fault.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "IccTestSupport.h"
#include "icc/IccElement.h"
#include "icc/IccStages.h"
#include "testkit/IccWriter.h"
#include "testkit/TempDir.h"
#include "testkit/UnreadableFiles.h"

using namespace icc;
using icctest::ParsedTag;
using icctest::ProfilePtr;
namespace tw = testkit::icc;

namespace {

// Every tag parses to one size in both passes, or to 0 when no reader takes it.
void ExpectEveryTagParses(IccProfile* profile, const std::string& name, std::map<std::string, int>* zeroSized) {
  IccHeaderRecord header;
  ASSERT_EQ(IccReadHeader(profile->stream, &header), 0);
  for (int32_t i = 0; i < IccTagCount(profile); ++i) {
    IccTagInfo info;
    ASSERT_EQ(IccGetTagInfo(profile, i, &info), 0);
    IccTagSlot* slot = IccLoadTag(profile->tagTable, info.signature);
    ASSERT_NE(slot, nullptr) << name << " " << std::string(info.signature, 4);
    std::vector<uint8_t> raw(slot->data, slot->data + slot->size);
    IccReleaseTag(slot);
    int32_t size = -5;
    ASSERT_EQ(IccParseTag(profile, static_cast<int32_t>(raw.size()), raw.data(), &size, nullptr), 0);
    if (size == 0) {
      ++(*zeroSized)[std::string(info.signature, 4)];
      continue;
    }
    std::vector<uint64_t> record((static_cast<size_t>(size) + 7) / 8, 0);
    ASSERT_EQ(IccParseTag(profile, static_cast<int32_t>(raw.size()), raw.data(), &size, record.data()), 0);
    const int32_t row = reinterpret_cast<const IccTagRecord*>(record.data())->typeIndex;
    EXPECT_EQ(IccTagTypeReaderAt(row)(header, raw.data(), static_cast<uint32_t>(raw.size()), nullptr, nullptr) + 40, size)
        << name << " " << std::string(info.signature, 4);
  }
}

// The matrix/TRC side of a display profile as element nodes, flattened.
void ExpectMatrixTrcRecords(IccProfile* profile, const std::string& name) {
  ParsedTag trc[3];
  ParsedTag colorants[3];
  const char* trcNames[] = {"rTRC", "gTRC", "bTRC"};
  const char* xyzNames[] = {"rXYZ", "gXYZ", "bXYZ"};
  for (int c = 0; c < 3; ++c) {
    ASSERT_TRUE(icctest::ParseTag(profile, trcNames[c], trc[c])) << name;
    ASSERT_TRUE(icctest::ParseTag(profile, xyzNames[c], colorants[c])) << name;
    ASSERT_EQ(colorants[c].Record()->typeIndex, kIccTypeXyz);
  }
  IccElementChain chain{};
  ASSERT_EQ(IccElementListInit(&chain.list), 0);
  IccGetMajorVersion(profile, &chain.majorVersion);
  IccElement* input = IccAddElement(&chain.list, kIccNodeJoin, 0, 3, kIccSigRgb, kIccSigXyz);
  const IccTagRecord* tags[3] = {trc[0].Record(), trc[1].Record(), trc[2].Record()};
  IccElement* curves = IccMatrixShaperElements(input, &chain.list, kIccSigRgb, kIccSigXyz, tags, 0);
  ASSERT_NE(curves, input) << name;
  IccElement* m = IccAddElement(&chain.list, kIccNodeMatrix, 3, 3, kIccSigRgb, kIccSigXyz);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      m->matrix[3 * row + col] = IccXyzValues(colorants[col].As<IccXyzRecord>())[row];
  for (int c = 0; c < 3; ++c) m->children[c] = {curves, c};
  chain.output = m;
  IccSetElementPrecision(m);
  IccStageList stages{};
  ASSERT_EQ(IccFlattenElements(&chain, 1, &stages), 0);
  ASSERT_EQ(stages.count, 2) << name;
  const IccStageRecord& curve = stages.records[0];
  EXPECT_TRUE(curve.type == kIccStageCurves || curve.type == kIccStageParametric) << name;
  EXPECT_EQ(curve.channels, 3);
  EXPECT_EQ(curve.inputSpace, kIccSpaceRgb);
  const IccStageRecord& matrix = stages.records[1];
  EXPECT_EQ(matrix.type, kIccStageMatrix);
  EXPECT_EQ(matrix.outputSpace, kIccSpaceXyz);
  EXPECT_EQ(matrix.majorVersion, IccLabVersion(chain.majorVersion));
  // Row Y of a display matrix sums to the white's Y (about 1.0).
  const int32_t sumY = matrix.matrix[3].numerator + matrix.matrix[4].numerator + matrix.matrix[5].numerator;
  EXPECT_NEAR(sumY / 65536.0, 1.0, 0.01) << name;
  if (trc[0].Record()->typeIndex == kIccTypeCurv) {
    const auto* curv = trc[0].As<IccCurvRecord>();
    ASSERT_EQ(curve.type, kIccStageCurves);
    EXPECT_EQ(curve.entryCounts[0], static_cast<int32_t>(curv->count));
    EXPECT_EQ(curve.tables[2][curv->count - 1], IccCurvEntries(curv)[curv->count - 1]);
  } else {
    ASSERT_EQ(curve.type, kIccStageParametric);
    EXPECT_EQ(curve.params[1].function, trc[0].As<IccParaRecord>()->functionType);
    EXPECT_NEAR(curve.params[0].g, IccFixedDouble(IccParaParams(trc[0].As<IccParaRecord>())[0]), 1e-9);
  }
  IccFreeStages(&stages);
  IccFreeElementList(&chain.list);
}

} // namespace

TEST(IccDebianProfiles, EachOpensOrFailsWithItsCode) {
  if (!icctest::HaveDebianProfiles()) return;
  struct Expect {
    int32_t memory, file;
  };
  const std::map<std::string, Expect> special = {{"Crayons.icc", {-1200, -1200}},
                                                 {"x11-colors.icc", {-1200, -1200}},
                                                 {"empty.icc", {-2400, -1000}}};
  int opened = 0, matrixTrc = 0;
  std::map<std::string, int> zeroSized;
  for (const auto& entry : std::filesystem::directory_iterator(icctest::DebianProfiles())) {
    const std::string name = entry.path().filename().string();
    const std::vector<uint8_t> bytes = icctest::ReadFile(entry.path());
    const auto it = special.find(name);
    const IccProfileSource memory = icctest::MemorySource(bytes);
    const std::string path = entry.path().string();
    const IccProfileSource file{kIccSourceFile, path.c_str(), 0};
    IccProfile* fromMemory = nullptr;
    IccProfile* fromFile = nullptr;
    const int32_t m = IccOpenProfile(&memory, &fromMemory);
    const int32_t f = IccOpenProfile(&file, &fromFile);
    ProfilePtr pm(fromMemory), pf(fromFile);
    if (it != special.end()) {
      EXPECT_EQ(m, it->second.memory) << name;
      EXPECT_EQ(f, it->second.file) << name;
      EXPECT_EQ(fromMemory, nullptr);
      continue;
    }
    ASSERT_EQ(m, 0) << name;
    ASSERT_EQ(f, 0) << name;
    ++opened;
    EXPECT_EQ(std::memcmp(&pm->header, &pf->header, sizeof pm->header), 0) << name;
    int32_t cls = -1;
    ASSERT_EQ(IccGetDeviceClass(pm.get(), &cls), 0);
    EXPECT_EQ(cls, kIccClassDisplay) << name;
    ExpectEveryTagParses(pm.get(), name, &zeroSized);
    ExpectMatrixTrcRecords(pm.get(), name);
    ++matrixTrc;
  }
  EXPECT_EQ(opened, 26); // 23 display profiles of colord-data, three of colord-tests
  EXPECT_EQ(matrixTrc, 26);
  // dict and vcgt have no reader, nor the zero-typed tags of corrupt-dict.icc.
  for (const auto& [sig, count] : zeroSized) EXPECT_TRUE(sig == "meta" || sig == "vcgt" || sig == "dscm" || sig == "dmdd") << sig;
  EXPECT_EQ(zeroSized["dscm"], 1);
}

TEST(IccDebianProfiles, HeadersAndOlderTagTypes) {
  if (!icctest::HaveDebianProfiles()) return;
  const std::vector<uint8_t> t61Bytes = icctest::ReadFile(icctest::DebianProfiles() / "ibm-t61.icc");
  const std::vector<uint8_t> crayonsBytes = icctest::ReadFile(icctest::DebianProfiles() / "crayons.icc");
  const std::vector<uint8_t> corruptBytes = icctest::ReadFile(icctest::DebianProfiles() / "corrupt-dict.icc");
  ProfilePtr t61;
  ASSERT_EQ(icctest::ReadFromMemory(t61Bytes, t61), 0);
  EXPECT_EQ(t61->header.version, 0x340u);
  int32_t major = 0;
  IccGetMajorVersion(t61.get(), &major);
  EXPECT_EQ(major, 3);
  EXPECT_EQ(IccLabVersion(major), 2);
  EXPECT_EQ(t61->header.deviceClass, 0x6D6E7472u); // "mntr"
  ParsedTag desc, text, curv, clrt, bkpt;
  ASSERT_TRUE(icctest::ParseTag(t61.get(), "desc", desc));
  EXPECT_EQ(desc.Record()->typeIndex, kIccTypeDesc);
  const auto* d = desc.As<IccDescRecord>();
  EXPECT_EQ(std::string(d->ascii, d->asciiLength > 0 ? d->asciiLength - 1 : 0).size() + 1, d->asciiLength);
  ASSERT_TRUE(icctest::ParseTag(t61.get(), "cprt", text));
  EXPECT_EQ(text.Record()->typeIndex, kIccTypeText);
  ASSERT_TRUE(icctest::ParseTag(t61.get(), "rTRC", curv));
  EXPECT_EQ(curv.As<IccCurvRecord>()->count, 256u);
  ASSERT_TRUE(icctest::ParseTag(t61.get(), "clrt", clrt));
  EXPECT_EQ(clrt.Record()->typeIndex, kIccTypeClrt);
  ASSERT_TRUE(icctest::ParseTag(t61.get(), "bkpt", bkpt));
  EXPECT_EQ(bkpt.As<IccXyzRecord>()->count, 1u);

  ProfilePtr crayons, corrupt;
  ASSERT_EQ(icctest::ReadFromMemory(crayonsBytes, crayons), 0);
  EXPECT_EQ(crayons->header.version, 0x400u);
  ASSERT_EQ(icctest::ReadFromMemory(corruptBytes, corrupt), 0);
  EXPECT_EQ(corrupt->header.version, 0x430u);
  // Three TRCs at one offset load as three slots of the same bytes.
  IccTagSlot* r = IccLoadTag(corrupt->tagTable, "rTRC");
  IccTagSlot* b = IccLoadTag(corrupt->tagTable, "bTRC");
  ASSERT_NE(r, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(r, b);
  EXPECT_EQ(r->offset, b->offset);
  EXPECT_EQ(std::memcmp(r->data, b->data, static_cast<size_t>(r->size)), 0);
  IccReleaseTag(r);
  IccReleaseTag(b);
  EXPECT_EQ(r->data, nullptr);
}

TEST(IccProfileReader, OpeningFailures) {
  tw::IccProfileWriter display(4, "mntr", "RGB ", "XYZ ");
  display.Tag("wtpt", tw::XyzTag({{0.9642, 1.0, 0.8249}}));
  const std::vector<uint8_t> good = display.Build();
  ProfilePtr p;
  EXPECT_EQ(icctest::ReadFromMemory(good, p), 0);

  // "acsp" at 36 but shorter than a header.
  std::vector<uint8_t> shortBlock(good.begin(), good.begin() + 100);
  EXPECT_EQ(icctest::ReadFromMemory(shortBlock, p), kIccNotUsable);
  EXPECT_EQ(p, nullptr);
  std::vector<uint8_t> noMagic = good;
  noMagic[36] = 'x';
  EXPECT_EQ(icctest::ReadFromMemory(noMagic, p), kIccNotUsable);
  // A directory count whose entries would run past the stream.
  for (uint32_t count : {0x1000u, 0x15555555u, 0xFFFFFFFFu}) {
    std::vector<uint8_t> bad = good;
    bad[128] = static_cast<uint8_t>(count >> 24);
    bad[129] = static_cast<uint8_t>(count >> 16);
    bad[130] = static_cast<uint8_t>(count >> 8);
    bad[131] = static_cast<uint8_t>(count);
    EXPECT_EQ(icctest::ReadFromMemory(bad, p), kIccCannotOpen) << count;
  }
  const std::vector<uint8_t> named = tw::IccProfileWriter(4, "nmcl", "Lab ", "Lab ").Build();
  EXPECT_EQ(icctest::ReadFromMemory(named, p), kIccNotSupported);
  EXPECT_EQ(p, nullptr);
  IccProfile* out = reinterpret_cast<IccProfile*>(8);
  EXPECT_EQ(IccReadProfile(nullptr, &out), kIccBadArgument);
  EXPECT_EQ(out, nullptr);
  const IccProfileSource none{kIccSourceFile, "/nonexistent/profile.icc", 0};
  EXPECT_EQ(IccReadProfile(&none, &out), kIccCannotOpen);
  // Nor can what is no regular file: a FIFO once stalled the open for good.
  testkit::TempDir dir;
  for (const testkit::UnreadableFile& bad : testkit::UnopenableFiles(dir)) {
    const IccProfileSource source{kIccSourceFile, bad.path.c_str(), 0};
    EXPECT_EQ(IccOpenProfile(&source, &out), kIccCannotOpen) << bad.what;
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(IccFreeProfile(nullptr), kIccBadArgument);
  const IccProfileSource oddKind{5, good.data(), 10};
  EXPECT_EQ(IccOpenProfile(&oddKind, &out), kIccBadArgument);
  // Classes and spaces that the module does not take.
  const std::vector<uint8_t> luv = tw::IccProfileWriter(4, "mntr", "Luv ", "XYZ ").Build();
  EXPECT_EQ(icctest::ReadFromMemory(luv, p), 0);
  EXPECT_EQ(IccCheckProfileClass(p.get()), kIccNotSupported);
  const IccProfileSource luvSource = icctest::MemorySource(luv);
  EXPECT_EQ(IccOpenProfile(&luvSource, &out), kIccNotSupported);
  EXPECT_EQ(out, nullptr);
}

TEST(IccProfileReader, HeaderFields) {
  std::vector<uint8_t> bytes = tw::IccProfileWriter(2, "prtr", "CMYK", "Lab ").RenderingIntent(0x01020304u).Build();
  bytes[44] = 0x05;
  bytes[45] = 0x80;
  bytes[46] = 0x12;
  bytes[47] = 0x34;
  ProfilePtr p;
  ASSERT_EQ(icctest::ReadFromMemory(bytes, p), 0);
  IccHeaderRecord h;
  ASSERT_EQ(IccReadHeader(p->stream, &h), 0);
  EXPECT_EQ(h.versionMajor, 0x20);
  EXPECT_EQ(h.versionMinor, 0x01);
  EXPECT_EQ(h.flags[0], 1);
  EXPECT_EQ(h.flags[1], 0);
  EXPECT_EQ(h.flags[2], 1);
  EXPECT_EQ(h.flags[15], 1);
  EXPECT_EQ(h.flags[16], 0x1234);
  EXPECT_EQ(p->header.flags, 0x12348005u);
  EXPECT_EQ(p->header.version, 0x210u);
  EXPECT_EQ(p->header.intent, 0x04030201u);
  EXPECT_EQ(p->header.colorSpace, 0x434D594Bu);
  EXPECT_EQ(h.illuminant[0], 0);
  EXPECT_EQ(h.illuminant[1], 0xF6D6); // 0.9642
  IccProfileEntry entry{p.get(), 0};
  int32_t v = -1;
  EXPECT_EQ(IccGetProfileSpace(&entry, 0, &v), 0);
  EXPECT_EQ(v, kIccClassOutput);
  EXPECT_EQ(IccGetProfileSpace(&entry, 1, &v), 0);
  EXPECT_EQ(v, kIccSigCmyk);
  EXPECT_EQ(IccGetProfileSpace(&entry, 2, &v), 0);
  EXPECT_EQ(v, kIccSigLab);
  v = 77;
  EXPECT_EQ(IccGetProfileSpace(&entry, 9, &v), 0);
  EXPECT_EQ(v, 77);
  IccProfileEntry empty{nullptr, 0};
  EXPECT_EQ(IccGetProfileSpace(&empty, 0, &v), kIccBadArgument);
}

TEST(IccProfileReader, TagTableLoadsOnDemand) {
  tw::IccProfileWriter w(4, "mntr", "RGB ", "XYZ ");
  w.Tag("wtpt", tw::XyzTag({{0.9642, 1.0, 0.8249}})).Tag("rTRC", tw::CurvTag({0, 65535}));
  std::vector<uint8_t> bytes = w.Build();
  ProfilePtr p;
  ASSERT_EQ(icctest::ReadFromMemory(bytes, p), 0);
  EXPECT_EQ(p->tagTable->capacity, 7);
  IccTagInfo info;
  ASSERT_EQ(IccGetTagInfo(p.get(), 1, &info), 0);
  EXPECT_EQ(std::string(info.signature, 4), "rTRC");
  EXPECT_EQ(info.size, 16);
  EXPECT_EQ(IccGetTagInfo(p.get(), 2, &info), kIccBadArgument);
  EXPECT_EQ(IccGetTagInfo(p.get(), -1, &info), kIccBadArgument);
  IccTagSlot* first = IccLoadTag(p->tagTable, "wtpt");
  ASSERT_NE(first, nullptr);
  uint8_t* data = first->data;
  // The stream is read once: changing the block does not change the cached bytes.
  bytes[first->offset] = 'Q';
  IccTagSlot* second = IccLoadTag(p->tagTable, "wtpt");
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->data, data);
  EXPECT_EQ(second->data[0], 'X');
  EXPECT_EQ(first->useCount, 2);
  IccReleaseTag(first);
  EXPECT_NE(first->data, nullptr);
  IccReleaseTag(first);
  EXPECT_EQ(first->data, nullptr);
  EXPECT_EQ(IccLoadTag(p->tagTable, "kTRC"), nullptr);
  // Bytes still in use when the profile is freed go with it (the leak checker watches).
  ASSERT_NE(IccLoadTag(p->tagTable, "rTRC"), nullptr);
}

TEST(IccProfileReader, TagPastTheEndLoadsNothing) {
  tw::IccProfileWriter w(4, "mntr", "RGB ", "XYZ ");
  w.Tag("rTRC", tw::CurvTag({0, 65535}));
  std::vector<uint8_t> bytes = w.Build();
  // Size the tag 4 bytes past the end of the profile.
  const uint32_t size = static_cast<uint32_t>(bytes.size()) - 144 + 4;
  bytes[140] = static_cast<uint8_t>(size >> 24);
  bytes[141] = static_cast<uint8_t>(size >> 16);
  bytes[142] = static_cast<uint8_t>(size >> 8);
  bytes[143] = static_cast<uint8_t>(size);
  ProfilePtr p;
  ASSERT_EQ(icctest::ReadFromMemory(bytes, p), 0);
  EXPECT_EQ(IccLoadTag(p->tagTable, "rTRC"), nullptr);
  EXPECT_EQ(p->tagTable->slots[0].useCount, 0);
  bytes[136] = 0xFF; // an offset far past the end
  ASSERT_EQ(icctest::ReadFromMemory(bytes, p), 0);
  EXPECT_EQ(IccLoadTag(p->tagTable, "rTRC"), nullptr);
}

TEST(IccProfileReader, ParseArgumentsAndUnknownTypes) {
  const std::vector<uint8_t> bytes = tw::IccProfileWriter(4, "mntr", "RGB ", "XYZ ").Build();
  ProfilePtr p;
  ASSERT_EQ(icctest::ReadFromMemory(bytes, p), 0);
  const std::vector<uint8_t> unknown = {'z', 'z', 'z', 'z', 0, 0, 0, 0, 1, 2, 3, 4};
  int32_t size = -1;
  EXPECT_EQ(IccParseTag(p.get(), 12, unknown.data(), &size, nullptr), 0);
  EXPECT_EQ(size, 0);
  uint64_t record[8] = {};
  size = sizeof record;
  EXPECT_EQ(IccParseTag(p.get(), 12, unknown.data(), &size, record), kIccBadArgument);
  EXPECT_EQ(IccParseTag(nullptr, 12, unknown.data(), &size, nullptr), kIccBadArgument);
  EXPECT_EQ(IccParseTag(p.get(), 0, unknown.data(), &size, nullptr), kIccBadArgument);
  EXPECT_EQ(IccParseTag(p.get(), 12, nullptr, &size, nullptr), kIccBadArgument);
  EXPECT_EQ(IccParseTag(p.get(), 12, unknown.data(), nullptr, nullptr), kIccBadArgument);
  size = 0;
  EXPECT_EQ(IccParseTag(p.get(), 12, unknown.data(), &size, record), kIccBadArgument);
  // A record smaller than the first pass reported is refused, not overrun.
  const std::vector<uint8_t> curv = tw::CurvTag({1, 2, 3, 4, 5, 6, 7, 8});
  size = 44;
  EXPECT_EQ(IccParseTag(p.get(), static_cast<int32_t>(curv.size()), curv.data(), &size, record), kIccBadArgument);
}
