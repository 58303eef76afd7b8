#pragma once
// Reads of the parameter store for the band stages. They go through the value callback, which is
// safe beside the halftone workers, and convert elements of any numeric type to 32-bit integers.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TrovErrors.h"

namespace pipeline {

class DiagnosticLog;
class ParamStore;

// Values of the conversion numbering (the halftone stages' cmm_subtype_proper).
namespace stageid {
inline constexpr int32_t kConvValueBase = 1560;
inline constexpr int32_t kConvValueModulus = 1571;
inline constexpr int32_t kConvValueShift = 1583;
inline constexpr int32_t kConvValueStart = 1584; // runs on across the pages of a repeat
} // namespace stageid

// Every element of the id's value (none when it holds none); TROV_ERR_INTERNAL without a store
// or table.
TrovResult ReadStageInts(const ParamStore* store, int32_t id, std::vector<int32_t>& values);
// The first element; TROV_ERR_PARAM_NOT_SUPPORT when the id holds none.
TrovResult ReadStageInt(const ParamStore* store, int32_t id, int32_t* value);
// True when the id holds at least one element.
bool StageHasValue(const ParamStore* store, int32_t id);
// Image dumps are taken when the store names a dump folder and the log took it as its dump
// prefix; without that prefix they would land in the current folder.
bool ImageDumpsWanted(const ParamStore* store, const DiagnosticLog* log);
// A string value without its NUL; empty optional when the id holds none.
std::optional<std::string> ReadStageString(const ParamStore* store, int32_t id);

} // namespace pipeline
