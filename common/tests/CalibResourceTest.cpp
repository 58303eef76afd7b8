/*
 * Checks that a calibration resource recognises the printer profile it was made from, and that the
 * ICC header view reads its fields and refuses data that is too short. The helpers build a small
 * big-endian profile in memory and copy its header and name into a calibration buffer. The match
 * cases then edit one or both buffers and compare the verdict together with its message. Offsets
 * are written out as numbers in the edits, so a change to the layout in the builders has to be
 * carried into the cases as well.
 */
#include "common/CalibResource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/IccHeaderView.h"
#include "testkit/ByteBuilder.h"

namespace {

using testkit::ByteBuilder;
using testkit::Endian;

// A printer profile: the 128-byte header, a one-entry tag table and a "desc" text tag.
struct ProfileSpec {
  // Class and colour space must stay four characters long: they fill fixed header fields at bytes
  // 12 and 16, and a longer text would shift each field after it.
  std::string profileClass = "prtr";
  std::string colorSpace = "CMYK";
  // Year, month, day, hours, minutes, seconds, stored as two bytes each in header bytes 24 to 35.
  uint16_t date[6] = {2024, 5, 6, 7, 8, 9};
  std::string description = "Glossy Media.icc";
  int statedLengthDelta = 0; // added to the stated text length (which counts the NUL)
};

// Where the description tag starts: 128 header bytes, 4 for the tag count and 12 for the single
// table entry.
constexpr uint32_t kDescOffset = 144;

// Writes the profile front to back. With the default description the text begins at 144 + 12 = 156
// and takes 17 bytes, so the whole profile is 173 bytes long.
std::vector<uint8_t> MakeProfile(const ProfileSpec& spec) {
  ByteBuilder b(Endian::Big);
  b.U32(0).Zeros(8).Text(spec.profileClass).Text(spec.colorSpace).Text("Lab ");
  for (uint16_t field : spec.date) b.U16(field);
  b.Zeros(128 - b.Size());
  const uint32_t textLength = static_cast<uint32_t>(spec.description.size() + 1);
  b.U32(1).Text("desc").U32(kDescOffset).U32(12 + textLength);
  // The sum is done in signed arithmetic so that a negative delta works: 17 with -1 states 16,
  // while the tag size above and the text below still cover all 17 bytes.
  b.Text("desc").U32(0).U32(static_cast<uint32_t>(static_cast<int>(textLength) + spec.statedLengthDelta));
  b.CString(spec.description);
  // The size field can only be filled in once everything is written, so it starts as 0 and is
  // patched here.
  b.PatchU32(0, static_cast<uint32_t>(b.Size()));
  return b.Take();
}

// A "KKCC" calibration resource made from the profile: its header copy at 292 and the profile's
// file name at 420.
std::vector<uint8_t> MakeCalibration(const std::vector<uint8_t>& profile, const std::string& name,
                                     size_t size = 800) {
  // Zero filling also ends the name with a NUL, as only its characters are copied. The size must
  // reach past 420 plus the name, or the copies below would write outside the vector.
  std::vector<uint8_t> data(size, 0);
  std::memcpy(data.data(), "KKCC", 4);
  std::memcpy(data.data() + 292, profile.data(), 128);
  std::memcpy(data.data() + 420, name.data(), name.size());
  return data;
}

// The same bytes as the first seven of the block signature. The byte after them stays zero in the
// calibrations built here, so these seven alone must be enough to be taken as block-coded.
const uint8_t kBlockCoded[] = {0x7A, 0xCF, 0x86, 0x5C, 0x7D, 0x90, 0x3C};

struct MatchCase {
  const char* name;
  // Edits either buffer in place, or replaces the whole vector, before the resource is created.
  std::function<void(std::vector<uint8_t>& calibration, std::vector<uint8_t>& profile)> change;
  int32_t expected;
  const char* message;
};

// Found by googletest through the parameter's type, so a failure shows the case name instead of a
// raw byte dump.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

// Stores the value with its highest byte first, as the ICC format does: 4096 becomes 00 00 10 00.
void PutU32(std::vector<uint8_t>& data, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) data[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

class CalibMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(CalibMatch, ComparesHeaderCopyAndNameWithTheProfile) {
  std::vector<uint8_t> profile = MakeProfile({});
  std::vector<uint8_t> calibration = MakeCalibration(profile, "Glossy Media.icc");
  GetParam().change(calibration, profile);
  // The data pointers are taken only after the change has run, because a case may assign a new
  // vector and so move the bytes.
  CalibResource resource(calibration.data(), calibration.size());
  EXPECT_EQ(resource.MatchesProfile(profile.data(), profile.size()), GetParam().expected);
  EXPECT_STREQ(resource.Message(), GetParam().message);
}

// Profile byte 35 is the low byte of the seconds (24 + 5 x 2 + 1), so 9 becomes 10. Calibration
// offset 292 is the size field of the header copy, normally 173. In the profile, 128 is the tag
// count, 136 the offset in the tag entry and 152 the text length. Edits there leave both headers
// equal, so the mismatch is reported as one of the file name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalibMatch,
    ::testing::Values(
        MatchCase{"same profile", [](auto&, auto&) {}, 1, ""},
        MatchCase{"colour space", [](auto&, auto& p) { std::memcpy(p.data() + 16, "RGB ", 4); }, 0,
                  kCalibMsgColorSpace},
        MatchCase{"profile size", [](auto& c, auto&) { PutU32(c, 292, 4096); }, 0, kCalibMsgFileSize},
        MatchCase{"a second later", [](auto&, auto& p) { p[35] += 1; }, 0, kCalibMsgCreateDate},
        MatchCase{"other name", [](auto& c, auto&) { c[420] = 'X'; }, 0, kCalibMsgFileName},
        MatchCase{"stated length without the NUL",
                  [](auto&, auto& p) { p = MakeProfile({.statedLengthDelta = -1}); }, 0, kCalibMsgFileName},
        MatchCase{"block-coded matches any profile",
                  [](auto& c, auto& p) {
                    std::memcpy(c.data(), kBlockCoded, sizeof kBlockCoded);
                    // The colour space is made to differ too, which gives 0 for a "KKCC"
                    // calibration, so a result of 1 shows that the profile was not compared.
                    std::memcpy(p.data() + 16, "RGB ", 4);
                  },
                  1, ""},
        // Tag tables and texts that reach past the data are never followed.
        MatchCase{"tag count past the data", [](auto&, auto& p) { PutU32(p, 128, 0xFFFFFFFFu); }, 0,
                  kCalibMsgFileName},
        MatchCase{"tag offset past the data", [](auto&, auto& p) { PutU32(p, 136, 0xFFFFFFF0u); }, 0,
                  kCalibMsgFileName},
        MatchCase{"text length past the data", [](auto&, auto& p) { PutU32(p, kDescOffset + 8, 0x7FFFFFF0u); }, 0,
                  kCalibMsgFileName}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "same profile" becomes
      // "same_profile". Two cases must not end up with the same name.
      std::string name = info.param.name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// The size limit lies between 768 and 769 bytes. Data that is too short fails with an empty
// message, and only a wrong signature on long enough data sets one.
TEST(CalibResource, ValidityNeedsSizeAndSignature) {
  std::vector<uint8_t> profile = MakeProfile({});
  struct Case {
    size_t size;
    const void* signature;
    size_t signatureSize;
    int32_t expected;
    const char* message;
  } cases[] = {
      {768, "KKCC", 4, 0, ""},
      {769, "KKCC", 4, 1, ""},
      {769, kBlockCoded, sizeof kBlockCoded, 1, ""},
      {769, "ABCD", 4, 0, kCalibMsgIllegalData},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data = MakeCalibration(profile, "x", c.size);
    std::memcpy(data.data(), c.signature, c.signatureSize);
    CalibResource resource(data.data(), data.size());
    EXPECT_EQ(resource.IsValid(), c.expected) << c.size;
    EXPECT_STREQ(resource.Message(), c.message) << c.size;
  }
  // A null pointer has to be refused even though the stated size would pass.
  CalibResource none(nullptr, 1000);
  EXPECT_EQ(none.IsValid(), 0);
  EXPECT_EQ(none.MatchesProfile(profile.data(), profile.size()), 0);
  EXPECT_EQ(none.MatchesProfile(nullptr, 0), 0);
}

TEST(CalibResource, TakeMessageHandsOverOnce) {
  std::vector<uint8_t> profile = MakeProfile({});
  std::vector<uint8_t> calibration = MakeCalibration(profile, "Other.icc");
  CalibResource resource(calibration.data(), calibration.size());
  ASSERT_EQ(resource.MatchesProfile(profile.data(), profile.size()), 0);
  char store[kCalibMessageCapacity] = "old";
  EXPECT_EQ(resource.TakeMessage(store), static_cast<int32_t>(std::strlen(kCalibMsgFileName)));
  EXPECT_STREQ(store, kCalibMsgFileName);
  EXPECT_EQ(resource.TakeMessage(store), 0);
  EXPECT_STREQ(store, kCalibMsgFileName); // an empty message leaves the store's text alone
}

TEST(IccHeaderView, GettersNeedAPrinterProfile) {
  std::vector<uint8_t> display = MakeProfile({.profileClass = "mntr"});
  IccHeaderView view(display.data(), display.size());
  uint8_t space[4] = {};
  int32_t length = 4;
  uint32_t size = 0;
  uint16_t year = 0;
  EXPECT_EQ(view.IsPrinterProfile(), 0);
  EXPECT_EQ(view.GetColorSpace(space, &length), TROV_ERR_PARAM);
  EXPECT_EQ(view.GetProfileSize(&size), TROV_ERR_PARAM);
  EXPECT_EQ(view.GetCreationDate(&year, nullptr, nullptr, nullptr, nullptr, nullptr), TROV_ERR_PARAM);
  // The null text pointer must not matter here: the profile class is refused first, and the answer
  // is the same parameter error.
  EXPECT_EQ(view.GetDescription(nullptr, &length), TROV_ERR_PARAM);
  EXPECT_EQ(year, 0);
  // One byte short of a full header.
  EXPECT_EQ(IccHeaderView(display.data(), 127).IsPrinterProfile(), 0);
}

TEST(IccHeaderView, ReadsHeaderFieldsAndDescriptionInTwoPasses) {
  std::vector<uint8_t> profile = MakeProfile({});
  IccHeaderView view(profile.data(), profile.size());
  uint8_t space[4] = {};
  // One byte too few for the colour space: the call fails but stores the needed 4 in length, which
  // the second call then uses as it stands.
  int32_t length = 3;
  EXPECT_EQ(view.GetColorSpace(space, &length), TROV_ERR_BUFFER_SIZE);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(view.GetColorSpace(space, &length), TROV_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(space), 4), "CMYK");
  uint32_t size = 0;
  EXPECT_EQ(view.GetProfileSize(&size), TROV_OK);
  EXPECT_EQ(size, profile.size());
  uint16_t month = 0, seconds = 0;
  // Fields the caller does not want may be passed as null.
  EXPECT_EQ(view.GetCreationDate(nullptr, &month, nullptr, nullptr, nullptr, &seconds), TROV_OK);
  EXPECT_EQ(month, 5);
  EXPECT_EQ(seconds, 9);

  length = 0;
  EXPECT_EQ(view.GetDescription(nullptr, &length), TROV_ERR_BUFFER_SIZE);
  // The 16 characters of the name and the NUL.
  EXPECT_EQ(length, 17);
  char text[17];
  EXPECT_EQ(view.GetDescription(text, &length), TROV_OK);
  EXPECT_STREQ(text, "Glossy Media.icc");
  // Raised so that none of the calls below can fail for lack of room. At 128 bytes there is no tag
  // table at all, which is a parameter error; 131 bytes cut the tag count and size - 1 cuts the
  // text's NUL, which are both format errors.
  length = 256;
  EXPECT_EQ(IccHeaderView(profile.data(), 128).GetDescription(text, &length), TROV_ERR_PARAM);
  EXPECT_EQ(IccHeaderView(profile.data(), 131).GetDescription(text, &length), TROV_ERR_FILE_FORMAT);
  EXPECT_EQ(IccHeaderView(profile.data(), profile.size() - 1).GetDescription(text, &length), TROV_ERR_FILE_FORMAT);
}

} // namespace
