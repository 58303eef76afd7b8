#include "platform/Font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/FileSystem.h"

namespace platform {

namespace {

constexpr const char* kGothicFamily = "IPAGothic";
constexpr const char* kGothicDebianPath = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME;

std::vector<std::string> FontconfigFiles(const char* family) {
  std::vector<std::string> files;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return files;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  if (pattern != nullptr && objects != nullptr &&
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family))) {
    if (FcFontSet* set = FcFontList(config, pattern, objects)) {
      for (int i = 0; i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
          files.emplace_back(reinterpret_cast<const char*>(file));
        }
      }
      FcFontSetDestroy(set);
    }
  }
  if (objects != nullptr) FcObjectSetDestroy(objects);
  if (pattern != nullptr) FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  // The order fontconfig lists fonts in is not fixed; the choice must be.
  std::sort(files.begin(), files.end());
  return files;
}

int32_t RoundedPixels(FT_Pos value26dot6) { return static_cast<int32_t>((value26dot6 + 32) >> 6); }

} // namespace

std::string FindGothicFontFile() {
  for (const std::string& file : FontconfigFiles(kGothicFamily)) {
    if (IsRegularFile(file)) return file;
  }
  return IsRegularFile(kGothicDebianPath) ? kGothicDebianPath : "";
}

struct Font::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Face() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

Font::Font(std::unique_ptr<Face> face) : face_(std::move(face)) {}
Font::~Font() = default;

std::unique_ptr<Font> Font::Open(const std::string& file, int32_t cellHeight, int32_t averageWidth,
                                 std::string& error) {
  if (cellHeight < 1 || cellHeight > kMaxFontPixels || averageWidth < 0 || averageWidth > kMaxFontPixels) {
    error = "font size out of range: cell height " + std::to_string(cellHeight) + ", average width " +
            std::to_string(averageWidth);
    return nullptr;
  }
  auto face = std::make_unique<Face>();
  if (FT_Init_FreeType(&face->library) != 0) {
    error = "FreeType cannot be started";
    return nullptr;
  }
  if (file.empty() || FT_New_Face(face->library, file.c_str(), 0, &face->face) != 0) {
    error = "cannot open the font file \"" + file + "\"";
    return nullptr;
  }
  FT_Face ft = face->face;
  if (!FT_IS_SCALABLE(ft) || ft->units_per_EM == 0 || FT_Select_Charmap(ft, FT_ENCODING_UNICODE) != 0) {
    error = "\"" + file + "\" is not a scalable Unicode font";
    return nullptr;
  }

  double ascentUnits = ft->ascender;
  double descentUnits = -static_cast<double>(ft->descender);
  double averageUnits = 0.0;
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2))) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      ascentUnits = os2->usWinAscent;
      descentUnits = os2->usWinDescent;
    }
    averageUnits = os2->xAvgCharWidth;
  }
  const double cellUnits = ascentUnits + descentUnits;
  if (cellUnits <= 0.0) {
    error = "\"" + file + "\" has no vertical metrics";
    return nullptr;
  }
  const double emHeight = cellHeight * ft->units_per_EM / cellUnits;
  const double emWidth = averageWidth > 0 && averageUnits > 0.0 ? averageWidth * ft->units_per_EM / averageUnits
                                                                 : emHeight;
  if (FT_Set_Char_Size(ft, static_cast<FT_F26Dot6>(std::lround(emWidth * 64.0)),
                       static_cast<FT_F26Dot6>(std::lround(emHeight * 64.0)), 72, 72) != 0) {
    error = "the font cannot be scaled to that size";
    return nullptr;
  }

  std::unique_ptr<Font> font(new Font(std::move(face)));
  font->ascent_ = static_cast<int32_t>(std::lround(cellHeight * ascentUnits / cellUnits));
  font->descent_ = cellHeight - font->ascent_;
  return font;
}

TextExtent Font::Measure(std::string_view text) const {
  TextExtent extent;
  extent.cy = CellHeight();
  for (unsigned char c : text) {
    if (FT_Load_Char(face_->face, c, kLoadFlags) == 0) extent.cx += RoundedPixels(face_->face->glyph->advance.x);
  }
  return extent;
}

void Font::Render(std::string_view text, const std::function<void(const GlyphMask&)>& visit) const {
  int32_t penX = 0;
  for (unsigned char c : text) {
    if (FT_Load_Char(face_->face, c, kLoadFlags | FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot glyph = face_->face->glyph;
    const FT_Bitmap& bitmap = glyph->bitmap;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO && bitmap.pitch > 0 && bitmap.width > 0 && bitmap.rows > 0) {
      GlyphMask mask;
      mask.left = penX + glyph->bitmap_left;
      mask.top = ascent_ - glyph->bitmap_top;
      mask.width = bitmap.width;
      mask.rows = bitmap.rows;
      mask.pitch = bitmap.pitch;
      mask.bits = bitmap.buffer;
      visit(mask);
    }
    penX += RoundedPixels(glyph->advance.x);
  }
}

} // namespace platform
