// ValidateColorAdjust.
#include "ColorAdjustCheck.h"

#include "EngineCodes.h"
#include "EngineError.h"

namespace halftone {
namespace {
// Checks the six ranged values first, then gamma, then the monochrome rule, and stops at the first
// failure, so one call records at most one code.
bool Within50(int32_t v) { return v >= -50 && v <= 50; }
int32_t Refuse(int32_t code) {
  RecordEngineError(code);
  return 1;
}
} // namespace

int32_t ValidateColorAdjust(const ColorAdjust& a, bool monochrome) {
  const int32_t ranged[] = {a.brightness, a.contrast, a.saturation, a.r_strength, a.g_strength, a.b_strength};
  for (int32_t v : ranged) {
    if (!Within50(v)) return Refuse(kColorAdjustRange);
  }
  // The value -1 asks for the container's gamma and bypasses the range.
  if (a.gamma != -1 && (a.gamma < 50 || a.gamma > 300)) return Refuse(kColorAdjustGamma);
  if (monochrome && (a.saturation != 0 || a.r_strength != 0 || a.g_strength != 0 || a.b_strength != 0)) {
    return Refuse(kColorAdjustMonochrome);
  }
  return 0;
}

} // namespace halftone
