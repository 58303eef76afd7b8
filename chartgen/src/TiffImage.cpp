#include "TiffImage.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ChartgenMessages.h"
#include "Report.h"
#include "platform/FileSystem.h"

namespace chartgen {

namespace {

// libtiff fills in TIFF 6.0's default RowsPerStrip for a file that has none, so whether the file
// has the tag is read from the directory entries themselves.
bool DirectoryHasTag(TIFF* tiff, uint16_t wanted) {
  const int fd = TIFFFileno(tiff);
  const bool big = TIFFIsBigTIFF(tiff) != 0;
  const bool swapped = TIFFIsByteSwapped(tiff) != 0;
  const uint64_t offset = TIFFCurrentDirOffset(tiff);
  const size_t countSize = big ? 8 : 2;
  const size_t entrySize = big ? 20 : 12;
  uint64_t count = 0;
  if (big) {
    if (::pread(fd, &count, 8, static_cast<off_t>(offset)) != 8) return false;
    if (swapped) TIFFSwabLong8(&count);
  } else {
    uint16_t shortCount = 0;
    if (::pread(fd, &shortCount, 2, static_cast<off_t>(offset)) != 2) return false;
    if (swapped) TIFFSwabShort(&shortCount);
    count = shortCount;
  }
  count = std::min<uint64_t>(count, 0xFFFF); // more than a classic directory can hold are not looked at
  std::vector<uint8_t> entries(count * entrySize);
  const ssize_t read = ::pread(fd, entries.data(), entries.size(), static_cast<off_t>(offset + countSize));
  if (read < 0) return false;
  for (size_t at = 0; at + entrySize <= static_cast<size_t>(read); at += entrySize) {
    uint16_t tag = 0;
    std::memcpy(&tag, entries.data() + at, sizeof tag);
    if (swapped) TIFFSwabShort(&tag);
    if (tag == wanted) return true;
  }
  return false;
}

bool ReadRequiredTags(TIFF* tiff, TiffImage& image) {
  uint16_t compression = 0;
  const bool ok = TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &image.width) == 1 &&
                  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &image.height) == 1 &&
                  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &image.photometric) == 1 &&
                  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &image.samplesPerPixel) == 1 &&
                  TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &image.bitsPerSample) == 1 &&
                  DirectoryHasTag(tiff, TIFFTAG_ROWSPERSTRIP) &&
                  TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &image.rowsPerStrip) == 1 &&
                  TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression) == 1 &&
                  TIFFGetField(tiff, TIFFTAG_PLANARCONFIG, &image.planarConfig) == 1;
  image.compression = compression;
  return ok;
}

void ReadOptionalTags(TIFF* tiff, TiffImage& image) {
  if (image.compression == COMPRESSION_LZW) TIFFGetField(tiff, TIFFTAG_PREDICTOR, &image.predictor);
  TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &image.xResolution);
  TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &image.yResolution);
  TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &image.resolutionUnit);
  TIFFGetField(tiff, TIFFTAG_MINSAMPLEVALUE, &image.minSampleValue);
  TIFFGetField(tiff, TIFFTAG_MAXSAMPLEVALUE, &image.maxSampleValue);
}

// The strip layout, checked so that the buffer it sizes can be had and every strip fits in it.
bool ReadStripLayout(TIFF* tiff, TiffImage& image) {
  const uint32_t rows = image.rowsPerStrip < image.height ? image.rowsPerStrip : image.height;
  const tmsize_t stripSize = TIFFVStripSize(tiff, rows);
  const uint64_t stripCount = TIFFNumberOfStrips(tiff);
  if (stripSize <= 0 || stripCount == 0 || static_cast<uint64_t>(stripSize) > UINT32_MAX ||
      stripCount * static_cast<uint64_t>(stripSize) > kMaxImageBytes) {
    return false;
  }
  image.stripCount = static_cast<uint32_t>(stripCount);
  image.stripSize = static_cast<uint32_t>(stripSize);
  return true;
}

} // namespace

PixelBytes AllocatePixels(uint64_t bytes, bool zeroed) {
  if (bytes > SIZE_MAX) return nullptr;
  const size_t size = static_cast<size_t>(bytes);
  return zeroed ? common::AllocateZeroed(size) : common::AllocateUncleared(size);
}

TiffStripReader::TiffStripReader() : previousWarnings_(TIFFSetWarningHandler(TiffWarningHandler)) {}

TiffStripReader::~TiffStripReader() {
  if (tiff_ != nullptr) TIFFClose(tiff_);
  TIFFSetWarningHandler(previousWarnings_);
}

int32_t TiffStripReader::Open(const char* path, TiffImage& image) {
  path_ = path;
  // Opened here rather than by TIFFOpen, so that a FIFO or a device in a patch's place is refused
  // as a file that cannot be opened instead of being waited on or read for ever.
  const int fd = platform::OpenRegularFile(path, O_RDONLY);
  tiff_ = fd < 0 ? nullptr : TIFFFdOpen(fd, path, "r");
  if (tiff_ == nullptr) {
    if (fd >= 0) ::close(fd); // TIFFClose closes it, but a failed TIFFFdOpen leaves it open
    Report(kMsgTiffOpen, path);
    return kTiffError;
  }
  // Tiles are not strips: such a file is refused like one without its strip tags.
  if (!ReadRequiredTags(tiff_, image) || TIFFIsTiled(tiff_)) {
    Report(kMsgTiffFormat, path);
    return kTiffError;
  }
  const bool layoutOk = ReadStripLayout(tiff_, image);
  ReadOptionalTags(tiff_, image);
  if (!layoutOk) {
    Report(kMsgTiffFormat, path);
    return kTiffError;
  }
  stripSize_ = image.stripSize;
  return kTiffOk;
}

bool TiffStripReader::ReadStrip(uint32_t strip, uint8_t* slot) {
  const tmsize_t read = TIFFReadEncodedStrip(tiff_, strip, slot, stripSize_);
  if (read == -1) {
    Report(kMsgTiffRead, path_.c_str());
    return false;
  }
  const uint32_t written = static_cast<uint32_t>(std::clamp<tmsize_t>(read, 0, stripSize_));
  std::memset(slot + written, 0, stripSize_ - written);
  return true;
}

int32_t LoadTiff(const char* path, TiffImage& image) {
  TiffStripReader reader;
  if (reader.Open(path, image) != kTiffOk) return kTiffError;
  // Each strip is decoded over its slot; only what a (last, shorter) strip leaves is zeroed, so
  // that the image is not cleared once before it is written.
  image.data = AllocatePixels(image.DataSize(), false);
  if (!image.data) {
    Report(kMsgTiffRead, path);
    return kTiffError;
  }
  for (uint32_t strip = 0; strip < image.stripCount; ++strip) {
    if (!reader.ReadStrip(strip, image.data.get() + uint64_t{strip} * image.stripSize)) {
      image.data.reset();
      return kTiffError;
    }
  }
  return kTiffOk;
}

void ResetTiffImage(TiffImage& image) { image = TiffImage{}; }

void TiffWarningHandler(const char* module, const char* format, va_list args) {
  if (module != nullptr) ReportError("%s: ", module);
  ReportError("Warning, ");
  ReportErrorV(format, args);
  ReportError(".\n");
}

} // namespace chartgen
