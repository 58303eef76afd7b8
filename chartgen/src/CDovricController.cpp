#include "CDovricController.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "ControllerCodes.h"
#include "Report.h"

namespace chartgen {

namespace {

constexpr int32_t kParamPrintMode = 102;
constexpr int32_t kParamValue106 = 106;
constexpr int32_t kParamBidirectional = 306;
constexpr int32_t kParamRl = 339;
constexpr int32_t kParamPb = 0x42000400;
constexpr int32_t kParamAq = 347;
constexpr int32_t kParamCs = 346;
constexpr int32_t kPrivateLimits[] = {278, 279, 281, 282, 283};
constexpr int32_t kCustomParamIdf = 624;
constexpr int32_t kMarginIdf = 80;
constexpr int32_t kColorReproduction = 4;
constexpr int32_t kPaperExtraRows = 142;
constexpr double kFirstPatchX = 2.9581; // inches
constexpr uint32_t kBandRows = 8;
constexpr uint32_t kPatchZoneBottomGap = 32;
constexpr int32_t kMaxChannels = 20;
constexpr int32_t kMaxLayers = 3;
constexpr int32_t kInkListAllCode = kInkListAll;

enum class GroupKind { Layer, FluorescentYellow, FluorescentPink, Color };

struct Group {
  GroupKind kind;
  int32_t inkClass;
};

// The groups of N slots in page order: each layer, its fluorescent pair, then a colour group
// when no layer prints colour.
std::vector<Group> PageGroups(const PageRequest& page, bool fluor) {
  const ModeInts& mode = *page.modeInts;
  std::vector<Group> groups;
  for (int32_t l = 0; l < mode.layerCount; ++l) {
    groups.push_back({GroupKind::Layer, IDovricController::InkClassOfLayer(mode, l, page.chart->chartId)});
    if (fluor) {
      groups.push_back({GroupKind::FluorescentYellow, kInkClassFluorescentYellow});
      groups.push_back({GroupKind::FluorescentPink, kInkClassFluorescentPink});
    }
  }
  if (!IDovricController::HasColorLayer(mode, mode.layerCount, page.chart->chartId)) {
    groups.push_back({GroupKind::Color, kInkClassColor});
  }
  return groups;
}

bool InList(const int32_t* list, size_t capacity, int32_t value) {
  for (size_t i = 0; i < capacity && list[i] >= 0; ++i) {
    if (list[i] == value) return true;
  }
  return false;
}

const TiffImage& CanvasOf(const Group& group, const TiffInfo& tiff) {
  switch (group.kind) {
  case GroupKind::FluorescentYellow: return tiff.fyTiff;
  case GroupKind::FluorescentPink: return tiff.fpTiff;
  case GroupKind::Color: return tiff.colorTiff;
  case GroupKind::Layer: break;
  }
  return group.inkClass == kInkClassColor ? tiff.colorTiff : tiff.whmsTiff;
}

// A canvas the bands point into: 8-bit, bpp samples, and rows of at least the colour canvas's
// width and height, so that no band pointer leaves it.
bool CanvasFits(const TiffImage& canvas, uint16_t samples, uint32_t width, uint32_t height) {
  if (canvas.data == nullptr || canvas.bitsPerSample != 8 || canvas.samplesPerPixel != samples) return false;
  if (canvas.width < width || canvas.height < height) return false;
  const uint64_t stride = uint64_t{canvas.width} * samples;
  if (stride > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
  return canvas.DataSize() >= stride * canvas.height;
}

} // namespace

uint32_t CDovricController::Open(const char* modulePath, const char* settingsPath, const char* outputName) {
  return OpenPipeline(modulePath, settingsPath, outputName);
}

uint32_t CDovricController::SetParameters(const ParameterRequest& p) {
  if (handle_ == nullptr) return kCtlSetValue;
  const auto set = [&](int32_t id, int32_t value) { return binding_.setValue(handle_, id, &value, 1); };
  if (set(kParamPrintMode, p.modeNumber) != 0) return kCtlSetValue;
  set(kParamValue106, 0);
  if (p.flag >= 0) set(kParamBidirectional, p.flag != 0 ? 1 : 0);
  if (p.rl >= 0 && set(kParamRl, p.rl) != 0) return kCtlSetValue;
  if (p.pb >= 0 && set(kParamPb, p.pb) != 0) return kCtlSetValue;
  if (p.aq > 0 && set(kParamAq, p.aq) != 0) return kCtlSetValue;
  if (p.cs > 0 && set(kParamCs, p.cs) != 0) return kCtlSetValue;
  if (binding_.prvSetValue != nullptr) {
    for (int32_t id : kPrivateLimits) binding_.prvSetValue(handle_, id, &p.recordLimit, 1);
  }
  return kCtlOk;
}

uint32_t CDovricController::StartPage(const PageRequest& page) {
  const ModeInts& mode = *page.modeInts;
  const bool fluor = page.chart->fluorescentFlag != 0;
  if (fluor && mode.layerCount >= 2) {
    ReportError("Fluorescent plate with multi layer is not supported yet.\n");
    return kCtlNotSupported;
  }
  // The counts size every array below.
  if (mode.channelCount < 1 || mode.channelCount > kMaxChannels || mode.layerCount < 1 ||
      mode.layerCount > kMaxLayers || page.patchCount < 0 || (page.patchCount > 0 && page.idfValues == nullptr)) {
    return kCtlStartPage;
  }
  const int32_t pc = page.patchCount;
  const int32_t n = pc + 2;
  const int32_t m = mode.channelCount;
  const int32_t layers = mode.layerCount;
  const bool hasColor = HasColorLayer(mode, layers, page.chart->chartId);
  try {
    const std::vector<Group> groups = PageGroups(page, fluor);
    const int64_t total = int64_t{n} * static_cast<int64_t>(groups.size());
    if (total > std::numeric_limits<int32_t>::max()) return kCtlStartPage;
    const auto t = static_cast<int32_t>(total);

    std::vector<int32_t> groupCodes(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) groupCodes[g] = groups[g].inkClass;
    std::vector<int32_t> conversionIndices(static_cast<size_t>(t));
    for (int32_t i = 0; i < t; ++i) conversionIndices[static_cast<size_t>(i)] = i;
    int32_t inkListCode = kInkListAllCode;

    int64_t useCount = int64_t{n} + (hasColor ? 0 : n) + (fluor ? int64_t{fluorescentPlanes_} * n : 0);
    std::vector<OUTGROUP> outGroups(static_cast<size_t>(layers));
    for (int32_t l = 0; l < layers; ++l) {
      OUTGROUP& out = outGroups[static_cast<size_t>(l)];
      out.out_ink_num = 1;
      out.p_out_ink_code = &inkListCode;
      out.p_use_conv_index = conversionIndices.data() + int64_t{l} * n;
      // Never past the conversions there are.
      out.use_conv_num = static_cast<int32_t>(std::clamp<int64_t>(useCount, 0, t - int64_t{l} * n));
    }

    std::vector<IMAGE_INFO> images(static_cast<size_t>(t));
    for (size_t g = 0; g < groups.size(); ++g) {
      for (int32_t j = 0; j < n; ++j) {
        IMAGE_INFO& image = images[g * static_cast<size_t>(n) + static_cast<size_t>(j)];
        image.image_res_x = static_cast<int32_t>(xResolution_);
        image.image_res_y = static_cast<int32_t>(yResolution_);
        image.image_size_x = static_cast<int32_t>(page.width);
        image.image_size_y = static_cast<int32_t>(page.height);
        image.data_ch_num = 1;
        image.p_data_ch_code = &groupCodes[g];
        const bool color = groups[g].inkClass == kInkClassColor;
        image.data_type = color ? 2 : 3;
        image.bytes_for_next_pixel = ChannelCount(groups[g].inkClass);
      }
    }

    std::vector<std::vector<int32_t>> values(static_cast<size_t>(n), std::vector<int32_t>(static_cast<size_t>(m)));
    std::vector<TROV_CUSTOM_PARAM> params(static_cast<size_t>(n));
    for (int32_t s = 0; s < n; ++s) {
      std::vector<int32_t>& v = values[static_cast<size_t>(s)];
      for (int32_t k = 0; k < m; ++k) {
        if (s == 0 || s == n - 1) {
          v[static_cast<size_t>(k)] = kMarginIdf;
        } else {
          const bool listed = InList(page.chart->listB, kChartListCapacity, k);
          v[static_cast<size_t>(k)] = listed ? page.idfValues[s - 1] : page.whMsIdf;
        }
      }
      params[static_cast<size_t>(s)] = {kCustomParamIdf, m, v.data()};
    }

    std::vector<TROV_CONVERT_INFO> conversions(static_cast<size_t>(t));
    for (int32_t i = 0; i < t; ++i) {
      TROV_CONVERT_INFO& c = conversions[static_cast<size_t>(i)];
      c.image_index = i;
      c.out_ink_num = 1;
      c.p_out_ink_code = &inkListCode;
      c.color_reproduction = kColorReproduction;
      c.custom_param_num = 1;
      c.p_custom_param = &params[static_cast<size_t>(i % n)];
    }

    BASE_INFO base{};
    base.paper_size_id = 0;
    base.paper_size_x = static_cast<int32_t>(page.paperWidth * xResolution_);
    base.paper_size_y = static_cast<int32_t>(int64_t{page.height} + kPaperExtraRows);
    base.out_group_info_num = layers;
    base.p_out_group_info = outGroups.data();
    base.color_conv_ch_info_num = 0;
    base.p_color_conv_ch_info = nullptr;
    return PipeStartPage(&base, t, images.data(), t, conversions.data()) != 0 ? kCtlStartPage : kCtlOk;
  } catch (const std::bad_alloc&) {
    return kCtlStartPage;
  }
}

uint32_t CDovricController::OutputBands(const PageRequest& page) {
  const ModeInts& mode = *page.modeInts;
  const TiffInfo& tiff = *page.tiffInfo;
  const bool fluor = page.chart->fluorescentFlag != 0;
  if (mode.layerCount < 1 || mode.layerCount > kMaxLayers || page.patchCount < 0) return kCtlEndPage;
  const int32_t pc = page.patchCount;
  const int32_t n = pc + 2;
  const uint32_t width = page.width;
  const uint32_t height = page.height;

  const auto column = [&](int32_t j) {
    const int32_t x0 = noMargin_ == 1 ? 0 : static_cast<int32_t>(xResolution_ * kFirstPatchX);
    return static_cast<int32_t>(j * page.pitch * xResolution_) + x0;
  };
  const int32_t x0 = static_cast<int32_t>(xResolution_ * kFirstPatchX);
  const int32_t lastRight = column(pc);
  try {
    const std::vector<Group> groups = PageGroups(page, fluor);
    // Every canvas a band points into must hold what the band records say, before any band.
    for (const Group& g : groups) {
      const TiffImage& canvas = CanvasOf(g, tiff);
      if (!CanvasFits(canvas, &canvas == &tiff.colorTiff ? 4 : 1, width, height)) return kCtlNotSupported;
    }
    if (lastRight < 0 || static_cast<uint32_t>(lastRight) > width || width > INT32_MAX || height > INT32_MAX) {
      return kCtlNotSupported;
    }
    const int64_t total = int64_t{n} * static_cast<int64_t>(groups.size());
    if (total > std::numeric_limits<int32_t>::max()) return kCtlEndPage;
    const auto t = static_cast<int32_t>(total);
    std::vector<BandBmpInfo> bitmaps(static_cast<size_t>(t));
    std::vector<AreaInfo> areas(static_cast<size_t>(n));
    const auto w = static_cast<int32_t>(width);
    const double zoneTop = topOffset_ * yResolution_;

    for (uint32_t top = 0; top < height; top += kBandRows) {
      const auto tt = static_cast<int32_t>(top);
      const auto b = static_cast<int32_t>(std::min(top + kBandRows, height));
      for (size_t g = 0; g < groups.size(); ++g) {
        const TiffImage& canvas = CanvasOf(groups[g], tiff);
        const int32_t bpp = &canvas == &tiff.colorTiff ? 4 : 1;
        const auto stride = static_cast<int32_t>(canvas.samplesPerPixel * canvas.width);
        uint8_t* row = canvas.data.get() + uint64_t{top} * static_cast<uint32_t>(stride);
        for (int32_t j = 0; j < n; ++j) {
          BandBmpInfo& bmp = bitmaps[g * static_cast<size_t>(n) + static_cast<size_t>(j)];
          int32_t x = 0;
          if (j == n - 1) x = lastRight;
          else if (j > 0) x = column(j - 1);
          bmp.p_bits = row + static_cast<int64_t>(x) * bpp;
          bmp.bytes_for_next_line = stride;
          bmp.area_info_index = j;
        }
      }
      // The label rows above the patches and the last rows go out as whole lines.
      const bool inZone = top >= zoneTop && top <= height - kPatchZoneBottomGap;
      for (int32_t j = 0; j < n; ++j) {
        AreaInfo& area = areas[static_cast<size_t>(j)];
        area.clip_rect = {kNoClip, kNoClip, kNoClip, kNoClip};
        if (j == n - 1) area.band_rect = {lastRight, tt, w, b};
        else if (!inZone) area.band_rect = j == 0 ? TROV_RECT{0, tt, w, b} : TROV_RECT{0, tt, 1, b};
        else if (j == 0) area.band_rect = {0, tt, noMargin_ == 1 ? 1 : x0, b};
        else area.band_rect = {column(j - 1), tt, column(j), b};
      }
      if (PipeBandOut(n, areas.data(), t, bitmaps.data()) != 0) return kCtlEndPage;
    }
  } catch (const std::bad_alloc&) {
    return kCtlEndPage;
  }
  return kCtlOk;
}

} // namespace chartgen
