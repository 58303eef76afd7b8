#include "PngFile.h"

#include <png.h>

#include <system_error>

namespace prnpicture {

std::string WritePng(const std::filesystem::path& path, const Picture& picture) {
  if (picture.width == 0 || picture.height == 0) return "an empty picture";
  std::filesystem::path partial = path;
  partial += ".partial";
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  const auto stride = static_cast<png_int_32>(picture.width * 3);
  if (png_image_write_to_file(&image, partial.c_str(), 0, picture.rgb.data(), stride, nullptr) == 0) {
    const std::string why = "cannot write " + path.string() + ": " + image.message;
    png_image_free(&image);
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return why;
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error) {
    const std::string why = "cannot write " + path.string() + ": " + error.message();
    std::filesystem::remove(partial, error);
    return why;
  }
  return {};
}

} // namespace prnpicture
