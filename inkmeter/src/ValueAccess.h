#pragma once
// SvSetValue and SvGetValue after the call-order check: typed views on the instance's dictionary
// by the element type of the id's type byte, and the two ids with a meaning of their own
// (SVIDS32_SV_PARAM_RESET reloads the resource file, SVIDS32_SV_VERSION answers the SDK version).
#include <cstdint>

#include "InstanceImpl.h"
#include "inkmeter/SvParamId.h"
#include "inkmeter/SvResults.h"

namespace sorvel {

SvResult SetValue(InstanceImpl& instance, SvParamId id, const void* data, int32_t num);
SvResult GetValue(InstanceImpl& instance, SvParamId id, void* buf, int32_t* num);

} // namespace sorvel
