#pragma once
// A page's intermediate images as headerless ".RAW" files (one per print head, or one for a
// colour-converted image) with a ".ini" text that names their geometry and files, for inspection
// with an image viewer. Files are opened and closed for every operation; a dump never changes the
// printed output. Results: 0 (also while off), TROV_ERR_PARAM, TROV_ERR_MEMORY, TROV_ERR_SPOOL.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "TrovErrors.h"

namespace pipeline {

inline constexpr int32_t kImageDumpMaxFiles = 20;
inline constexpr int32_t kImageDumpMaxInks = 20;

struct ImageDumpPage {
  int32_t dataType = 0; // 0 halftoned head image, 1 colour-converted image
  int16_t hResolution = 0;
  int16_t vResolution = 0;
  int32_t width = 0;
  int32_t height = 0;
  int16_t inkNum = 0;
  std::array<int32_t, kImageDumpMaxInks> inkCodes{};
  int16_t headNum = 0;
  int16_t bitsPerPixel = 0;
  int32_t bytesToNextColor = 0;
  int32_t bytesToNextPixel = 0;
  int32_t bytesToNextLine = 0;
  int32_t bytesPerColorLine = 0;
};

class ImageDump {
public:
  void Reset(bool on);
  // lineBytes: the second form's bytes to the next line (0: the first form).
  TrovResult OpenHeadImage(const char* folder, const char* name, int32_t hResolution, int32_t vResolution,
                           int32_t width, int32_t height, int32_t inkNum, const int32_t* inkCodes,
                           int32_t bitsPerPixel, int32_t lineBytes = 0);
  // pixelBytes: the second form's input bytes to the next pixel (0: the first form).
  TrovResult OpenConvImage(const char* folder, const char* name, int32_t width, int32_t height, int32_t inkNum,
                           const int32_t* inkCodes, int32_t convIndex, int32_t hResolution, int32_t vResolution,
                           int32_t pixelBytes = 0);
  TrovResult WriteLines(const uint8_t* source, int32_t firstLine, int32_t colorLineBytes, int32_t lineCount,
                        int32_t inkNum, int64_t planeDistance);
  TrovResult PadPage();

  bool IsOn() const { return on_; }
  const ImageDumpPage& Page() const { return page_; }
  int32_t PageCounter() const { return pageCounter_; }
  int32_t LinesWritten() const { return linesWritten_; }
  const std::string& FileName(int32_t k) const { return fileNames_[static_cast<size_t>(k)]; }
  const std::string& DescriptionName() const { return description_; }

private:
  TrovResult StartPage(int32_t inkNum, const int32_t* inkCodes);
  TrovResult WriteDescription(const char* folder, const char* name);

  std::array<std::string, kImageDumpMaxFiles> fileNames_;
  std::string description_;
  bool on_ = false;
  ImageDumpPage page_;
  int32_t pageCounter_ = 0;
  std::vector<uint8_t> blankLine_;
  int32_t linesWritten_ = 0;
};

} // namespace pipeline
