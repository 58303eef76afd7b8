/*
 * Runs the whole path from file to picture: read the bytes, turn them into ink planes, draw those
 * and write the PNG. The first step that fails ends the run with a message.
 */
#include "PrnPicture.h"

#include <vector>

#include "InkPicture.h"
#include "PngFile.h"
#include "PrnInkPlanes.h"
#include "platform/WholeFile.h"

namespace prnpicture {
namespace {

// Far above a chart's printer data (the sample's 44-inch charts take 0.4 to 3.4 MB); the decoded
// commands take a few times the file.
constexpr uint64_t kMostPrnBytes = uint64_t{256} << 20;

PrnPictureResult Fail(std::string message) {
  PrnPictureResult result;
  result.message = std::move(message);
  return result;
}

} // namespace

// Only the last extension changes, so a.b.prn becomes a.b.png; a name without one gains .png.
std::filesystem::path PicturePathFor(const std::filesystem::path& prn) {
  std::filesystem::path picture = prn;
  return picture.replace_extension(".png");
}

PrnPictureResult WritePrnPicture(const std::filesystem::path& prn) {
  std::vector<uint8_t> bytes;
  switch (platform::ReadWholeFile(prn.string(), kMostPrnBytes, bytes)) {
    case platform::ReadFileResult::kOk: break;
    case platform::ReadFileResult::kTooLarge:
      return Fail(prn.string() + " is too large to draw (more than " + std::to_string(kMostPrnBytes >> 20) + " MiB)");
    default: return Fail("cannot read " + prn.string() + " (a regular file)");
  }
  if (bytes.empty()) return Fail(prn.string() + " is empty");
  const PrnInkPlanes planes = ReadPrnInkPlanes(bytes);
  // Drawing requires planes that are ok, so this test has to come before DrawInkPicture.
  if (!planes.ok) return Fail(prn.string() + ": " + planes.message);
  PrnPictureResult result;
  result.picture = PicturePathFor(prn);
  const std::string error = WritePng(result.picture, DrawInkPicture(planes));
  // Fail builds a new result, so a failed write reports no picture path even though one was set
  // above.
  if (!error.empty()) return Fail(error);
  result.ok = true;
  return result;
}

} // namespace prnpicture
