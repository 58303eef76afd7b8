#pragma once
// The colour converter: holds one colour LUT block and produces its converted block, through the
// profile route and the per-channel callback route, stored packed when that pays. Failures are
// thrown as plain 32-bit codes inside and returned by the C-style entry points.
#include <cstdint>
#include <memory>
#include <vector>

#include "color/PackedLutData.h"

namespace lut {
class LutTableView;
}

namespace color {

inline constexpr int32_t CNV_OK = 0;
inline constexpr int32_t CNV_ERR_NO_MEMORY = 0x10001;
inline constexpr int32_t CNV_ERR_NULL_ARGUMENT = 0x20001;
inline constexpr int32_t CNV_ERR_BAD_LUT = 0x20002;
inline constexpr int32_t CNV_ERR_SIZE = 0x20003;
inline constexpr int32_t CNV_ERR_NO_CHANNEL = 0x20004;
inline constexpr int32_t CNV_ERR_UNSUPPORTED = 0x20005;
inline constexpr int32_t CNV_ERR_PROFILE = 0x20006;
inline constexpr int32_t CNV_ERR_BAD_FLAG = 0x20007;
inline constexpr int32_t CNV_ERR_EMPTY = 0x30001;
inline constexpr int32_t CNV_ERR_UNKNOWN = 0x7FFFFFFF;

inline constexpr int32_t CNV_ITEM_LUT = 0x1000000;
inline constexpr int32_t CNV_ITEM_KEEP_UNPACKED = 0x1000001;
inline constexpr int32_t CNV_ITEM_TABLE = 0x1000002;
inline constexpr int32_t CNV_ITEM_CALLBACK = 0x1000003;
inline constexpr int32_t CNV_ITEM_CONVERTED = 0x1000004;

inline constexpr int32_t kBuildProfileRoute = 1;
inline constexpr int32_t kBuildCallbackRoute = 2;

// Codes of the callback run, all reported by the build as CNV_ERR_EMPTY.
inline constexpr int32_t kCallbackNoEntries = 0x400001;
inline constexpr int32_t kCallbackFailed = 0x400002;
inline constexpr int32_t kCallbackNoMemory = 0x400003;

using ChannelValueCallback = int32_t (*)(uint8_t colourCode, uint8_t outputChannels, const uint8_t* outputCodes,
                                         int32_t* nodeValues, int32_t* value, void* userData);

struct ChannelEntry {
  uint8_t colourCode = 0;
  uint8_t position = 0;
  ChannelValueCallback callback = nullptr;
};

class ColorConverter {
public:
  int32_t Load(const void* block, int32_t length, void* userData);
  int32_t Clear();
  int32_t GetItem(int32_t id, uint32_t* size, void* buffer);
  int32_t SetItem(int32_t id, int32_t colourCode, int32_t length, const void* data);
  int32_t Build(int32_t flags);

  uint32_t OutputChannels() const { return outputChannels_; }
  uint32_t InputChannels() const { return inputChannels_; }
  // 1: the loaded LUT is 8-bit (clut), 2: 16-bit (wlut), 0: nothing loaded.
  int32_t DepthMode() const { return depthMode_; }

private:
  void LoadLutBlock(const uint8_t* block, int32_t length, lut::LutTableView& view);
  void ReplaceLut(int32_t length, const void* data);
  void SetTableData(int32_t length, const void* data);
  void RegisterCallback(int32_t colourCode, const void* data);
  void ReadCurrentLut(lut::LutTableView& view);
  void ApplyProfileRoute(lut::LutTableView& view);
  void ApplyChannelCallbacks(lut::LutTableView& view);
  int32_t ChannelCallbackRun(lut::LutTableView& view);
  void StoreConverted(lut::LutTableView& view);

  ByteBlock lutData_;
  ByteBlock convertedData_;
  ByteBlock tableData_;
  uint32_t outputChannels_ = 0;
  uint32_t inputChannels_ = 0;
  uint8_t keepUnpacked_ = 0;
  std::vector<ChannelEntry> channels_;
  void* userData_ = nullptr;
  int32_t depthMode_ = 0;
};

int32_t CreateColorConverter(ColorConverter** out, int32_t size, const void* block, void* userData);
int32_t DestroyColorConverter(ColorConverter** p);
int32_t CcGetItem(ColorConverter* c, int32_t itemId, uint32_t* size, void* buffer);
int32_t CcSetItem(ColorConverter* c, int32_t itemId, int32_t colourCode, int32_t length, const void* data);
int32_t CcBuild(ColorConverter* c, int32_t flags);
// A converter code as a module result code.
int32_t MapConverterError(int32_t code);

} // namespace color
