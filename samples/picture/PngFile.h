#pragma once
// A picture written as an 8-bit RGB PNG (libpng). The file is written beside its final name and
// renamed into place, so that a failed write leaves no half picture behind.
#include <filesystem>
#include <string>

#include "InkPicture.h"

namespace prnpicture {

// Empty when written, else why not.
std::string WritePng(const std::filesystem::path& path, const Picture& picture);

} // namespace prnpicture
