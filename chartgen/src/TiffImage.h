#pragma once
// A chart image: the description of a strip-organised TIFF and its decoded strips. The same
// record holds the chart canvases, which are one uncompressed strip.
#include <cstdarg>
#include <cstdint>
#include <memory>

namespace chartgen {

// The most pixel bytes an image or canvas may hold.
inline constexpr uint64_t kMaxImageBytes = uint64_t{1} << 31;

struct TiffImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t photometric = 0;
  uint16_t planarConfig = 0;
  uint16_t resolutionUnit = 0;
  uint16_t samplesPerPixel = 0;
  uint16_t minSampleValue = 0xFFFF;
  uint16_t maxSampleValue = 0xFFFF;
  uint16_t bitsPerSample = 0;
  float xResolution = 0.0f;
  float yResolution = 0.0f;
  uint32_t stripCount = 0;
  uint32_t stripSize = 0; // bytes
  uint32_t rowsPerStrip = 0;
  uint32_t compression = 0;
  uint16_t predictor = 1;
  std::unique_ptr<uint8_t[]> data; // stripCount x stripSize bytes, strip i at i x stripSize

  uint64_t DataSize() const { return uint64_t{stripCount} * stripSize; }
};

// Reads the file's description and every strip; 0, or -1 after a message naming the file.
int32_t LoadTiff(const char* path, TiffImage& image);
// Frees the pixels and puts every field back to its empty value.
void ResetTiffImage(TiffImage& image);
// libtiff's warnings while loading: "module: Warning, text.\n" on standard error.
void TiffWarningHandler(const char* module, const char* format, va_list args);

} // namespace chartgen
