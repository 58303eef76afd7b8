#pragma once
// The controller's own copies of the page records it reads: the pipeline frees them after
// HTIF_Initialize, so the record every later call reads points into these.
#include <cstdint>
#include <vector>

#include "HtifInterface.h"
#include "InitRecord.h"

namespace halftone {

inline constexpr int32_t kMaxChannelCodes = 20;

class PageCopies {
public:
  // Checks every record of the caller's page, then makes `record` the caller's record
  // (CopyInitParam) with each page record it points to replaced by a copy held here: the page,
  // the conversion with its ink codes and custom parameters, the images it names (the
  // conversion's, the CCC entries', the code-18 ones) with their channel codes, and the CCC
  // entries with their lists. The other conversions and images are not read after the
  // initialisation, so they are checked and not copied. 0x0A000000 when a count is negative, or
  // an index or channel count is outside its list.
  TrovResult Copy(const HTIF_INIT_PARAM& param, InitRecord& record);

private:
  struct ImageCopy {
    int32_t index = -1;
    IMAGE_INFO info{};
    int32_t codes[kMaxChannelCodes] = {};
  };
  // The copy of page image `index`, made on its first request. The conversion's image has its
  // place here; `otherImages_` is given room for every other request first, so that the
  // addresses given out stay put.
  const IMAGE_INFO* ImageCopyOf(const HTIF_INIT_PARAM& param, int32_t index);

  BASE_INFO page_{};
  ImageCopy conversionImage_;
  std::vector<ImageCopy> otherImages_;
  TROV_CONVERT_INFO conversion_{};
  int32_t inkCodes_[kHtifMaxInks] = {};
  // The conversion's custom parameters and their values (8-byte cells hold i32 and f64 values
  // alike): in place for as many as a conversion usually has, in the vectors beyond that.
  static constexpr size_t kParamsInPlace = 8, kCellsInPlace = 32;
  TROV_CUSTOM_PARAM paramsInPlace_[kParamsInPlace] = {};
  uint64_t cellsInPlace_[kCellsInPlace] = {};
  std::vector<TROV_CUSTOM_PARAM> customParams_;
  std::vector<uint64_t> customValues_;
  std::vector<CCC> cccEntries_;
  std::vector<int32_t> cccLists_; // each entry's indexes, then its values
};

} // namespace halftone
