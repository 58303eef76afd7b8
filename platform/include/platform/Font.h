#pragma once
// A monochrome text face scaled the way a GDI logical font is: by character cell height and by
// average character width, both in pixels.
//
// Contract:
// - FindGothicFontFile() gives the IPA Gothic font file (Debian's fonts-ipafont-gothic): the one
//   fontconfig knows by the family name "IPAGothic", else the package's own path when that file
//   exists; "" when neither is there.
// - Open() gives null, with a readable reason in error, when the file is missing or is not a font,
//   or when a size is below 1 or above kMaxFontPixels. The cell height is the font's ascent plus
//   descent (its Windows metrics when it has them); the average width is matched against the
//   font's own average character width, so a width equal to the height gives glyphs about twice as
//   wide as the natural ones of a face whose average character is half as wide as it is high.
//   An average width of 0 keeps the face's own proportions.
// - Glyphs are rendered without hinting to one bit per pixel, so a text gives the same pixels on
//   every run. Each byte of a text is one character, read as ISO 8859-1; a character the font
//   lacks gives its missing-glyph shape. Advances are whole pixels; there is no kerning.
// - Measure() gives the text's width (the sum of the advances) and the cell height.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int32_t kMaxFontPixels = 4096;

std::string FindGothicFontFile();

struct TextExtent {
  int32_t cx = 0;
  int32_t cy = 0;
};

// One rendered glyph: rows of one bit per pixel, most significant bit first, placed relative to
// the top-left corner of the text's first character cell.
struct GlyphMask {
  int32_t left = 0;
  int32_t top = 0;
  uint32_t width = 0;
  uint32_t rows = 0;
  int32_t pitch = 0; // bytes from one row to the next
  const uint8_t* bits = nullptr;
};

class Font {
public:
  static std::unique_ptr<Font> Open(const std::string& file, int32_t cellHeight, int32_t averageWidth,
                                    std::string& error);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  TextExtent Measure(std::string_view text) const;
  // Calls visit once for every glyph of the text that has pixels, in text order.
  void Render(std::string_view text, const std::function<void(const GlyphMask&)>& visit) const;
  int32_t CellHeight() const { return ascent_ + descent_; }

private:
  struct Face;
  explicit Font(std::unique_ptr<Face> face);
  std::unique_ptr<Face> face_;
  int32_t ascent_ = 0;
  int32_t descent_ = 0;
};

} // namespace platform
