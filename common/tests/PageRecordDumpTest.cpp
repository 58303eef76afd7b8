/*
 * Compares the text dumps of page records, character by character, with the expected log. Each
 * test builds nested records from local arrays, dumps them several times to one file in a
 * temporary directory and reads the file once at the end. The dumps must therefore append, and the
 * order of the calls is the order of the expected text. Null pointers and zero counts are mixed
 * in, since the dump has to print those without following them.
 */
#include "common/PageRecordDump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/TempDir.h"

namespace {

using testkit::ReadFileText;
using testkit::TempDirTest;

TEST_F(TempDirTest, BaseInfoDumpListsGroupsAndChannelEntries) {
  // The records only point to these arrays, so they have to live until the last dump call.
  int32_t inks[] = {4, 5, 218};
  int32_t convs[] = {0};
  OUTGROUP group{3, inks, 1, convs};
  int32_t convIndex[] = {0, 1};
  // Two indexes but no value array: the dump then prints "(NULL)" once for each index, not once
  // for the whole list.
  CCC entries[] = {{2, 2, convIndex, nullptr}};
  BASE_INFO base{1, 4000, 6000, 1, &group, 1, entries};
  std::string path = temp_.File("API.log");
  DumpBaseInfo(path.c_str(), &base);
  DumpBaseInfo(path.c_str(), nullptr);
  // Zero counts with null lists: the counts are still printed, and each list becomes one "= NULL"
  // line.
  BASE_INFO bare{0, 10, 20, 0, nullptr, 0, nullptr};
  DumpBaseInfo(path.c_str(), &bare);
  EXPECT_EQ(ReadFileText(path),
            "\t p_base_info\n"
            "\t\t paper_size_id = 1\n"
            "\t\t paper_size_x = 4000\n"
            "\t\t paper_size_y = 6000\n"
            "\t\t out_group_info_num = 1\n"
            "\t\t p_out_group_info\n"
            "\t\t\t [0]\n"
            "\t\t\t\t out_ink_num = 3\n"
            "\t\t\t\t p_out_ink_code = 4 5 218 \n"
            "\t\t\t\t use_conv_num = 1\n"
            "\t\t\t\t p_use_conv_index = 0 \n"
            "\t\t color_conv_ch_info_num = 1\n"
            "\t\t p_color_conv_ch_info[0]\n"
            "\t\t\t image_index = 2\n"
            "\t\t\t color_conv_index_value_num = 2\n"
            "\t\t\t p_conv_info_index = 0 1 \n"
            "\t\t\t p_color_conv_ch_value = (NULL) (NULL) \n"
            "\t p_base_info == NULL\n"
            "\t p_base_info\n"
            "\t\t paper_size_id = 0\n"
            "\t\t paper_size_x = 10\n"
            "\t\t paper_size_y = 20\n"
            "\t\t out_group_info_num = 0\n"
            "\t\t p_out_group_info = NULL\n"
            "\t\t color_conv_ch_info_num = 0\n"
            "\t\t p_color_conv_ch_info = NULL\n");
}

TEST_F(TempDirTest, ImageInfoDumpIndentsByDepth) {
  int32_t codes[] = {51};
  // The second image states two channels but has no code list, so its count is printed as 2 and
  // the codes as NULL.
  IMAGE_INFO images[] = {{720, 720, 100, 50, 2, 1, codes, 4}, {360, 360, 8, 8, 3, 2, nullptr, 2}};
  std::string path = temp_.File("MW.log");
  // The last argument is the depth. At depth 1 the outer lines start with two tabs, and the fields
  // of an image with four.
  DumpImageInfo(path.c_str(), 2, images, 1);
  // Without an image array the dump writes the NULL line alone and leaves out the image count.
  DumpImageInfo(path.c_str(), 0, nullptr, 1);
  EXPECT_EQ(ReadFileText(path),
            "\t\t image_info_num = 2\n"
            "\t\t p_image_info\n"
            "\t\t\t [0]\n"
            "\t\t\t\t image_res_x = 720\n"
            "\t\t\t\t image_res_y = 720\n"
            "\t\t\t\t image_size_x = 100\n"
            "\t\t\t\t image_size_y = 50\n"
            "\t\t\t\t data_type = 2\n"
            "\t\t\t\t data_ch_num = 1\n"
            "\t\t\t\t data_ch_code = 51 \n"
            "\t\t\t\t bytes_for_next_pixel = 4\n"
            "\t\t\t [1]\n"
            "\t\t\t\t image_res_x = 360\n"
            "\t\t\t\t image_res_y = 360\n"
            "\t\t\t\t image_size_x = 8\n"
            "\t\t\t\t image_size_y = 8\n"
            "\t\t\t\t data_type = 3\n"
            "\t\t\t\t data_ch_num = 2\n"
            "\t\t\t\t data_ch_code = NULL\n"
            "\t\t\t\t bytes_for_next_pixel = 2\n"
            "\t\t p_image_info = NULL\n");
}

TEST_F(TempDirTest, ConvInfoDumpWritesCustomValuesInRowsOfSixteen) {
  // 170 values are more than the dump prints: it stops after 10 rows of 16, so 0 to 159 appear and
  // 160 to 169 are replaced by the "more data exist" line.
  std::vector<int32_t> many(170);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<int32_t>(i);
  double duties[] = {1024.0, 512.5};
  int32_t outInks[] = {4, 5};
  // A parameter holds an id, a count and a pointer that says nothing about the element type, so
  // the id has to tell the dump that the second one holds doubles. It is printed as 656, its
  // values with six decimals. The third has a count but no values.
  TROV_CUSTOM_PARAM params[] = {{624, 170, many.data()}, {kCustomParamDutyF64, 2, duties}, {625, 1, nullptr}};
  // The last two differ only in the parameter count, both without a parameter array. A count of 0
  // ends the entry after the count line, while a count of 2 also prints the "p_custom_param[0]"
  // heading and then stops.
  TROV_CONVERT_INFO convs[] = {{0, 2, outInks, 4, 3, params}, {1, 1, nullptr, 0, 0, nullptr},
                               {1, 1, nullptr, 0, 2, nullptr}};
  std::string path = temp_.File("API.log");
  DumpConvInfo(path.c_str(), 3, convs);
  // With a null array the stated count of 2 is not printed, only the "== NULL" line.
  DumpConvInfo(path.c_str(), 2, nullptr);

  // The spacing is part of the check: a parameter count above 0 and the ids have two spaces after
  // the equals sign, the other numbers one.
  std::string expected = "\t conv_info_num = 3\n\t p_conv_info\n\t\t [0]\n\t\t\t image_index = 0\n"
                         "\t\t\t out_ink_num = 2\n\t\t\t p_out_ink_code = 4 5 \n\t\t\t color_reproduction = 4\n"
                         "\t\t\t custom_param_num =  3\n\t\t\t p_custom_param[0]\n\t\t\t\t id =  624\n"
                         "\t\t\t\t num = 170\n";
  // Only the first row carries the label; the nine after it are indented with six tabs instead.
  // Row 1, for example, runs from 16 to 31, and each value is followed by a space, even the last
  // in a row.
  for (int row = 0; row < 10; ++row) {
    expected += row == 0 ? "\t\t\t\t the_value = " : "\t\t\t\t\t\t ";
    for (int k = 0; k < 16; ++k) expected += std::to_string(row * 16 + k) + " ";
    expected += "\n";
  }
  expected += "\t\t\t\t\t\t ...(more data exist)\n"
              "\t\t\t p_custom_param[1]\n\t\t\t\t id =  656\n\t\t\t\t num = 2\n"
              "\t\t\t\t the_value = 1024.000000 512.500000 \n"
              "\t\t\t p_custom_param[2]\n\t\t\t\t id =  625\n\t\t\t\t num = 1\n\t\t\t\t the_value = NULL\n"
              "\t\t [1]\n\t\t\t image_index = 1\n\t\t\t out_ink_num = 1\n\t\t\t p_out_ink_code = NULL\n"
              "\t\t\t color_reproduction = 0\n\t\t\t custom_param_num = 0\n"
              "\t\t [2]\n\t\t\t image_index = 1\n\t\t\t out_ink_num = 1\n\t\t\t p_out_ink_code = NULL\n"
              "\t\t\t color_reproduction = 0\n\t\t\t custom_param_num =  2\n\t\t\t p_custom_param[0]\n"
              "\t p_conv_info == NULL\n";
  EXPECT_EQ(ReadFileText(path), expected);
}

} // namespace
