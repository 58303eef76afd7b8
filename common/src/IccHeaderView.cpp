#include "common/IccHeaderView.h"

#include <cstring>

namespace {

constexpr size_t kClassOffset = 12;
constexpr size_t kColorSpaceOffset = 16;
constexpr size_t kDateOffset = 24;
constexpr size_t kTagCountOffset = 128;
constexpr size_t kTagTableOffset = 132;
constexpr size_t kTagEntrySize = 12;
constexpr size_t kDescTextOffset = 12; // type signature, reserved, length
constexpr size_t kDescLengthOffset = 8;

} // namespace

uint32_t IccHeaderView::U32At(size_t offset) const {
  const uint8_t* p = data_ + offset;
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint16_t IccHeaderView::U16At(size_t offset) const {
  const uint8_t* p = data_ + offset;
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

int32_t IccHeaderView::IsPrinterProfile() const {
  return data_ != nullptr && size_ >= kIccHeaderSize && std::memcmp(data_ + kClassOffset, "prtr", 4) == 0 ? 1 : 0;
}

TrovResult IccHeaderView::GetColorSpace(uint8_t* out, int32_t* length) const {
  if (!IsPrinterProfile() || length == nullptr) return TROV_ERR_PARAM;
  if (*length < 4) {
    *length = 4;
    return TROV_ERR_BUFFER_SIZE;
  }
  if (out == nullptr) return TROV_ERR_PARAM;
  std::memcpy(out, data_ + kColorSpaceOffset, 4);
  return TROV_OK;
}

TrovResult IccHeaderView::GetProfileSize(uint32_t* size) const {
  if (!IsPrinterProfile() || size == nullptr) return TROV_ERR_PARAM;
  *size = U32At(0);
  return TROV_OK;
}

TrovResult IccHeaderView::GetCreationDate(uint16_t* year, uint16_t* month, uint16_t* day, uint16_t* hours,
                                          uint16_t* minutes, uint16_t* seconds) const {
  if (!IsPrinterProfile()) return TROV_ERR_PARAM;
  uint16_t* outputs[] = {year, month, day, hours, minutes, seconds};
  for (size_t i = 0; i < 6; ++i) {
    if (outputs[i] != nullptr) *outputs[i] = U16At(kDateOffset + 2 * i);
  }
  return TROV_OK;
}

TrovResult IccHeaderView::GetDescription(char* buffer, int32_t* length) const {
  if (!IsPrinterProfile() || size_ <= kIccHeaderSize || length == nullptr) return TROV_ERR_PARAM;
  // The tag count, offsets and text lengths come from the profile: each is held against the
  // data's size before it is followed (sizes in 64 bits).
  if (size_ < kTagTableOffset) return TROV_ERR_FILE_FORMAT;
  const uint64_t tagCount = U32At(kTagCountOffset);
  const int32_t callerLength = *length;
  for (uint64_t i = 0; i < tagCount; ++i) {
    const uint64_t entry = kTagTableOffset + i * kTagEntrySize;
    if (entry + kTagEntrySize > size_) return TROV_ERR_FILE_FORMAT;
    if (std::memcmp(data_ + entry, "desc", 4) != 0) continue;
    const uint64_t offset = U32At(static_cast<size_t>(entry + 4));
    if (offset + kDescTextOffset > size_) return TROV_ERR_FILE_FORMAT;
    const uint32_t textLength = U32At(static_cast<size_t>(offset + kDescLengthOffset));
    if (textLength > static_cast<uint32_t>(INT32_MAX) || offset + kDescTextOffset + textLength > size_)
      return TROV_ERR_FILE_FORMAT;
    *length = static_cast<int32_t>(textLength);
    if (callerLength < static_cast<int32_t>(textLength)) return TROV_ERR_BUFFER_SIZE;
    if (buffer != nullptr) std::memcpy(buffer, data_ + offset + kDescTextOffset, textLength);
  }
  return TROV_OK;
}
