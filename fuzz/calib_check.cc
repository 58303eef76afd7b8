// The calibration check on arbitrary bytes: the input is split into a calibration resource and a
// profile (the first two bytes, big-endian, give the resource's size), and every view and
// comparison must end without a fault.
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/CalibData.h"
#include "common/CalibResource.h"
#include "common/IccHeaderView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t split = (static_cast<size_t>(data[0]) << 8) | data[1];
  if (split > size - 2) split = size - 2;
  // Copies, so the sanitizers see the exact bounds of each part.
  std::vector<uint8_t> resource(data + 2, data + 2 + split);
  std::vector<uint8_t> profile(data + 2 + split, data + size);

  IccHeaderView view(profile.data(), profile.size());
  char text[256];
  int32_t length = sizeof text;
  view.GetDescription(text, &length);
  length = 0;
  view.GetDescription(nullptr, &length);

  CalibResource calibration(resource.data(), resource.size());
  calibration.IsValid();
  calibration.MatchesProfile(profile.data(), profile.size());
  char message[kCalibMessageCapacity];
  calibration.TakeMessage(message);
  // The converter's data range must lie inside the resource.
  const CalibDataRange range = LocateCalibData(resource.data(), resource.size());
  if (range.length != 0 && (range.offset > resource.size() || range.length > resource.size() - range.offset))
    __builtin_trap();
  volatile uint8_t last = range.length != 0 ? resource[range.offset + range.length - 1] : 0;
  (void)last;
  return 0;
}
