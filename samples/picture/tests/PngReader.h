#pragma once
// A PNG read back through libpng as 8-bit RGB, for the picture's tests.
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "InkPicture.h"

namespace prnpicture_test {

// False when libpng cannot read the file as a PNG.
inline bool ReadPngPicture(const std::string& path, prnpicture::Picture& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  image.format = PNG_FORMAT_RGB;
  out.width = image.width;
  out.height = image.height;
  out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return false;
  }
  return true;
}

} // namespace prnpicture_test
