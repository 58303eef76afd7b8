#pragma once
// The object behind an HTIF_ handle: one conversion of a page turned into engine work. The base
// copies the initialisation record, reads the ink sets and settings, creates and starts the
// engines and computes the row geometry; the variants add the page and band operations.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "EngineApi.h"
#include "HtifInterface.h"
#include "InitRecord.h"
#include "PageCopies.h"
#include "PlaneMask.h"
#include "resource/ResourceManager.h"

namespace halftone {

inline constexpr int32_t kMaxListCodes = 20;
inline constexpr int32_t kRowsPerStep = 2;
inline constexpr int32_t kModeConvert = 1;
inline constexpr int32_t kModeHalftone = 3;
inline constexpr int32_t kModeConvertOnly = 0x10000001;
inline constexpr TrovResult kEngineCodeFlag = 0x7F100000;
inline constexpr TrovResult kInternalError = 0x7F000000;
inline constexpr size_t kMessageCapacity = 1024;

// The controller's horizontal maps: output pixel i reads source pixel pixel[i] at byte byte[i].
struct RowMaps {
  int32_t scale = 100; // percent
  int32_t hSizeMax = 0; // destination pixels
  std::vector<int32_t> byteOffset, pixelIndex;
};
// 0x09000000 when the maps cannot be had.
TrovResult BuildRowMaps(RowMaps& maps, int32_t scale, int32_t width, int32_t bytesPerPixel, int32_t hSizeMax);
// Destination pixel k at d + k * step: pixels before left (scaled) and from right to width
// (scaled) take fill, those between the mapped source, those past the width up to h_size_max
// repeat the last one. Map positions off the source take fill.
TrovResult ExpandRow8(const RowMaps& maps, uint8_t* d, const uint8_t* src, int32_t left, int32_t right, int32_t width,
                      int32_t step, int32_t bpp, int32_t xOffset, uint8_t fill);

// A list of ink codes (at most 20).
struct CodeList {
  int32_t count = 0;
  int32_t codes[kMaxListCodes] = {};
  int32_t Find(int32_t code) const;
};

// The engine's code e as a pipeline result.
inline TrovResult EngineFailure(int32_t e) { return static_cast<uint32_t>(e) | kEngineCodeFlag; }

class HalftoneController {
public:
  HalftoneController(bool engine1, bool engine2) : enabled_{engine1, engine2} {}
  virtual ~HalftoneController();
  HalftoneController(const HalftoneController&) = delete;
  HalftoneController& operator=(const HalftoneController&) = delete;

  virtual TrovResult StartPage(void* switchRecord) = 0;
  virtual TrovResult DoConvertColor(HTIF_DO_PARAM* param, HTIF_DO_OUTPUT* output) = 0;
  virtual TrovResult DoHalftone(HTIF_DO_PARAM* param, HTIF_DO_OUTPUT* output, int32_t remainder) = 0;
  virtual TrovResult EndPage() = 0;
  virtual TrovResult GetColorConvertData(uint8_t* out, const void* colour);
  virtual TrovResult GetInputBufferSize(uint32_t* size, int32_t rows) = 0;
  virtual TrovResult GetInputBufferExpansion(uint32_t* out) = 0;
  virtual TrovResult GetIntentBufferSize(uint32_t* size, int32_t rows) = 0;
  virtual TrovResult GetCCCBufferSize(uint32_t* size, int32_t rows) = 0;
  virtual void CreateEngines();
  virtual void DestroyEngines();
  virtual TrovResult GatherRowsNoLimit(HTIF_DO_PARAM*, int32_t, int32_t) { return TROV_OK; }
  virtual TrovResult GatherRows(HTIF_DO_PARAM* param, int32_t rows, int32_t applyInkLimit) = 0;
  virtual void SetRowPointers(int32_t rows) = 0;

  TrovResult InitializeController(const HTIF_INIT_PARAM* initParam);
  // Stores 1 in need when an initialisation with this record must rebuild the engines.
  TrovResult CheckReInit(const InitRecord& record, uint32_t* need);
  TrovResult GetDoubleGammaValues(int32_t count, int32_t* dg0, int32_t* dg255);
  TrovResult GetDoubleGammaOrg(int32_t* lut0, int32_t* lut255, int32_t* dg0, int32_t* dg255, int32_t count);
  void DeleteResource();

  // Engine access for the exports.
  EngineApi* Engine(int32_t index) const { return engines_[index].get(); }
  void SetEngineFactory(std::unique_ptr<EngineApi> (*factory)()) { factory_ = factory; }

  int32_t vPosition = 0;
  int32_t gathered = 0; // rows gathered and not processed
  int32_t rowsPerStep = kRowsPerStep;
  int32_t outputInkCount = 0;
  int32_t outputRowBytesPerInk = 0;
  int32_t outputRowBytes = 0;
  int32_t inkOrderCount = 0;
  uint8_t inkOrder[16] = {};
  const char* Message() const { return message_; }
  int32_t InputWidth() const { return Image() != nullptr ? Image()->image_size_x : 0; }

protected:
  void ErrorLog(const char* text);
  TrovResult FetchInkSets();
  TrovResult InitializeResources();
  TrovResult SetupEngineRecords(ControllerImageRecord& image, EngineHalftoneRecord& halftone, int32_t& scale,
                                int32_t& bits) const;
  TrovResult CreateEngineInstances();
  TrovResult StartEngineJobs();
  TrovResult EndEngineJobs();
  TrovResult PublishOutputOrder();
  TrovResult ComputeGeometry();
  TrovResult CopyConversion();
  const IMAGE_INFO* Image() const { return record_.image; }

  std::unique_ptr<EngineApi> engines_[2];
  bool enabled_[2];
  int32_t jobStarted_[2] = {};
  std::unique_ptr<EngineApi> (*factory_)() = nullptr;

  HTIF_INIT_PARAM param_{};
  PageCopies copies_;
  InitRecord record_;
  DiagLog* log_ = nullptr;
  char message_[kMessageCapacity] = {};
  int32_t mode_ = 0;

  ControllerImageRecord image_{};
  EngineHalftoneRecord halftone_{};
  OptionSetting options_[2]{};
  EngineCallbackSet callbacks_{};
  std::unique_ptr<ResourceManager> resources_;
  std::string folder_, resourcePath_;

  CodeList printerInks_, sourceInks_, htOutputInks_, htInputInks_, inputChannels_;
  int32_t channelCodes_[16] = {};
  int32_t channelCount_ = 0, mappedCount_ = 0;
  CodeList conversionInks_;
  int32_t imageIndex_ = 0, colorReproduction_ = 0, convIndex_ = 0;
  int32_t outputSlot_[kMaxListCodes] = {}, inputSlot_[kMaxListCodes] = {};
  bool attributePlane_ = false;

  int32_t width_ = 0, inputRowBytes_ = 0, bits_ = 8, scale_ = 100;
  bool halfWidth_ = false, interleaved_ = false;
  RowMaps maps_;
  PlaneMask planeMask_;
};

// The single-engine controller: up to two input rows gathered per call into its own buffers.
class SingleEngineController final : public HalftoneController {
public:
  SingleEngineController() : HalftoneController(true, false) {}
  TrovResult StartPage(void* switchRecord) override;
  TrovResult DoConvertColor(HTIF_DO_PARAM* param, HTIF_DO_OUTPUT* output) override;
  TrovResult DoHalftone(HTIF_DO_PARAM* param, HTIF_DO_OUTPUT* output, int32_t remainder) override;
  TrovResult EndPage() override;
  TrovResult GetInputBufferSize(uint32_t* size, int32_t rows) override;
  TrovResult GetInputBufferExpansion(uint32_t*) override { return TROV_OK; }
  TrovResult GetIntentBufferSize(uint32_t* size, int32_t rows) override;
  TrovResult GetCCCBufferSize(uint32_t* size, int32_t rows) override;
  TrovResult GatherRows(HTIF_DO_PARAM* param, int32_t rows, int32_t applyInkLimit) override;
  void SetRowPointers(int32_t rows) override;

  TrovResult ExpandRow8(uint8_t* d, const uint8_t* src, int32_t left, int32_t right, int32_t width, int32_t step,
                        int32_t bpp, int32_t xOffset, uint8_t fill) const {
    return halftone::ExpandRow8(maps_, d, src, left, right, width, step, bpp, xOffset, fill);
  }

private:
  TrovResult SetOutputLinePointers(HTIF_DO_OUTPUT* output, int32_t rows, int32_t height,
                                   std::vector<uint8_t*>& table) const;
  int64_t ScaledRowBytes() const { return static_cast<int64_t>(scale_) * inputRowBytes_ / 100; }

  std::vector<uint8_t> input_, intent_;
  std::vector<const uint8_t*> inputRows_;
  const uint8_t* intentRows_[2] = {};
  std::vector<uint8_t*> outputRows_;
  int32_t clipLeft_ = 0, clipWidth_ = 0;
};

} // namespace halftone
