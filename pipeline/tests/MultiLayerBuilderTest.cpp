// The white multi-layer builder on hand-made page records: the mode analysis, the plans' derived
// records and factors, the band's derived bitmaps and masks, and the filter's type check.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "CPRTInfoSet.h"
#include "DiagnosticLog.h"
#include "MultiLayerBuilder.h"
#include "MultiLayerFilter.h"
#include "ParamStoreFixture.h"
#include "ParamTypes.h"
#include "TrovParamIds.h"
#include "testkit/TempDir.h"

namespace pipeline::test {
namespace {

constexpr int32_t kWhite = 218;
const std::vector<int32_t> kPageInks = {0, 1, 2, 3, kWhite}; // white at index 4
const std::vector<int32_t> kCmyk = {0, 1, 2, 3};

// A page as the caller's checked set holds it: groups name conversions, conversions images.
struct PageSpec {
  struct Group {
    std::vector<int32_t> inks;
    std::vector<int32_t> convs;
  };
  struct Conv {
    int32_t image;
    std::vector<int32_t> inks;
    std::vector<double> factors; // a 656 parameter when not empty
  };
  std::vector<Group> groups;
  std::vector<IMAGE_INFO> images;
  std::vector<std::vector<int32_t>> imageCodes;
  std::vector<Conv> convs;
};

IMAGE_INFO Image(int32_t type, int32_t channels, int32_t width = 8, int32_t height = 4) {
  return {720, 720, width, height, type, channels, nullptr, channels};
}

PageSpec WhiteThenColour() {
  PageSpec p;
  p.groups = {{{kWhite}, {0}}, {kCmyk, {1}}};
  p.images = {Image(kDataInkDirect, 1), Image(kDataCmyk, 4)};
  p.imageCodes = {{kWhite}, kCmyk};
  p.convs = {{0, {kWhite}, {}}, {1, kCmyk, {}}};
  return p;
}

class MultiLayer : public ParamStoreFixture {
protected:
  void SetUp() override {
    ParamStoreFixture::SetUp();
    Declare(paramid::kMultiLayerList, kParamSint32Array);
    Declare(paramid::kInkFactor1024Double, kParamDoubleArray);
    Declare(paramid::kInkFactor1024, kParamSint32Array);
  }
  // Stores the spec into the incoming set without the caller checks.
  void Load(const PageSpec& spec) {
    spec_ = spec;
    groups_.clear();
    for (auto& g : spec_.groups)
      groups_.push_back({static_cast<int32_t>(g.inks.size()), g.inks.data(), static_cast<int32_t>(g.convs.size()),
                         g.convs.data()});
    base_ = {0, 1000, 1000, static_cast<int32_t>(groups_.size()), groups_.data(), 0, nullptr};
    for (size_t i = 0; i < spec_.images.size(); ++i) spec_.images[i].p_data_ch_code = spec_.imageCodes[i].data();
    params_.assign(spec_.convs.size(), {});
    convs_.clear();
    for (size_t c = 0; c < spec_.convs.size(); ++c) {
      auto& conv = spec_.convs[c];
      params_[c] = {kCustomDutyF64, static_cast<int32_t>(conv.factors.size()), conv.factors.data()};
      convs_.push_back({conv.image, static_cast<int32_t>(conv.inks.size()), conv.inks.data(), 4,
                        conv.factors.empty() ? 0 : 1, conv.factors.empty() ? nullptr : &params_[c]});
    }
    incoming_.SetParamStore(&store_);
    ASSERT_EQ(incoming_.StorePageInfo(&base_, static_cast<int32_t>(spec_.images.size()), spec_.images.data(),
                                      static_cast<int32_t>(convs_.size()), convs_.data()),
              TROV_OK);
    incoming_.inksetAll = InkSetOf(kPageInks);
    incoming_.inksetColor = InkSetOf(kCmyk);
  }
  static InkSet InkSetOf(const std::vector<int32_t>& codes) {
    InkSet set;
    set.count = static_cast<int32_t>(codes.size());
    std::copy(codes.begin(), codes.end(), set.codes.begin());
    return set;
  }
  TrovResult SetPage(MultiLayerBuilder& b) {
    base = &incoming_.base;
    imageNum = incoming_.imageNum;
    images = incoming_.images.data();
    convNum = incoming_.convNum;
    convs = incoming_.convs.data();
    return b.SetPage(&base, &imageNum, &images, &convNum, &convs, &incoming_, &store_);
  }
  // The white ink's factor of a derived conversion, and the others'.
  static std::vector<double> Factors(const TROV_CONVERT_INFO& conv) {
    for (int32_t k = 0; k < conv.custom_param_num; ++k)
      if (conv.p_custom_param[k].param_id == kCustomDutyF64) {
        const auto* v = static_cast<const double*>(conv.p_custom_param[k].the_value);
        return {v, v + conv.p_custom_param[k].num};
      }
    return {};
  }
  static std::vector<int32_t> List(const int32_t* values, int32_t n) { return {values, values + n}; }

  PageSpec spec_;
  std::vector<OUTGROUP> groups_;
  BASE_INFO base_{};
  std::vector<TROV_CUSTOM_PARAM> params_;
  std::vector<TROV_CONVERT_INFO> convs_;
  CPRTInfoSet incoming_;
  BASE_INFO* base = nullptr;
  int32_t imageNum = 0;
  IMAGE_INFO* images = nullptr;
  int32_t convNum = 0;
  TROV_CONVERT_INFO* convs = nullptr;
};

// The Part's edge cases, one row each.
TEST_F(MultiLayer, OneGroupIsModeOneEvenForTypeTwoAndOnlyTheFactorsChange) {
  for (int32_t W : {0, 50}) {
    SCOPED_TRACE(W);
    if (W != 0) {
      ASSERT_EQ(StoreInts(paramid::kMultiLayerList, {W}), TROV_OK);
    }
    PageSpec p;
    p.groups = {{kPageInks, {0}}};
    p.images = {Image(kDataCmyk, 4)};
    p.imageCodes = {kCmyk};
    p.convs = {{0, kPageInks, {100, 200, 300, 400, 500}}};
    Load(p);
    MultiLayerBuilder b(2);
    ASSERT_EQ(SetPage(b), TROV_OK);
    EXPECT_EQ(b.Mode(), 1);
    EXPECT_EQ(b.LayerCount(), 0);
    ASSERT_EQ(convNum, 1);
    ASSERT_EQ(imageNum, 1);
    const double white = (W == 0 ? 100 : W) * 1024.0 / 100;
    EXPECT_EQ(Factors(convs[0]), (std::vector<double>{100, 200, 300, 400, white}));
    EXPECT_EQ(b.GetPageRecordSet()->convNum, 1);
    EXPECT_NE(b.GetPageRecordSet(), &incoming_);
  }
}

TEST_F(MultiLayer, TwoGroupsWithoutAWhiteImageLeaveTheRecordsUnchanged) {
  PageSpec p = WhiteThenColour();
  p.imageCodes[0] = {1}; // ink-direct cyan: a colour group, no white one
  Load(p);
  MultiLayerBuilder b(1);
  BASE_INFO* before = &incoming_.base;
  ASSERT_EQ(SetPage(b), TROV_OK);
  EXPECT_EQ(b.Mode(), 0);
  EXPECT_EQ(base, before);
  EXPECT_EQ(imageNum, 2);
  EXPECT_EQ(convs, incoming_.convs.data());
  EXPECT_EQ(b.GetPageRecordSet(), &incoming_);
}

TEST_F(MultiLayer, ModeTwoSharesTheWhiteOverTheGroupsAndKeepsTheWhiteGroupsOwnFactor) {
  ASSERT_EQ(StoreInts(paramid::kMultiLayerList, {100}), TROV_OK);
  PageSpec p = WhiteThenColour();
  p.convs[0].factors = {0, 0, 0, 0, 800};
  Load(p);
  MultiLayerBuilder b(1);
  ASSERT_EQ(SetPage(b), TROV_OK);
  ASSERT_EQ(b.Mode(), 2);
  ASSERT_EQ(convNum, 3);
  EXPECT_EQ(Factors(convs[0]), (std::vector<double>{0, 0, 0, 0, 800}));
  EXPECT_EQ(Factors(convs[1]), (std::vector<double>{0, 0, 0, 0, 512}));
}

TEST_F(MultiLayer, MaskIsFullWhereAnyColourChannelIsSet) {
  Load(WhiteThenColour());
  MultiLayerBuilder b(1);
  ASSERT_EQ(SetPage(b), TROV_OK);
  ASSERT_EQ(b.Mode(), 2);
  // Four CMYK pixels, interleaved: all 0, only K, only C, all set; the white plane any value.
  std::vector<uint8_t> cmyk = {0, 0, 0, 0, 0, 0, 0, 9, 1, 0, 0, 0, 5, 5, 5, 5};
  std::vector<uint8_t> white(4, 7);
  std::array<uint8_t*, 4> colourPlanes = {cmyk.data(), cmyk.data() + 1, cmyk.data() + 2, cmyk.data() + 3};
  std::array<uint8_t*, 1> whitePlanes = {white.data()};
  std::vector<BandBmpInfo2> bitmaps = {{whitePlanes.data(), 4, 0}, {colourPlanes.data(), 16, 0}};
  AreaInfo area{{0, 0, 4, 1}, {-1, -1, -1, -1}};
  int32_t count = 2;
  BandBmpInfo2* table = bitmaps.data();
  ASSERT_EQ(b.BandOut(1, &area, &count, &table), TROV_OK);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(table[0].pp_bits[0], white.data());
  EXPECT_EQ(table[1].pp_bits[3], cmyk.data() + 3);
  ASSERT_EQ(table[2].pp_bits[0], b.MaskBuffer(0).data());
  EXPECT_EQ(std::vector<uint8_t>(table[2].pp_bits[0], table[2].pp_bits[0] + 4),
            (std::vector<uint8_t>{0, 255, 255, 255}));
  for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(table[j].area_info_index, 0);
}

TEST_F(MultiLayer, FilterRefusesUnknownTypesAndMakesNoneForZero) {
  MultiLayerFilter filter;
  EXPECT_EQ(filter.Create(3, nullptr), TROV_ERR_PARAM_NOT_SUPPORT);
  EXPECT_FALSE(filter.HasBuilder());
  EXPECT_EQ(filter.Create(-1, nullptr), TROV_ERR_PARAM_NOT_SUPPORT);
  EXPECT_EQ(filter.Create(0, nullptr), TROV_OK);
  EXPECT_FALSE(filter.HasBuilder());
  for (int32_t type : {1, 2}) {
    EXPECT_EQ(filter.Create(type, nullptr), TROV_OK);
    ASSERT_TRUE(filter.HasBuilder());
    EXPECT_EQ(filter.Builder()->Type(), type);
  }
}

// The plans' derived records, mode by mode.
TEST_F(MultiLayer, PlansDeriveGroupsCccImagesAndConversions) {
  struct Case {
    const char* name;
    int32_t type;
    PageSpec page;
    int32_t mode;
    std::vector<std::vector<int32_t>> groupConvs;
    std::vector<std::vector<int32_t>> ccc; // image, convs..., values...
    std::vector<int32_t> imageTypes;
    std::vector<int32_t> convImages;
    std::vector<int32_t> imageMap;
  };
  PageSpec colourWhite;
  colourWhite.groups = {{kCmyk, {0}}, {{kWhite}, {1}}};
  colourWhite.images = {Image(kDataCmyk, 4), Image(kDataInkDirect, 1)};
  colourWhite.imageCodes = {kCmyk, {kWhite}};
  colourWhite.convs = {{0, kCmyk, {}}, {1, {kWhite}, {}}};
  PageSpec sandwich;
  sandwich.groups = {{kCmyk, {0}}, {{kWhite}, {1}}, {kCmyk, {2}}};
  sandwich.images = {Image(kDataCmyk, 4), Image(kDataInkDirect, 1), Image(kDataInkDirect, 2)};
  sandwich.imageCodes = {kCmyk, {kWhite}, {5, 2}};
  sandwich.convs = {{0, kCmyk, {}}, {1, {kWhite}, {}}, {2, kCmyk, {}}};
  const Case cases[] = {
      {"white, colour", 1, WhiteThenColour(), 2, {{0, 1}, {1, 2}}, {{2, 0, 1, 255, 0}}, {3, 2, 4}, {0, 0, 1}, {0, 1}},
      {"colour, white", 1, colourWhite, 3, {{1, 2}, {0, 1}}, {{2, 0, 1, 255, 0}}, {3, 2, 4}, {0, 0, 1}, {1, 0}},
      {"colour, white, colour", 1, sandwich, 4, {{0, 2}, {1, 2, 3}, {2, 4}},
       {{3, 1, 2, 255, 0}, {4, 2, 3, 0, 255}}, {2, 3, 3, 4, 4}, {0, 1, 1, 1, 2}, {0, 1, 2}},
      {"type 2", 2, colourWhite, 5, {{2, -1}, {0, 1}}, {{2, 0, 1, 255, 0}}, {2, 3, 4}, {1, 1, 0}, {0, 1}},
      {"type 2, three groups", 2, sandwich, 0, {}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.page);
    MultiLayerBuilder b(c.type);
    ASSERT_EQ(SetPage(b), TROV_OK);
    ASSERT_EQ(b.Mode(), c.mode);
    if (c.mode == 0) continue;
    ASSERT_EQ(base->out_group_info_num, static_cast<int32_t>(c.groupConvs.size()));
    for (size_t g = 0; g < c.groupConvs.size(); ++g) {
      const OUTGROUP& group = base->p_out_group_info[g];
      EXPECT_EQ(List(group.p_use_conv_index, group.use_conv_num), c.groupConvs[g]) << g;
      EXPECT_EQ(List(group.p_out_ink_code, group.out_ink_num), c.page.groups[g].inks) << g;
    }
    ASSERT_EQ(base->color_conv_ch_info_num, static_cast<int32_t>(c.ccc.size()));
    for (size_t k = 0; k < c.ccc.size(); ++k) {
      const CCC& e = base->p_color_conv_ch_info[k];
      std::vector<int32_t> got = {e.image_index};
      for (int32_t i = 0; i < e.color_conv_index_value_num; ++i) got.push_back(e.p_conv_info_index[i]);
      for (int32_t i = 0; i < e.color_conv_index_value_num; ++i) got.push_back(e.p_color_conv_ch_value[i]);
      EXPECT_EQ(got, c.ccc[k]) << k;
    }
    std::vector<int32_t> types, convImages;
    for (int32_t i = 0; i < imageNum; ++i) types.push_back(images[i].data_type);
    for (int32_t i = 0; i < convNum; ++i) convImages.push_back(convs[i].image_index);
    EXPECT_EQ(types, c.imageTypes);
    EXPECT_EQ(convImages, c.convImages);
    EXPECT_EQ(b.ImageMap(), c.imageMap);
    const IMAGE_INFO& mask = images[imageNum - 1];
    EXPECT_EQ(mask.p_data_ch_code[0], kChColorConvertChannel);
    EXPECT_EQ(mask.bytes_for_next_pixel, 1);
    EXPECT_EQ(mask.image_size_x, c.page.images[0].image_size_x);
    // The record set the page runs on holds the derived records.
    EXPECT_EQ(b.GetPageRecordSet()->imageNum, imageNum);
    EXPECT_EQ(b.GetPageRecordSet()->convNum, convNum);
  }
}

TEST_F(MultiLayer, WhiteFactorsFollowTheirSourcesInOrder) {
  ASSERT_EQ(store_.SetValue(paramid::kInkFactor1024, std::vector<int32_t>{1, 2, 3, 4, 5}.data(), 5, false), TROV_OK);
  auto whiteOf = [&](const PageSpec& p) {
    Load(p);
    MultiLayerBuilder b(1);
    EXPECT_EQ(SetPage(b), TROV_OK);
    EXPECT_EQ(b.Mode(), 2);
    return convNum > 0 ? Factors(convs[0]).back() : -1.0;
  };
  PageSpec p = WhiteThenColour();
  EXPECT_EQ(whiteOf(p), 5.0); // 1555
  const std::vector<double> reals = {10, 20, 30, 40, 50};
  ASSERT_EQ(store_.SetValue(paramid::kInkFactor1024Double, reals.data(), 5, false), TROV_OK);
  EXPECT_EQ(whiteOf(p), 50.0); // 1669 before 1555
  const std::vector<double> shortList = {7};
  ASSERT_EQ(store_.SetValue(paramid::kInkFactor1024Double, shortList.data(), 1, false), TROV_OK);
  EXPECT_EQ(whiteOf(p), 1024.0); // only the first ink given: white keeps 1024
  p.convs[0].factors = {0, 0, 0, 0, 300};
  EXPECT_EQ(whiteOf(p), 300.0); // the conversion's own 656 first
}

TEST_F(MultiLayer, SixteenBitImagesArriveAsTheirEightBitCopies) {
  PageSpec p = WhiteThenColour();
  p.images[0] = {720, 720, 8, 4, -kDataInkDirect, 1, nullptr, 2};
  p.images[1] = {720, 720, 8, 4, -kDataCmyk, 4, nullptr, 8};
  Load(p);
  MultiLayerBuilder b(1);
  ASSERT_EQ(SetPage(b), TROV_OK);
  ASSERT_EQ(b.Mode(), 2);
  EXPECT_EQ(images[0].data_type, kDataInkDirect);
  EXPECT_EQ(images[0].bytes_for_next_pixel, 1);
  EXPECT_EQ(images[1].data_type, kDataCmyk);
  EXPECT_EQ(images[1].bytes_for_next_pixel, 4);
}

TEST_F(MultiLayer, PagesThePlansCannotServeAreRefused) {
  MultiLayerBuilder b(1);
  PageSpec noConv;
  noConv.groups = {{kCmyk, {}}};
  noConv.images = {Image(kDataCmyk, 4)};
  noConv.imageCodes = {kCmyk};
  Load(noConv);
  EXPECT_EQ(SetPage(b), TROV_ERR_PARAM);
  EXPECT_EQ(b.GetPageRecordSet(), &incoming_);

  Load(WhiteThenColour());
  incoming_.inksetAll = InkSet{};
  EXPECT_EQ(SetPage(b), TROV_ERR_PARAM);

  // Type 2 follows each group's first conversion: a group without one leaves a record missing.
  PageSpec missing = WhiteThenColour();
  missing.groups[1].convs.clear();
  Load(missing);
  MultiLayerBuilder second(2);
  EXPECT_EQ(SetPage(second), TROV_ERR_INTERNAL);
  EXPECT_EQ(second.Mode(), 0);
}

// Mode 4 with the one CMYK image behind both colour groups: three bitmaps come from the caller,
// the mask bitmaps are the two after them, not one of the colour images.
TEST_F(MultiLayer, SandwichOverOneColourImageSplitsTheBitmapsAtTheImageMap) {
  PageSpec p;
  p.groups = {{kCmyk, {0}}, {{kWhite}, {1}}, {kCmyk, {2}}};
  p.images = {Image(kDataCmyk, 4, 2, 1), Image(kDataInkDirect, 1, 2, 1)};
  p.imageCodes = {kCmyk, {kWhite}};
  p.convs = {{0, kCmyk, {}}, {1, {kWhite}, {}}, {0, kCmyk, {}}};
  Load(p);
  MultiLayerBuilder b(1);
  ASSERT_EQ(SetPage(b), TROV_OK);
  ASSERT_EQ(b.Mode(), 4);
  EXPECT_EQ(b.ImageMap(), (std::vector<int32_t>{0, 1, 0}));
  std::vector<uint8_t> cmyk = {0, 0, 0, 0, 0, 3, 0, 0};
  std::vector<uint8_t> white = {1, 1};
  std::array<uint8_t*, 4> colourPlanes = {cmyk.data(), cmyk.data() + 1, cmyk.data() + 2, cmyk.data() + 3};
  std::array<uint8_t*, 1> whitePlanes = {white.data()};
  std::vector<BandBmpInfo2> bitmaps = {{colourPlanes.data(), 8, 0}, {whitePlanes.data(), 2, 0}};
  AreaInfo area{{0, 0, 2, 1}, {-1, -1, -1, -1}};
  int32_t count = 2;
  BandBmpInfo2* table = bitmaps.data();
  ASSERT_EQ(b.BandOut(1, &area, &count, &table), TROV_OK);
  ASSERT_EQ(count, 5);
  EXPECT_EQ(table[2].pp_bits[0], cmyk.data());
  EXPECT_EQ(table[2].bytes_for_next_line, 8);
  EXPECT_EQ(table[3].pp_bits[0], b.MaskBuffer(0).data());
  EXPECT_EQ(table[4].pp_bits[0], b.MaskBuffer(1).data());
  EXPECT_EQ(std::vector<uint8_t>(table[3].pp_bits[0], table[3].pp_bits[0] + 2), (std::vector<uint8_t>{0, 255}));
  EXPECT_EQ(std::vector<uint8_t>(table[4].pp_bits[0], table[4].pp_bits[0] + 2), (std::vector<uint8_t>{0, 255}));
}

TEST_F(MultiLayer, BandOfANarrowerAreaKeepsMaskLinesAtTheImageWidth) {
  Load(WhiteThenColour()); // images 8 pixels wide
  MultiLayerBuilder b(1);
  ASSERT_EQ(SetPage(b), TROV_OK);
  std::vector<uint8_t> cmyk(3 * 2 * 4, 1);
  std::vector<uint8_t> white(3 * 2, 0);
  std::array<uint8_t*, 4> colourPlanes = {cmyk.data(), cmyk.data() + 1, cmyk.data() + 2, cmyk.data() + 3};
  std::array<uint8_t*, 1> whitePlanes = {white.data()};
  std::vector<BandBmpInfo2> bitmaps = {{whitePlanes.data(), 3, 0}, {colourPlanes.data(), 12, 0}};
  AreaInfo area{{2, 0, 5, 2}, {-1, -1, -1, -1}};
  int32_t count = 2;
  BandBmpInfo2* table = bitmaps.data();
  ASSERT_EQ(b.BandOut(1, &area, &count, &table), TROV_OK);
  ASSERT_EQ(table[2].bytes_for_next_line, 8);
  const std::vector<uint8_t>& mask = b.MaskBuffer(0);
  ASSERT_EQ(mask.size(), 16u);
  EXPECT_EQ(std::vector<uint8_t>(mask.begin(), mask.begin() + 8), (std::vector<uint8_t>{255, 255, 255, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(mask.begin() + 8, mask.end()), (std::vector<uint8_t>{255, 255, 255, 0, 0, 0, 0, 0}));
}

// The filter's diagnostics: the parameter log of the derived records and the band, the mask
// dumps, and no write through a link planted in the trace folder.
TEST_F(MultiLayer, FilterLogsTheDerivedRecordsAndDumpsTheMasks) {
  testkit::TempDir trace;
  DiagnosticLog log(DiagFolders{trace.File("none"), trace.File("none")});
  log.SetTraceFolder(trace.Path().c_str());
  log.LoadCategories(kDiagWhiteMultiLayerParam | kDiagWhiteMultiLayerCcc);
  const std::string prefix = log.View().trace_prefix;
  ASSERT_FALSE(prefix.empty());
  const std::string elsewhere = trace.Write("elsewhere.txt", "");
  std::filesystem::create_symlink(elsewhere, prefix + "WML_CCC_P2_IMG2.raw");

  Load(WhiteThenColour());
  MultiLayerFilter filter;
  ASSERT_EQ(filter.Create(1, &log), TROV_OK);
  base = &incoming_.base;
  imageNum = incoming_.imageNum;
  images = incoming_.images.data();
  convNum = incoming_.convNum;
  convs = incoming_.convs.data();
  ASSERT_EQ(filter.StartPage(&base, &imageNum, &images, &convNum, &convs, &incoming_, &store_), TROV_OK);
  EXPECT_EQ(imageNum, 3);
  std::vector<uint8_t> cmyk = {0, 0, 0, 0, 0, 0, 0, 9, 1, 0, 0, 0, 5, 5, 5, 5};
  std::vector<uint8_t> white(4, 7);
  std::array<uint8_t*, 4> colourPlanes = {cmyk.data(), cmyk.data() + 1, cmyk.data() + 2, cmyk.data() + 3};
  std::array<uint8_t*, 1> whitePlanes = {white.data()};
  std::vector<BandBmpInfo2> bitmaps = {{whitePlanes.data(), 4, 0}, {colourPlanes.data(), 16, 0}};
  AreaInfo area{{0, 0, 4, 1}, {-1, -1, -1, -1}};
  int32_t count = 2;
  BandBmpInfo2* table = bitmaps.data();
  ASSERT_EQ(filter.BandOut(1, &area, &count, &table), TROV_OK);

  const std::string text = testkit::ReadFileText(prefix + "WML_PARAM.log");
  EXPECT_EQ(text.rfind("[TROV_StartPage]\n", 0), 0u) << text;
  EXPECT_NE(text.find("[TROV_BandOut2]\n\t p_area_info\n\t\t band_rect = {(0,0),(4,1)}\n"
                      "\t\t clip_rect = {(-1,-1),(-1,-1)}\n\t p_bandbmp_info\n\t\t [0]\n\t\t\t pp_bits\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\t\t\t bytes_for_next_line2 = 8\n\t\t\t area_info_index2 = 0\n"), std::string::npos) << text;
  // The mask lines are the mask image's 8 pixels, 255 where colour lies.
  EXPECT_EQ(testkit::ReadFileBytes(prefix + "WML_CCC_P1_IMG2.raw"),
            (std::vector<uint8_t>{0, 255, 255, 255, 0, 0, 0, 0}));
  // The second page's mask dump is a planted link: nothing is written through it.
  ASSERT_EQ(filter.StartPage(&base, &imageNum, &images, &convNum, &convs, &incoming_, &store_), TROV_OK);
  count = 2;
  table = bitmaps.data();
  ASSERT_EQ(filter.BandOut(1, &area, &count, &table), TROV_OK);
  EXPECT_EQ(filter.PageNumber(), 2);
  EXPECT_TRUE(testkit::ReadFileBytes(elsewhere).empty());
}

} // namespace
} // namespace pipeline::test
