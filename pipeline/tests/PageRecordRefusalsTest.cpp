// Every refusal of the page and band checks, as one table: a valid page (or band) changed in one
// field or one print-mode value, with the code and the exact message it must give.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "PageRecordsFixture.h"

namespace pipeline::test {
namespace {

using testkit::Band;
using testkit::Page;
using testkit::PageBuilder;
using testkit::PagePmiValues;

struct PageCall {
  Page page;
  Band band;
  bool noStore = false, nullBase = false, nullBandPointers = false;
  int32_t imageCount = -1, convCount = -1, areaCount = -1, bitmapCount = -1;
};

struct RefusalRow {
  const char* name;
  std::function<void(PagePmiValues&)> store;
  std::function<PageBuilder()> page;  // empty: the one-image page
  std::function<void(PageCall&)> change;
  bool band;                          // the change is to the band; the page must pass
  TrovResult code;
  const char* message;
};

constexpr TrovResult OUT = TROV_ERR_PARAM_OUTRANGE;
constexpr TrovResult NS = TROV_ERR_PARAM_NOT_SUPPORT;

std::vector<int32_t> Codes(int32_t first, int32_t count) {
  std::vector<int32_t> codes;
  for (int32_t i = 0; i < count; ++i) codes.push_back(first + i);
  return codes;
}

PageBuilder OneImagePageBuilder() {
  PageBuilder b;
  b.Paper(0, 100, 100).Image(2, {51}, 100, 64).Conversion(0, {100}, 0);
  return b;
}

PageBuilder TwoImages(int32_t secondType, std::vector<int32_t> secondCodes, int32_t secondWidth = 100) {
  PageBuilder b;
  b.Paper(0, 100, 100).Image(2, {51}, 100, 64).Image(secondType, std::move(secondCodes), secondWidth, 64, 720, 720, 1);
  b.Conversion(0, {100}, 0);
  return b;
}

PageBuilder WithCcc() {
  PageBuilder b = TwoImages(4, {17});
  b.ColorConvertChannel(1, {0}, {0});
  return b;
}

IMAGE_INFO& Image0(PageCall& c) { return c.page.images[0]; }
TROV_CONVERT_INFO& Conv0(PageCall& c) { return c.page.convs[0]; }

using Store = std::function<void(PagePmiValues&)>;
using Change = std::function<void(PageCall&)>;
const Store kSameStore = {};
const Change kNoChange = [](PageCall&) {};

const RefusalRow kRows[] = {
    // Steps 1 and 2.
    {"NullRecord", kSameStore, {}, [](PageCall& c) { c.nullBase = true; }, false, TROV_ERR_PARAM, ""},
    {"NoStore", kSameStore, {}, [](PageCall& c) { c.noStore = true; }, false, NS, "(HSCtrl)CPRTInfoSet is KX_NULL\n"},
    // Step 4.
    {"InksetAllTooMany", [](PagePmiValues& v) { v.printerInks = Codes(200, 21); }, {}, kNoChange, false,
     TROV_ERR_PARAM, "GetValue(INKSET_ALL) inkcode_num (21) > TROV_INK_NUM_MAX (need rebuild)\n"},
    {"InksetAllEmpty", [](PagePmiValues& v) { v.printerInks = {}; }, {}, kNoChange, false, TROV_ERR_RESOURCE,
     "GetValue(INKSET_ALL) inkcode_num = 0\n"},
    {"InksetColorEmpty", [](PagePmiValues& v) { v.colorInks = {}; }, {}, kNoChange, false, TROV_ERR_RESOURCE,
     "GetValue(INKSET_COLOR) inkcode_num = 0\n"},
    {"SourceInksEmpty", [](PagePmiValues& v) { v.sourceInks = {}; }, {}, kNoChange, false, TROV_ERR_RESOURCE,
     "GetValue(INKSET_ALL(src)) inkcode_num = 0\n"},
    {"HalftoneOutTooMany", [](PagePmiValues& v) { v.halftoneOutInks = Codes(200, 21); }, {}, kNoChange, false,
     TROV_ERR_PARAM, "GetValue(INKSET_ALL(ht out)) inkcode_num (21) > TROV_INK_NUM_MAX (need rebuild)\n"},
    {"OutGroupMax", [](PagePmiValues& v) { v.outGroupMax = 0; }, {}, kNoChange, false, OUT,
     "GetValue(out_group_info_max num) (0) < 1\n"},
    {"SupportInkCodes", [](PagePmiValues& v) { v.supportInkCodes = {}; }, {}, kNoChange, false, OUT,
     "GetValue(support_ink_code num) (0) < 1\n"},
    {"ImageMax", [](PagePmiValues& v) { v.imageMax = 0; }, {}, kNoChange, false, OUT,
     "GetValue(support_image_info_max) (0) < 1\n"},
    {"CccMax", [](PagePmiValues& v) { v.cccMax = -1; }, {}, kNoChange, false, OUT,
     "GetValue(support_color_convert_channel_info_max) (-1) < 0\n"},
    {"ConvMax", [](PagePmiValues& v) { v.convMax = 0; }, {}, kNoChange, false, OUT,
     "GetValue(support_conv_info_max) (0) < 1\n"},
    {"AreaMax", [](PagePmiValues& v) { v.areaMax = 0; }, {}, kNoChange, false, OUT,
     "GetValue(support_area_info_max) (0) < 1\n"},
    {"DataTypes", [](PagePmiValues& v) { v.dataTypes = {}; }, {}, kNoChange, false, OUT,
     "GetValue(support_input_data_type num) (0) < 1\n"},
    {"DataChNums", [](PagePmiValues& v) { v.dataChNums = {}; }, {}, kNoChange, false, OUT,
     "GetValue(support_input_data_ch num) (0) < 1\n"},
    {"DataChCodes", [](PagePmiValues& v) { v.dataChCodes = {}; }, {}, kNoChange, false, OUT,
     "GetValue(support_input_data_ch) (0) < 1\n"},
    {"NegativeSkipPixels", [](PagePmiValues& v) { v.inkAmountMode = 2; v.skipPixel = -1; }, {}, kNoChange, false, OUT,
     "GetValue(KXIDS32_J_INKAMOUNT_SKIP_PIXEL) (-1) < 0\n"},
    // Step 5.
    {"NoImage", kSameStore, {}, [](PageCall& c) { c.imageCount = 0; }, false, OUT, "image_info_num(0) >= 1\n"},
    {"ImagesAboveLimits", [](PagePmiValues& v) { v.imageMax = 1; v.cccMax = 0; }, [] { return TwoImages(2, {51}); },
     kNoChange, false, OUT, "image_info_num (2) > support_image_index_max (1)\n"},
    {"HalftoneDirectPixel", [](PagePmiValues& v) { v.dataTypes = {2, 8}; v.dataChCodes = {51, 200}; }, {},
     [](PageCall& c) { Image0(c).data_type = 8; }, false, OUT,
     "IMAGE_INFO[0] bytes_for_next_pixel(4) != TROV_HALFTONE_2BIT_PER_PIXEL\n"},
    {"HalftoneDirectMixed", [](PagePmiValues& v) { v.dataTypes = {2, 3, 8}; }, [] { return TwoImages(8, {200}); },
     kNoChange, false, NS, "IMAGE_INFO[i] data_type is not TROV_HALFTONE_DIRECT\n"},
    {"ChannelCodesNull", kSameStore, {}, [](PageCall& c) { Image0(c).p_data_ch_code = nullptr; }, false, NS,
     "IMAGE_INFO[0].p_data_ch_code = KX_NULL\n"},
    {"CccImageNotAlone", kSameStore, [] { return TwoImages(4, {17, 18}); }, kNoChange, false, NS,
     "IMAGE_INFO[1].data_ch_num of color_convert_channel_info > 1\n"},
    {"CccOnly", kSameStore, {}, [](PageCall& c) { Image0(c).data_type = 4; *Image0(c).p_data_ch_code = 17; }, false, NS,
     "(not support)image_info_num = 1, ccc only\n"},
    {"CccImagesAboveMax", [](PagePmiValues& v) { v.cccMax = 0; }, [] { return TwoImages(4, {17}); }, kNoChange, false,
     OUT, "ccc_num (1) > 0\n"},
    {"ChannelCountAbove20", kSameStore, {}, [](PageCall& c) { Image0(c).data_ch_num = 21; }, false, OUT,
     "IMAGE_INFO[0] data_ch_num (21) > TROV_INK_NUM_MAX  (need rebuild)\n"},
    {"ChannelCountZero", kSameStore, {}, [](PageCall& c) { Image0(c).data_ch_num = 0; }, false, OUT,
     "IMAGE_INFO[0] data_ch_num (0) < 1 \n"},
    {"ChannelCodeUnsupported", kSameStore, {}, [](PageCall& c) { *Image0(c).p_data_ch_code = 99; }, false, NS,
     "IMAGE_INFO[0] p_data_ch_code (Not found support value)\n"},
    {"ChannelCodeTwice", kSameStore, [] { return TwoImages(3, {200, 200}); }, kNoChange, false, NS,
     "IMAGE_INFO[1] p_data_ch_code (200). The same value is set.\n"},
    {"ResolutionX", kSameStore, {}, [](PageCall& c) { Image0(c).image_res_x = 0; }, false, OUT,
     "IMAGE_INFO[0] image_res_x (0) <= 0\n"},
    {"SizeY", kSameStore, {}, [](PageCall& c) { Image0(c).image_size_y = 0; }, false, OUT,
     "IMAGE_INFO[0] image_size_y (0) <= 0\n"},
    {"PixelStepZero", kSameStore, {}, [](PageCall& c) { Image0(c).bytes_for_next_pixel = 0; }, false, OUT,
     "IMAGE_INFO[0] bytes_for_next_pixel (0)\n"},
    {"PixelStepNegative", kSameStore, {}, [](PageCall& c) { Image0(c).bytes_for_next_pixel = -1; }, false, OUT,
     "IMAGE_INFO[0] bytes_for_next_pixel (-1) < 0\n"},
    {"Resolution300", kSameStore, {},
     [](PageCall& c) { Image0(c).image_res_x = Image0(c).image_res_y = 300; }, false, OUT,
     "Resolution of IMAGE_INFO[0] (300x300) is not supported\n"},
    {"DataTypeUnsupported", kSameStore, {}, [](PageCall& c) { Image0(c).data_type = 5; }, false, NS,
     "IMAGE_INFO[0] data_type (Not found support value)\n"},
    {"DataTypeOrder", [](PagePmiValues& v) { v.secondDataTypes = {4}; v.dataTypes = {2}; },
     [] {
       PageBuilder b;
       b.Paper(0, 100, 100).Image(4, {18}, 100, 64, 720, 720, 1).Image(2, {51}, 100, 64).Conversion(1, {100}, 0);
       return b;
     },
     kNoChange, false, NS, "IMAGE_INFO[1] data_type ( order error )\n"},
    {"ChannelCountUnsupported", [](PagePmiValues& v) { v.dataChNums = {1}; },
     [] { return TwoImages(3, {200, 201}); }, kNoChange, false, NS,
     "IMAGE_INFO[1] data_ch_num (Not found support value)\n"},
    {"ImagesDifferInWidth", kSameStore, [] { return TwoImages(3, {200}, 99); }, kNoChange, false, OUT,
     "IMAGE_INFO[0].image_size_x (100) != IMAGE_INFO[1].image_size_x (99)\n"},
    {"PrinterResolutionImage", [](PagePmiValues& v) { v.dataTypes = {2, 7}; v.resolutionPairs = {720, 720, 360, 720}; },
     [] {
       PageBuilder b = TwoImages(7, {200});
       return b;
     },
     [](PageCall& c) { c.page.images[1].image_res_x = 360; }, false, OUT,
     "KXIDS32_PRT_RES_X value (720) != IMAGE_INFO[1].image_res_x (360)\n"},
    // Step 6.
    {"RgbWithCmykCode", kSameStore, {}, [](PageCall& c) { Image0(c).data_type = 1; }, false, NS,
     "(Not support) RGB IMAGE_INFO[0] data_ch_num (1), p_data_ch_code (51)\n"},
    {"PrinterResolutionNotStored", [](PagePmiValues& v) { v.dataTypes = {2, 7}; }, {},
     [](PageCall& c) { Image0(c).data_type = 7; }, false, NS, "IMAGE_INFO[0] data_type (7) (Unkown)\n"},
    {"MonoGroupCode", kSameStore, {}, [](PageCall& c) { Image0(c).data_type = 4; *Image0(c).p_data_ch_code = 100; },
     false, NS, "(Not support)Mono IMAGE_INFO[0] data_ch_code (100) <- Group Parameter)\n"},
    {"InkDirectExpandsPast20",
     [](PagePmiValues& v) {
       v.sourceInks = v.sourceColorInks = Codes(200, 11);
       v.supportInkCodes = {100, 200};
     },
     [] {
       PageBuilder b;
       b.Paper(0, 100, 100).Image(3, {100, 101}, 100, 64, 720, 720, 2).Conversion(0, {100}, 0);
       return b;
     },
     kNoChange, false, OUT, "IMAGE_INFO[0] expanded ink codes (22) > TROV_INK_NUM_MAX\n"},
    // Steps 7 and 8.
    {"NoConversion", kSameStore, {}, [](PageCall& c) { c.convCount = 0; }, false, OUT, "conv_info_num (0) < 1\n"},
    {"ConversionsAboveMax", [](PagePmiValues& v) { v.convMax = 1; },
     [] {
       PageBuilder b = OneImagePageBuilder();
       b.Conversion(0, {100}, 0);
       return b;
     },
     kNoChange, false, OUT, "conv_info_num (1) < support_conv_index_max(2)\n"},
    {"ConversionImageNegative", kSameStore, {}, [](PageCall& c) { Conv0(c).image_index = -1; }, false, OUT,
     "CONV_INFO image_index (-1) < 0\n"},
    {"ConversionImageMissing", kSameStore, {}, [](PageCall& c) { Conv0(c).image_index = 1; }, false, OUT,
     "CONV_INFO image_index (1) => image_info_num(1)\n"},
    {"ConversionNoInk", kSameStore, {}, [](PageCall& c) { Conv0(c).out_ink_num = 0; }, false, OUT,
     "CONV_INFO out_ink_num (0)  (not support)\n"},
    {"ConversionInksNull", kSameStore, {}, [](PageCall& c) { Conv0(c).p_out_ink_code = nullptr; }, false, NS,
     "CONV_INFO[0] out_ink_code == NULL\n"},
    {"ConversionInkUnsupported", kSameStore, {}, [](PageCall& c) { *Conv0(c).p_out_ink_code = 99; }, false, OUT,
     "CONV_INFO[0] out_ink_code (99)\n"},
    {"ColorReproduction", kSameStore, {}, [](PageCall& c) { Conv0(c).color_reproduction = 3; }, false, OUT,
     "CONV_INFO[0] color_reproduction (3) is not supported by current PMI.\n"},
    {"CustomCountNegative", kSameStore, {}, [](PageCall& c) { Conv0(c).custom_param_num = -1; }, false, OUT,
     "CONV_INFO[0] custom_pram_num < 0]\n"},
    {"CustomNull", kSameStore, {}, [](PageCall& c) { Conv0(c).custom_param_num = 1; }, false, NS,
     "CONV_INFO[0] p_custom_param = NULL\n"},
    {"CustomNoValue", kSameStore, [] { return OneImagePageBuilder().CustomParam(624, {50}); },
     [](PageCall& c) { c.page.customParams[0].num = 0; }, false, OUT, "CONV_INFO[0] p_custom_param[0].num <= 0\n"},
    {"CustomValuesNull", kSameStore, [] { return OneImagePageBuilder().CustomParam(624, {50}); },
     [](PageCall& c) { c.page.customParams[0].the_value = nullptr; }, false, NS,
     "CONV_INFO[0] p_custom_param[0].the_value = NULL\n"},
    {"CustomIdUnknown", kSameStore, [] { return OneImagePageBuilder().CustomParam(999, {50}); }, kNoChange, false,
     OUT, "CONV_INFO[0] p_custom_param[0].param_id is not supported \n"},
    {"CustomDutiesPast20", kSameStore,
     [] { return OneImagePageBuilder().CustomParam(624, std::vector<int32_t>(21, 50)); }, kNoChange, false, OUT,
     "CONV_INFO[0] p_custom_param[0].num (21) > TROV_INK_NUM_MAX\n"},
    {"InkCodeNotExpandable", [](PagePmiValues& v) { v.supportInkCodes.push_back(150); }, {},
     [](PageCall& c) { *Conv0(c).p_out_ink_code = 150; }, false, OUT, "p_out_ink_code (150)   (not support)\n"},
    // Step 9.
    {"PaperId", kSameStore, {}, [](PageCall& c) { c.page.base.paper_size_id = -1; }, false, OUT,
     "BASE_INFO paper_size_id (-1) < 0]\n"},
    {"PaperWidth", kSameStore, {}, [](PageCall& c) { c.page.base.paper_size_x = 0; }, false, OUT,
     "BASE_INFO paper_size_x(0) < 1\n"},
    {"PaperHeight", kSameStore, {}, [](PageCall& c) { c.page.base.paper_size_y = 0; }, false, OUT,
     "BASE_INFO paper_size_y(0) < 1\n"},
    // Step 10.
    {"OutGroupsNegative", kSameStore, {}, [](PageCall& c) { c.page.base.out_group_info_num = -1; }, false, OUT,
     "out_group_info_num (-1) < 0\n"},
    {"OutGroupsAbove3", kSameStore, {}, [](PageCall& c) { c.page.base.out_group_info_num = 4; }, false, OUT,
     "out_group_info_num (4) > max out_group_info num (need rebuild)\n"},
    {"OutGroupsAboveMax", [](PagePmiValues& v) { v.outGroupMax = 1; }, {},
     [](PageCall& c) { c.page.base.out_group_info_num = 2; }, false, OUT, "out_group_info_num (2) < 1\n"},
    {"HeadSplit", [](PagePmiValues& v) { v.headSplit = 2; }, {}, kNoChange, false, OUT,
     "OUTGROUP num(0) != head split num(2)\n"},
    {"OutGroupsNull", kSameStore, {}, [](PageCall& c) { c.page.base.out_group_info_num = 1; }, false, NS,
     "BASE_INFO out_group_info_num(1) = KX_NULL\n"},
    {"GroupInksAbove20", kSameStore, [] { return OneImagePageBuilder().OutGroup({100}, {0}); },
     [](PageCall& c) { c.page.outGroups[0].out_ink_num = 21; }, false, TROV_ERR_PARAM,
     "OUTGROUP[0].out_ink_num (21) > 20 (need rebuild)\n"},
    {"GroupInksAboveAll", kSameStore, [] { return OneImagePageBuilder().OutGroup({100, 200, 201, 202, 203}, {0}); },
     kNoChange, false, OUT, "OUTGROUP[0] out_ink_num (5) > ALL inkset num (4)\n"},
    {"GroupInkUnsupported", kSameStore, [] { return OneImagePageBuilder().OutGroup({99}, {0}); }, kNoChange, false,
     OUT, "OUTGROUP[0] out_ink_code (99) (Not found support value)\n"},
    {"GroupNoConversion", kSameStore, [] { return OneImagePageBuilder().OutGroup({100}, {0}); },
     [](PageCall& c) { c.page.outGroups[0].use_conv_num = 0; }, false, OUT, "OUTGROUP[0] use_conv_num (0) < 1\n"},
    {"GroupConversionsAboveLimit", [](PagePmiValues& v) { v.convMax = 10; },
     [] { return OneImagePageBuilder().OutGroup({100}, std::vector<int32_t>(11, 0)); }, kNoChange, false, OUT,
     "OUTGROUP[0] use_conv_num (11) > 10 (need rebuild)\n"},
    {"GroupConversionNegative", kSameStore, [] { return OneImagePageBuilder().OutGroup({100}, {-1}); }, kNoChange,
     false, OUT, "OUTGROUP[0] p_use_conv_index[0] (-1) < 0\n"},
    {"GroupConversionMissing", kSameStore, [] { return OneImagePageBuilder().OutGroup({100}, {1}); }, kNoChange, false,
     OUT, "OUTGROUP[0].use_conv_index[0] (1) => conv_info num (1)\n"},
    // Step 11.
    {"CccAboveMax", kSameStore, {}, [](PageCall& c) { c.page.base.color_conv_ch_info_num = 11; }, false, OUT,
     "ccc_info_num (11) > support CCC max(10)\n"},
    {"CccNegative", kSameStore, {}, [](PageCall& c) { c.page.base.color_conv_ch_info_num = -1; }, false, OUT,
     "CCC num (-1) < 0\n"},
    {"CccNull", kSameStore, {}, [](PageCall& c) { c.page.base.color_conv_ch_info_num = 1; }, false, NS,
     "CCC num (1) = KX_NULL\n"},
    {"CccImageNotListed", kSameStore, WithCcc, [](PageCall& c) { c.page.cccs[0].image_index = 0; }, false, OUT,
     "CCC[0] image_index (0) is not include ccc data. ccc file index is (1)\n"},
    {"CccNoValue", kSameStore, WithCcc, [](PageCall& c) { c.page.cccs[0].color_conv_index_value_num = 0; }, false,
     OUT, "CCC[0] color_conv_index_value_num (0) < 1\n"},
    {"CccConversionMissing", kSameStore, WithCcc, [](PageCall& c) { *c.page.cccs[0].p_conv_info_index = 1; }, false,
     OUT, "CCC[0] p_color_conv_ch_info p_conv_info_index[0] (1) < max conv_index(1)\n"},
    {"CccValueAbove255", kSameStore, WithCcc, [](PageCall& c) { *c.page.cccs[0].p_color_conv_ch_value = 256; }, false,
     OUT, "CCC[0] p_color_conv_ch_value > 255\n"},
    // Step 13.
    {"NoPrinterResolution", [](PagePmiValues& v) { v.resX = 0; }, {}, kNoChange, false, TROV_ERR_INTERNAL, ""},
    // SetBandInfo.
    {"BandPointersNull", kSameStore, {}, [](PageCall& c) { c.nullBandPointers = true; }, true, TROV_ERR_PARAM, ""},
    {"BandAreasNull", kSameStore, {}, [](PageCall& c) { c.band.areas.clear(); }, true, NS, "AreaInfo = KX_NULL\n"},
    {"BandBitmapCount", kSameStore, {}, [](PageCall& c) { c.bitmapCount = 2; }, true, OUT,
     "image_info_num(1) != bandbmp_info_num(2)\n"},
    {"BandAreaCount", kSameStore, {}, [](PageCall& c) { c.areaCount = 2; }, true, OUT,
     "image_info_num(1) <  area_info_num(2)\n"},
    {"BandLeft", kSameStore, {}, [](PageCall& c) { c.band.areas[0].band_rect.left = -1; }, true, OUT,
     "p_area_info[0].band_rect.left(-1) < 0\n"},
    {"BandRightPastImage", kSameStore, {}, [](PageCall& c) { c.band.areas[0].band_rect.right = 101; }, true, OUT,
     "p_area_info[0]: image_size_x(100) < band_rect.right(101)\n"},
    {"BandBottomPastImage", kSameStore, {}, [](PageCall& c) { c.band.areas[0].band_rect.bottom = 65; }, true, OUT,
     "p_area_info[0]: image_size_y(64) < band_rect.bottom(65)\n"},
    {"BandNoWidth", kSameStore, {},
     [](PageCall& c) { c.band.areas[0].band_rect.left = c.band.areas[0].band_rect.right = 10; }, true, OUT,
     "p_area_info[0]: band_rect.right(10) > band_rect.left(10)\n"},
    {"BandHeightsDiffer", kSameStore, [] { return TwoImages(3, {200}); },
     [](PageCall& c) { c.band = testkit::MakeBand({{0, 0, 100, 8}, {0, 0, 100, 7}}, 4, 4); }, true, OUT,
     "p_area_info[0].band_height(8) != p_area_info[1].band_height(7)\n"},
    {"BandClipLeft", kSameStore, {}, [](PageCall& c) { c.band.areas[0].clip_rect = {-2, 0, 10, 8}; }, true, OUT,
     "p_area_info[0].clip_rect.left(-2) < 0\n"},
    {"BandClipPastBand", kSameStore, {}, [](PageCall& c) { c.band.areas[0].clip_rect = {0, 0, 101, 8}; }, true, OUT,
     "p_area_info[0]: band_width(100) < clip_rect.right(101)\n"},
    {"BandAreaIndex", kSameStore, {}, [](PageCall& c) { c.band.bitmaps2[0].area_info_index = 1; }, true, OUT,
     "p_bandbmp_info[0].area_info_index(1) >= area_info_num(1)\n"},
    {"BandBitsNull", kSameStore, {}, [](PageCall& c) { c.band.bitmaps2[0].pp_bits = nullptr; }, true, NS,
     "BandBmpInfo[0].p_bits = KX_NULL\n"},
    {"BandLineBytes", kSameStore, {}, [](PageCall& c) { c.band.bitmaps2[0].bytes_for_next_line = 0; }, true, OUT,
     "p_area_info[0].bytes_for_next_line(0) <= 0\n"},
    {"BandSecondKindHasNoBitmap", [](PagePmiValues& v) { v.dataTypes = {2}; v.secondDataTypes = {3}; },
     [] { return TwoImages(3, {200}); },
     [](PageCall& c) { c.band = testkit::MakeBand({{0, 0, 100, 8}, {0, 0, 100, 8}}, 4, 4); }, true, OUT,
     "image_info_num(1) with support data type != bandbmp_info_num(2)\n"},
};

class PageRecordRefusals : public PageRecordsFixture, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(PageRecordRefusals, GiveTheirCodeAndMessage) {
  const RefusalRow& row = GetParam();
  BuildStore(row.store);
  PageCall call;
  call.page = row.page ? row.page().Build() : OneImagePage().Build();
  call.band = testkit::MakeBand({{0, 0, 100, 8}}, 4, 4);
  if (!row.band) row.change(call);
  if (call.noStore) set_.SetParamStore(nullptr);
  Page& p = call.page;
  TrovResult result =
      set_.SetPageInfo(call.nullBase ? nullptr : &p.base, call.imageCount >= 0 ? call.imageCount : p.ImageCount(),
                       p.images.data(), call.convCount >= 0 ? call.convCount : p.ConvCount(), p.convs.data());
  if (row.band) {
    ASSERT_EQ(result, TROV_OK) << set_.Message();
    row.change(call);
    AreaInfo* areas = call.band.areas.empty() ? nullptr : call.band.areas.data();
    BandBmpInfo2* bitmaps = call.band.bitmaps2.data();
    result = set_.SetBandInfo(call.areaCount >= 0 ? call.areaCount : call.band.AreaCount(),
                              call.nullBandPointers ? nullptr : &areas,
                              call.bitmapCount >= 0 ? call.bitmapCount : call.band.BitmapCount(), &bitmaps);
  }
  EXPECT_EQ(result, row.code);
  EXPECT_STREQ(set_.Message(), row.message);
}

INSTANTIATE_TEST_SUITE_P(Table, PageRecordRefusals, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pipeline::test
