// The controller's page copies: every record the controller reads is copied, so the copies outlive
// the caller's records, and a malformed record anywhere on the page is refused with the parameter
// error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "PageCopies.h"

namespace halftone {
namespace {

// A page of three images (the last a code-18 one), three conversions (custom parameters of both
// value widths, one without values, one conversion with a non-null empty ink list) and two CCC
// entries.
struct CopiesPage {
  std::vector<int32_t> channels0{1, 2, 3}, channels1{4}, channels2{18};
  std::vector<int32_t> inks0{11, 12, 13, 14}, inks1{21}, inksEmpty{99};
  std::vector<int32_t> intValues{7, 8, 9};
  std::vector<double> dutyValues{1024.0, 512.5};
  std::vector<TROV_CUSTOM_PARAM> params0, params2;
  std::vector<int32_t> cccIndexes{0, 2}, cccValues{3, 1};
  BASE_INFO base{};
  IMAGE_INFO images[3]{};
  TROV_CONVERT_INFO conversions[3]{};
  CCC ccc[2]{};
  HTIF_INIT_PARAM param{};

  CopiesPage() {
    base.paper_size_x = 31104;
    images[0] = IMAGE_INFO{360, 360, 100, 8, 1, 3, channels0.data(), 3};
    images[1] = IMAGE_INFO{720, 720, 50, 8, 1, 1, channels1.data(), 1};
    images[2] = IMAGE_INFO{720, 720, 70, 8, 4, 1, channels2.data(), 1};
    params0 = {{5, 3, intValues.data()}, {kCustomParamDutyF64, 2, dutyValues.data()}};
    params2 = {{6, 0, nullptr}};
    conversions[0] = TROV_CONVERT_INFO{0, 4, inks0.data(), 1, 2, params0.data()};
    conversions[1] = TROV_CONVERT_INFO{1, 1, inks1.data(), 2, 0, nullptr};
    conversions[2] = TROV_CONVERT_INFO{1, 0, inksEmpty.data(), 3, 1, params2.data()};
    ccc[0] = CCC{0, 2, cccIndexes.data(), cccValues.data()};
    ccc[1] = CCC{1, 1, nullptr, cccValues.data()};
    param.p_base_info = &base;
    param.image_info_num = 3;
    param.ch18_image_num = 1;
    param.p_image_info = images;
    param.conv_info_num = 3;
    param.p_conv_info = conversions;
    param.ht_conv_index = 1;
    param.color_conv_ch_info_num = 2;
    param.p_color_conv_ch_info = ccc;
  }
  // Overwrites every list the records point to, as a caller freeing them would leave them.
  void Scribble() {
    for (std::vector<int32_t>* list :
         {&channels0, &channels1, &channels2, &inks0, &inks1, &intValues, &cccIndexes, &cccValues})
      std::fill(list->begin(), list->end(), -5);
    std::fill(dutyValues.begin(), dutyValues.end(), -5.0);
    for (TROV_CUSTOM_PARAM& p : params0) p = TROV_CUSTOM_PARAM{-1, -1, nullptr};
    for (TROV_CUSTOM_PARAM& p : params2) p = TROV_CUSTOM_PARAM{-1, -1, nullptr};
    std::memset(&base, 0xEE, sizeof base);
    std::memset(images, 0xEE, sizeof images);
    std::memset(conversions, 0xEE, sizeof conversions);
    std::memset(ccc, 0xEE, sizeof ccc);
  }
};

std::vector<int32_t> IntsAt(const int32_t* at, int32_t count) { return std::vector<int32_t>(at, at + count); }

// The record of one conversion of the page, copied, with the caller's records scribbled over.
InitRecord CopiedRecord(PageCopies& copies, int32_t conversion) {
  CopiesPage page;
  page.param.ht_conv_index = conversion;
  InitRecord record;
  EXPECT_EQ(copies.Copy(page.param, record), TROV_OK);
  page.Scribble();
  return record;
}

TEST(PageCopies, CopiesEveryRecordTheControllerReads) {
  PageCopies copies;
  const InitRecord r = CopiedRecord(copies, 0);
  ASSERT_NE(r.page, nullptr);
  EXPECT_EQ(r.page->paper_size_x, 31104);
  EXPECT_EQ(r.convIndex, 0);
  ASSERT_NE(r.conversion, nullptr);
  EXPECT_EQ(IntsAt(r.conversion->p_out_ink_code, 4), (std::vector<int32_t>{11, 12, 13, 14}));
  ASSERT_EQ(r.conversion->custom_param_num, 2);
  ASSERT_NE(r.conversion->p_custom_param, nullptr);
  EXPECT_EQ(r.conversion->p_custom_param[0].param_id, 5);
  EXPECT_EQ(IntsAt(static_cast<const int32_t*>(r.conversion->p_custom_param[0].the_value), 3),
            (std::vector<int32_t>{7, 8, 9}));
  const auto* duty = static_cast<const double*>(r.conversion->p_custom_param[1].the_value);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(duty) % alignof(double), 0u);
  EXPECT_EQ(duty[0], 1024.0);
  EXPECT_EQ(duty[1], 512.5);

  ASSERT_NE(r.image, nullptr);
  EXPECT_EQ(r.image->image_size_x, 100);
  EXPECT_EQ(IntsAt(r.image->p_data_ch_code, 3), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(r.image->p_data_ch_code[kMaxChannelCodes - 1], 0); // the list is padded to the most channels

  ASSERT_EQ(r.cccCount, 2);
  ASSERT_NE(r.cccEntries, nullptr);
  EXPECT_EQ(IntsAt(r.cccEntries[0].p_conv_info_index, 2), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(IntsAt(r.cccEntries[0].p_color_conv_ch_value, 2), (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(r.cccEntries[1].p_conv_info_index, nullptr);
  EXPECT_EQ(r.cccEntries[1].p_color_conv_ch_value[0], 3);
  // The entries' images: the conversion's own one is the same copy.
  ASSERT_EQ(r.cccImages.size(), 2u);
  EXPECT_EQ(r.cccImages[0], r.image);
  ASSERT_NE(r.cccImages[1], nullptr);
  EXPECT_EQ(r.cccImages[1]->image_size_x, 50);
  EXPECT_EQ(r.cccImages[1]->p_data_ch_code[0], 4);
  ASSERT_EQ(r.code18Images.size(), 1u);
  EXPECT_EQ(r.code18Images[0].imageIndex, 2);
  EXPECT_EQ(r.code18Images[0].image->image_size_x, 70);
  EXPECT_EQ(r.code18Images[0].image->p_data_ch_code[0], 18);

  // A conversion without custom parameters, and one with a non-null empty ink list and a
  // parameter without values.
  PageCopies second, third;
  const InitRecord plain = CopiedRecord(second, 1);
  EXPECT_EQ(plain.conversion->p_out_ink_code[0], 21);
  EXPECT_EQ(plain.conversion->p_custom_param, nullptr);
  EXPECT_EQ(plain.image->image_size_x, 50);
  EXPECT_EQ(plain.cccImages[1], plain.image);
  const InitRecord empty = CopiedRecord(third, 2);
  EXPECT_EQ(empty.conversion->p_out_ink_code, nullptr); // no inks: no list
  ASSERT_NE(empty.conversion->p_custom_param, nullptr);
  EXPECT_EQ(empty.conversion->p_custom_param[0].param_id, 6);
  EXPECT_EQ(empty.conversion->p_custom_param[0].the_value, nullptr);

  // A second page replaces the first one's copies.
  CopiesPage next;
  next.param.conv_info_num = 2;
  next.param.ht_conv_index = 1;
  next.inks1[0] = 31;
  InitRecord again;
  ASSERT_EQ(copies.Copy(next.param, again), TROV_OK);
  EXPECT_EQ(again.conversion->p_out_ink_code[0], 31);
  EXPECT_EQ(again.image->image_size_x, 50);
  EXPECT_EQ(again.cccImages[0]->image_size_x, 100);
}

// A conversion with more custom parameters and values than the copy holds in place has them all.
TEST(PageCopies, CopiesManyCustomParameters) {
  CopiesPage page;
  std::vector<std::vector<int32_t>> values;
  std::vector<TROV_CUSTOM_PARAM> params;
  for (int32_t j = 0; j < 12; ++j) values.push_back(std::vector<int32_t>(static_cast<size_t>(j + 1), 100 + j));
  for (int32_t j = 0; j < 12; ++j) params.push_back({700 + j, j + 1, values[static_cast<size_t>(j)].data()});
  page.conversions[1].custom_param_num = 12;
  page.conversions[1].p_custom_param = params.data();
  PageCopies copies;
  InitRecord record;
  ASSERT_EQ(copies.Copy(page.param, record), TROV_OK);
  for (auto& v : values) std::fill(v.begin(), v.end(), -5);
  std::fill(params.begin(), params.end(), TROV_CUSTOM_PARAM{-1, -1, nullptr});
  ASSERT_EQ(record.conversion->custom_param_num, 12);
  for (int32_t j = 0; j < 12; ++j) {
    const TROV_CUSTOM_PARAM& p = record.conversion->p_custom_param[j];
    EXPECT_EQ(p.param_id, 700 + j);
    EXPECT_EQ(IntsAt(static_cast<const int32_t*>(p.the_value), j + 1),
              std::vector<int32_t>(static_cast<size_t>(j + 1), 100 + j))
        << j;
  }
}

TEST(PageCopies, RefusesMalformedRecords) {
  const std::vector<std::function<void(CopiesPage&)>> faults = {
      [](CopiesPage& p) { p.param.conv_info_num = -1; },
      [](CopiesPage& p) { p.images[1].data_ch_num = kMaxChannelCodes + 1; },
      [](CopiesPage& p) { p.conversions[2].out_ink_num = kHtifMaxInks + 1; },
      [](CopiesPage& p) { p.conversions[1].custom_param_num = -1; },
      [](CopiesPage& p) { p.conversions[2].image_index = 3; },
      [](CopiesPage& p) { p.params2[0].num = -1; },
      [](CopiesPage& p) { p.param.ht_conv_index = 3; },
      [](CopiesPage& p) { p.ccc[1].image_index = -1; },
      [](CopiesPage& p) { p.ccc[0].color_conv_index_value_num = kHtifMaxInks + 1; },
  };
  for (size_t f = 0; f < faults.size(); ++f) {
    CopiesPage page;
    faults[f](page);
    PageCopies copies;
    InitRecord record;
    EXPECT_EQ(copies.Copy(page.param, record), TROV_ERR_PARAM) << f;
  }
}

// Records rewritten in place (the caller's addresses again, other bytes) give a later copy the new
// bytes, while a copy made before keeps the old ones.
TEST(PageCopies, RewrittenRecordsLeaveAnEarlierCopyAsItWas) {
  struct Rewrite {
    std::function<void(CopiesPage&)> change;
    std::function<int64_t(const InitRecord&)> read;
  };
  const std::vector<Rewrite> rewrites = {
      {[](CopiesPage& p) { p.base.paper_size_x = 1; }, [](const InitRecord& r) { return r.page->paper_size_x; }},
      {[](CopiesPage& p) { p.images[0].image_size_x = 51; }, [](const InitRecord& r) { return r.image->image_size_x; }},
      {[](CopiesPage& p) { p.channels0[2] = 30; }, [](const InitRecord& r) { return r.image->p_data_ch_code[2]; }},
      {[](CopiesPage& p) { p.inks0[3] = 40; }, [](const InitRecord& r) { return r.conversion->p_out_ink_code[3]; }},
      {[](CopiesPage& p) { p.conversions[0].color_reproduction = 9; },
       [](const InitRecord& r) { return r.conversion->color_reproduction; }},
      {[](CopiesPage& p) { p.params0[0].param_id = 55; },
       [](const InitRecord& r) { return r.conversion->p_custom_param[0].param_id; }},
      {[](CopiesPage& p) { p.intValues[2] = 90; },
       [](const InitRecord& r) { return static_cast<const int32_t*>(r.conversion->p_custom_param[0].the_value)[2]; }},
      {[](CopiesPage& p) { p.dutyValues[1] = 100.0; },
       [](const InitRecord& r) {
         return static_cast<int64_t>(static_cast<const double*>(r.conversion->p_custom_param[1].the_value)[1]);
       }},
      {[](CopiesPage& p) { p.images[1].image_size_x = 52; }, [](const InitRecord& r) { return r.cccImages[1]->image_size_x; }},
      {[](CopiesPage& p) { p.cccIndexes[1] = 1; }, [](const InitRecord& r) { return r.cccEntries[0].p_conv_info_index[1]; }},
      {[](CopiesPage& p) { p.cccValues[0] = 7; }, [](const InitRecord& r) { return r.cccEntries[1].p_color_conv_ch_value[0]; }},
  };
  for (size_t r = 0; r < rewrites.size(); ++r) {
    CopiesPage page;
    page.param.ht_conv_index = 0;
    PageCopies held, later;
    InitRecord before, after;
    ASSERT_EQ(held.Copy(page.param, before), TROV_OK);
    const int64_t old = rewrites[r].read(before);
    rewrites[r].change(page);
    ASSERT_EQ(later.Copy(page.param, after), TROV_OK) << r;
    EXPECT_NE(rewrites[r].read(after), old) << r;
    EXPECT_EQ(rewrites[r].read(before), old) << r;
  }
}

} // namespace
} // namespace halftone
