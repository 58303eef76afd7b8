// Image dumps: names, geometry, the description text, line placement and page padding.
#include <gtest/gtest.h>

#include "ImageDump.h"
#include "testkit/TempDir.h"

namespace pipeline {
namespace {

class ImageDumpTest : public testkit::TempDirTest {
protected:
  std::string Folder() const { return temp_.Path() + "/"; }
  const int32_t inks_[4] = {200, 201, 202, 203};
};

TEST_F(ImageDumpTest, HeadImageGeometryNamesAndDescription) {
  ImageDump dump;
  dump.Reset(true);
  ASSERT_EQ(dump.OpenHeadImage(Folder().c_str(), "ht_", 720, 360, 1000, 64, 4, inks_, 2), TROV_OK);
  EXPECT_EQ(dump.Page().bytesPerColorLine, 250);
  EXPECT_EQ(dump.Page().bytesToNextLine, 1000);
  EXPECT_EQ(dump.FileName(0), Folder() + "ht_1000x64_2bit_4c_0h_1p.RAW");
  const std::string raw = dump.FileName(0);
  EXPECT_EQ(testkit::ReadFileText(Folder() + "ht_1000x64_2bit_4c.ini"),
            "[Information_Page_1]\n\ndata_type=0\nh_resolution=720\nv_resolution=360\nh_size=1000\nv_size=64\n"
            "head_num=1\nbit_p_pixel=2\nbyte_p_next_color=250\nbytes_for_next_pixel=0\nbyte_p_next_line=1000\n"
            "byte_width_p_color=250\nink_num=4\nink_code[0]=200\nink_code[1]=201\nink_code[2]=202\nink_code[3]=203\n"
            "\n\nhead0_page1_filename=" + raw + "\n\n");
}

TEST_F(ImageDumpTest, LinesLandAtTheirRowsAndPaddingFillsTheRest) {
  ImageDump dump;
  dump.Reset(true);
  ASSERT_EQ(dump.OpenHeadImage(Folder().c_str(), "ht_", 720, 720, 8, 64, 2, inks_, 8), TROV_OK);
  // Two planes of 40 lines, 320 bytes apart, 8 bytes a colour line.
  std::vector<uint8_t> planes(640);
  for (size_t i = 0; i < planes.size(); ++i) planes[i] = static_cast<uint8_t>(i + 1);
  ASSERT_EQ(dump.WriteLines(planes.data(), 0, 8, 40, 2, 320), TROV_OK);
  EXPECT_EQ(dump.LinesWritten(), 40);
  ASSERT_EQ(dump.PadPage(), TROV_OK);
  const std::vector<uint8_t> bytes = testkit::ReadFileBytes(dump.FileName(0));
  ASSERT_EQ(bytes.size(), 64u * 16u);
  EXPECT_EQ(bytes[39 * 16 + 0], (312 + 1) & 0xFF);
  EXPECT_EQ(bytes[39 * 16 + 8], (632 + 1) & 0xFF) << "ink 1 follows ink 0 within the line";
  EXPECT_EQ(bytes[63 * 16 + 15], 0);
  const uintmax_t size = bytes.size();
  EXPECT_EQ(dump.PadPage(), TROV_OK);
  EXPECT_EQ(testkit::ReadFileBytes(dump.FileName(0)).size(), size) << "a complete page is left as it is";
}

TEST_F(ImageDumpTest, ConversionImageAndRefusals) {
  ImageDump dump;
  dump.Reset(true);
  ASSERT_EQ(dump.OpenConvImage(Folder().c_str(), "cc_", 300, 10, 3, inks_, 2, 720, 720), TROV_OK);
  EXPECT_EQ(dump.Page().bytesToNextLine, 900);
  EXPECT_EQ(dump.FileName(0), Folder() + "cc_300x10_8bit_3c_2_1p.RAW");
  EXPECT_NE(testkit::ReadFileText(Folder() + "cc_300x10_8bit_3c.ini").find("conv0_page1_filename=" + dump.FileName(0)),
            std::string::npos);
  std::vector<int32_t> many(21, 200);
  EXPECT_EQ(dump.OpenHeadImage(Folder().c_str(), "ht_", 720, 720, 8, 8, 21, many.data(), 1), TROV_ERR_PARAM);
  EXPECT_EQ(dump.OpenHeadImage(nullptr, "ht_", 720, 720, 8, 8, 1, inks_, 1), TROV_ERR_PARAM);
  EXPECT_EQ(dump.OpenHeadImage((Folder() + "missing/").c_str(), "ht_", 720, 720, 8, 8, 1, inks_, 1), TROV_ERR_SPOOL);
  ImageDump off;
  off.Reset(false);
  EXPECT_EQ(off.OpenHeadImage(Folder().c_str(), "ht_", 720, 720, 8, 8, 1, inks_, 1), TROV_OK);
  EXPECT_EQ(off.WriteLines(nullptr, 0, 1, 5, 1, 0), TROV_OK);
  EXPECT_EQ(off.LinesWritten(), 5);
}

} // namespace
} // namespace pipeline
