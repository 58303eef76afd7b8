#include "testkit/PageBuilder.h"

#include <cmath>

namespace testkit {

namespace {

constexpr int32_t kCmykType = 2;
constexpr int32_t kCmykCode = 51;
constexpr int32_t kAllInks = 100;
constexpr int32_t kDutyPercent = 624;
constexpr int32_t kMarginPercent = 80;
constexpr int32_t kPaperExtraLines = 142;
constexpr double kLeftMarginInches = 2.9581;
constexpr int32_t kCmykBytes = 4;

} // namespace

int32_t* Page::Ints(std::vector<int32_t> values) {
  ints.push_back(std::make_unique<std::vector<int32_t>>(std::move(values)));
  return ints.back()->data();
}

double* Page::Reals(std::vector<double> values) {
  reals.push_back(std::make_unique<std::vector<double>>(std::move(values)));
  return reals.back()->data();
}

PageBuilder::PageBuilder() = default;

PageBuilder& PageBuilder::Paper(int32_t id, int32_t width, int32_t height) {
  paperId_ = id;
  paperX_ = width;
  paperY_ = height;
  return *this;
}

PageBuilder& PageBuilder::Image(int32_t dataType, std::vector<int32_t> channelCodes, int32_t width, int32_t height,
                                int32_t resX, int32_t resY, int32_t bytesForNextPixel) {
  ImageSpec spec;
  spec.info = IMAGE_INFO{resX, resY, width, height, dataType, static_cast<int32_t>(channelCodes.size()), nullptr,
                         bytesForNextPixel};
  spec.codes = std::move(channelCodes);
  images_.push_back(std::move(spec));
  return *this;
}

PageBuilder& PageBuilder::Conversion(int32_t imageIndex, std::vector<int32_t> inkCodes, int32_t colorReproduction) {
  ConvSpec spec;
  spec.info = TROV_CONVERT_INFO{imageIndex, static_cast<int32_t>(inkCodes.size()), nullptr, colorReproduction, 0,
                                nullptr};
  spec.inks = std::move(inkCodes);
  convs_.push_back(std::move(spec));
  return *this;
}

PageBuilder& PageBuilder::CustomParam(int32_t id, std::vector<int32_t> values) {
  convs_.back().params.push_back(ParamSpec{id, std::move(values), {}});
  return *this;
}

PageBuilder& PageBuilder::CustomParamF64(int32_t id, std::vector<double> values) {
  convs_.back().params.push_back(ParamSpec{id, {}, std::move(values)});
  return *this;
}

PageBuilder& PageBuilder::OutGroup(std::vector<int32_t> inkCodes, std::vector<int32_t> convIndexes) {
  groups_.push_back(GroupSpec{std::move(inkCodes), std::move(convIndexes)});
  return *this;
}

PageBuilder& PageBuilder::ColorConvertChannel(int32_t imageIndex, std::vector<int32_t> convIndexes,
                                              std::vector<int32_t> values) {
  cccs_.push_back(CccSpec{imageIndex, std::move(convIndexes), std::move(values)});
  return *this;
}

Page PageBuilder::Build() const {
  Page page;
  for (const ImageSpec& spec : images_) {
    IMAGE_INFO info = spec.info;
    info.p_data_ch_code = page.Ints(spec.codes);
    page.images.push_back(info);
  }
  size_t params = 0;
  for (const ConvSpec& spec : convs_) params += spec.params.size();
  page.customParams.reserve(params);
  for (const ConvSpec& spec : convs_) {
    TROV_CONVERT_INFO info = spec.info;
    info.p_out_ink_code = page.Ints(spec.inks);
    info.custom_param_num = static_cast<int32_t>(spec.params.size());
    info.p_custom_param = spec.params.empty() ? nullptr : page.customParams.data() + page.customParams.size();
    for (const ParamSpec& p : spec.params) {
      const bool real = !p.reals.empty();
      void* values = real ? static_cast<void*>(page.Reals(p.reals)) : static_cast<void*>(page.Ints(p.ints));
      page.customParams.push_back(
          TROV_CUSTOM_PARAM{p.id, static_cast<int32_t>(real ? p.reals.size() : p.ints.size()), values});
    }
    page.convs.push_back(info);
  }
  for (const GroupSpec& spec : groups_)
    page.outGroups.push_back(OUTGROUP{static_cast<int32_t>(spec.inks.size()), page.Ints(spec.inks),
                                      static_cast<int32_t>(spec.convs.size()), page.Ints(spec.convs)});
  for (const CccSpec& spec : cccs_)
    page.cccs.push_back(
        CCC{spec.image, static_cast<int32_t>(spec.convs.size()), page.Ints(spec.convs), page.Ints(spec.values)});
  page.base = BASE_INFO{paperId_,
                        paperX_,
                        paperY_,
                        static_cast<int32_t>(page.outGroups.size()),
                        page.outGroups.empty() ? nullptr : page.outGroups.data(),
                        static_cast<int32_t>(page.cccs.size()),
                        page.cccs.empty() ? nullptr : page.cccs.data()};
  return page;
}

Band MakeBand(const std::vector<TROV_RECT>& areaRects, int32_t channelsPerBitmap, int32_t bytesPerPixel) {
  Band band;
  for (size_t i = 0; i < areaRects.size(); ++i) {
    const TROV_RECT& r = areaRects[i];
    band.areas.push_back(AreaInfo{r, TROV_RECT{kNoClip, kNoClip, kNoClip, kNoClip}});
    const int32_t stride = (r.right - r.left > 0 ? r.right - r.left : 1) * bytesPerPixel;
    const int32_t lines = r.bottom - r.top > 0 ? r.bottom - r.top : 1;
    band.pixels.push_back(std::make_unique<std::vector<uint8_t>>(static_cast<size_t>(stride) * lines));
    uint8_t* bits = band.pixels.back()->data();
    band.bitmaps.push_back(BandBmpInfo{bits, stride, static_cast<int32_t>(i)});
    auto channels = std::make_unique<std::vector<uint8_t*>>();
    for (int32_t k = 0; k < channelsPerBitmap; ++k) channels->push_back(bits + k % bytesPerPixel);
    band.bitmaps2.push_back(BandBmpInfo2{channels->data(), stride, static_cast<int32_t>(i)});
    band.channels.push_back(std::move(channels));
  }
  return band;
}

int32_t ChartShape::MarginRight() const { return static_cast<int32_t>(resX * kLeftMarginInches); }
int32_t ChartShape::PatchLeft(int32_t j) const {
  return static_cast<int32_t>((j - 1) * pitchInches * resX) + MarginRight();
}
int32_t ChartShape::PatchRight(int32_t j) const { return static_cast<int32_t>(j * pitchInches * resX) + MarginRight(); }
int32_t ChartShape::CanvasWidth() const { return width > 0 ? width : PatchRight(patches) + MarginRight(); }

Page MakeChartPage(const ChartShape& shape) {
  const int32_t slots = shape.Slots();
  PageBuilder builder;
  builder.Paper(0, static_cast<int32_t>(shape.paperInches * shape.resX), shape.height + kPaperExtraLines);
  std::vector<int32_t> all;
  for (int32_t s = 0; s < slots; ++s) {
    builder.Image(kCmykType, {kCmykCode}, shape.CanvasWidth(), shape.height, shape.resX, shape.resY, kCmykBytes);
    all.push_back(s);
  }
  for (int32_t s = 0; s < slots; ++s) {
    // The IDF values of chartgen's default chart run 0, 10, 20 ...
    const int32_t percent = s == 0 || s == slots - 1 ? kMarginPercent : (s - 1) * 10;
    builder.Conversion(s, {kAllInks}, shape.colorReproduction)
        .CustomParam(kDutyPercent, std::vector<int32_t>(static_cast<size_t>(shape.channels), percent));
  }
  builder.OutGroup({kAllInks}, all);
  return builder.Build();
}

Band MakeChartBand(const ChartShape& shape, int32_t top, int32_t bottom) {
  const int32_t slots = shape.Slots();
  const int32_t width = shape.CanvasWidth();
  const int32_t stride = width * kCmykBytes;
  Band band;
  band.pixels.push_back(std::make_unique<std::vector<uint8_t>>(static_cast<size_t>(stride) * (bottom - top)));
  uint8_t* row = band.pixels.back()->data();
  for (int32_t j = 0; j < slots; ++j) {
    TROV_RECT rect;
    int32_t left = 0;
    if (j == 0) {
      rect = {0, top, shape.MarginRight(), bottom};
    } else if (j == slots - 1) {
      rect = {shape.PatchRight(shape.patches), top, width, bottom};
      left = rect.left;
    } else {
      rect = {shape.PatchLeft(j), top, shape.PatchRight(j), bottom};
      left = rect.left;
    }
    band.areas.push_back(AreaInfo{rect, TROV_RECT{kNoClip, kNoClip, kNoClip, kNoClip}});
    uint8_t* bits = row + static_cast<size_t>(left) * kCmykBytes;
    band.bitmaps.push_back(BandBmpInfo{bits, stride, j});
    auto channels = std::make_unique<std::vector<uint8_t*>>();
    for (int32_t k = 0; k < kCmykBytes; ++k) channels->push_back(bits + k);
    band.bitmaps2.push_back(BandBmpInfo2{channels->data(), stride, j});
    band.channels.push_back(std::move(channels));
  }
  return band;
}

} // namespace testkit
