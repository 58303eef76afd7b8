#pragma once
// Read-only view of an ICC profile's header and its "desc" tag (numbers big-endian, ICC.1). The
// view does not own the data. Every getter needs a printer profile (class "prtr") and gives
// TROV_ERR_PARAM otherwise, writing nothing.
#include <cstddef>
#include <cstdint>

#include "TrovErrors.h"

inline constexpr size_t kIccHeaderSize = 128;

class IccHeaderView {
public:
  IccHeaderView(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}

  // 1 when the data holds a whole header of profile class "prtr", else 0.
  int32_t IsPrinterProfile() const;
  // The four characters of the data colour space into out[4]; *length below 4 gives length 4 and
  // TROV_ERR_BUFFER_SIZE.
  TrovResult GetColorSpace(uint8_t* out, int32_t* length) const;
  TrovResult GetProfileSize(uint32_t* size) const;
  // The six fields of the creation date; a null output is skipped.
  TrovResult GetCreationDate(uint16_t* year, uint16_t* month, uint16_t* day, uint16_t* hours, uint16_t* minutes,
                             uint16_t* seconds) const;
  // The text of the "desc" tag (its stated length counts the NUL): *length receives the length; a
  // caller length below it gives TROV_ERR_BUFFER_SIZE, else the text is copied when a buffer is
  // given. A later "desc" tag wins. A tag table or text that reaches past the data gives
  // TROV_ERR_FILE_FORMAT. Without any "desc" tag the outputs are left as they are.
  TrovResult GetDescription(char* buffer, int32_t* length) const;

private:
  uint32_t U32At(size_t offset) const;
  uint16_t U16At(size_t offset) const;
  const uint8_t* data_;
  size_t size_;
};
