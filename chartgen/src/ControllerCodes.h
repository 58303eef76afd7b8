#pragma once
// Results of the controllers' operations (0 is success).
#include <cstdint>

namespace chartgen {

inline constexpr uint32_t kCtlOk = 0;
inline constexpr uint32_t kCtlModuleError = 1000;       // bandpipe64 cannot be loaded or lacks an export
inline constexpr uint32_t kCtlCreateInstance = 1100;
inline constexpr uint32_t kCtlStartJob = 1200;
inline constexpr uint32_t kCtlStartPage = 1300;         // also the page records cannot be built
inline constexpr uint32_t kCtlInkBandOut = 1400;
inline constexpr uint32_t kCtlEndPage = 1500;           // also the MDF band calls and records
inline constexpr uint32_t kCtlEndJob = 1600;
inline constexpr uint32_t kCtlDeleteSecondInstance = 1700;
inline constexpr uint32_t kCtlSetValue = 1800;
inline constexpr uint32_t kCtlOutputError = 3000;       // no spooler for the name, or it cannot open
inline constexpr uint32_t kCtlNotSupported = 9000;      // the chart needs what the pipeline or canvas lacks

// Ink classes of the page records.
inline constexpr int32_t kInkClassColor = 51; // CMYK, 4 bytes per pixel
inline constexpr int32_t kInkClassWhite = 218;
inline constexpr int32_t kInkClassMetallic = 219;
inline constexpr int32_t kInkClassFluorescentYellow = 228;
inline constexpr int32_t kInkClassFluorescentPink = 227;
inline constexpr int32_t kInkListAll = 100;

} // namespace chartgen
