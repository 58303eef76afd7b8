#pragma once
// Result codes of the resource file library; 0 is success. Every public operation of the library
// reports by one of these and throws nothing.
#include <cstdint>

using TdffResult = uint32_t;

inline constexpr TdffResult TDFF_OK = 0;
inline constexpr TdffResult TDFF_ERR_FILE = 0x1000;
inline constexpr TdffResult TDFF_ERR_FILE_OPEN = 0x1100;
inline constexpr TdffResult TDFF_ERR_FILE_READ = 0x1200;
inline constexpr TdffResult TDFF_ERR_FILE_WRITE = 0x1300;
inline constexpr TdffResult TDFF_ERR_ALLOC_MEM = 0x2000;
inline constexpr TdffResult TDFF_ERR_MEMORY_ACCESS = 0x2001;
inline constexpr TdffResult TDFF_ERR_PARAM = 0x3000;
inline constexpr TdffResult TDFF_ERR_INSUFFICENT_BUFFER = 0x3100;
inline constexpr TdffResult TDFF_ERR_NOTSUPPORT = 0x3200;
inline constexpr TdffResult TDFF_ERR_UNKNOWN = 0xFFFF;

// "TDFF_ERR_PARAM" for TDFF_ERR_PARAM; "TDFF_ERR_UNKNOWN" for a code that has no name.
const char* TdffErrorName(TdffResult code);
