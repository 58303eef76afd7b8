// A calibration resource (1612) is valid only for the media profile (1622) it was made from.
// Whenever either is stored, both are checked and the outcome is kept in 1623.
#include <cstring>

#include "ParamStore.h"
#include "TrovMessages.h"
#include "TrovParamIds.h"
#include "common/CalibResource.h"
#include "common/IccHeaderView.h"

namespace pipeline {

namespace {

// Input data types of support_input_data_type that a profile's colour space must match.
constexpr int32_t kInputRgb = 1;
constexpr int32_t kInputCmyk = 2;

struct StoredBytes {
  const void* data = nullptr;
  int32_t size = 0;
  bool Present() const { return data != nullptr && size > 0; }
};

StoredBytes ReadBytes(const ParamTable& table, int32_t id) {
  StoredBytes bytes;
  void* data = nullptr;
  if (table.GetCount(id, &bytes.size, false) != TROV_OK || table.GetValuePointer(id, &data, false) != TROV_OK)
    return {};
  bytes.data = data;
  return bytes;
}

} // namespace

TrovResult ParamStore::CheckMediaProfile(int32_t id) {
  const int32_t noMatch = 0;
  table_->SetInt32Values(paramid::kCalibMatchesProfile, &noMatch, 1, false);

  const StoredBytes calib = ReadBytes(*table_, paramid::kCalibResource);
  CalibResource resource(calib.data, calib.Present() ? static_cast<size_t>(calib.size) : 0);
  bool calibValid = false;
  if (calib.Present()) {
    calibValid = resource.IsValid() == 1;
    if (!calibValid && id == paramid::kCalibResource) {
      resource.TakeMessage(message_);
      return TROV_ERR_PARAM_OUTRANGE;
    }
  }

  const StoredBytes profile = ReadBytes(*table_, paramid::kMediaProfile);
  bool profileValid = false;
  if (profile.Present()) {
    std::vector<int32_t> inputTypes;
    ReadInt32s(paramid::support_input_data_type, inputTypes);
    bool cmyk = false, rgb = false;
    for (int32_t type : inputTypes) {
      cmyk = cmyk || type == kInputCmyk || type == -kInputCmyk;
      rgb = rgb || type == kInputRgb || type == -kInputRgb;
    }
    const IccHeaderView view(profile.data, static_cast<size_t>(profile.size));
    const char* problem = nullptr;
    if (view.IsPrinterProfile() != 1) {
      problem = msg::kMediaProfileIllegal;
    } else {
      uint8_t space[4] = {};
      int32_t length = sizeof space;
      view.GetColorSpace(space, &length);
      if ((std::memcmp(space, "CMYK", 4) == 0 && !cmyk) || (std::memcmp(space, "RGB ", 4) == 0 && !rgb))
        problem = msg::kMediaProfileColorSpace;
    }
    profileValid = problem == nullptr;
    if (!profileValid && id == paramid::kMediaProfile) {
      SetMessage("%s", problem);
      return TROV_ERR_PARAM_OUTRANGE;
    }
  }

  // A message about the value that was not being stored is not the caller's concern.
  if (!calibValid || !profileValid) return TROV_OK;
  const int32_t matches = resource.MatchesProfile(profile.data, static_cast<size_t>(profile.size)) == 1 ? 1 : 0;
  if (matches == 0) resource.TakeMessage(message_);
  table_->SetInt32Values(paramid::kCalibMatchesProfile, &matches, 1, false);
  return TROV_OK;
}

} // namespace pipeline
