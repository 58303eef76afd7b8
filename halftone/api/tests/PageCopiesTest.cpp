// The controller's page copies: every list the caller's records point to is copied, so the copies
// outlive the caller's records, and a malformed record is refused with the parameter error.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

#include "PageCopies.h"
#include "SharedTableCache.h"

namespace halftone {
namespace {

// A page of two images, three conversions (custom parameters of both value widths, one without
// values, one conversion with a non-null empty ink list) and two channel-count entries.
struct CopiesPage {
  std::vector<int32_t> channels0{1, 2, 3}, channels1{4};
  std::vector<int32_t> inks0{11, 12, 13, 14}, inks1{21}, inksEmpty{99};
  std::vector<int32_t> intValues{7, 8, 9};
  std::vector<double> dutyValues{1024.0, 512.5};
  std::vector<TROV_CUSTOM_PARAM> params0, params2;
  std::vector<int32_t> cccIndexes{0, 2}, cccValues{3, 1};
  BASE_INFO base{};
  IMAGE_INFO images[2]{};
  TROV_CONVERT_INFO conversions[3]{};
  CCC ccc[2]{};
  HTIF_INIT_PARAM param{};

  CopiesPage() {
    base.paper_size_x = 31104;
    images[0] = IMAGE_INFO{360, 360, 100, 8, 1, 3, channels0.data(), 3};
    images[1] = IMAGE_INFO{720, 720, 50, 8, 1, 1, channels1.data(), 1};
    params0 = {{5, 3, intValues.data()}, {kCustomParamDutyF64, 2, dutyValues.data()}};
    params2 = {{6, 0, nullptr}};
    conversions[0] = TROV_CONVERT_INFO{0, 4, inks0.data(), 1, 2, params0.data()};
    conversions[1] = TROV_CONVERT_INFO{1, 1, inks1.data(), 2, 0, nullptr};
    conversions[2] = TROV_CONVERT_INFO{1, 0, inksEmpty.data(), 3, 1, params2.data()};
    ccc[0] = CCC{0, 2, cccIndexes.data(), cccValues.data()};
    ccc[1] = CCC{1, 1, nullptr, cccValues.data()};
    param.p_base_info = &base;
    param.image_info_num = 2;
    param.p_image_info = images;
    param.conv_info_num = 3;
    param.p_conv_info = conversions;
    param.ht_conv_index = 1;
    param.color_conv_ch_info_num = 2;
    param.p_color_conv_ch_info = ccc;
  }
  // Overwrites every list the records point to, as a caller freeing them would leave them.
  void Scribble() {
    for (std::vector<int32_t>* list : {&channels0, &channels1, &inks0, &inks1, &intValues, &cccIndexes, &cccValues})
      std::fill(list->begin(), list->end(), -5);
    std::fill(dutyValues.begin(), dutyValues.end(), -5.0);
    for (TROV_CUSTOM_PARAM& p : params0) p = TROV_CUSTOM_PARAM{-1, -1, nullptr};
    std::memset(images, 0xEE, sizeof images);
    std::memset(conversions, 0xEE, sizeof conversions);
    std::memset(ccc, 0xEE, sizeof ccc);
  }
};

std::vector<int32_t> IntsAt(const int32_t* at, int32_t count) { return std::vector<int32_t>(at, at + count); }

TEST(PageCopies, CopiesEveryListTheRecordsPointTo) {
  CopiesPage page;
  PageCopies copies;
  ASSERT_EQ(copies.Copy(page.param), TROV_OK);
  page.Scribble();
  const HTIF_INIT_PARAM& p = copies.Param();
  ASSERT_NE(p.p_base_info, &page.base);
  EXPECT_EQ(p.p_base_info->paper_size_x, 31104);
  ASSERT_EQ(p.image_info_num, 2);
  EXPECT_EQ(IntsAt(p.p_image_info[0].p_data_ch_code, kMaxChannelCodes)[2], 3);
  EXPECT_EQ(p.p_image_info[0].p_data_ch_code[3], 0); // the list is padded to the most channels
  EXPECT_EQ(p.p_image_info[1].p_data_ch_code[0], 4);
  EXPECT_EQ(p.p_image_info[1].image_size_x, 50);

  ASSERT_EQ(p.conv_info_num, 3);
  const TROV_CONVERT_INFO* conv = p.p_conv_info;
  EXPECT_EQ(IntsAt(conv[0].p_out_ink_code, 4), (std::vector<int32_t>{11, 12, 13, 14}));
  EXPECT_EQ(IntsAt(conv[1].p_out_ink_code, 1), (std::vector<int32_t>{21}));
  EXPECT_EQ(conv[2].p_out_ink_code, nullptr); // no inks: no list
  ASSERT_NE(conv[0].p_custom_param, nullptr);
  EXPECT_EQ(conv[0].p_custom_param[0].param_id, 5);
  EXPECT_EQ(IntsAt(static_cast<const int32_t*>(conv[0].p_custom_param[0].the_value), 3), (std::vector<int32_t>{7, 8, 9}));
  const auto* duty = static_cast<const double*>(conv[0].p_custom_param[1].the_value);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(duty) % alignof(double), 0u);
  EXPECT_EQ(duty[0], 1024.0);
  EXPECT_EQ(duty[1], 512.5);
  EXPECT_EQ(conv[1].p_custom_param, nullptr);
  ASSERT_NE(conv[2].p_custom_param, nullptr);
  EXPECT_EQ(conv[2].p_custom_param[0].param_id, 6);
  EXPECT_EQ(conv[2].p_custom_param[0].the_value, nullptr);

  ASSERT_EQ(p.color_conv_ch_info_num, 2);
  EXPECT_EQ(IntsAt(p.p_color_conv_ch_info[0].p_conv_info_index, 2), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(IntsAt(p.p_color_conv_ch_info[0].p_color_conv_ch_value, 2), (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(p.p_color_conv_ch_info[1].p_conv_info_index, nullptr);
  EXPECT_EQ(p.p_color_conv_ch_info[1].p_color_conv_ch_value[0], 3);

  // A second page replaces the first one's copies.
  CopiesPage next;
  next.param.conv_info_num = 2;
  ASSERT_EQ(copies.Copy(next.param), TROV_OK);
  EXPECT_EQ(copies.Param().conv_info_num, 2);
  EXPECT_EQ(copies.Param().p_conv_info[0].p_out_ink_code[3], 14);
}

TEST(PageCopies, RefusesMalformedRecords) {
  const std::vector<std::function<void(CopiesPage&)>> faults = {
      [](CopiesPage& p) { p.param.conv_info_num = -1; },
      [](CopiesPage& p) { p.images[1].data_ch_num = kMaxChannelCodes + 1; },
      [](CopiesPage& p) { p.conversions[2].out_ink_num = kHtifMaxInks + 1; },
      [](CopiesPage& p) { p.conversions[1].custom_param_num = -1; },
      [](CopiesPage& p) { p.conversions[2].image_index = 2; },
      [](CopiesPage& p) { p.params2[0].num = -1; },
      [](CopiesPage& p) { p.param.ht_conv_index = 3; },
      [](CopiesPage& p) { p.ccc[1].image_index = -1; },
      [](CopiesPage& p) { p.ccc[0].color_conv_index_value_num = kHtifMaxInks + 1; },
  };
  for (size_t f = 0; f < faults.size(); ++f) {
    CopiesPage page;
    faults[f](page);
    PageCopies copies;
    EXPECT_EQ(copies.Copy(page.param), TROV_ERR_PARAM) << f;
  }
}

// Controllers given the same records share one copy; records rewritten in place (the caller's
// addresses again, other bytes) get a copy of their own, and the copy held before keeps its bytes.
TEST(PageCopies, TheSameRecordsShareOneCopyAndRewrittenRecordsGetTheirOwn) {
  CopiesPage page;
  PageCopies first, second;
  ASSERT_EQ(first.Copy(page.param), TROV_OK);
  ASSERT_EQ(second.Copy(page.param), TROV_OK);
  EXPECT_EQ(second.Param().p_image_info, first.Param().p_image_info);
  EXPECT_EQ(second.Param().p_conv_info, first.Param().p_conv_info);
  EXPECT_EQ(second.Param().p_base_info, first.Param().p_base_info);
  // Set up again with the same records, a controller keeps the copy, also as its last holder.
  const IMAGE_INFO* kept = first.Param().p_image_info;
  second = PageCopies{};
  ASSERT_EQ(first.Copy(page.param), TROV_OK);
  EXPECT_EQ(first.Param().p_image_info, kept);

  struct Rewrite {
    std::function<void(CopiesPage&)> change;
    std::function<int64_t(const HTIF_INIT_PARAM&)> read;
  };
  const std::vector<Rewrite> rewrites = {
      {[](CopiesPage& p) { p.base.paper_size_x = 1; }, [](const HTIF_INIT_PARAM& q) { return q.p_base_info->paper_size_x; }},
      {[](CopiesPage& p) { p.images[1].image_size_x = 51; }, [](const HTIF_INIT_PARAM& q) { return q.p_image_info[1].image_size_x; }},
      {[](CopiesPage& p) { p.channels0[2] = 30; }, [](const HTIF_INIT_PARAM& q) { return q.p_image_info[0].p_data_ch_code[2]; }},
      {[](CopiesPage& p) { p.inks0[3] = 40; }, [](const HTIF_INIT_PARAM& q) { return q.p_conv_info[0].p_out_ink_code[3]; }},
      {[](CopiesPage& p) { p.conversions[1].color_reproduction = 9; },
       [](const HTIF_INIT_PARAM& q) { return q.p_conv_info[1].color_reproduction; }},
      {[](CopiesPage& p) { p.params0[0].param_id = 55; }, [](const HTIF_INIT_PARAM& q) { return q.p_conv_info[0].p_custom_param[0].param_id; }},
      {[](CopiesPage& p) { p.intValues[2] = 90; },
       [](const HTIF_INIT_PARAM& q) { return static_cast<const int32_t*>(q.p_conv_info[0].p_custom_param[0].the_value)[2]; }},
      {[](CopiesPage& p) { p.dutyValues[1] = 100.0; },
       [](const HTIF_INIT_PARAM& q) {
         return static_cast<int64_t>(static_cast<const double*>(q.p_conv_info[0].p_custom_param[1].the_value)[1]);
       }},
      {[](CopiesPage& p) { p.cccIndexes[1] = 1; }, [](const HTIF_INIT_PARAM& q) { return q.p_color_conv_ch_info[0].p_conv_info_index[1]; }},
      {[](CopiesPage& p) { p.cccValues[0] = 7; }, [](const HTIF_INIT_PARAM& q) { return q.p_color_conv_ch_info[1].p_color_conv_ch_value[0]; }},
  };
  for (size_t r = 0; r < rewrites.size(); ++r) {
    CopiesPage rewritten;
    PageCopies held, again, third;
    ASSERT_EQ(held.Copy(rewritten.param), TROV_OK);
    const int64_t before = rewrites[r].read(held.Param());
    rewrites[r].change(rewritten);
    ASSERT_EQ(again.Copy(rewritten.param), TROV_OK) << r;
    EXPECT_NE(rewrites[r].read(again.Param()), before) << r;
    EXPECT_EQ(rewrites[r].read(held.Param()), before) << r;
    // A further controller of the rewritten records shares the copy made of them.
    ASSERT_EQ(third.Copy(rewritten.param), TROV_OK);
    EXPECT_EQ(third.Param().p_image_info, again.Param().p_image_info) << r;
  }
}

// Controllers on several threads given the same records at once share one copy, made once.
TEST(PageCopies, ControllersOnSeveralThreadsShareOneCopyMadeOnce) {
  constexpr int kThreads = 8;
  CopiesPage page;
  const int64_t before = SharedTableCache::Process().Builds();
  std::vector<PageCopies> copies(kThreads);
  std::vector<TrovResult> results(kThreads, TROV_ERR_PARAM);
  {
    std::latch start(kThreads);
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        results[static_cast<size_t>(i)] = copies[static_cast<size_t>(i)].Copy(page.param);
      });
  }
  EXPECT_EQ(SharedTableCache::Process().Builds(), before + 1);
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(results[static_cast<size_t>(i)], TROV_OK);
    EXPECT_EQ(copies[static_cast<size_t>(i)].Param().p_conv_info, copies[0].Param().p_conv_info);
    EXPECT_EQ(copies[static_cast<size_t>(i)].Param().p_conv_info[1].p_out_ink_code[0], 21);
  }
}

} // namespace
} // namespace halftone
