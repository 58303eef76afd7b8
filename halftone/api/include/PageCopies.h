#pragma once
// The controller's own copies of the caller's page records: the pipeline frees them after
// HTIF_Initialize, so the record every later call reads points into these.
#include <cstdint>
#include <memory>

#include "HtifInterface.h"
#include "InitRecord.h"

namespace halftone {

inline constexpr int32_t kMaxChannelCodes = 20;

struct PageRecordCopy;

class PageCopies {
public:
  // 0x0A000000 when a count is negative, or an index or channel count is outside its list.
  TrovResult Copy(const HTIF_INIT_PARAM& param);
  // The caller's record with its page pointers replaced by the copies.
  const HTIF_INIT_PARAM& Param() const { return param_; }

private:
  HTIF_INIT_PARAM param_{};
  // Every controller of a page (each conversion times each halftone worker) is given the same
  // page records: they share one copy of them, which nothing writes once it is made.
  std::shared_ptr<const PageRecordCopy> records_;
};

} // namespace halftone
