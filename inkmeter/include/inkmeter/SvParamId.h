/*
 * Gives each parameter, resource table and result a 32-bit id that carries its own element type.
 * SvParamElementType reads that type from the number, so a new id needs no entry in a second
 * table. C1Calculator uses the same ids as dictionary keys, which lets caller parameters, resource
 * tables and the computed ink amounts share one id space. The record types at the end follow a
 * numbering of their own.
 */
#pragma once
// Parameter ids of libinkmeter: 0xGGTTNNNN, group GG (1 caller parameters and module values,
// 2 resource tables; a naming convention the module does not test), element type TT at the
// interface, number NNNN.
#include <cstdint>

using SvParamId = uint32_t;

// Element types named by TT; TT 0 and above 7 make an id unknown.
enum class SvElementType { None, Int32, Char, Float32, Float64, Int64 };

constexpr SvElementType SvParamElementType(SvParamId id) {
  // The mask drops the group byte: 0x2060004 gives 6 and Float64, 0x1010001 gives 1 and Int32.
  // Types 2 and 3 count as Int32 as well.
  switch ((id >> 16) & 0xFF) {
    case 1: case 2: case 3: return SvElementType::Int32;
    case 4: return SvElementType::Char;
    case 5: return SvElementType::Float32;
    case 6: return SvElementType::Float64;
    case 7: return SvElementType::Int64;
    default: return SvElementType::None;
  }
}

// Caller parameters and module values (group 1, int32 arrays).
inline constexpr SvParamId SVIDS32_SV_VERSION = 0x1010001;
inline constexpr SvParamId SVIDS32_SV_PARAM_RESET = 0x1010002;
inline constexpr SvParamId SVIDS32_SV_INK_ORDER = 0x1010003;
// Written by C1Calculator::EndJob, one value per entry of SVIDS32_SV_INK_ORDER in that order, each
// the amount times 100, rounded.
inline constexpr SvParamId SVIDS32_SV_INK_AMOUNT = 0x1010004;
inline constexpr SvParamId SVIDS32_SV_PRINT_UNIT = 0x1010005;
inline constexpr SvParamId SVIDS32_SV_PRINT_RESOLUTION_X = 0x1010006;
inline constexpr SvParamId SVIDS32_SV_PRINT_RESOLUTION_Y = 0x1010007;
inline constexpr SvParamId SVIDS32_SV_PRINT_PASS = 0x1010008;
// C1Calculator reads this only while SVIDS32_SV_UNIT_VSD is absent.
inline constexpr SvParamId SVIDS32_SV_PRINT_VSD = 0x1010009;
inline constexpr SvParamId SVIDS32_SV_SOURCE_RESOLUTION_X = 0x101000A;
inline constexpr SvParamId SVIDS32_SV_SOURCE_RESOLUTION_Y = 0x101000B;
inline constexpr SvParamId SVIDS32_SV_IMAGE_SIZE_X = 0x101000C;
inline constexpr SvParamId SVIDS32_SV_IMAGE_SIZE_Y = 0x101000D;
inline constexpr SvParamId SVIDS32_SV_SPECIAL_PRINT_MODE = 0x101000E;
inline constexpr SvParamId SVIDS32_SV_CRS_RATE = 0x101000F;
inline constexpr SvParamId SVIDS32_SV_PRINT_BI_DIRECTION = 0x1010010;
inline constexpr SvParamId SVIDS32_SV_PRINT_EDGE_QUALITY = 0x1010011;
inline constexpr SvParamId SVIDS32_SV_RESOURCE_LOWEST_VERSION = 0x1010012;
inline constexpr SvParamId SVIDS32_SV_CALCULATOR_TYPE = 0x1010013;

// Resource tables (group 2): int32 (0x0201xxxx) and double (0x0206xxxx).
inline constexpr SvParamId SVIDS32_SV_INK_LIST = 0x2010002;
inline constexpr SvParamId SVIDS32_SV_INK_OP_MULTIPLIER = 0x2010003;
// An entry's position is its row in SVIDS32_SV_DOT_WEIGHT. Dot rows have the key mode << 8 | size;
// operations find their weight row through this list too.
inline constexpr SvParamId SVIDS32_SV_DOT_KEY_LIST = 0x2010004;
inline constexpr SvParamId SVIDS32_SV_VSD_LIST = 0x2010005;
inline constexpr SvParamId SVIDS32_SV_OPERATION_LIST = 0x2010007;
inline constexpr SvParamId SVIDS32_SV_PAGE_OP_COUNTS = 0x2010008;
inline constexpr SvParamId SVIDS32_SV_RUN_OP_COUNTS = 0x2010009;
inline constexpr SvParamId SVIDS32_SV_JOB_OP_COUNTS_A = 0x201000a;
inline constexpr SvParamId SVIDS32_SV_JOB_OP_COUNTS_B = 0x201000b;
inline constexpr SvParamId SVIDS32_SV_RUN_OP_TIMES = 0x201000c;
inline constexpr SvParamId SVIDS32_SV_JOB_OP_TIMES_A = 0x201000d;
inline constexpr SvParamId SVIDS32_SV_JOB_OP_TIMES_B = 0x201000e;
// The position of the print unit here picks the entry in the per-unit tables, such as the feed
// dots, feed resolutions and scan keys.
inline constexpr SvParamId SVIDS32_SV_PRINT_UNIT_LIST = 0x201000f;
inline constexpr SvParamId SVIDS32_SV_FEED_RESOLUTION = 0x2010011;
inline constexpr SvParamId SVIDS32_SV_UNIT_SCAN_KEY = 0x2010012;
inline constexpr SvParamId SVIDS32_SV_EXTRA_SCANS = 0x2010013;
inline constexpr SvParamId SVIDS32_SV_FEED_DOTS = 0x2010014;
inline constexpr SvParamId SVIDS32_SV_CRS_RATE_LIST = 0x2010015;
inline constexpr SvParamId SVIDS32_SV_SPECIAL_MODE_LIST = 0x2010016;
inline constexpr SvParamId SVIDS32_SV_SCAN_KEY_LIST = 0x2010018;
inline constexpr SvParamId SVIDS32_SV_FEED_RESOLUTION_ALT = 0x201001a;
inline constexpr SvParamId SVIDS32_SV_UNIT_VSD = 0x201001b;
inline constexpr SvParamId SVIDS32_SV_LENGTH_REPEAT = 0x201001c;
inline constexpr SvParamId SVIDS32_SV_INK_OP_MULTIPLIERS = 0x201001d;
// Numbers start again for the double tables, so 0x2010003 and 0x2060003 are unrelated and only
// whole ids may be compared. The SVIDS32 prefix says nothing about the element type.
inline constexpr SvParamId SVIDS32_SV_INK_DENSITY = 0x2060001;
inline constexpr SvParamId SVIDS32_SV_LENGTH_GAP = 0x2060002;
inline constexpr SvParamId SVIDS32_SV_SCAN_MARGIN = 0x2060003;
inline constexpr SvParamId SVIDS32_SV_DOT_WEIGHT = 0x2060004;
inline constexpr SvParamId SVIDS32_SV_OP_INTERVAL = 0x2060005;
// One time per special mode, scan key and CRS rate, with the rate varying fastest.
inline constexpr SvParamId SVIDS32_SV_SCAN_TIME_TABLE = 0x2060006;
inline constexpr SvParamId SVIDS32_SV_DOT_CORRECTION = 0x2060007;
inline constexpr SvParamId SVIDS32_SV_SCAN_SPEED = 0x2060008;
inline constexpr SvParamId SVIDS32_SV_INK_FACTOR = 0x2060009;
inline constexpr SvParamId SVIDS32_SV_SCAN_INSET = 0x206000a;
inline constexpr SvParamId SVIDS32_SV_SCAN_EXTRA_TIME_A = 0x206000b;
inline constexpr SvParamId SVIDS32_SV_SCAN_EXTRA_TIME_B = 0x206000c;
inline constexpr SvParamId SVIDS32_SV_UNIT_SCAN_EXTRA_TIME = 0x206000d;
inline constexpr SvParamId SVIDS32_SV_EXTRA_SCANS_REAL = 0x206000e;

// Calculator families selected by SVIDS32_SV_CALCULATOR_TYPE (absent means DTF).
inline constexpr int32_t kSvCalculatorDtf = 0;
inline constexpr int32_t kSvCalculatorLfp = 1;
// With this type the ink of the run operations is added at each page end instead of once at the
// job end.
inline constexpr int32_t kSvCalculatorDtg = 2;

// Element types of the resource file's records.
inline constexpr uint8_t kSvRecordInt32 = 0;
// Record types must not be mixed with the type byte of an id: a double is record type 5 but id
// type 6, a char 3 but 4.
inline constexpr uint8_t kSvRecordInt32Alt = 1;
inline constexpr uint8_t kSvRecordUInt8 = 2;
inline constexpr uint8_t kSvRecordChar = 3;
inline constexpr uint8_t kSvRecordFloat32 = 4;
inline constexpr uint8_t kSvRecordFloat64 = 5;
