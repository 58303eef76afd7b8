#include "PrnPicture.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "InkPicture.h"
#include "PngFile.h"
#include "PrnInkPlanes.h"

namespace prnpicture {
namespace {

PrnPictureResult Fail(std::string message) {
  PrnPictureResult result;
  result.message = std::move(message);
  return result;
}

} // namespace

std::filesystem::path PicturePathFor(const std::filesystem::path& prn) {
  std::filesystem::path picture = prn;
  return picture.replace_extension(".png");
}

PrnPictureResult WritePrnPicture(const std::filesystem::path& prn) {
  std::ifstream in(prn, std::ios::binary);
  if (!in) return Fail("cannot read " + prn.string());
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail("cannot read " + prn.string());
  if (bytes.empty()) return Fail(prn.string() + " is empty");
  const PrnInkPlanes planes = ReadPrnInkPlanes(bytes);
  if (!planes.ok) return Fail(prn.string() + ": " + planes.message);
  PrnPictureResult result;
  result.picture = PicturePathFor(prn);
  const std::string error = WritePng(result.picture, DrawInkPicture(planes));
  if (!error.empty()) return Fail(error);
  result.ok = true;
  return result;
}

} // namespace prnpicture
