#include "EngineError.h"

#include <atomic>

namespace halftone {
namespace {
// Named by the engine as its one process-wide cell; atomic because all workers write it.
std::atomic<int32_t> lastErrorCode{0};
constexpr const char* kEmptyText = "";
} // namespace

void RecordEngineError(int32_t code) {
  if (code == 0) {
    lastErrorCode.store(0, std::memory_order_relaxed);
    return;
  }
  int32_t expected = 0;
  lastErrorCode.compare_exchange_strong(expected, code, std::memory_order_relaxed);
}

int32_t LastEngineError() { return lastErrorCode.load(std::memory_order_relaxed); }
const char* LastEngineErrorText() { return kEmptyText; }

} // namespace halftone
