#pragma once
// A code of the resource file library as a pipeline result code: the class from the code's family,
// module nibble 6, the TDFF code kept in the low 16 bits (so TROV_GetErrDetails reports it).
#include "TrovErrors.h"
#include "resfile/TdffErrors.h"

namespace pipeline {

inline constexpr TrovResult kTdffModuleNibble = 0x00600000;

TrovResult TdffCodeToResult(TdffResult code);

} // namespace pipeline
