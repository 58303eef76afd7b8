// The test writer's sample profiles open, every tag parses, and their lookup tables come back as
// written and flatten into stage records.
#include <gtest/gtest.h>

#include "IccTestSupport.h"
#include "icc/IccStages.h"
#include "testkit/IccWriter.h"

using namespace icc;
using icctest::ParsedTag;
using icctest::ProfilePtr;
namespace tw = testkit::icc;

namespace {

struct Sample {
  std::string name;
  std::vector<uint8_t> bytes;
  int32_t deviceClass;
};

std::vector<Sample> Samples() {
  std::vector<Sample> out;
  for (int v : {2, 4}) {
    const std::string s = " v" + std::to_string(v);
    out.push_back({"link RGB-RGB" + s, tw::LinkProfile(v, "RGB ", "RGB "), kIccClassLink});
    out.push_back({"link CMYK-CMYK" + s, tw::LinkProfile(v, "CMYK", "CMYK"), kIccClassLink});
    out.push_back({"link RGB-CMYK" + s, tw::LinkProfile(v, "RGB ", "CMYK"), kIccClassLink});
    out.push_back({"printer RGB Lab" + s, tw::PrinterProfile(v, "RGB ", "Lab "), kIccClassOutput});
    out.push_back({"printer CMYK XYZ" + s, tw::PrinterProfile(v, "CMYK", "XYZ "), kIccClassOutput});
    out.push_back({"printer CMYK Lab" + s, tw::PrinterProfile(v, "CMYK", "Lab "), kIccClassOutput});
    out.push_back({"printer GRAY Lab" + s, tw::PrinterProfile(v, "GRAY", "Lab "), kIccClassOutput});
    out.push_back({"abstract" + s, tw::AbstractProfile(v), kIccClassAbstract});
    out.push_back({"gray" + s, tw::GrayProfile(v), kIccClassDisplay});
  }
  return out;
}

bool IsLut(int32_t type) {
  return type == kIccTypeMft1 || type == kIccTypeMft2 || type == kIccTypeMab || type == kIccTypeMba;
}

} // namespace

TEST(IccWriterProfiles, OpenParseAndFlatten) {
  for (const Sample& s : Samples()) {
    const IccProfileSource source = icctest::MemorySource(s.bytes);
    IccProfile* raw = nullptr;
    ASSERT_EQ(IccOpenProfile(&source, &raw), 0) << s.name;
    ProfilePtr p(raw);
    int32_t cls = -1;
    ASSERT_EQ(IccGetDeviceClass(p.get(), &cls), 0);
    EXPECT_EQ(cls, s.deviceClass) << s.name;
    IccHeaderRecord h;
    ASSERT_EQ(IccReadHeader(p->stream, &h), 0);
    const int32_t dataCode = IccSpaceCode(h.colorSpace), pcsCode = IccSpaceCode(h.pcs);
    int luts = 0;
    for (int32_t i = 0; i < IccTagCount(p.get()); ++i) {
      IccTagInfo info;
      ASSERT_EQ(IccGetTagInfo(p.get(), i, &info), 0);
      const std::string sig(info.signature, 4);
      ParsedTag t;
      ASSERT_TRUE(icctest::ParseTag(p.get(), sig.c_str(), t)) << s.name << " " << sig;
      if (!IsLut(t.Record()->typeIndex) || sig == "gamt") continue;
      const bool forward = sig[0] == 'A';
      IccElementChain chain{};
      ASSERT_EQ(IccElementListInit(&chain.list), 0);
      IccGetMajorVersion(p.get(), &chain.majorVersion);
      const int32_t in = forward ? dataCode : pcsCode, out = forward ? pcsCode : dataCode;
      IccElement* input = IccAddElement(&chain.list, kIccNodeJoin, 0, IccChannelsOfSpaceCode(in), in, out);
      chain.output = IccElementsFromLutTag(input, t.Record(), &chain.list, in, out);
      ASSERT_NE(chain.output, nullptr) << s.name << " " << sig;
      ASSERT_NE(chain.output, input) << s.name << " " << sig;
      IccSetElementPrecision(chain.output);
      IccStageList stages{};
      ASSERT_EQ(IccFlattenElements(&chain, 1, &stages), 0);
      int cluts = 0;
      for (int32_t r = 0; r < stages.count; ++r) {
        const IccStageRecord& rec = stages.records[r];
        EXPECT_EQ(rec.majorVersion, chain.majorVersion) << s.name;
        if (rec.type != kIccStageClut) continue;
        ++cluts;
        EXPECT_EQ(rec.inputs, IccChannelsOfSpaceCode(in));
        EXPECT_EQ(rec.outputs, IccChannelsOfSpaceCode(out));
        // Version-2 samples are lut16 tags written from SampleClut.
        if (t.Record()->typeIndex == kIccTypeMft2 && chain.majorVersion == 2) {
          const std::vector<uint16_t> want = tw::SampleClut(rec.inputs, rec.gridSizes[0], rec.outputs);
          for (size_t k = 0; k < want.size(); ++k) ASSERT_EQ(rec.values[k], want[k]) << s.name << " " << sig << " " << k;
        }
      }
      EXPECT_EQ(cluts, 1) << s.name << " " << sig;
      ++luts;
      IccFreeStages(&stages);
      IccFreeElementList(&chain.list);
    }
    EXPECT_GT(luts + (s.name.rfind("gray", 0) == 0 ? 1 : 0), 0) << s.name;
  }
}
