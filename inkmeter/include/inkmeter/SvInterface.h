#pragma once
// The exports of libinkmeter, bound by name at run time (bandpipe64 loads the library by path).
//
// Contract:
// - Every function returns one of the SvResult codes of SvResults.h; nothing thrown inside the
//   library leaves an export.
// - The handle is opaque; it is made by SvCreateInstance and destroyed by SvDeleteInstance, which
//   accepts null. Every other call on a null handle answers SV_ERR_ARGUMENT.
// - SvSetValue, SvGetValue, SvCreateInstance and SvDeleteInstance are allowed at any time; the
//   job, page and repeat-mode calls follow the call order job > repeat mode > page and answer
//   SV_ERR_SEQUENCE, changing nothing, when called out of it.
// - Calls on one instance must not overlap; separate instances may be driven from separate
//   threads.
#include <cstdint>

#include "inkmeter/SvParamId.h"
#include "inkmeter/SvResults.h"

using SvHandle = void*;

// DotCountArray: the counts argument of SvAddDotCount. num channels, channel after channel, no
// header; channel i holds the dots of the ink in entry i of SVIDS32_SV_INK_ORDER, three counts
// each, for dot sizes 3, 2 and 1 in that order.
using DotCountArray = const uint64_t*;
inline constexpr int32_t kSvCountsPerChannel = 3;
inline constexpr int32_t kSvSlotSize3 = 0;
inline constexpr int32_t kSvSlotSize2 = 1;
inline constexpr int32_t kSvSlotSize1 = 2;

#define SV_EXPORT extern "C" __attribute__((visibility("default")))

SV_EXPORT SvResult SvCreateInstance(SvHandle* out, const char* resourcePath);
SV_EXPORT SvResult SvDeleteInstance(SvHandle h);
SV_EXPORT SvResult SvStartJob(SvHandle h);
SV_EXPORT SvResult SvEndJob(SvHandle h);
SV_EXPORT SvResult SvStartPage(SvHandle h);
SV_EXPORT SvResult SvEndPage(SvHandle h);
SV_EXPORT SvResult SvStartRepeatMode(SvHandle h);
SV_EXPORT SvResult SvEndRepeatMode(SvHandle h);
// data holds num elements of the id's element type (SvParamElementType); null data or num 0
// erases the id's value.
SV_EXPORT SvResult SvSetValue(SvHandle h, SvParamId id, const void* data, int32_t num);
// *num is the capacity of buf in elements on entry and the stored element count on return; a null
// buf asks only for the count. A copy cut to the capacity is no failure.
SV_EXPORT SvResult SvGetValue(SvHandle h, SvParamId id, void* buf, int32_t* num);
SV_EXPORT SvResult SvAddDotCount(SvHandle h, int32_t num, DotCountArray counts);

#undef SV_EXPORT
