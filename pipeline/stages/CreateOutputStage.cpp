#include <new>

#include "Ct3OutputStage.h"
#include "MicroweaveStage.h"

namespace pipeline {

namespace {

// Spool types 5-7 (command-language packets, tagged and plain raster lines) are not part of this
// library yet: their stage refuses the job at Initialize.
class UnsupportedOutputStage final : public OutputStageBase {
public:
  explicit UnsupportedOutputStage(int32_t spoolType) : spoolType_(spoolType) {}
  TrovResult Initialize(int32_t, void (*)(), void*) override {
    Report("output stage of spool type %d is not supported\n", spoolType_);
    return TROV_ERR_PARAM_NOT_SUPPORT;
  }

private:
  int32_t spoolType_;
};

} // namespace

std::unique_ptr<OutputStage> CreateOutputStage(int32_t spoolType, int32_t, const int32_t*) {
  try {
    if (spoolType == 5) return std::make_unique<Ct3OutputStage>();
    if (spoolType >= 5 && spoolType <= 7) return std::make_unique<UnsupportedOutputStage>(spoolType);
    return std::make_unique<MicroweaveStage>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

} // namespace pipeline
