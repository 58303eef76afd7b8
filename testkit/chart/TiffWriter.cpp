#include "testkit/TiffWriter.h"

#include <tiffio.h>

#include <memory>

namespace testkit {

namespace {

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

bool WriteStrips(TIFF* tiff, const TiffSpec& spec, const uint8_t* pixels, size_t rowBytes) {
  const uint32_t rows = spec.rowsPerStrip == 0 ? spec.height : spec.rowsPerStrip;
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows);
  for (uint32_t strip = 0, top = 0; top < spec.height; ++strip, top += rows) {
    const uint32_t count = spec.height - top < rows ? spec.height - top : rows;
    if (TIFFWriteEncodedStrip(tiff, strip, const_cast<uint8_t*>(pixels + top * rowBytes),
                              static_cast<tmsize_t>(count * rowBytes)) < 0) {
      return false;
    }
  }
  return true;
}

bool WriteTiles(TIFF* tiff, const TiffSpec& spec, const uint8_t* pixels, size_t pixelBytes) {
  const uint32_t size = spec.tileSize;
  TIFFSetField(tiff, TIFFTAG_TILEWIDTH, size);
  TIFFSetField(tiff, TIFFTAG_TILELENGTH, size);
  std::vector<uint8_t> tile(size_t{size} * size * pixelBytes);
  for (uint32_t y = 0; y < spec.height; y += size) {
    for (uint32_t x = 0; x < spec.width; x += size) {
      std::fill(tile.begin(), tile.end(), 0);
      for (uint32_t row = 0; row < size && y + row < spec.height; ++row) {
        for (uint32_t col = 0; col < size && x + col < spec.width; ++col) {
          const uint8_t* from = pixels + ((size_t{y} + row) * spec.width + x + col) * pixelBytes;
          std::copy(from, from + pixelBytes, tile.data() + (size_t{row} * size + col) * pixelBytes);
        }
      }
      if (TIFFWriteTile(tiff, tile.data(), x, y, 0, 0) < 0) return false;
    }
  }
  return true;
}

} // namespace

bool WriteTiff(const std::string& path, const TiffSpec& spec, const std::vector<uint8_t>& pixels, std::string& error) {
  const size_t pixelBytes = size_t{spec.samplesPerPixel} * spec.bitsPerSample / 8;
  const size_t rowBytes = pixelBytes * spec.width;
  if (pixels.size() != rowBytes * spec.height) {
    error = "pixel buffer does not match the image size";
    return false;
  }
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.c_str(), "w"));
  if (!tiff) {
    error = "cannot create " + path;
    return false;
  }
  TIFF* t = tiff.get();
  uint16_t photometric = spec.photometric;
  if (photometric == 0) photometric = spec.samplesPerPixel == 4 ? PHOTOMETRIC_SEPARATED : PHOTOMETRIC_MINISWHITE;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, spec.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, spec.height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spec.samplesPerPixel);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, spec.bitsPerSample);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
  if (photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, spec.compression);
  if (spec.compression == COMPRESSION_LZW) TIFFSetField(t, TIFFTAG_PREDICTOR, spec.predictor);
  if (spec.withResolution) {
    TIFFSetField(t, TIFFTAG_XRESOLUTION, spec.xResolution);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, spec.yResolution);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  const bool written = spec.tileSize != 0 ? WriteTiles(t, spec, pixels.data(), pixelBytes)
                                          : WriteStrips(t, spec, pixels.data(), rowBytes);
  if (!written || TIFFWriteDirectory(t) != 1) {
    error = "libtiff cannot encode " + path;
    return false;
  }
  return true;
}

} // namespace testkit
