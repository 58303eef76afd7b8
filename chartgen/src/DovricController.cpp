#include "DovricController.h"

#include "ControllerCodes.h"
#include "Report.h"

namespace chartgen {

namespace {

bool ListHolds(const int32_t* list, size_t capacity, int32_t value) {
  for (size_t i = 0; i < capacity && list[i] >= 0; ++i) {
    if (list[i] == value) return true;
  }
  return false;
}

// What a pipeline call answers when there is no instance to call it on.
constexpr uint32_t kNoInstance = 0x01000000;

} // namespace

IDovricController::~IDovricController() {
  if (handle_ != nullptr) {
    PipeEndJob();
    PipeDeleteInstance();
  }
  if (spooler_ != nullptr && !jobClosed_) spooler_->Abandon();
  spooler_.reset();
  binding_.module.Close();
}

uint32_t IDovricController::OpenPipeline(const char* modulePath, const char* settingsPath, const char* outputName) {
  spooler_ = MakeSpooler(outputName);
  if (spooler_ == nullptr || !spooler_->Open(outputName)) return kCtlOutputError;
  binding_.module = platform::Library::Open(modulePath == nullptr ? "" : modulePath);
  if (!binding_.module.IsLoaded()) {
    Report("HT module loading error");
    return kCtlModuleError;
  }
  if (!BindPipeline(binding_)) return kCtlModuleError;
  if (PipeCreateInstance(settingsPath) != 0) return kCtlCreateInstance;
  if (PipeStartJob() != 0) {
    PipeDeleteInstance();
    return kCtlStartJob;
  }
  return kCtlOk;
}

uint32_t IDovricController::Close() {
  if (handle_ == nullptr) return kCtlEndJob;
  const uint32_t ended = PipeEndJob();
  PipeDeleteInstance();
  if (ended != 0) return kCtlEndJob;
  // Every byte has reached the spooler once the instance is gone; the last of them may still
  // wait in a buffer, and a full disk shows only when they are stored.
  if (spooler_ == nullptr || !spooler_->Finish()) return kCtlEndJob;
  jobClosed_ = true;
  return kCtlOk;
}

uint32_t IDovricController::EndPage() { return PipeEndPage() != 0 ? kCtlEndPage : kCtlOk; }

int32_t IDovricController::ChannelCount(int32_t inkClass) { return inkClass == kInkClassColor ? 4 : 1; }

int32_t IDovricController::InkClassOfLayer(const ModeInts& mode, int32_t layer, int32_t chartId) {
  if (chartId != kChartIdWhMs && mode.layerCount == 1) return kInkClassColor;
  if (mode.whiteFlag != 0 && ListHolds(mode.whiteLayers, kLayerListCapacity, layer + 1)) return kInkClassWhite;
  if (mode.metallicFlag != 0 && ListHolds(mode.metallicLayers, kLayerListCapacity, layer + 1)) {
    return kInkClassMetallic;
  }
  return kInkClassColor;
}

bool IDovricController::HasColorLayer(const ModeInts& mode, int32_t layerCount, int32_t chartId) {
  for (int32_t l = 0; l < layerCount; ++l) {
    if (InkClassOfLayer(mode, l, chartId) == kInkClassColor) return true;
  }
  return false;
}

uint32_t IDovricController::PipeCreateInstance(const char* settingsPath) {
  return binding_.createInstance(&handle_, settingsPath, reinterpret_cast<TROV_ANY_SPOOL_FUNC>(&WriteToSpooler),
                                 spooler_.get());
}

uint32_t IDovricController::PipeDeleteInstance() {
  // A deleted instance is never deleted again, whatever the module answered.
  if (handle_ == nullptr) return kNoInstance;
  const uint32_t result = binding_.deleteInstance(handle_);
  handle_ = nullptr;
  return result;
}

uint32_t IDovricController::PipeStartJob() { return handle_ != nullptr ? binding_.startJob(handle_) : kNoInstance; }
uint32_t IDovricController::PipeEndJob() { return handle_ != nullptr ? binding_.endJob(handle_) : kNoInstance; }

uint32_t IDovricController::PipeStartPage(BASE_INFO* base, int32_t imageCount, IMAGE_INFO* images,
                                          int32_t conversionCount, TROV_CONVERT_INFO* conversions) {
  if (handle_ == nullptr) return kNoInstance;
  return binding_.startPage(handle_, base, imageCount, images, conversionCount, conversions);
}

uint32_t IDovricController::PipeEndPage() { return handle_ != nullptr ? binding_.endPage(handle_, 1) : kNoInstance; }

uint32_t IDovricController::PipeBandOut(int32_t areaCount, AreaInfo* areas, int32_t bitmapCount,
                                        BandBmpInfo* bitmaps) {
  if (handle_ == nullptr) return kNoInstance;
  return binding_.bandOut(handle_, areaCount, areas, bitmapCount, bitmaps);
}

} // namespace chartgen
