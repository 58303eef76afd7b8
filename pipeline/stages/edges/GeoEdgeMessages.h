/*
 * Gives the geometric edge texts as printf-style constants, each ending in its own newline, so a
 * caller adds none.
 */
#pragma once
// Message texts of the geometric edge controller.

namespace msg {

inline constexpr char kGeoBlurMissing[] =
    "PMI Resource error: NOT found IDS32_E_GEOMETRIC_BLUR_SIZE or IDS32_E_GEOMETRIC_BLUR_SIGMA\n";
inline constexpr char kGeoSetImageInfo[] = "SetGeometricImageInfo Error\n";
inline constexpr char kGeoGetImageInfo[] = "GetGeometricImageInfo Error\n";
inline constexpr char kGeoSetConvertInfo[] = "SetGeometricConvertInfo Error\n";
inline constexpr char kGeoGetConvertInfo[] = "GetGeometricConvertInfo Error\n";
inline constexpr char kGeoProcess[] = "Geometric edge processing error(%d)\n";
// Takes three int arguments, and kGeoProcess above takes one; changing a placeholder means
// changing every call that formats the text.
inline constexpr char kGeoResultShape[] = "Geometric edge result %dx%dx%d does not match its image record\n";

} // namespace msg
