#pragma once
// A chart image: the description of a strip-organised TIFF and its decoded strips. The same
// record holds the chart canvases, which are one uncompressed strip.
#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>

#include "common/ZeroedBytes.h"

namespace chartgen {

// The most pixel bytes an image or canvas may hold.
inline constexpr uint64_t kMaxImageBytes = uint64_t{1} << 31;

// A zeroed canvas costs neither a clear nor memory where the chart never writes it.
using PixelBytes = common::Bytes;
// Null when the bytes cannot be had.
PixelBytes AllocatePixels(uint64_t bytes, bool zeroed);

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
  PixelBytes data; // stripCount x stripSize bytes, strip i at i x stripSize

  uint64_t DataSize() const { return uint64_t{stripCount} * stripSize; }
};

// Reads the file's description and every strip; 0, or -1 after a message naming the file.
int32_t LoadTiff(const char* path, TiffImage& image);

// A TIFF read strip by strip, so that a chart image need not be held whole. The loader's warning
// handler is installed for the reader's life; the messages are LoadTiff's.
class TiffStripReader {
public:
  TiffStripReader();
  ~TiffStripReader();
  TiffStripReader(const TiffStripReader&) = delete;
  TiffStripReader& operator=(const TiffStripReader&) = delete;

  // Opens the file and reads its description into image (data stays null); 0, or -1 after a
  // message, with the fields read so far kept.
  int32_t Open(const char* path, TiffImage& image);
  // Decodes strip i into slot (image.stripSize bytes), zeroing what a short strip leaves; false
  // after the read message.
  bool ReadStrip(uint32_t strip, uint8_t* slot);

private:
  TIFFErrorHandler previousWarnings_;
  TIFF* tiff_ = nullptr;
  std::string path_;
  uint32_t stripSize_ = 0;
};

// Frees the pixels and puts every field back to its empty value.
void ResetTiffImage(TiffImage& image);
// libtiff's warnings while loading: "module: Warning, text.\n" on standard error.
void TiffWarningHandler(const char* module, const char* format, va_list args);

} // namespace chartgen
