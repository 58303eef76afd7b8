// The colour converter object: items, loading and the build steps.
#include "color/ColorConverter.h"
#include "color/ProfileGrid.h"

#include <cstring>
#include <new>

#include "lut/LutTableView.h"

namespace color {
namespace {

[[noreturn]] void Throw(int32_t code) { throw code; }

template <typename F> int32_t Guard(F&& f) {
  try {
    return f();
  } catch (int32_t code) {
    return code;
  } catch (...) {
    return CNV_ERR_UNKNOWN;
  }
}

void CopyInto(ByteBlock& to, const void* data, uint32_t length) {
  ByteBlock fresh;
  if (!fresh.Allocate(length)) Throw(CNV_ERR_NO_MEMORY);
  std::memcpy(fresh.data.get(), data, length);
  to = std::move(fresh);
}

// The plain bytes of a block, loaded into the view.
void LoadView(const uint8_t* block, int32_t length, lut::LutTableView& view) {
  ByteBlock plain;
  if (UnpackDataBlock(block, length, &plain) != kPackOk) Throw(CNV_ERR_BAD_LUT);
  if (!view.Load(plain.length, plain.data.get())) Throw(CNV_ERR_BAD_LUT);
}

} // namespace

void ColorConverter::LoadLutBlock(const uint8_t* block, int32_t length, lut::LutTableView& view) {
  LoadView(block, length, view);
  CopyInto(lutData_, block, static_cast<uint32_t>(length));
}

int32_t ColorConverter::Load(const void* block, int32_t length, void* userData) {
  return Guard([&] {
    Clear();
    if (block == nullptr || length <= 0) Throw(CNV_ERR_BAD_LUT);
    auto view = std::make_unique<lut::LutTableView>();
    LoadLutBlock(static_cast<const uint8_t*>(block), length, *view);
    const int32_t outputs = view->OutputChannels(), inputs = view->InputChannels();
    if (outputs <= 0) Throw(CNV_ERR_BAD_LUT);
    const uint8_t* codes = view->OutputCodes();
    if (codes == nullptr) Throw(CNV_ERR_BAD_LUT);
    outputChannels_ = static_cast<uint32_t>(outputs);
    inputChannels_ = static_cast<uint32_t>(inputs);
    depthMode_ = view->depthMode;
    channels_.assign(outputChannels_, ChannelEntry{});
    for (uint32_t i = 0; i < outputChannels_; ++i) channels_[i] = ChannelEntry{codes[i], static_cast<uint8_t>(i), nullptr};
    userData_ = userData;
    return CNV_OK;
  });
}

int32_t ColorConverter::Clear() {
  lutData_.Free();
  convertedData_.Free();
  tableData_.Free();
  channels_.clear();
  channels_.shrink_to_fit();
  outputChannels_ = inputChannels_ = 0;
  keepUnpacked_ = 0;
  userData_ = nullptr;
  depthMode_ = 0;
  return CNV_OK;
}

int32_t ColorConverter::GetItem(int32_t id, uint32_t* size, void* buffer) {
  return Guard([&] {
    if (size == nullptr) Throw(CNV_ERR_NULL_ARGUMENT);
    const void* source = nullptr;
    uint32_t length = 0;
    switch (id) {
    case CNV_ITEM_LUT: source = lutData_.data.get(); length = lutData_.length; break;
    case CNV_ITEM_KEEP_UNPACKED: source = &keepUnpacked_; length = 1; break;
    case CNV_ITEM_TABLE: source = tableData_.data.get(); length = tableData_.length; break;
    case CNV_ITEM_CONVERTED: source = convertedData_.data.get(); length = convertedData_.length; break;
    default: Throw(CNV_ERR_UNSUPPORTED);
    }
    if (length == 0) Throw(CNV_ERR_EMPTY);
    if (buffer == nullptr) {
      *size = length;
      return CNV_OK;
    }
    if (*size != length) Throw(CNV_ERR_SIZE);
    std::memcpy(buffer, source, length);
    return CNV_OK;
  });
}

int32_t ColorConverter::SetItem(int32_t id, int32_t colourCode, int32_t length, const void* data) {
  return Guard([&] {
    switch (id) {
    case CNV_ITEM_LUT:
      if (length <= 0) Throw(CNV_ERR_SIZE);
      ReplaceLut(length, data);
      break;
    case CNV_ITEM_KEEP_UNPACKED: {
      if (length != 1) Throw(CNV_ERR_SIZE);
      const uint8_t flag = data == nullptr ? 0 : *static_cast<const uint8_t*>(data);
      if (flag > 1) Throw(CNV_ERR_BAD_FLAG);
      keepUnpacked_ = flag;
      break;
    }
    case CNV_ITEM_TABLE:
      if (data != nullptr && length <= 0) Throw(CNV_ERR_SIZE);
      SetTableData(length, data);
      break;
    case CNV_ITEM_CALLBACK:
      if (length != 8) Throw(CNV_ERR_SIZE);
      RegisterCallback(colourCode, data);
      break;
    case CNV_ITEM_CONVERTED: Throw(CNV_ERR_UNSUPPORTED);
    default: Throw(CNV_ERR_UNSUPPORTED);
    }
    return CNV_OK;
  });
}

void ColorConverter::ReplaceLut(int32_t length, const void* data) {
  if (channels_.empty()) Throw(CNV_ERR_EMPTY);
  if (data == nullptr) Throw(CNV_ERR_BAD_LUT);
  // Checked before it is kept: a block of another shape leaves the loaded one in place.
  lut::LutTableView view;
  LoadView(static_cast<const uint8_t*>(data), length, view);
  const uint8_t* codes = view.OutputCodes();
  if (view.InputChannels() != static_cast<int32_t>(inputChannels_) ||
      view.OutputChannels() != static_cast<int32_t>(outputChannels_) || codes == nullptr ||
      view.depthMode != depthMode_)
    Throw(CNV_ERR_BAD_LUT);
  for (uint32_t i = 0; i < outputChannels_; ++i)
    if (codes[i] != channels_[i].colourCode) Throw(CNV_ERR_BAD_LUT);
  CopyInto(lutData_, data, static_cast<uint32_t>(length));
}

void ColorConverter::SetTableData(int32_t length, const void* data) {
  tableData_.Free();
  if (data == nullptr) return;
  CopyInto(tableData_, data, static_cast<uint32_t>(length));
}

void ColorConverter::RegisterCallback(int32_t colourCode, const void* data) {
  if (channels_.empty()) Throw(CNV_ERR_EMPTY);
  for (ChannelEntry& e : channels_)
    if (static_cast<int32_t>(e.colourCode) == colourCode) {
      e.callback = reinterpret_cast<ChannelValueCallback>(const_cast<void*>(data));
      return;
    }
  Throw(CNV_ERR_NO_CHANNEL);
}

void ColorConverter::ReadCurrentLut(lut::LutTableView& view) {
  if (lutData_.length == 0) Throw(CNV_ERR_EMPTY);
  LoadView(lutData_.data.get(), static_cast<int32_t>(lutData_.length), view);
}

// The table item holds the profile, plain or block-coded as a LUT block may be; any failure of
// the route is one code, and the previous converted block stays.
void ColorConverter::ApplyProfileRoute(lut::LutTableView& view) {
  if (tableData_.length == 0) Throw(CNV_ERR_EMPTY);
  ByteBlock profile;
  if (UnpackDataBlock(tableData_.data.get(), static_cast<int32_t>(tableData_.length), &profile) != kPackOk)
    Throw(CNV_ERR_PROFILE);
  ProfileGrid grid;
  if (grid.SetProfile(profile.data.get(), profile.length) != 0) Throw(CNV_ERR_PROFILE);
  if (grid.Run(view) != 0) Throw(CNV_ERR_PROFILE);
}

int32_t ColorConverter::ChannelCallbackRun(lut::LutTableView& view) {
  bool any = false;
  for (const ChannelEntry& e : channels_) any = any || e.callback != nullptr;
  if (channels_.empty() || !any) return kCallbackNoEntries;
  const uint8_t* codes = view.OutputCodes();
  const int32_t* values = view.TableValues();
  const uint64_t count = view.TableCount();
  const uint32_t m = outputChannels_;
  if (codes == nullptr || values == nullptr || count == 0 || count % m != 0) return kCallbackFailed;
  std::unique_ptr<int32_t[]> work(new (std::nothrow) int32_t[count]);
  if (!work) return kCallbackNoMemory;
  std::memcpy(work.get(), values, count * sizeof(int32_t));
  const uint64_t nodes = count / m;
  for (uint64_t node = 0; node < nodes; ++node) {
    int32_t* nodeValues = work.get() + node * m;
    for (uint32_t k = 0; k < m && k < channels_.size(); ++k) {
      const ChannelEntry& e = channels_[k];
      if (e.callback == nullptr) continue;
      int32_t value = 0;
      if (e.callback(e.colourCode, static_cast<uint8_t>(m), codes, nodeValues, &value, userData_) != 0)
        return kCallbackFailed;
      nodeValues[k] = value;
    }
  }
  return view.SetTableValues(work.get()) ? CNV_OK : kCallbackFailed;
}

void ColorConverter::ApplyChannelCallbacks(lut::LutTableView& view) {
  if (ChannelCallbackRun(view) != CNV_OK) Throw(CNV_ERR_EMPTY);
}

void ColorConverter::StoreConverted(lut::LutTableView& view) {
  uint32_t size = 0;
  if (!view.document.TotalSize(size) || size == 0) Throw(CNV_ERR_BAD_LUT);
  ByteBlock plain;
  if (!plain.Allocate(size)) Throw(CNV_ERR_NO_MEMORY);
  if (!view.Save(plain.data.get(), size)) Throw(CNV_ERR_BAD_LUT);
  convertedData_ = std::move(plain);
  // The packer needs a clut table: 16-bit containers stay plain.
  if (keepUnpacked_ != 0 || view.depthMode == 2) return;
  ByteBlock packed;
  if (PackDataBlock(convertedData_.data.get(), static_cast<int32_t>(convertedData_.length), &packed) != kPackOk)
    Throw(CNV_ERR_BAD_LUT);
  if (packed.length == 0) Throw(CNV_ERR_NO_MEMORY);
  convertedData_ = std::move(packed);
}

int32_t ColorConverter::Build(int32_t flags) {
  return Guard([&] {
    if ((flags & ~(kBuildProfileRoute | kBuildCallbackRoute)) != 0) Throw(CNV_ERR_UNSUPPORTED);
    lut::LutTableView view;
    ReadCurrentLut(view);
    if (view.InputChannels() != 3 && view.InputChannels() != 4) Throw(CNV_ERR_BAD_LUT);
    if ((flags & kBuildProfileRoute) != 0) ApplyProfileRoute(view);
    if ((flags & kBuildCallbackRoute) != 0) ApplyChannelCallbacks(view);
    StoreConverted(view);
    return CNV_OK;
  });
}

int32_t CreateColorConverter(ColorConverter** out, int32_t size, const void* block, void* userData) {
  return Guard([&] {
    if (out == nullptr) Throw(CNV_ERR_NULL_ARGUMENT);
    *out = nullptr;
    std::unique_ptr<ColorConverter> c(new (std::nothrow) ColorConverter);
    if (!c) Throw(CNV_ERR_NO_MEMORY);
    const int32_t code = c->Load(block, size, userData);
    if (code != CNV_OK) {
      c->Clear();
      return code;
    }
    *out = c.release();
    return CNV_OK;
  });
}

int32_t DestroyColorConverter(ColorConverter** p) {
  if (p == nullptr) return CNV_ERR_NULL_ARGUMENT;
  if (*p == nullptr) return CNV_OK;
  (*p)->Clear();
  delete *p;
  *p = nullptr;
  return CNV_OK;
}

int32_t CcGetItem(ColorConverter* c, int32_t itemId, uint32_t* size, void* buffer) {
  return c == nullptr ? CNV_ERR_NULL_ARGUMENT : c->GetItem(itemId, size, buffer);
}
int32_t CcSetItem(ColorConverter* c, int32_t itemId, int32_t colourCode, int32_t length, const void* data) {
  return c == nullptr ? CNV_ERR_NULL_ARGUMENT : c->SetItem(itemId, colourCode, length, data);
}
int32_t CcBuild(ColorConverter* c, int32_t flags) { return c == nullptr ? CNV_ERR_NULL_ARGUMENT : c->Build(flags); }

int32_t MapConverterError(int32_t code) {
  static constexpr int32_t kTable[10][2] = {
      {CNV_OK, 0},
      {CNV_ERR_UNKNOWN, 0x7F000000},
      {CNV_ERR_NO_MEMORY, 0x09000000},
      {CNV_ERR_NULL_ARGUMENT, 0x02000000},
      {CNV_ERR_BAD_LUT, 0x0C000000},
      {CNV_ERR_SIZE, 0x02000000},
      {CNV_ERR_NO_CHANNEL, 0x0C000000},
      {CNV_ERR_UNSUPPORTED, 0x04000000},
      {CNV_ERR_PROFILE, 0x0C000000},
      {CNV_ERR_EMPTY, 0x0A000000},
  };
  for (const auto& row : kTable)
    if (row[0] == code) return row[1];
  return 0x7F000000;
}

} // namespace color
