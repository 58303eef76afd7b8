/*
 * Encodes each wide character as one to four UTF-8 bytes, chosen by its range, and counts
 * characters in such text.
 */
#include "WideText.h"

#include <cstdint>

namespace chartbridge {

static_assert(sizeof(wchar_t) == 4, "host strings are taken as UTF-32");

bool WideToUtf8(const wchar_t* text, std::string& out) {
  out.clear();
  if (text == nullptr) return false;
  for (const wchar_t* p = text; *p != L'\0'; ++p) {
    // Where wchar_t is signed, a negative value becomes a large one here and is refused by the
    // last branch.
    const uint32_t c = static_cast<uint32_t>(*p);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // For U+00E4, 0xE4 >> 6 is 3, which gives 0xC3, and the low six bits, 0x24, give 0xA4.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      if (c >= 0xD800 && c <= 0xDFFF) {
        out.clear();
        return false;
      }
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c <= 0x10FFFF) {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.clear();
      return false;
    }
  }
  return true;
}

size_t CountCharacters(std::string_view utf8) {
  size_t count = 0;
  for (char c : utf8) {
    // Continuation bytes have the form 10xxxxxx and are skipped, so C3 A4 counts as one character.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

} // namespace chartbridge
