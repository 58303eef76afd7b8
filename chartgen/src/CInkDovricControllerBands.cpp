// The ink controllers' band output: the second instance, the ink images, their tables, the bands.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "CInkDovricController.h"
#include "ChartAssert.h"
#include "ControllerCodes.h"

namespace chartgen {

namespace {

constexpr int32_t kParamPrintMode = 102;
constexpr int32_t kDataTypeCmyk = 2;
constexpr int32_t kDataTypeInkDirect = 3;
constexpr int32_t kMarginIdf = 80;
constexpr double kFirstPatchX = 2.9581; // inches
constexpr int32_t kBandRows = 8;
constexpr int64_t kMaxRunBytes = std::numeric_limits<int32_t>::max();
constexpr const char* kControllerSource = "DovricController.cpp";

// The second pipeline instance, deleted once on every path.
class SecondInstance {
public:
  explicit SecondInstance(const PipelineBinding& binding) : binding_(binding) {}
  ~SecondInstance() { Delete(); }
  SecondInstance(const SecondInstance&) = delete;
  SecondInstance& operator=(const SecondInstance&) = delete;

  TROV_HANDLE* Address() { return &handle_; }
  TROV_HANDLE Get() const { return handle_; }
  uint32_t Delete() {
    if (handle_ == nullptr) return 0;
    const uint32_t result = binding_.deleteInstance(handle_);
    handle_ = nullptr; // never deleted twice, whatever the module answered
    return result;
  }

private:
  const PipelineBinding& binding_;
  TROV_HANDLE handle_ = nullptr;
};

// The checks a single-ink canvas passes before it is copied, named as the failure text shows
// them; gives the position of the canvas's ink in the ink list.
int32_t CheckInkCanvas(const TiffImage& canvas, const std::string& name, const PageRequest& page,
                       const std::vector<int32_t>& inks, int32_t code, const std::string& prefix) {
  const std::string image = "tiffInfo." + name;
  const auto check = [](bool holds, int32_t line, const std::string& text) {
    ChartAssert(holds, kControllerSource, line, text.c_str());
  };
  check(canvas.data != nullptr, __LINE__, image + ".data != nullptr");
  check(canvas.width >= page.width, __LINE__, image + ".width >= width");
  check(canvas.height >= page.height, __LINE__, image + ".height >= height");
  check(canvas.samplesPerPixel == 1, __LINE__, image + ".samplesPerPixel == 1");
  check(canvas.bitsPerSample == 8, __LINE__, image + ".bitsPerSample == 8");
  const auto index = static_cast<int32_t>(std::find(inks.begin(), inks.end(), code) - inks.begin());
  const std::string indexName = prefix + "InkIndex";
  check(0 <= index && index < static_cast<int32_t>(inks.size()), __LINE__,
        "0 <= " + indexName + " && " + indexName + " < m_inInkSets.size()");
  return index;
}

} // namespace

uint32_t CInkDovricController::StartSecondPage(TROV_HANDLE second, const PageRequest& page) {
  const TiffImage& color = page.tiffInfo->colorTiff;
  const bool fluor = page.chart->fluorescentFlag != 0;
  if (images_.empty()) return kCtlStartPage;
  std::vector<IMAGE_INFO> images;
  int32_t singles = 0;
  for (const LayerInkSet& set : layerSets_) {
    IMAGE_INFO image = images_.front();
    image.data_ch_num = 1;
    if (set.kind == SetKind::Color) {
      image.data_type = kDataTypeCmyk;
      image.p_data_ch_code = &colorCode_;
      image.bytes_for_next_pixel = color.samplesPerPixel;
    } else {
      image.data_type = kDataTypeInkDirect;
      image.bytes_for_next_pixel = 1;
      if (page.modeInts->whiteFlag != 0) {
        if (fluor) return kCtlNotSupported;
        image.p_data_ch_code = &white_;
      } else {
        image.p_data_ch_code = singles++ == 0 ? &fluorescentYellow_ : &fluorescentPink_;
      }
    }
    images.push_back(image);
  }
  std::vector<OUTGROUP> groups = outGroups_;
  int32_t first = 0;
  if (fluor) groups = {OUTGROUP{conversions_.front().out_ink_num, conversions_.front().p_out_ink_code, 1, &first}};
  BASE_INFO base = base_;
  base.out_group_info_num = static_cast<int32_t>(groups.size());
  base.p_out_group_info = groups.data();
  const uint32_t started = binding_.startPage(second, &base, static_cast<int32_t>(images.size()), images.data(),
                                              static_cast<int32_t>(conversions_.size()), conversions_.data());
  return started != 0 ? kCtlStartPage : kCtlOk;
}

uint32_t CInkDovricController::CollectInkImages(TROV_HANDLE second, const PageRequest& page,
                                                std::vector<InkImage>& images,
                                                std::vector<common::Bytes>& buffers) {
  const TiffInfo& tiffInfo = *page.tiffInfo;
  const auto width = static_cast<int32_t>(page.width);
  const auto height = static_cast<int32_t>(page.height);
  const auto inks = static_cast<int32_t>(m_inInkSets.size());
  // Every image goes to the bands whole, so each is made at most once.
  int32_t colorImage = -1;
  for (const LayerInkSet& set : layerSets_) {
    if (set.kind == SetKind::Color) {
      if (colorImage < 0) {
        const TiffImage& canvas = tiffInfo.colorTiff;
        const int64_t runBytes = int64_t{canvas.samplesPerPixel} * width * height;
        // The pipeline writes D bytes per pixel, D the ink count of the colour image's last
        // conversion: the buffer holds the larger of D and the ink list's count, and a D other
        // than that count would misplace every pixel.
        int32_t d = inks;
        for (size_t i = 0; i < layerSets_.size(); ++i) {
          if (layerSets_[i].kind == SetKind::Color) d = conversions_[i].out_ink_num;
        }
        if (d != inks || runBytes > kMaxRunBytes || canvas.data == nullptr || canvas.DataSize() < uint64_t(runBytes) ||
            int64_t{inks} * width > kMaxRunBytes) {
          return kCtlNotSupported;
        }
        // The conversion writes every pixel: no clear first, and large pages.
        buffers.push_back(common::AllocateZeroedWhole(static_cast<size_t>(std::max(d, inks)) * static_cast<size_t>(width) *
                                                 static_cast<size_t>(height)));
        if (buffers.back() == nullptr) throw std::bad_alloc();
        BandBmpInfo out{buffers.back().get(), 0, 0};
        BandBmpInfo in{canvas.data.get(), static_cast<int32_t>(runBytes), 0};
        if (binding_.prvGetIdfData1 == nullptr || binding_.prvGetIdfData1(second, &out, &in) != 0) return kCtlNotSupported;
        InkImage image;
        image.bits = buffers.back().get();
        image.bytesPerRow = inks * width;
        image.columns = width;
        image.rows = height;
        for (int32_t k = 0; k < inks; ++k) image.inkIndex.push_back(k);
        image.color = true;
        colorImage = static_cast<int32_t>(images.size());
        images.push_back(std::move(image));
      } else {
        InkImage again = images[static_cast<size_t>(colorImage)];
        images.push_back(std::move(again));
      }
      continue;
    }
    // A single-ink canvas, copied so that its tables leave the chart untouched.
    const auto single = [&](const TiffImage& canvas, int32_t inkIndex) {
      const uint64_t bytes = uint64_t{canvas.width} * canvas.height;
      if (canvas.DataSize() < bytes || canvas.width > static_cast<uint32_t>(kMaxRunBytes)) return false;
      buffers.push_back(common::AllocateUncleared(static_cast<size_t>(bytes)));
      if (buffers.back() == nullptr) throw std::bad_alloc();
      std::memcpy(buffers.back().get(), canvas.data.get(), static_cast<size_t>(bytes));
      InkImage image;
      image.bits = buffers.back().get();
      image.bytesPerRow = static_cast<int32_t>(canvas.width);
      image.columns = static_cast<int32_t>(canvas.width);
      image.rows = static_cast<int32_t>(canvas.height);
      image.inkIndex = {inkIndex};
      images.push_back(std::move(image));
      return true;
    };
    if (page.modeInts->whiteFlag != 0) {
      const int32_t whInkIndex = CheckInkCanvas(tiffInfo.whmsTiff, "whmsTiff", page, m_inInkSets, kInkClassWhite, "wh");
      if (!single(tiffInfo.whmsTiff, whInkIndex)) return kCtlNotSupported;
      continue;
    }
    const int32_t fyInkIndex =
        CheckInkCanvas(tiffInfo.fyTiff, "fyTiff", page, m_inInkSets, kInkClassFluorescentYellow, "fy");
    if (!single(tiffInfo.fyTiff, fyInkIndex)) return kCtlNotSupported;
    const int32_t fpInkIndex = CheckInkCanvas(tiffInfo.fpTiff, "fpTiff", page, m_inInkSets, kInkClassFluorescentPink, "fp");
    if (!single(tiffInfo.fpTiff, fpInkIndex)) return kCtlNotSupported;
    break;
  }
  return kCtlOk;
}

uint32_t CInkDovricController::ApplyTables(const PageRequest& page, const std::vector<InkImage>& images,
                                           const std::vector<int32_t>& small0, const std::vector<int32_t>& small255) {
  const TiffImage& color = page.tiffInfo->colorTiff;
  const auto width = static_cast<int32_t>(page.width);
  const auto height = static_cast<int32_t>(page.height);
  const size_t inks = m_inInkSets.size();
  std::vector<uint8_t> tables(inks * kInkLutSize);
  const auto build = [&](int32_t ratio) {
    for (size_t k = 0; k < inks; ++k) {
      if (BuildInkLut(ratio, small0[k], small255[k], tables.data() + k * kInkLutSize) != kCtlOk) return false;
    }
    return true;
  };
  // The colour image may go to the bands more than once, but its values are scaled once.
  std::vector<const InkImage*> distinct;
  for (const InkImage& image : images) {
    const bool seen = std::any_of(distinct.begin(), distinct.end(), [&](const InkImage* d) { return d->bits == image.bits; });
    if (!seen) distinct.push_back(&image);
  }

  const double xres = color.xResolution;
  const double left = noMargin_ == 1 ? 0.0 : xres * kFirstPatchX;
  const double extent = page.patchCount * page.pitch * xres;
  const double rows = color.yResolution * topOffset_;
  // Patches past the canvas, or positions no pixel can have.
  if (!(left >= 0.0 && extent >= 0.0 && std::trunc(left) + std::trunc(extent) <= width)) return kCtlNotSupported;
  const auto x0 = static_cast<int32_t>(left);
  const auto span = static_cast<int32_t>(extent);
  // A top offset above the canvas leaves no label rows (the rows above the patches start at 0).
  const int32_t top = rows >= 0.0 ? static_cast<int32_t>(std::min(rows, static_cast<double>(height))) : 0;

  if (!build(kMarginIdf)) return kCtlNotSupported;
  for (const InkImage* image : distinct) {
    ApplyInkLut(*image, {0, 0, x0, height}, tables.data());
    ApplyInkLut(*image, {x0, 0, x0 + span, top}, tables.data());
    ApplyInkLut(*image, {x0 + span, 0, width, height}, tables.data());
  }
  for (int32_t p = 0; p < page.patchCount; ++p) {
    if (!build(page.idfValues[p])) return kCtlNotSupported;
    const TROV_RECT patch{static_cast<int32_t>(p * page.pitch * xres) + x0, top,
                          static_cast<int32_t>((p + 1) * page.pitch * xres) + x0, height};
    for (const InkImage* image : distinct) {
      if (image->color) ApplyInkLut(*image, patch, tables.data());
    }
  }
  return kCtlOk;
}

uint32_t CInkDovricController::SendBands(const PageRequest& page, const std::vector<InkImage>& images) {
  const auto width = static_cast<int32_t>(page.width);
  const auto height = static_cast<int32_t>(page.height);
  std::vector<BandBmpInfo> bitmaps(images.size());
  for (int32_t t = 0; t < height; t += kBandRows) {
    AreaInfo area{{0, t, width, std::min(t + kBandRows, height)}, {kNoClip, kNoClip, kNoClip, kNoClip}};
    for (size_t i = 0; i < images.size(); ++i) {
      bitmaps[i] = {images[i].bits + int64_t{images[i].bytesPerRow} * t, images[i].bytesPerRow, 0};
    }
    if (PipeBandOut(1, &area, static_cast<int32_t>(bitmaps.size()), bitmaps.data()) != 0) return kCtlInkBandOut;
  }
  return kCtlOk;
}

uint32_t CInkDovricController::OutputBands(const PageRequest& page) {
  if (page.width > static_cast<uint32_t>(kMaxRunBytes) || page.height > static_cast<uint32_t>(kMaxRunBytes) ||
      page.patchCount < 0 || (page.patchCount > 0 && page.idfValues == nullptr)) {
    return kCtlNotSupported;
  }
  SecondInstance second(binding_);
  try {
    if (PipeCreateInstance2(second.Address()) != 0) return kCtlCreateInstance;
    const int32_t mode = modeNumber_;
    if (binding_.setValue(second.Get(), kParamPrintMode, &mode, 1) != 0) return kCtlSetValue;
    if (binding_.startJob(second.Get()) != 0) return kCtlStartJob;

    const TiffInfo& tiffInfo = *page.tiffInfo;
    const uint16_t channelCount = tiffInfo.colorTiff.samplesPerPixel;
    CONTROLLER_ASSERT(tiffInfo.colorTiff.bitsPerSample == 8);
    CONTROLLER_ASSERT(channelCount == 4);

    if (const uint32_t started = StartSecondPage(second.Get(), page); started != kCtlOk) return started;
    std::vector<InkImage> images;
    std::vector<common::Bytes> buffers;
    if (const uint32_t collected = CollectInkImages(second.Get(), page, images, buffers); collected != kCtlOk) {
      return collected;
    }

    // The pipeline writes a pair per output ink; the tables read one per ink of the list.
    const size_t pairs = std::max(m_inInkSets.size(), outputInks_.size());
    std::vector<int32_t> small0(pairs);
    std::vector<int32_t> small255(pairs);
    int32_t lut0 = 0;
    int32_t lut255 = 0;
    if (binding_.prvGetIdfData2 == nullptr ||
        binding_.prvGetIdfData2(second.Get(), &lut0, &lut255, small0.data(), small255.data()) != 0) {
      return kCtlNotSupported;
    }
    if (binding_.endPage(second.Get(), 1) != 0) return kCtlEndPage;
    if (binding_.endJob(second.Get()) != 0) return kCtlEndJob;
    if (second.Delete() != 0) return kCtlDeleteSecondInstance;

    if (const uint32_t applied = ApplyTables(page, images, small0, small255); applied != kCtlOk) return applied;
    return SendBands(page, images);
  } catch (const std::bad_alloc&) {
    return kCtlInkBandOut;
  }
}

} // namespace chartgen
