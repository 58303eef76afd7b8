#pragma once
// An engine that accepts every call and reports the sample's four inks: tests derive from it and
// override only the calls whose arguments they watch.
#include "EngineApi.h"

namespace dotscreentest {

class StubEngine : public halftone::EngineApi {
public:
  int32_t VEX_CPR_GetDefaultValue(halftone::OptionSetting* o) override {
    *o = halftone::OptionSetting{};
    for (int32_t& d : o->multi_duty) d = 1024;
    return 0;
  }
  int32_t VEX_CPR_CreateInstanceEx(const halftone::ControllerImageRecord*, const halftone::EngineHalftoneRecord*,
                                   const halftone::OptionSetting*, const halftone::EngineCallbackSet*,
                                   int32_t) override {
    return 0;
  }
  int32_t VEX_CPR_DeleteInstance() override { return 0; }
  int32_t VEX_CPR_StartJob() override { return 0; }
  int32_t VEX_CPR_EndJob() override { return 0; }
  int32_t VEX_CPR_ResetSwitchingPos(const void*) override { return -1; }
  int32_t VEX_CPR_StartPage() override { return 0; }
  int32_t VEX_CPR_Halftone(uint8_t* const*, int32_t*, const uint8_t* const*, const uint8_t* const*, int32_t, int32_t,
                           int32_t, int32_t) override {
    return 0;
  }
  int32_t VEX_CPR_ConvertColor(void* const*, int32_t*, int32_t*, const uint8_t* const*, const uint8_t* const*, int32_t,
                               int32_t, int32_t, int32_t) override {
    return 0;
  }
  int32_t VEX_CPR_EndPage() override { return 0; }
  int32_t VEX_CPR_GetOutputColorOrder(uint8_t* out) override {
    for (int32_t i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(i + 1);
    return 4;
  }
  int32_t VEX_CPR_GetOutputBufferSize(uint32_t*, int32_t) override { return 0; }
  int32_t VEX_CPR_GetInkBufferSize(uint32_t*) override { return 0; }
  int32_t VEX_CPR_GetDotCount(uint32_t*, int32_t, int32_t) override { return 92003; }
  int32_t VEX_CPR_GetDotCount64(uint64_t*, int32_t) override { return 92003; }
  int32_t VEX_CPR_GetDoubleGamma(int32_t*, int32_t*, int32_t* s0, int32_t* s255, int32_t n) override {
    for (int32_t i = 0; i < n; ++i) s0[i] = s255[i] = 100;
    return 0;
  }
  int32_t VEX_CPR_SetValue(int32_t, const void*) override { return 0; }
  int32_t GetDetailError(int32_t* out) override { return *out = 0; }
  int32_t VEX_CPR_GetSlut(void**, int32_t*) override { return 1160001; }
  int32_t VEX_CPR_GetColorConvertData(uint8_t*, const uint8_t*, const halftone::ControllerImageRecord*) override {
    return 0;
  }
};

} // namespace dotscreentest
