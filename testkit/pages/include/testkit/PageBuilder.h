#pragma once
// Page and band records as a caller of TROV_StartPage and TROV_BandOut builds them, with every
// array and pixel owned here. A Page or Band may be moved (its arrays stay where they are); a
// test changes a field of the records after Build to make one refusal.
#include <cstdint>
#include <memory>
#include <vector>

#include "TrovBandRecords.h"
#include "TrovPageRecords.h"

namespace testkit {

struct Page {
  BASE_INFO base{};
  std::vector<OUTGROUP> outGroups;
  std::vector<CCC> cccs;
  std::vector<IMAGE_INFO> images;
  std::vector<TROV_CONVERT_INFO> convs;
  std::vector<TROV_CUSTOM_PARAM> customParams;
  // The arrays the records point into.
  std::vector<std::unique_ptr<std::vector<int32_t>>> ints;
  std::vector<std::unique_ptr<std::vector<double>>> reals;

  int32_t ImageCount() const { return static_cast<int32_t>(images.size()); }
  int32_t ConvCount() const { return static_cast<int32_t>(convs.size()); }
  // An owned array whose address stays put.
  int32_t* Ints(std::vector<int32_t> values);
  double* Reals(std::vector<double> values);
};

// What a band of a page holds: areas, interleaved bitmaps and their per-channel form.
struct Band {
  std::vector<AreaInfo> areas;
  std::vector<BandBmpInfo> bitmaps;
  std::vector<BandBmpInfo2> bitmaps2;
  std::vector<std::unique_ptr<std::vector<uint8_t*>>> channels;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> pixels;

  int32_t AreaCount() const { return static_cast<int32_t>(areas.size()); }
  int32_t BitmapCount() const { return static_cast<int32_t>(bitmaps2.size()); }
};

class PageBuilder {
public:
  PageBuilder();

  PageBuilder& Paper(int32_t id, int32_t width, int32_t height);
  // An image; returns its index through the builder's image count.
  PageBuilder& Image(int32_t dataType, std::vector<int32_t> channelCodes, int32_t width, int32_t height,
                     int32_t resX = 720, int32_t resY = 720, int32_t bytesForNextPixel = 4);
  // A custom parameter with i32 values (f64 for id 656) added to the last conversion.
  PageBuilder& Conversion(int32_t imageIndex, std::vector<int32_t> inkCodes, int32_t colorReproduction = 0);
  PageBuilder& CustomParam(int32_t id, std::vector<int32_t> values);
  PageBuilder& CustomParamF64(int32_t id, std::vector<double> values);
  PageBuilder& OutGroup(std::vector<int32_t> inkCodes, std::vector<int32_t> convIndexes);
  PageBuilder& ColorConvertChannel(int32_t imageIndex, std::vector<int32_t> convIndexes, std::vector<int32_t> values);

  Page Build() const;

private:
  struct ImageSpec {
    IMAGE_INFO info;
    std::vector<int32_t> codes;
  };
  struct ParamSpec {
    int32_t id;
    std::vector<int32_t> ints;
    std::vector<double> reals;
  };
  struct ConvSpec {
    TROV_CONVERT_INFO info;
    std::vector<int32_t> inks;
    std::vector<ParamSpec> params;
  };
  struct GroupSpec {
    std::vector<int32_t> inks;
    std::vector<int32_t> convs;
  };
  struct CccSpec {
    int32_t image;
    std::vector<int32_t> convs;
    std::vector<int32_t> values;
  };
  int32_t paperId_ = 0, paperX_ = 1, paperY_ = 1;
  std::vector<ImageSpec> images_;
  std::vector<ConvSpec> convs_;
  std::vector<GroupSpec> groups_;
  std::vector<CccSpec> cccs_;
};

// Areas of the same lines [top, bottom) over each given column range, one bitmap per area whose
// pixels (bytesPerPixel per pixel, channels pointers per pixel) the band owns; bitmap i names area i.
Band MakeBand(const std::vector<TROV_RECT>& areaRects, int32_t channelsPerBitmap, int32_t bytesPerPixel);

// chartgen's colour chart (one CMYK layer, control type 0): slot 0 and the last slot are the
// margins, slots 1..patches the patches; every slot has a CMYK image of the canvas and a
// conversion with custom parameter 624 (80 % in the margins, the patch's IDF value otherwise);
// one out-group of code 100 uses every conversion.
struct ChartShape {
  int32_t patches = 41;
  int32_t width = 0;  // 0: just wide enough for the patches and the right margin
  int32_t height = 64;
  int32_t resX = 360;
  int32_t resY = 360;
  double pitchInches = 0.7833;
  double paperInches = 44.0;
  int32_t channels = 4;
  int32_t colorReproduction = 4;

  int32_t Slots() const { return patches + 2; }
  int32_t MarginRight() const;  // x0: the left margin's width
  int32_t PatchLeft(int32_t j) const;
  int32_t PatchRight(int32_t j) const;
  int32_t CanvasWidth() const;
};
Page MakeChartPage(const ChartShape& shape);
// The band of lines [top, bottom) of the chart page: one area per slot and one bitmap per slot
// pointing into the band's own canvas lines.
Band MakeChartBand(const ChartShape& shape, int32_t top, int32_t bottom);

} // namespace testkit
