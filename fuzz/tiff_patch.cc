// The chart image loader and the canvas composition on arbitrary file contents, read through
// libtiff from a temporary file.
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "ChartCanvas.h"
#include "ChartComposer.h"
#include "TiffImage.h"

namespace {

// Images that would take more than this are legal but only slow the fuzzer down.
constexpr uint64_t kFuzzImageBytes = uint64_t{64} << 20;

bool SmallEnough(const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) return false;
  uint32_t width = 0, height = 0;
  uint16_t samples = 1, bits = 1;
  float xres = 0, yres = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres);
  TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yres);
  TIFFClose(tiff);
  const uint64_t bytes = uint64_t{width} * height * samples * ((bits + 7u) / 8u);
  // The canvas is as wide as 24.2 inches of the image's resolution.
  const double canvas = static_cast<double>(xres) * 24.2 * height * samples;
  return bytes <= kFuzzImageBytes && canvas <= static_cast<double>(kFuzzImageBytes) && yres < 1.0e6f;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TIFFSetErrorHandler(nullptr);
  return std::freopen("/dev/null", "w", stdout) != nullptr ? 0 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    for (std::string pattern : {"/dev/shm/fuzz-tiff-XXXXXX", "/tmp/fuzz-tiff-XXXXXX"}) {
      if (mkdtemp(pattern.data()) != nullptr) return pattern;
    }
    return std::string("/tmp");
  }();
  const std::string path = folder + "/patch.tif";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  if (!SmallEnough(path)) return 0;

  chartgen::TiffImage image;
  if (chartgen::LoadTiff(path.c_str(), image) != 0 || !chartgen::HoldsCanvasPixels(image)) return 0;

  chartgen::IniInfo ini;
  const chartgen::ChartLayout layout{16, 3, 25, 25};
  chartgen::ChartImageRequest request;
  request.paperWidth = 25.0;
  request.layout = &layout;
  request.folder = folder;
  request.imageName = "patch";
  request.pitch = 0.7833;
  request.iniInfo = &ini;
  chartgen::TiffImage canvas;
  chartgen::ComposeChartImage(request, canvas);
  return 0;
}
