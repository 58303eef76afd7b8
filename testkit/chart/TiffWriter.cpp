#include "testkit/TiffWriter.h"

#include <tiffio.h>

#include <memory>

namespace testkit {

namespace {

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

bool WriteStrips(TIFF* tiff, const TiffFormat& format, const uint8_t* pixels, size_t rowBytes) {
  const uint32_t rows = format.rowsPerStrip == 0 ? format.height : format.rowsPerStrip;
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows);
  for (uint32_t strip = 0, top = 0; top < format.height; ++strip, top += rows) {
    const uint32_t count = format.height - top < rows ? format.height - top : rows;
    if (TIFFWriteEncodedStrip(tiff, strip, const_cast<uint8_t*>(pixels + top * rowBytes),
                              static_cast<tmsize_t>(count * rowBytes)) < 0) {
      return false;
    }
  }
  return true;
}

bool WriteTiles(TIFF* tiff, const TiffFormat& format, const uint8_t* pixels, size_t pixelBytes) {
  const uint32_t size = format.tileSize;
  TIFFSetField(tiff, TIFFTAG_TILEWIDTH, size);
  TIFFSetField(tiff, TIFFTAG_TILELENGTH, size);
  std::vector<uint8_t> tile(size_t{size} * size * pixelBytes);
  for (uint32_t y = 0; y < format.height; y += size) {
    for (uint32_t x = 0; x < format.width; x += size) {
      std::fill(tile.begin(), tile.end(), 0);
      for (uint32_t row = 0; row < size && y + row < format.height; ++row) {
        for (uint32_t col = 0; col < size && x + col < format.width; ++col) {
          const uint8_t* from = pixels + ((size_t{y} + row) * format.width + x + col) * pixelBytes;
          std::copy(from, from + pixelBytes, tile.data() + (size_t{row} * size + col) * pixelBytes);
        }
      }
      if (TIFFWriteTile(tiff, tile.data(), x, y, 0, 0) < 0) return false;
    }
  }
  return true;
}

} // namespace

bool WriteTiff(const std::string& path, const TiffFormat& format, const std::vector<uint8_t>& pixels, std::string& error) {
  const size_t pixelBytes = size_t{format.samplesPerPixel} * format.bitsPerSample / 8;
  const size_t rowBytes = pixelBytes * format.width;
  if (pixels.size() != rowBytes * format.height) {
    error = "pixel buffer does not match the image size";
    return false;
  }
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.c_str(), "w"));
  if (!tiff) {
    error = "cannot create " + path;
    return false;
  }
  TIFF* t = tiff.get();
  uint16_t photometric = format.photometric;
  if (photometric == 0) photometric = format.samplesPerPixel == 4 ? PHOTOMETRIC_SEPARATED : PHOTOMETRIC_MINISWHITE;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, format.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, format.height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, format.samplesPerPixel);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, format.bitsPerSample);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
  if (photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, format.compression);
  if (format.compression == COMPRESSION_LZW) TIFFSetField(t, TIFFTAG_PREDICTOR, format.predictor);
  if (format.withResolution) {
    TIFFSetField(t, TIFFTAG_XRESOLUTION, format.xResolution);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, format.yResolution);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  const bool written = format.tileSize != 0 ? WriteTiles(t, format, pixels.data(), pixelBytes)
                                          : WriteStrips(t, format, pixels.data(), rowBytes);
  if (!written || TIFFWriteDirectory(t) != 1) {
    error = "libtiff cannot encode " + path;
    return false;
  }
  return true;
}

} // namespace testkit
