#pragma once
// Writes chart patch images as classic TIFF files with libtiff.
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct TiffFormat {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t samplesPerPixel = 4;
  uint16_t bitsPerSample = 8;
  uint16_t photometric = 0;  // 0: separated (CMYK) for 4 samples, min-is-white otherwise
  uint16_t compression = 1;  // 1 none, 5 LZW
  uint16_t predictor = 1;    // 2: horizontal differencing (with LZW)
  uint32_t rowsPerStrip = 0; // 0: the whole image in one strip
  uint32_t tileSize = 0;     // non-zero: tiles of that many pixels square instead of strips
  bool withResolution = true;
  float xResolution = 360.0f;
  float yResolution = 360.0f;
};

// pixels: the rows one after the other, samples interleaved, bitsPerSample / 8 bytes each (in the
// machine's byte order). False, with the reason, when the file cannot be written.
bool WriteTiff(const std::string& path, const TiffFormat& format, const std::vector<uint8_t>& pixels, std::string& error);

} // namespace testkit
