#pragma once
// A ".prn" file to its picture: the PNG of the same name beside it.
#include <filesystem>
#include <string>

namespace prnpicture {

struct PrnPictureResult {
  bool ok = false;
  std::string message;           // why not, when not ok
  std::filesystem::path picture; // the PNG written
};

// The picture's path for a ".prn": the same name, ending ".png".
std::filesystem::path PicturePathFor(const std::filesystem::path& prn);

PrnPictureResult WritePrnPicture(const std::filesystem::path& prn);

} // namespace prnpicture
