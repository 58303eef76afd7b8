#pragma once
// Result codes of the five exports and the texts of the engine error message.
#include <cstdint>

namespace mwif {

inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kNoMemory = 0x09000000;
inline constexpr uint32_t kBadArgument = 0x0A000000;
inline constexpr uint32_t kMissingValue = 0x7F000000;
inline constexpr uint32_t kEngineError = 0x7F200000;

// "MW : %s(%d)\n" with the text chosen by the engine's code.
inline constexpr const char* kEngineErrorFormat = "MW : %s(%d)\n";
const char* EngineErrorText(uint32_t engineCode);

// The page ink code buffer of the context.
inline constexpr int32_t kMaxInks = 60;

} // namespace mwif
