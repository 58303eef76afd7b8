#pragma once
// passweave64's exported interface: the records and the byte-output callback that cross the
// module boundary and the form of the five exports that bandpipe64 binds by name. The pipeline
// writes both records; the module writes only linesPerCall. The asserts pin the layout for the
// 64-bit and the 32-bit build.
#include <cstddef>
#include <cstdint>

#include "DiagLog.h"
#include "ParamTypes.h"
#include "TrovPageRecords.h"

inline constexpr int32_t kMwifLinesPerCallPerHead = 16;

extern "C" {

// Receives one printer command chunk per call (valid only during the call): non-zero when it
// accepted the chunk, 0 when it refused it.
typedef int32_t (*RasterOutFunc)(void* rasterOutParam, const uint8_t* bytes, int32_t length);

typedef struct MWIF_INIT_PARAM {
  void* m_getValueParam;
  GetValueCallback m_getValueFunc;
  int32_t leftMargin;
  int32_t inkNum;
  int32_t* hr_inkCode; // inkNum entries
  uint8_t* ht_inkCode; // inkNum entries
  RasterOutFunc rasterOut;
  void* rasterOutParam;
  int32_t m_repeatModeFlg;
  int32_t ht_image_info_num;
  int32_t ht_conv_info_num;
  BASE_INFO* p_base_info;
  IMAGE_INFO* p_image_info;
  TROV_CONVERT_INFO* p_conv_info;
  uint8_t instanceNo; // 0: one instance for the page, else its head number
  int32_t linesPerCall;
  char* errText;
  int32_t errTextSize;
  DiagLog* log;
} MWIF_INIT_PARAM;

// One band of halftoned lines, or the page end (data null, bPageEnd 1).
typedef struct MWIF_DO_PARAM {
  int32_t inkNum;
  int32_t inkOffset;
  uint8_t* data;
  int32_t size; // bytes of one line set (all inks of one raster line)
  int32_t htLineNum;
  int32_t startLine;
  int32_t bPageEnd;
} MWIF_DO_PARAM;

typedef uint32_t MWIF_InitializeFn(void** handle, MWIF_INIT_PARAM* initParam);
typedef uint32_t MWIF_DoMicroWeaveFn(void* handle, MWIF_DO_PARAM* doParam);
typedef uint32_t MWIF_MoveDownFn(void* handle, int32_t lines, int32_t position);
typedef uint32_t MWIF_TerminateFn(void* handle);
typedef uint32_t MWIF_FlushFn(void* handle);

} // extern "C"

#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(offsetof(MWIF_INIT_PARAM, leftMargin) == 16 && offsetof(MWIF_INIT_PARAM, hr_inkCode) == 24);
static_assert(offsetof(MWIF_INIT_PARAM, rasterOut) == 40 && offsetof(MWIF_INIT_PARAM, m_repeatModeFlg) == 56);
static_assert(offsetof(MWIF_INIT_PARAM, p_base_info) == 72 && offsetof(MWIF_INIT_PARAM, instanceNo) == 96);
static_assert(offsetof(MWIF_INIT_PARAM, linesPerCall) == 100 && offsetof(MWIF_INIT_PARAM, errText) == 104);
static_assert(offsetof(MWIF_INIT_PARAM, log) == 120 && sizeof(MWIF_INIT_PARAM) == 128);
static_assert(offsetof(MWIF_DO_PARAM, data) == 8 && offsetof(MWIF_DO_PARAM, bPageEnd) == 28);
static_assert(sizeof(MWIF_DO_PARAM) == 32);
#else
static_assert(offsetof(MWIF_INIT_PARAM, leftMargin) == 8 && offsetof(MWIF_INIT_PARAM, hr_inkCode) == 16);
static_assert(offsetof(MWIF_INIT_PARAM, rasterOut) == 24 && offsetof(MWIF_INIT_PARAM, m_repeatModeFlg) == 32);
static_assert(offsetof(MWIF_INIT_PARAM, p_base_info) == 44 && offsetof(MWIF_INIT_PARAM, instanceNo) == 56);
static_assert(offsetof(MWIF_INIT_PARAM, linesPerCall) == 60 && offsetof(MWIF_INIT_PARAM, errText) == 64);
static_assert(offsetof(MWIF_INIT_PARAM, log) == 72 && sizeof(MWIF_INIT_PARAM) == 76);
static_assert(offsetof(MWIF_DO_PARAM, data) == 8 && offsetof(MWIF_DO_PARAM, bPageEnd) == 24);
static_assert(sizeof(MWIF_DO_PARAM) == 28);
#endif
