#pragma once
// One controller's resource side: the source chosen by the print-mode index (the resource file,
// or the replacement table over it for modes above 100000000) and, when the job needs it, the
// colour-conversion data that reads through the conversion cache. Targets of the engine's
// resource-read and resource-release callbacks.
#include <cstdint>
#include <memory>
#include <optional>

#include "ColorConvertData.h"
#include "InitRecord.h"
#include "resource/CResourceBase.h"
#include "resource/CResourceEdit.h"

namespace halftone {

inline constexpr int32_t kReadModeConverted = 255; // the normal mode
inline constexpr int32_t kReadModePlain = 0;       // the controller's pre-creation pass

class ResourceManager {
public:
  explicit ResourceManager(const ColorConverterCalls* converter = &kColorConverterCalls) : converter_(converter) {}

  // 0x0A000000 null path or a path or folder of 260 characters or more; the source's Open code;
  // 0x09000000 when the conversion data cannot be made.
  TrovResult Init(int32_t printModeIndex, const char* resourcePath, const char* folder, const InitRecord& record);
  ResourceSource* Select(int32_t id);
  uint8_t* ReadResource(uint32_t id, uint32_t* size);
  int32_t ReleaseResource(const void* buffer);
  // The identity of what ReadResource answers (ResourceSource::Identity); null while reads are
  // converted, as converted resources belong to this controller's conversion cache.
  std::shared_ptr<const void> SourceIdentity();
  // 1 when a re-initialisation with this record must rebuild the conversion data.
  int32_t ReInitCheck(const InitRecord& record);
  // After a re-initialisation that kept the conversion data: its record becomes this one.
  void Repoint(const InitRecord& record) {
    if (colourData_) colourData_->Repoint(record);
  }

  void SetReadMode(int32_t mode) { readMode_ = mode; }
  int32_t ReadMode() const { return readMode_; }
  ResourceSource* Current() const { return current_; }
  ColorConvertData* ColourData() const { return colourData_.get(); }
  bool UsesReplacementTable() const { return current_ != nullptr && current_ == edit_.get(); }

private:
  TrovResult CreateColorConvertData(const InitRecord& record);

  // Held in place: every controller has a resource file source.
  std::optional<CResourceBase> base_;
  std::unique_ptr<CResourceEdit> edit_;
  ResourceSource* current_ = nullptr;
  std::unique_ptr<ColorConvertData> colourData_;
  const ColorConverterCalls* converter_;
  int32_t readMode_ = kReadModeConverted;
  char path_[kResourcePathCapacity] = {};
  char folder_[kResourcePathCapacity] = {};
};

} // namespace halftone
