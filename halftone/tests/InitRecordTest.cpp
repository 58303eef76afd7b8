#include <gtest/gtest.h>

#include "HalftoneValueStore.h"
#include "InitRecord.h"

namespace {

using halftone::FindInitValue;
using halftone::InitValue;
using halftone::LookupInitValue;

TEST(CopyInitParam, BuildsTheRecordFromThePage) {
  int32_t colourCodes[] = {1, 2, 3, 0};
  int32_t code18[] = {18};
  int32_t attribute[] = {3};
  IMAGE_INFO images[4] = {};
  images[0].data_type = 2, images[0].data_ch_num = 4, images[0].p_data_ch_code = colourCodes;
  images[1].data_type = 4, images[1].data_ch_num = 1, images[1].p_data_ch_code = code18;
  images[2].data_type = 4, images[2].data_ch_num = 1, images[2].p_data_ch_code = attribute;
  images[3].data_type = 4, images[3].data_ch_num = 1, images[3].p_data_ch_code = code18;
  TROV_CONVERT_INFO conversions[2] = {};
  conversions[1].image_index = 0;
  CCC ccc[1] = {};
  ccc[0].image_index = 2;
  HTIF_INIT_PARAM p{};
  int context = 0;
  p.getValueParam = &context;
  p.image_info_num = 4;
  p.p_image_info = images;
  p.conv_info_num = 2;
  p.p_conv_info = conversions;
  p.ht_conv_index = 1;
  p.color_conv_ch_info_num = 1;
  p.p_color_conv_ch_info = ccc;
  p.ch18_image_num = 1;
  p.ht_stack_flag = 1;
  p.ht_attr_plane_force = 1;

  const halftone::InitRecord r = halftone::CopyInitParam(&p);
  EXPECT_EQ(r.valueContext, &context);
  EXPECT_EQ(r.conversion, &conversions[1]);
  EXPECT_EQ(r.image, &images[0]);
  ASSERT_EQ(r.cccImages.size(), 1u);
  EXPECT_EQ(r.cccImages[0], &images[2]);
  ASSERT_EQ(r.code18Images.size(), 1u); // up to ch18_image_num, in image order
  EXPECT_EQ(r.code18Images[0].imageIndex, 1);
  EXPECT_EQ(r.attributeImage, 1);
  EXPECT_EQ(r.stackFlag, 1);
  EXPECT_EQ(r.attrPlaneForce, 1);
  EXPECT_EQ(r.DataType(), 2);

  const halftone::InitRecord empty = halftone::CopyInitParam(nullptr);
  EXPECT_EQ(empty.getValue, nullptr);
  EXPECT_EQ(empty.image, nullptr);
  // A conversion index outside the list leaves no conversion.
  p.ht_conv_index = 2;
  EXPECT_EQ(halftone::CopyInitParam(&p).conversion, nullptr);
}

TEST(LookupInitValue, CustomParametersStandInForTheirAliases) {
  halftonetest::ValueStore store;
  store.Ints(1628, {250});
  store.Bytes(1549, {7, 8, 9});
  store.Ints(1647, {1, 2});
  store.Set(1669, kParamDoubleArray, std::vector<double>{1.5, 2.5}.data(), 2);
  int32_t first[] = {111};
  int32_t last[] = {222, 223};
  double doubles[] = {3.25, 4.0, 5.0};
  TROV_CUSTOM_PARAM custom[3] = {};
  custom[0] = {636, 1, first};
  custom[1] = {636, 2, last};
  custom[2] = {656, 3, doubles};
  halftone::InitRecord record = store.Record();
  store.Conversion().custom_param_num = 3;
  store.Conversion().p_custom_param = custom;

  struct Case {
    uint32_t id;
    int32_t count, elementSize, type;
    int64_t first;
  };
  const Case cases[] = {
      {1628, 2, 4, kParamSint32Array, 222},  // 636 given twice: the last wins
      {1669, 3, 8, kParamDoubleArray, 3},    // custom 656 holds doubles
      {1549, 3, 1, kParamUint8Array, 7},     // alias without a custom entry: the store's bytes
      {1647, 2, 4, kParamSint32Array, 1},    // no alias
      {1555, 0, 0, 0, 0},                    // absent everywhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    InitValue v;
    ASSERT_EQ(LookupInitValue(record, c.id, &v), TROV_OK);
    EXPECT_EQ(v.count, c.count);
    EXPECT_EQ(v.elementSize, c.elementSize);
    EXPECT_EQ(v.type, c.type);
    EXPECT_EQ(v.At(0), c.first);
  }
  EXPECT_EQ(FindInitValue(record, 1549).At(2), 9);
  EXPECT_EQ(FindInitValue(record, 1549).At(3), 0); // past the value

  InitValue v;
  EXPECT_EQ(LookupInitValue(record, 1628, nullptr), TROV_ERR_PARAM);
  record.getValue = nullptr;
  EXPECT_EQ(LookupInitValue(record, 1628, &v), TROV_ERR_INTERNAL);
}

} // namespace
