#include "PngFile.h"

#include <png.h>

#include "platform/PendingFile.h"

namespace prnpicture {

std::string WritePng(const std::filesystem::path& path, const Picture& picture) {
  if (picture.width == 0 || picture.height == 0) return "an empty picture";
  // Under a name of its own beside the picture, as the printer data file is: two pictures of one
  // file at once, or a file an earlier run left, cannot meet there.
  platform::PendingFile file;
  if (!file.Open(path.string())) return "cannot write " + path.string() + ": cannot create a file beside it";
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  const auto stride = static_cast<png_int_32>(picture.width * 3);
  if (png_image_write_to_stdio(&image, file.Stream(), 0, picture.rgb.data(), stride, nullptr) == 0) {
    const std::string why = "cannot write " + path.string() + ": " + image.message;
    png_image_free(&image);
    return why; // the file removes its hidden copy
  }
  if (!file.Commit()) return "cannot write " + path.string();
  return {};
}

} // namespace prnpicture
