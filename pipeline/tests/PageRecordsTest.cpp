// What the page record set stores for pages it accepts: expanded codes, converted duties, sizes
// for the ink-amount mode, the fitted paper, the grown tables and the copies made from another set.
#include <gtest/gtest.h>

#include "PageRecordsFixture.h"

namespace pipeline::test {
namespace {

using testkit::Page;
using testkit::PageBuilder;

std::vector<int32_t> StoredCodes(const int32_t* codes, int32_t count) { return {codes, codes + count}; }

TEST_F(PageRecordsFixture, NoOutGroupGivesOneGroupOfEveryInkAndConversion) {
  BuildStore();
  PageBuilder b = OneImagePage();
  b.Conversion(0, {200}, 0);
  Page page = b.Build();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  EXPECT_EQ(set_.base.out_group_info_num, 1);
  const OUTGROUP& group = set_.base.p_out_group_info[0];
  EXPECT_EQ(StoredCodes(group.p_out_ink_code, group.out_ink_num), (std::vector<int32_t>{200, 201, 202, 203}));
  EXPECT_EQ(StoredCodes(group.p_use_conv_index, group.use_conv_num), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(StoredCodes(set_.images[0].p_data_ch_code, set_.images[0].data_ch_num),
            (std::vector<int32_t>{4, 5, 6, 7}));
}

TEST_F(PageRecordsFixture, AllInksExpandOnceWhateverFollows) {
  BuildStore([](testkit::PagePmiValues& v) {
    v.sourceInks = {200, 201};
    v.sourceColorInks = {200};
  });
  PageBuilder b;
  b.Paper(0, 100, 100).Image(2, {51}, 100, 64).Conversion(0, {201, 100, 203}, 0).OutGroup({100, 200}, {0});
  Page page = b.Build();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  EXPECT_EQ(StoredCodes(set_.convs[0].p_out_ink_code, set_.convs[0].out_ink_num),
            (std::vector<int32_t>{201, 200, 202, 203}));
  EXPECT_EQ(StoredCodes(set_.outGroups[0].p_out_ink_code, set_.outGroups[0].out_ink_num),
            (std::vector<int32_t>{200, 201, 202, 203}));

  // Spool types 2 and 3 expand to the source inks.
  set_.SetSpoolType(3);
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  EXPECT_EQ(StoredCodes(set_.convs[0].p_out_ink_code, set_.convs[0].out_ink_num),
            (std::vector<int32_t>{201, 200, 203}));
}

TEST_F(PageRecordsFixture, OutputSetFilterKeepsHalftoneOrderAndExtraInks) {
  BuildStore([](testkit::PagePmiValues& v) {
    v.halftoneOutInks = {203, 239, 202, 201, 200};
    v.extraInks = {239};
    v.supportInkCodes.push_back(239);
  });
  PageBuilder b = OneImagePage();
  b.Conversion(0, {202, 200}, 0);
  Page page = b.Build();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  // Code 100: every ink, the extra one included, in the halftone order.
  EXPECT_EQ(StoredCodes(set_.convs[0].p_out_ink_code, set_.convs[0].out_ink_num),
            (std::vector<int32_t>{203, 239, 202, 201, 200}));
  EXPECT_EQ(set_.convInkNumBeforeFilter[0], 4);
  // Code 239 is kept by itself.
  EXPECT_EQ(StoredCodes(set_.convs[1].p_out_ink_code, set_.convs[1].out_ink_num),
            (std::vector<int32_t>{239, 202, 200}));
  EXPECT_EQ(set_.outFlags[0][1], 1); // the one group prints the extra ink too
}

TEST_F(PageRecordsFixture, PercentDutiesBecomeBothDutyForms) {
  BuildStore();
  Page page = OneImagePage().CustomParam(624, {50, 100}).CustomParam(619, {1000}).Build();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  const TROV_CONVERT_INFO& conv = set_.convs[0];
  ASSERT_EQ(conv.custom_param_num, 3);
  EXPECT_EQ(conv.p_custom_param[0].param_id, 619);
  EXPECT_EQ(StoredCodes(static_cast<const int32_t*>(conv.p_custom_param[0].the_value), conv.p_custom_param[0].num),
            (std::vector<int32_t>{512, 1024}));
  EXPECT_EQ(conv.p_custom_param[1].param_id, 656);
  const double* duties = static_cast<const double*>(conv.p_custom_param[1].the_value);
  EXPECT_EQ(conv.p_custom_param[1].num, 2);
  EXPECT_DOUBLE_EQ(duties[0], 512.0);
  EXPECT_DOUBLE_EQ(duties[1], 1024.0);
  EXPECT_EQ(duties, set_.p_conv_double_table());
  EXPECT_EQ(conv.p_custom_param[2].the_value, page.customParams[1].the_value); // passed on as given
}

TEST_F(PageRecordsFixture, ColourPercentTakesOnlyColourInks) {
  BuildStore([](testkit::PagePmiValues& v) {
    v.printerInks = {200, 218};
    v.colorInks = {200};
    v.supportInkCodes.push_back(218);
  });
  Page page = OneImagePage().CustomParam(625, {50}).Build();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  const TROV_CUSTOM_PARAM& duty = set_.convs[0].p_custom_param[0];
  EXPECT_EQ(StoredCodes(static_cast<const int32_t*>(duty.the_value), duty.num), (std::vector<int32_t>{512, 1024}));
}

TEST_F(PageRecordsFixture, SkippedPixelsShrinkTheStoredImage) {
  BuildStore([](testkit::PagePmiValues& v) {
    v.inkAmountMode = 2;
    v.skipPixel = 1;
  });
  PageBuilder b;
  b.Paper(0, 100, 100).Image(2, {51}, 1001, 500).Conversion(0, {100}, 0);
  Page page = b.Build();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  EXPECT_EQ(set_.images[0].image_size_x, 501);
  EXPECT_EQ(set_.images[0].image_size_y, 250);
  EXPECT_EQ(set_.images[0].bytes_for_next_pixel, 8);
}

TEST_F(PageRecordsFixture, PaperIsEnlargedToTheImageNeverShrunk) {
  BuildStore();
  Page page = OneImagePage().Build();
  ASSERT_EQ(SetPage(page), TROV_OK);
  EXPECT_EQ(set_.base.paper_size_x, 100 + 71 + 71);
  EXPECT_EQ(set_.base.paper_size_y, 64 + 71 + 71);
  page.base.paper_size_x = 5000;
  ASSERT_EQ(SetPage(page), TROV_OK);
  EXPECT_EQ(set_.base.paper_size_x, 5000);
}

TEST_F(PageRecordsFixture, StandardResolutionsWithoutAList) {
  BuildStore([](testkit::PagePmiValues& v) { v.halftoneResX = v.halftoneResY = 1440; });
  Page page = OneImagePage().Build();
  page.images[0].image_res_x = 360;
  EXPECT_EQ(SetPage(page), TROV_OK) << set_.Message();
}

TEST_F(PageRecordsFixture, TablesGrowToTheRaisedLimits) {
  BuildStore([](testkit::PagePmiValues& v) { v.imageMax = v.convMax = v.cccMax = 200; });
  testkit::ChartShape shape;
  shape.resX = shape.resY = 720;
  Page page = testkit::MakeChartPage(shape);
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  EXPECT_EQ(set_.imageNum, 43);
  EXPECT_EQ(set_.convNum, 43);
  EXPECT_EQ(set_.outGroups[0].use_conv_num, 43);
  EXPECT_EQ(set_.outGroups[0].p_use_conv_index[42], 42);
  const TROV_CUSTOM_PARAM& last = set_.convs[42].p_custom_param[0];
  EXPECT_EQ(static_cast<const int32_t*>(last.the_value)[0], 819); // 80 %
  EXPECT_EQ(set_.p_conv_double_table()[42 * TROV_INK_NUM_MAX], 80 * 1024.0 / 100);
  // A smaller page afterwards keeps the grown tables and their pointers.
  const IMAGE_INFO* tables = set_.images.data();
  Page small = OneImagePage().Build();
  ASSERT_EQ(SetPage(small), TROV_OK);
  EXPECT_EQ(set_.images.data(), tables);
}

TEST_F(PageRecordsFixture, CopyFromPointsIntoItsOwnTables) {
  BuildStore();
  Page page = OneImagePage().CustomParam(624, {50}).Build();
  ASSERT_EQ(SetPage(page), TROV_OK);
  CPRTInfoSet copy;
  ASSERT_EQ(copy.CopyFrom(set_), TROV_OK);
  EXPECT_EQ(copy.Store(), &store_);
  EXPECT_EQ(copy.images[0].p_data_ch_code, copy.imageCodes[0].data());
  EXPECT_EQ(copy.base.p_out_group_info, copy.outGroups.data());
  EXPECT_EQ(copy.convs[0].p_custom_param, copy.customParams[0].data());
  EXPECT_EQ(copy.customParams[0][1].the_value, copy.p_conv_double_table());
  EXPECT_EQ(StoredCodes(copy.images[0].p_data_ch_code, copy.images[0].data_ch_num),
            (std::vector<int32_t>{4, 5, 6, 7}));
}

TEST_F(PageRecordsFixture, StorePageInfoKeepsTheCallersRecords) {
  BuildStore();
  Page job = OneImagePage().Build();
  ASSERT_EQ(SetPage(job), TROV_OK);
  CPRTInfoSet layer;
  ASSERT_EQ(layer.CopyFrom(set_), TROV_OK);
  PageBuilder b;
  b.Paper(0, 10, 10).Image(3, {218}, 100, 64, 720, 720, 1).Conversion(0, {218}, 0).CustomParam(624, {30});
  b.OutGroup({218}, {0});
  Page page = b.Build();
  ASSERT_EQ(layer.StorePageInfo(&page.base, 1, page.images.data(), 1, page.convs.data()), TROV_OK);
  EXPECT_EQ(layer.images[0].p_data_ch_code, page.images[0].p_data_ch_code);
  EXPECT_EQ(layer.imageCodes[0][0], 218);
  EXPECT_EQ(layer.outGroupInkCodes[0][0], 218);
  EXPECT_EQ(layer.convs[0].custom_param_num, 2);
  EXPECT_EQ(static_cast<const int32_t*>(layer.convs[0].p_custom_param[0].the_value)[0], 307);
  // What the tables cannot hold is refused.
  page.images[0].data_ch_num = 21;
  EXPECT_EQ(layer.StorePageInfo(&page.base, 1, page.images.data(), 1, page.convs.data()), TROV_ERR_PARAM_OUTRANGE);
}

} // namespace
} // namespace pipeline::test
