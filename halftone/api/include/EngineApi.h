#pragma once
// The controller's door to one halftone engine: every operation is named after the engine call it
// wraps and returns the engine's decimal code unchanged (0 success). The interface keeps the
// defaults shared by every engine; VexEngineApi runs the engine of this module.
#include <cstdint>

#include "EngineCallbackSet.h"
#include "EngineInstance.h"
#include "EngineRecords.h"
#include "SlutPackage.h"

namespace halftone {

class ApiTrace;

inline constexpr int32_t kEngineApiMaxInks = 20;
inline constexpr int32_t kOptionDutyEntries = 16;
inline constexpr int32_t kEngineNotSupported = 9999;
inline constexpr int32_t kEngineRefused = static_cast<int32_t>(0xFFFFFFFF);

// The controller's form of the engine option record.
struct OptionSetting {
  ColorAdjust color_adj;
  AbwpAdjust abwp_adj;
  const uint8_t* printer_id;
  const uint8_t* calib_table;
  int32_t multi_duty[kOptionDutyEntries];
  const uint8_t* user_spec_color;
};

// The controller's image record: the engine's without image_normalize.
struct ControllerImageRecord {
  int32_t input_type, element_size, pixel_offset, intent_offset, h_size_max;
};

// Codes by operation, the first of each range answering a missing instance.
namespace apicode {
inline constexpr int32_t kEndJobNoInstance = 70001;
inline constexpr int32_t kStartPageNoInstance = 80001, kStartPageFailed = 80002;
inline constexpr int32_t kEndPageNoInstance = 81001;
inline constexpr int32_t kHalftoneNoInstance = 90001, kHalftoneFailed = 90002;
inline constexpr int32_t kConvertNoInstance = 90501, kConvertFailed = 90502;
inline constexpr int32_t kOutBufNoInstance = 91001, kOutBufNoInks = 91002, kOutBufZero = 91003;
inline constexpr int32_t kInkBufNoInstance = 91501, kInkBufZero = 91502;
inline constexpr int32_t kDotCountNotSupported = 92003;
inline constexpr int32_t kDoubleGammaNoInstance = 92501, kDoubleGammaNoClass = 92502;
inline constexpr int32_t kColorDataNoInstance = 93002, kColorDataKind = 93003, kColorDataInput = 93004,
                         kColorDataInkSet = 93005, kColorDataClass = 93006, kColorDataStages = 93007;
inline constexpr int32_t kSlutGeneralNoInstance = 200001;
inline constexpr int32_t kSlutNoInstance = 210001, kSlutNullPointer = 210002, kSlutNoPackage = 1160001;
inline constexpr int32_t kBrsNoInstance = 3000001, kBrsRefused = 3000002;
inline constexpr int32_t kDataShiftNoInstance = 3010001, kDataShiftRefused = 3010002;
} // namespace apicode

class EngineApi {
public:
  virtual ~EngineApi() = default;
  virtual void SetLogger(ApiTrace* logger) { logger_ = logger; }
  virtual void SetEngineIndex(int32_t index) { engineIndex_ = index; }
  virtual int32_t VEX_CPR_GetDefaultValue(OptionSetting* option) = 0;
  virtual int32_t VEX_CPR_GetOutputColorOrderRough(int32_t, uint8_t*, const EngineCallbackSet*) {
    return kEngineNotSupported;
  }
  virtual int32_t VEX_CPR_CreateInstanceEx(const ControllerImageRecord* image, const EngineHalftoneRecord* halftone,
                                           const OptionSetting* option, const EngineCallbackSet* callbacks,
                                           int32_t outputKind) = 0;
  virtual int32_t VEX_CPR_DeleteInstance() = 0;
  virtual int32_t VEX_CPR_StartJob() = 0;
  virtual int32_t VEX_CPR_EndJob() = 0;
  virtual int32_t VEX_CPR_SetBRSFunc(const void*) { return kEngineNotSupported; }
  virtual int32_t VEX_CPR_SetDataShiftFunc(const void*) { return kEngineNotSupported; }
  virtual int32_t VEX_CPR_SetABRFunc() { return kEngineNotSupported; }
  virtual int32_t VEX_CPR_ResetSwitchingPos(const void* record) = 0;
  virtual int32_t VEX_CPR_StartPage() = 0;
  virtual int32_t VEX_CPR_Halftone(uint8_t* const* outRows, int32_t* table, const uint8_t* const* inRows,
                                   const uint8_t* const* intentRows, int32_t hSize, int32_t hOffset, int32_t vSize,
                                   int32_t vPosition) = 0;
  virtual int32_t VEX_CPR_ConvertColor(void* const* outRows, int32_t* out1, int32_t* out2, const uint8_t* const* inRows,
                                       const uint8_t* const* intentRows, int32_t hSize, int32_t hOffset, int32_t vSize,
                                       int32_t vPosition) = 0;
  // VEX_CPR_ConvertColor of the call [hOffset, hOffset + hSize) for a caller that reads back
  // only its input pixels [from, to): those get the values the whole call gives them. The engine
  // separates the stretch ConvertReach gives and leaves the rows' other columns as they were; the
  // trace shows the whole call. By default the whole call is made.
  virtual int32_t ConvertColorPart(void* const* outRows, int32_t* out1, int32_t* out2, const uint8_t* const* inRows,
                                   const uint8_t* const* intentRows, int32_t hSize, int32_t hOffset, int32_t from,
                                   int32_t to, int32_t vSize, int32_t vPosition) {
    (void)from, (void)to;
    return VEX_CPR_ConvertColor(outRows, out1, out2, inRows, intentRows, hSize, hOffset, vSize, vPosition);
  }
  // The input pixels [first, end) such a call reads and writes: the whole call by default.
  virtual void ConvertReach(int32_t hSize, int32_t hOffset, int32_t from, int32_t to, int32_t* first, int32_t* end) {
    (void)from, (void)to;
    *first = hOffset;
    *end = hOffset + hSize;
  }
  virtual int32_t VEX_CPR_EndPage() = 0;
  virtual int32_t VEX_CPR_GetOutputColorOrder(uint8_t* out) = 0;
  virtual int32_t VEX_CPR_GetOutputBufferSize(uint32_t* sizes, int32_t count) = 0;
  virtual int32_t VEX_CPR_GetInkBufferSize(uint32_t* size) = 0;
  virtual int32_t VEX_CPR_GetDotCount(uint32_t* out, int32_t unit, int32_t count) = 0;
  virtual int32_t VEX_CPR_GetDotCount64(uint64_t* out, int32_t count) = 0;
  virtual int32_t VEX_CPR_GetDoubleGamma(int32_t* lut0, int32_t* lut255, int32_t* sml0, int32_t* sml255,
                                         int32_t count) = 0;
  virtual int32_t VEX_CPR_SetValue(int32_t kind, const void* data) = 0;
  virtual int32_t GetDetailError(int32_t* out) = 0;
  // Plane copy for ink-plane input: row i of `outRows` (row-major, ink within row) takes n bytes
  // of the input row the ink index map names for its ink.
  virtual int32_t CopyMappedPlanes(uint8_t* const* outRows, int32_t* outOffset, int32_t* outSize,
                                   const uint8_t* const* inRows, int32_t width, int32_t n, int32_t offset,
                                   int32_t rows, int32_t inks, int32_t step);
  virtual int32_t VEX_CPR_GetSlut(void** package, int32_t* size) = 0;
  virtual int32_t VEX_CPR_GetColorConvertData(uint8_t* out, const uint8_t* colour,
                                              const ControllerImageRecord* image) = 0;
  virtual void SetInkIndexMap(const int32_t* map, int32_t count);
  virtual void SetInkElement(int32_t value) { inkElement_ = value; }

  int32_t InkElement() const { return inkElement_; }
  int32_t EngineIndex() const { return engineIndex_; }
  const VEX_CPR_JOB_SETTING& JobSetting() const { return jobSetting_; }

protected:
  ApiTrace* logger_ = nullptr;
  int32_t inkIndexMap_[kEngineApiMaxInks] = {};
  int32_t inkElement_ = 2;
  int32_t engineIndex_ = 0;
  VEX_CPR_JOB_SETTING jobSetting_{};
};

// The engine of this module behind the interface.
class VexEngineApi final : public EngineApi {
public:
  int32_t VEX_CPR_GetDefaultValue(OptionSetting* option) override;
  int32_t VEX_CPR_GetOutputColorOrderRough(int32_t id, uint8_t* out, const EngineCallbackSet* callbacks) override;
  int32_t VEX_CPR_CreateInstanceEx(const ControllerImageRecord* image, const EngineHalftoneRecord* halftone,
                                   const OptionSetting* option, const EngineCallbackSet* callbacks,
                                   int32_t outputKind) override;
  int32_t VEX_CPR_DeleteInstance() override;
  int32_t VEX_CPR_StartJob() override;
  int32_t VEX_CPR_EndJob() override;
  int32_t VEX_CPR_SetBRSFunc(const void* record) override;
  int32_t VEX_CPR_SetDataShiftFunc(const void* record) override;
  int32_t VEX_CPR_SetABRFunc() override;
  int32_t VEX_CPR_ResetSwitchingPos(const void* record) override;
  int32_t VEX_CPR_StartPage() override;
  int32_t VEX_CPR_Halftone(uint8_t* const* outRows, int32_t* table, const uint8_t* const* inRows,
                           const uint8_t* const* intentRows, int32_t hSize, int32_t hOffset, int32_t vSize,
                           int32_t vPosition) override;
  int32_t VEX_CPR_ConvertColor(void* const* outRows, int32_t* out1, int32_t* out2, const uint8_t* const* inRows,
                               const uint8_t* const* intentRows, int32_t hSize, int32_t hOffset, int32_t vSize,
                               int32_t vPosition) override;
  int32_t ConvertColorPart(void* const* outRows, int32_t* out1, int32_t* out2, const uint8_t* const* inRows,
                           const uint8_t* const* intentRows, int32_t hSize, int32_t hOffset, int32_t from, int32_t to,
                           int32_t vSize, int32_t vPosition) override;
  void ConvertReach(int32_t hSize, int32_t hOffset, int32_t from, int32_t to, int32_t* first, int32_t* end) override;
  int32_t VEX_CPR_EndPage() override;
  int32_t VEX_CPR_GetOutputColorOrder(uint8_t* out) override;
  int32_t VEX_CPR_GetOutputBufferSize(uint32_t* sizes, int32_t count) override;
  int32_t VEX_CPR_GetInkBufferSize(uint32_t* size) override;
  int32_t VEX_CPR_GetDotCount(uint32_t* out, int32_t unit, int32_t count) override;
  int32_t VEX_CPR_GetDotCount64(uint64_t* out, int32_t count) override;
  int32_t VEX_CPR_GetDoubleGamma(int32_t* lut0, int32_t* lut255, int32_t* sml0, int32_t* sml255,
                                 int32_t count) override;
  int32_t VEX_CPR_SetValue(int32_t kind, const void* data) override;
  int32_t GetDetailError(int32_t* out) override;
  int32_t VEX_CPR_GetSlut(void** package, int32_t* size) override;
  int32_t VEX_CPR_GetColorConvertData(uint8_t* out, const uint8_t* colour, const ControllerImageRecord* image) override;

  EngineInstance* Instance() const { return instance_; }
  const SlutGeneralValue& SlutGeneral() const { return slutGeneral_; }

private:
  EngineInstance* instance_ = nullptr;
  SlutGeneralValue slutGeneral_{};
};

} // namespace halftone
