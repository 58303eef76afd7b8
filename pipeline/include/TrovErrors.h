#pragma once
// Result codes of the pipeline interface. An internal code carries the class in bits 24-31, a sub
// code in bits 16-23 (its high nibble names the failing module) and a detail in bits 0-15; the
// exports return the class alone.
#include <cstdint>

using TrovResult = uint32_t;

inline constexpr TrovResult TROV_OK = 0;
inline constexpr TrovResult TROV_ERR_SEQUENCE = 0x01000000;
inline constexpr TrovResult TROV_ERR_BUFFER_SIZE = 0x02000000;
inline constexpr TrovResult TROV_ERR_PARAM_OUTRANGE = 0x03000000;
inline constexpr TrovResult TROV_ERR_PARAM_NOT_SUPPORT = 0x04000000;
inline constexpr TrovResult TROV_ERR_PMI = 0x05000000;
inline constexpr TrovResult TROV_ERR_FILE_OPEN = 0x06000000;
inline constexpr TrovResult TROV_ERR_FILE_FORMAT = 0x07000000;
inline constexpr TrovResult TROV_ERR_MEMORY = 0x09000000;
inline constexpr TrovResult TROV_ERR_PARAM = 0x0A000000;
inline constexpr TrovResult TROV_ERR_RESOURCE = 0x0C000000;
inline constexpr TrovResult TROV_ERR_SPOOL = 0x0D000000;
inline constexpr TrovResult TROV_ERR_INTERNAL = 0x7F000000;
inline constexpr TrovResult TROV_ERR_UNKNOWN = 0xFFFF;

// Module nibbles of the sub code.
inline constexpr TrovResult TROV_MODULE_HALFTONE = 0x00100000;
inline constexpr TrovResult TROV_MODULE_OUTPUT = 0x00200000;
inline constexpr TrovResult TROV_MODULE_PMI = 0x00300000;
inline constexpr TrovResult TROV_MODULE_COMMAND = 0x00400000;
inline constexpr TrovResult TROV_MODULE_SETTINGS = 0x00500000;
inline constexpr TrovResult TROV_MODULE_INKMETER = 0x00C00000;

constexpr TrovResult TrovErrorClass(TrovResult code) { return code & 0xFF000000u; }
