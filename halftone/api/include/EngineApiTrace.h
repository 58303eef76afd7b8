#pragma once
// Trace lines of the engine calls, written through the controller's trace at the call's depth.
#include <cstdint>

#include "ApiTrace.h"
#include "EngineApi.h"

namespace halftone {

// One traced engine call: the header when tracing is on, the return code with the engine's
// detail code when it failed.
class EngineCall {
public:
  EngineCall(ApiTrace* trace, const char* name);
  ApiTrace* Trace() const { return trace_; }
  int32_t Return(int32_t code, EngineApi& api, bool plain = false);

private:
  ApiTrace* trace_;
};

void TraceCreateRecords(ApiTrace& t, const EngineImageRecord* image, const EngineHalftoneRecord* h,
                        const EngineOptionRecord* o, int64_t userColorBytes, int32_t mode, int32_t areas);
void TraceJobSetting(ApiTrace& t, const VEX_CPR_JOB_SETTING& j);
void TraceHalftoneArgs(ApiTrace& t, const uint8_t* const* in, const uint8_t* const* intent, uint8_t* const* out,
                       const int32_t* table, int32_t hSize, int32_t hOffset, int32_t vSize, int32_t vPosition);
void TraceConvertArgs(ApiTrace& t, void* const* out, const int32_t* start, const int32_t* size,
                      const uint8_t* const* in, const uint8_t* const* intent, int32_t hSize, int32_t hOffset,
                      int32_t vSize, int32_t vPosition);
void TraceSetValue(ApiTrace& t, int32_t kind, const void* data);
void TraceSlutGeneral(ApiTrace& t, const SlutGeneralValue* g);

} // namespace halftone
