#include "common/Utf8.h"

namespace {

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Further bytes announced by a lead byte and the bits the lead byte itself carries.
struct Lead {
  int further;
  uint32_t bits;
};

Lead LeadOf(uint8_t byte) {
  if ((byte & 0xE0) == 0xC0) return {1, byte & 0x1Fu};
  if ((byte & 0xF0) == 0xE0) return {2, byte & 0x0Fu};
  if ((byte & 0xF8) == 0xF0) return {3, byte & 0x07u};
  if ((byte & 0xFC) == 0xF8) return {4, byte & 0x03u};
  if ((byte & 0xFE) == 0xFC) return {5, byte & 0x01u};
  return {0, byte};
}

void Append(uint32_t codePoint, std::vector<uint16_t>& out) {
  if (codePoint >= 0x10000 && codePoint <= 0x10FFFF) {
    out.push_back(static_cast<uint16_t>((((codePoint >> 10) & 0x7FF) - 0x40) | 0xD800));
    out.push_back(static_cast<uint16_t>((codePoint & 0x3FF) | 0xDC00));
  } else {
    out.push_back(static_cast<uint16_t>(codePoint));
  }
}

} // namespace

int DecodeUtf8(std::string_view text, std::vector<uint16_t>& out) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsContinuation(static_cast<uint8_t>(text[i]))) ++i;
    if (i == text.size()) return 0;
    uint8_t byte = static_cast<uint8_t>(text[i++]);
    Lead lead = byte < 0x80 ? Lead{0, byte} : LeadOf(byte);
    uint32_t codePoint = lead.bits;
    for (int k = 0; k < lead.further && i < text.size(); ++k) {
      uint8_t next = static_cast<uint8_t>(text[i++]);
      if (!IsContinuation(next)) break;
      codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    Append(codePoint, out);
  }
  return 1;
}
