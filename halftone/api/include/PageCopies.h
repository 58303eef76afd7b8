#pragma once
// The controller's own copies of the caller's page records: the pipeline frees them after
// HTIF_Initialize, so the record every later call reads points into these.
#include <cstdint>
#include <vector>

#include "HtifInterface.h"
#include "InitRecord.h"

namespace halftone {

inline constexpr int32_t kMaxChannelCodes = 20;

class PageCopies {
public:
  // 0x0A000000 when a count is negative, or an index or channel count is outside its list.
  TrovResult Copy(const HTIF_INIT_PARAM& param);
  // The caller's record with its page pointers replaced by the copies.
  const HTIF_INIT_PARAM& Param() const { return param_; }
  const std::vector<IMAGE_INFO>& Images() const { return images_; }

private:
  HTIF_INIT_PARAM param_{};
  BASE_INFO page_{};
  // Every engine instance of a page makes these copies at its start, so each list lives in one
  // block sized before it is filled (the records point into it) rather than a block per entry.
  std::vector<IMAGE_INFO> images_;
  std::vector<int32_t> channelCodes_; // kMaxChannelCodes per image
  std::vector<TROV_CONVERT_INFO> conversions_;
  std::vector<int32_t> inkCodes_;
  std::vector<TROV_CUSTOM_PARAM> customParams_;
  std::vector<uint64_t> customValues_; // 8-byte cells hold i32 and f64 values alike
  std::vector<CCC> cccEntries_;
  std::vector<int32_t> cccIndexes_, cccValues_;
};

} // namespace halftone
