#pragma once
// dotscreen64's exported interface: the three records that cross the module boundary and the
// form of the 26 exports that bandpipe64 binds by name. The pipeline owns every record; the
// module never frees one. Field order and widths are binding for both libraries, so the asserts
// pin them for the 64-bit and the 32-bit build. Reserved fields are part of the layout.
#include <cstddef>
#include <cstdint>

#include "DiagLog.h"
#include "ParamTypes.h"
#include "TrovPageRecords.h"

inline constexpr int32_t kHtifMaxInputChannels = 20;
inline constexpr int32_t kHtifMaxInks = 20;
inline constexpr int32_t kHtifOutputLineSlots = 40;
inline constexpr int32_t kHtifErrTextCapacity = 2048;

extern "C" {

// Built by the pipeline once per conversion and halftone worker.
typedef struct HTIF_INIT_PARAM {
  void* getValueParam;
  GetValueCallback getValueFunc;
  int32_t reserved0;    // 0
  int32_t reserved1[4]; // -1
  int32_t reserved2;    // 0
  int32_t image_info_num;
  int32_t conv_info_num;
  BASE_INFO* p_base_info;
  IMAGE_INFO* p_image_info;
  TROV_CONVERT_INFO* p_conv_info;
  int32_t ht_conv_index;
  int32_t color_conv_ch_info_num;
  CCC* p_color_conv_ch_info;
  int32_t ht_input_img_is_white;
  int32_t cmm_subtype_proper;
  char* err_text; // kHtifErrTextCapacity characters
  DiagLog* log;   // null: no traces
  int32_t ht_mode;
  int32_t ht_dual_engine;
  int32_t reserved3[2]; // 0
  void* setValueParam;
  SetValueCallback setValueFunc;
  int32_t ht_stack_flag;
  int32_t ht_stack_index;
  int32_t ht_stack_base;
  uint8_t ht_engine2_enable;
  uint8_t ht_engine1_enable;
  int32_t ch18_image_num;
  int32_t* p_new_page_flag;
  void* p_conv_double_table; // 20 doubles per conversion of the page (conv_info_num rows)
  uint8_t ht_attr_plane_force;
} HTIF_INIT_PARAM;

// One row source of the CCC and code-18 image lists.
typedef struct HTIF_IMAGE_ROWS {
  uint8_t* firstRow;
  int32_t bytesPerRow;
  int32_t reserved;
} HTIF_IMAGE_ROWS;

// Filled per band by the pipeline.
typedef struct HTIF_DO_PARAM {
  uint8_t* inputData[kHtifMaxInputChannels];
  int32_t inputChNum;
  int32_t bpl;
  int32_t h_data_size;
  uint8_t* attrPlane;
  int32_t attrPlaneBpl;
  int32_t attrPlaneBpp;
  int32_t width;
  int32_t height;
  int32_t xOffset;
  int32_t yOffset;
  int32_t yExpand;
  int32_t clipRect[4]; // left, top, right, bottom
  int32_t cccImageNum;
  int32_t ccc_yOffset;
  HTIF_IMAGE_ROWS* cccImages;
  uint8_t* inputBuffer;
  int32_t inputBufferSize;
  uint8_t* cccBuffer;
  int32_t cccBufferSize;
  uint8_t* intentBuffer;
  int32_t intentBufferSize;
  uint8_t* stackPlanes[2][kHtifMaxInks];
  uint8_t* stackIntentPlanes[2];
  uint8_t* stackOutPlanes[kHtifMaxInks];
  int32_t reserved0[5];
  int32_t pendingLines;
  int32_t reserved1;
  int32_t remainFlag;
  int32_t reserved2[2];
  int32_t ch18BandTop;
  int32_t ch18ImageNum;
  HTIF_IMAGE_ROWS* ch18Images;
} HTIF_DO_PARAM;

// Ink i's rows start at outputData + i * inkOffset.
typedef struct HTIF_DO_OUTPUT {
  uint8_t* outputData;
  int32_t bufferHeight; // 0 is taken as 2 and written back
  int32_t outputLineNum;
  int32_t outputHeadNum;
  int32_t outputLineSize;
  int32_t vPos;
  int32_t inkNum;
  int32_t inkCode[kHtifMaxInks];
  int32_t inkOffset;
  uint8_t* outputLines[kHtifOutputLineSlots]; // [row][ink], dual-engine controller only
} HTIF_DO_OUTPUT;

// The exports, each returning a pipeline result code.
typedef uint32_t HTIF_InitializeFn(void** handle, HTIF_INIT_PARAM* initParam);
typedef uint32_t HTIF_StartPageFn(void* handle, void* switchPos);
typedef uint32_t HTIF_GetInkBufferSizeFn(void* handle, uint32_t* pSize, int32_t Line, int32_t UseInkNum);
typedef uint32_t HTIF_GetOutputBufferSizeFn(void* handle, uint32_t* pSize, int32_t Line, int32_t UseInkNum);
typedef uint32_t HTIF_GetVPositionFn(void* handle, uint32_t* pVPosition);
typedef uint32_t HTIF_SetVPositionFn(void* handle, int32_t vPosition);
typedef uint32_t HTIF_GetUnprocessedLineNumFn(void* handle, uint32_t* pNum);
typedef uint32_t HTIF_DoConvertColorFn(void* handle, HTIF_DO_PARAM* pDoParam, HTIF_DO_OUTPUT* pDoOutoput);
typedef uint32_t HTIF_DoHalftoneFn(void* handle, HTIF_DO_PARAM* pDoParam, HTIF_DO_OUTPUT* pDoOutoput);
typedef uint32_t HTIF_RemaindNormalFn(void* handle, HTIF_DO_OUTPUT* pDoOutoput);
typedef uint32_t HTIF_EndPageFn(void* handle);
typedef uint32_t HTIF_TerminateFn(void* handle);
typedef uint32_t HTIF_ReInitCheckFn(void* handle, HTIF_INIT_PARAM* initParam, uint32_t* pNeed);
typedef uint32_t HTIF_GetColorConvertDataFn(void* handle, uint8_t* out, const void* colour, int32_t ignored);
typedef uint32_t HTIF_GetDoubleGammaFn(void* handle, int32_t count, int32_t* pDblg0, int32_t* pDblg255);
typedef uint32_t HTIF_GetDoubleGammaOrgFn(void* handle, int32_t* dg_lut0, int32_t* dg_lut255, int32_t* pDblg0,
                                          int32_t* pDblg255, int32_t count);
typedef uint32_t HTIF_GetOutBufSizeInHtBufFn(void* handle, uint32_t* pSize, uint32_t* pLineNum);
typedef uint32_t HTIF_GetProcessLineFn(void* handle, uint32_t* pLineNum);
typedef uint32_t HTIF_GetInkOrderFn(void* handle, uint32_t* pInkNum, uint8_t** ppInkOrder);
typedef uint32_t HTIF_GetMsshtInfoFn(void* handle, uint32_t* pMssht, uint32_t* pHeadNum);
typedef uint32_t HTIF_RemaindStackedFn(void* handle, HTIF_DO_PARAM* pDoParam, HTIF_DO_OUTPUT* pDoOutoput);
typedef uint32_t HTIF_GetInputBufferSizeFn(void* handle, uint32_t* pSize, int32_t Line);
typedef uint32_t HTIF_GetIntentBufferSizeFn(void* handle, uint32_t* pSize, int32_t Line);
typedef uint32_t HTIF_GetCCCBufferSizeFn(void* handle, uint32_t* pSize, int32_t Line);
typedef uint32_t HTIF_GetInputBufferExpansionFn(void* handle, uint32_t* pExpansion);
typedef uint32_t HTIF_GetSlutFn(void* handle, uint32_t* size, void** slut);

} // extern "C"

#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(offsetof(HTIF_INIT_PARAM, reserved0) == 16 && offsetof(HTIF_INIT_PARAM, image_info_num) == 40);
static_assert(offsetof(HTIF_INIT_PARAM, p_base_info) == 48 && offsetof(HTIF_INIT_PARAM, ht_conv_index) == 72);
static_assert(offsetof(HTIF_INIT_PARAM, p_color_conv_ch_info) == 80 && offsetof(HTIF_INIT_PARAM, err_text) == 96);
static_assert(offsetof(HTIF_INIT_PARAM, log) == 104 && offsetof(HTIF_INIT_PARAM, ht_mode) == 112);
static_assert(offsetof(HTIF_INIT_PARAM, setValueParam) == 128 && offsetof(HTIF_INIT_PARAM, ht_stack_flag) == 144);
static_assert(offsetof(HTIF_INIT_PARAM, ht_engine2_enable) == 156 && offsetof(HTIF_INIT_PARAM, ht_engine1_enable) == 157);
static_assert(offsetof(HTIF_INIT_PARAM, ch18_image_num) == 160 && offsetof(HTIF_INIT_PARAM, p_new_page_flag) == 168);
static_assert(offsetof(HTIF_INIT_PARAM, ht_attr_plane_force) == 184 && sizeof(HTIF_INIT_PARAM) == 192);
static_assert(sizeof(HTIF_IMAGE_ROWS) == 16);
static_assert(offsetof(HTIF_DO_PARAM, inputChNum) == 160 && offsetof(HTIF_DO_PARAM, attrPlane) == 176);
static_assert(offsetof(HTIF_DO_PARAM, width) == 192 && offsetof(HTIF_DO_PARAM, clipRect) == 212);
static_assert(offsetof(HTIF_DO_PARAM, cccImageNum) == 228 && offsetof(HTIF_DO_PARAM, cccImages) == 240);
static_assert(offsetof(HTIF_DO_PARAM, inputBuffer) == 248 && offsetof(HTIF_DO_PARAM, intentBufferSize) == 288);
static_assert(offsetof(HTIF_DO_PARAM, stackPlanes) == 296 && offsetof(HTIF_DO_PARAM, stackIntentPlanes) == 616);
static_assert(offsetof(HTIF_DO_PARAM, stackOutPlanes) == 632 && offsetof(HTIF_DO_PARAM, reserved0) == 792);
static_assert(offsetof(HTIF_DO_PARAM, pendingLines) == 812 && offsetof(HTIF_DO_PARAM, remainFlag) == 820);
static_assert(offsetof(HTIF_DO_PARAM, ch18BandTop) == 832 && offsetof(HTIF_DO_PARAM, ch18Images) == 840);
static_assert(sizeof(HTIF_DO_PARAM) == 848);
static_assert(offsetof(HTIF_DO_OUTPUT, bufferHeight) == 8 && offsetof(HTIF_DO_OUTPUT, inkCode) == 32);
static_assert(offsetof(HTIF_DO_OUTPUT, inkOffset) == 112 && offsetof(HTIF_DO_OUTPUT, outputLines) == 120);
static_assert(sizeof(HTIF_DO_OUTPUT) == 440);
#else
static_assert(offsetof(HTIF_INIT_PARAM, reserved0) == 8 && offsetof(HTIF_INIT_PARAM, image_info_num) == 32);
static_assert(offsetof(HTIF_INIT_PARAM, p_base_info) == 40 && offsetof(HTIF_INIT_PARAM, ht_conv_index) == 52);
static_assert(offsetof(HTIF_INIT_PARAM, p_color_conv_ch_info) == 60 && offsetof(HTIF_INIT_PARAM, err_text) == 72);
static_assert(offsetof(HTIF_INIT_PARAM, log) == 76 && offsetof(HTIF_INIT_PARAM, ht_mode) == 80);
static_assert(offsetof(HTIF_INIT_PARAM, setValueParam) == 96 && offsetof(HTIF_INIT_PARAM, ht_stack_flag) == 104);
static_assert(offsetof(HTIF_INIT_PARAM, ht_engine2_enable) == 116 && offsetof(HTIF_INIT_PARAM, ht_engine1_enable) == 117);
static_assert(offsetof(HTIF_INIT_PARAM, ch18_image_num) == 120 && offsetof(HTIF_INIT_PARAM, p_new_page_flag) == 124);
static_assert(offsetof(HTIF_INIT_PARAM, ht_attr_plane_force) == 132 && sizeof(HTIF_INIT_PARAM) == 136);
static_assert(sizeof(HTIF_IMAGE_ROWS) == 12);
static_assert(offsetof(HTIF_DO_PARAM, inputChNum) == 80 && offsetof(HTIF_DO_PARAM, attrPlane) == 92);
static_assert(offsetof(HTIF_DO_PARAM, width) == 104 && offsetof(HTIF_DO_PARAM, clipRect) == 124);
static_assert(offsetof(HTIF_DO_PARAM, cccImageNum) == 140 && offsetof(HTIF_DO_PARAM, cccImages) == 148);
static_assert(offsetof(HTIF_DO_PARAM, inputBuffer) == 152 && offsetof(HTIF_DO_PARAM, intentBufferSize) == 172);
static_assert(offsetof(HTIF_DO_PARAM, stackPlanes) == 176 && offsetof(HTIF_DO_PARAM, stackIntentPlanes) == 336);
static_assert(offsetof(HTIF_DO_PARAM, stackOutPlanes) == 344 && offsetof(HTIF_DO_PARAM, reserved0) == 424);
static_assert(offsetof(HTIF_DO_PARAM, pendingLines) == 444 && offsetof(HTIF_DO_PARAM, remainFlag) == 452);
static_assert(offsetof(HTIF_DO_PARAM, ch18BandTop) == 464 && offsetof(HTIF_DO_PARAM, ch18Images) == 472);
static_assert(sizeof(HTIF_DO_PARAM) == 476);
static_assert(offsetof(HTIF_DO_OUTPUT, bufferHeight) == 4 && offsetof(HTIF_DO_OUTPUT, inkCode) == 28);
static_assert(offsetof(HTIF_DO_OUTPUT, inkOffset) == 108 && offsetof(HTIF_DO_OUTPUT, outputLines) == 112);
static_assert(sizeof(HTIF_DO_OUTPUT) == 272);
#endif
