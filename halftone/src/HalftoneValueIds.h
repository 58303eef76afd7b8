#pragma once
// Internal value ids the halftone module reads and stores through the pipeline's callbacks.
#include <cstdint>

namespace halftone::valueid {

inline constexpr int32_t kPrintModeIndex = 258;
inline constexpr int32_t kResourcePath = 264;
inline constexpr int32_t kDefSpoolType = 308;
inline constexpr int32_t kLayerInkCodes = 855;
inline constexpr int32_t kResourceFolder = 1042;
inline constexpr int32_t kGeoEdge = 1079;
inline constexpr int32_t kBitPerColor = 1568;
inline constexpr int32_t kHalftoneResX = 1566;
inline constexpr int32_t kHalftoneOutInks = 1596;
inline constexpr int32_t kCalibration = 1612;
inline constexpr int32_t kCalibration1613 = 1613;
inline constexpr int32_t kConvertIds1616 = 1616;
inline constexpr int32_t kConvertIds1617 = 1617;
inline constexpr int32_t kConvertIds1618 = 1618;
inline constexpr int32_t kConvert1619 = 1619;
inline constexpr int32_t kCalibrationOn = 1623;
inline constexpr int32_t kOutputInkOrder = 1626;
inline constexpr int32_t kConvertCache = 1627;
inline constexpr int32_t kInkLimitPercent = 1628;
inline constexpr int32_t kPlaneMaskTuples = 1655;

// Layer-table parameters by layer type (types 10003 and 10004 share 3 and 4's).
inline constexpr int32_t kLayerParam1 = 820;
inline constexpr int32_t kLayerParam2 = 858;
inline constexpr int32_t kLayerParam3 = 845;
inline constexpr int32_t kLayerParam4 = 853;
inline constexpr int32_t kLayerParam5 = 851;
inline constexpr int32_t kLayerParam6 = 856;

} // namespace halftone::valueid
