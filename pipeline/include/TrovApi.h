#pragma once
// The exported functions of bandpipe64. Every function but the creators takes the handle a
// creator returned; each returns 0 or a result class (TrovErrors.h); TROV_PrvGetIDFData1 returns
// the full internal code. Callers bind them by name at run time.
#include <cstdint>

#include "TrovBandRecords.h"
#include "TrovPageRecords.h"
#include "TrovSpoolFunc.h"

extern "C" {

typedef void* TROV_HANDLE;
// Any spool function form (TrovSpoolFunc.h); the spool type tells which one it is.
typedef void (*TROV_ANY_SPOOL_FUNC)(void);

#define TROV_API __attribute__((visibility("default")))

TROV_API uint32_t TROV_CreateInstance(TROV_HANDLE* p_handle, const char* p_ini_filepath, TROV_ANY_SPOOL_FUNC spool_func,
                                      void* user_data);
TROV_API uint32_t TROV_CreateInstance2(TROV_HANDLE* p_handle, const char* p_ini_filepath, int32_t spool_func_type,
                                       TROV_ANY_SPOOL_FUNC spool_func, void* user_data);
TROV_API uint32_t TROV_DeleteInstance(TROV_HANDLE handle);
TROV_API uint32_t TROV_StartJob(TROV_HANDLE handle);
TROV_API uint32_t TROV_EndJob(TROV_HANDLE handle);
TROV_API uint32_t TROV_StartPage(TROV_HANDLE handle, BASE_INFO* p_base_info, int32_t image_info_num,
                                 IMAGE_INFO* p_image_info, int32_t conv_info_num, TROV_CONVERT_INFO* p_conv_info);
TROV_API uint32_t TROV_EndPage(TROV_HANDLE handle, int32_t terminate);
TROV_API uint32_t TROV_BandOut(TROV_HANDLE handle, int32_t area_info_num, AreaInfo* p_area_info,
                               int32_t bandbmp_info_num, BandBmpInfo* p_bandbmp_info);
TROV_API uint32_t TROV_BandOut2(TROV_HANDLE handle, int32_t area_info_num, AreaInfo* p_area_info,
                                int32_t bandbmp_info_num, BandBmpInfo2* p_bandbmp_info, int32_t last_band);
TROV_API uint32_t TROV_HtBandOutIA(TROV_HANDLE handle, int32_t area_info_num, AreaInfo* p_area_info,
                                   int32_t bandbmp_info_num, BandBmpInfo2* p_bandbmp_info, int32_t last_band);
TROV_API uint32_t TROV_GetValue(TROV_HANDLE handle, int32_t param_id, void* p_value, int32_t* p_value_num);
TROV_API uint32_t TROV_SetValue(TROV_HANDLE handle, int32_t param_id, const void* p_value, int32_t value_num);
TROV_API uint32_t TROV_EnumPmIndex(TROV_HANDLE handle, int32_t* p_pm_index, int32_t* p_data_num);
TROV_API uint32_t TROV_EnumPmInfoID(TROV_HANDLE handle, int32_t* p_param_id, int32_t* p_data_num);
TROV_API uint32_t TROV_GetPmInfoValue(TROV_HANDLE handle, int32_t pmindex, int32_t param_id, int32_t* p_value,
                                      int32_t* p_data_num);
TROV_API uint32_t TROV_GetErrDetails(TROV_HANDLE handle, uint32_t* p_sub_code, uint32_t* p_detail_code,
                                     const char** p_message);
TROV_API uint32_t TROV_PrvPrepareReqResource(TROV_HANDLE handle);
TROV_API uint32_t TROV_PrvReqResourece(TROV_HANDLE handle, int32_t index, void* buffer, void* p_size);
TROV_API uint32_t TROV_PrvGetValue(TROV_HANDLE handle, int32_t param_id, void* p_value, int32_t* p_value_num);
TROV_API uint32_t TROV_PrvSetValue(TROV_HANDLE handle, int32_t param_id, const void* p_value, int32_t value_num);
TROV_API uint32_t TROV_PrvGetIDFData1(TROV_HANDLE handle, BandBmpInfo* p_OutBmp, BandBmpInfo* p_InBmp);
TROV_API uint32_t TROV_PrvGetIDFData2(TROV_HANDLE handle, int32_t* dg_lut0, int32_t* dg_lut255, int32_t* dg_sml0,
                                      int32_t* dg_sml255);
TROV_API uint32_t TROV_StartRepeatMode(TROV_HANDLE handle);
TROV_API uint32_t TROV_DoRepeat(TROV_HANDLE handle);
TROV_API uint32_t TROV_EndRepeatMode(TROV_HANDLE handle);
// The three nozzle exports share one stub that takes any arguments.
TROV_API uint32_t TROV_NozzleDataOutIA(void);
TROV_API uint32_t TROV_SetOutputBufferIA(void);
TROV_API uint32_t TROV_GetNozzleNoIA(void);

} // extern "C"
