// The exported functions: each runs the common frame (NULL handle, trace entry, the instance
// operation, error record, result line, class) around one PipelineInstance operation. No
// exception leaves an export.
#include <cstdio>
#include <new>

#include "PipelineInstance.h"
#include "TrovApi.h"
#include "TrovCreate.h"
#include "TrovErrors.h"
#include "common/FormatText.h"
#include "common/TraceFile.h"

namespace pipeline {

namespace {

PipelineInstance* Instance(TROV_HANDLE handle) { return static_cast<PipelineInstance*>(handle); }

template <typename Body>
TrovResult Guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  } catch (...) {
    return TROV_ERR_INTERNAL;
  }
}

uint32_t ClassOf(TrovResult code) { return code == TROV_OK ? TROV_OK : TrovErrorClass(code); }

// Steps 6-8 of the frame.
uint32_t Finish(PipelineInstance& instance, TrovResult code, uint32_t category = kDiagApiTrace) {
  instance.RecordResult(code);
  instance.Trace().Result(category, code);
  return ClassOf(code);
}

// The whole frame of an export whose trace entry is a title alone, written before the operation.
template <typename Body>
uint32_t TitledFrame(TROV_HANDLE handle, const char* title, Body body) {
  if (handle == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  PipelineInstance& instance = *Instance(handle);
  instance.Trace().Text(kDiagApiTrace, title);
  return Finish(instance, Guarded([&] { return body(instance); }));
}

} // namespace

uint32_t TrovCreate(TROV_HANDLE* handle, const char* iniPath, int32_t spoolType, bool typed,
                    TROV_ANY_SPOOL_FUNC spoolFunction, void* userData, InstanceHooks hooks, DiagFolders folders) {
  if (handle == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  PipelineInstance* instance = nullptr;
  try {
    instance = new PipelineInstance(std::move(hooks), std::move(folders));
  } catch (...) {
    return TROV_ERR_MEMORY;
  }
  const TrovResult code = Guarded([&] { return instance->Create(iniPath, spoolType, spoolFunction, userData); });
  instance->RecordResult(code);
  if (instance->Trace().On(kDiagApiTrace)) {
    char entry[kErrorTextCapacity];
    const char* shown = iniPath == nullptr ? "NULL" : iniPath;
    if (typed)
      FormatTextCutTo(entry, "[CreateInstance2]\n\t p_ini_filepath = %s\n\t spool_func_type = %d\n", shown, spoolType);
    else
      FormatTextCutTo(entry, "[TROV_CreateInstance]\n\t p_ini_filepath = %s\n", shown);
    instance->Trace().Text(kDiagApiTrace, entry);
    instance->Trace().Result(kDiagApiTrace, code);
  }
  if (code != TROV_OK) {
    delete instance;
    return ClassOf(code);
  }
  *handle = instance;
  return TROV_OK;
}

} // namespace pipeline

using namespace pipeline;

extern "C" {

uint32_t TROV_CreateInstance(TROV_HANDLE* p_handle, const char* p_ini_filepath, TROV_ANY_SPOOL_FUNC spool_func,
                             void* user_data) {
  return TrovCreate(p_handle, p_ini_filepath, -1, false, spool_func, user_data, LibraryInstanceHooks(), {});
}

uint32_t TROV_CreateInstance2(TROV_HANDLE* p_handle, const char* p_ini_filepath, int32_t spool_func_type,
                              TROV_ANY_SPOOL_FUNC spool_func, void* user_data) {
  return TrovCreate(p_handle, p_ini_filepath, spool_func_type, true, spool_func, user_data, LibraryInstanceHooks(),
                    {});
}

uint32_t TROV_DeleteInstance(TROV_HANDLE handle) {
  if (handle == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  PipelineInstance* instance = Instance(handle);
  instance->Trace().Text(kDiagApiTrace, "[TROV_DeleteInstance]\n");
  const TrovResult code = Guarded([&] { return instance->Delete(); });
  const uint32_t result = Finish(*instance, code);
  if (result == TROV_OK) delete instance;
  return result;
}

uint32_t TROV_StartJob(TROV_HANDLE handle) {
  if (handle != nullptr) Instance(handle)->Trace().StartJob();
  return TitledFrame(handle, "[TROV_StartJob]\n", [](PipelineInstance& i) { return i.StartJob(); });
}

uint32_t TROV_EndJob(TROV_HANDLE handle) {
  return TitledFrame(handle, "[TROV_EndJob]\n", [](PipelineInstance& i) { return i.EndJob(); });
}

uint32_t TROV_StartPage(TROV_HANDLE handle, BASE_INFO* p_base_info, int32_t image_info_num, IMAGE_INFO* p_image_info,
                        int32_t conv_info_num, TROV_CONVERT_INFO* p_conv_info) {
  if (handle == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  PipelineInstance& instance = *Instance(handle);
  if (p_base_info != nullptr && p_image_info != nullptr && p_conv_info != nullptr) {
    instance.Trace().CountPage();
    instance.Trace().StartPage(p_base_info, image_info_num, p_image_info, conv_info_num, p_conv_info);
  } else {
    instance.Trace().Text(kDiagApiTrace, "[TROV_StartPage]\n");
  }
  return Finish(instance, Guarded([&] {
                  return instance.StartPage(p_base_info, image_info_num, p_image_info, conv_info_num, p_conv_info);
                }));
}

uint32_t TROV_EndPage(TROV_HANDLE handle, int32_t terminate) {
  if (handle == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  PipelineInstance& instance = *Instance(handle);
  char entry[64];
  FormatTextCutTo(entry, "[TROV_EndPage]\n\t terminate = %d\n", terminate);
  instance.Trace().Text(kDiagApiTrace, entry);
  return Finish(instance, Guarded([&] { return instance.EndPage(terminate); }));
}

uint32_t TROV_BandOut(TROV_HANDLE handle, int32_t area_info_num, AreaInfo* p_area_info, int32_t bandbmp_info_num,
                      BandBmpInfo* p_bandbmp_info) {
  if (handle == nullptr || p_area_info == nullptr || p_bandbmp_info == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  PipelineInstance& instance = *Instance(handle);
  instance.Trace().BandOut(area_info_num, p_area_info, bandbmp_info_num, p_bandbmp_info);
  return Finish(instance, Guarded([&] {
                  return instance.BandOut(area_info_num, p_area_info, bandbmp_info_num, p_bandbmp_info);
                }));
}

uint32_t TROV_BandOut2(TROV_HANDLE handle, int32_t area_info_num, AreaInfo* p_area_info, int32_t bandbmp_info_num,
                       BandBmpInfo2* p_bandbmp_info, int32_t last_band) {
  if (handle == nullptr || p_area_info == nullptr || p_bandbmp_info == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  PipelineInstance& instance = *Instance(handle);
  const CPRTInfoSet& page = instance.CurrentPage();
  instance.Trace().BandOut2("[TROV_BandOut2]\n", area_info_num, p_area_info, bandbmp_info_num, p_bandbmp_info,
                            page.imageNum, page.images.data());
  return Finish(instance, Guarded([&] {
                  return instance.BandOut2(area_info_num, p_area_info, bandbmp_info_num, p_bandbmp_info, last_band);
                }));
}

uint32_t TROV_HtBandOutIA(TROV_HANDLE handle, int32_t area_info_num, AreaInfo* p_area_info, int32_t bandbmp_info_num,
                          BandBmpInfo2* p_bandbmp_info, int32_t last_band) {
  return TitledFrame(handle, "[TROV_HtBandOutIA]\n", [&](PipelineInstance& i) {
    return i.HtBandOut(area_info_num, p_area_info, bandbmp_info_num, p_bandbmp_info, last_band);
  });
}

uint32_t TROV_GetValue(TROV_HANDLE handle, int32_t param_id, void* p_value, int32_t* p_value_num) {
  if (handle == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  PipelineInstance& instance = *Instance(handle);
  const TrovResult code = Guarded([&] { return instance.GetValue(param_id, p_value, p_value_num); });
  instance.RecordResult(code);
  int32_t internal = 0;
  const TracedParam traced =
      instance.Store().ConvertParamID(param_id, &internal) == TROV_OK ? instance.Traced(internal) : TracedParam{};
  // Values are shown only when the copy succeeded: the count is then what the buffer holds.
  instance.Trace().GetValue(kDiagApiTrace, "[TROV_GetValue]\n", traced, param_id, code == TROV_OK ? p_value : nullptr,
                            p_value_num);
  instance.Trace().Result(kDiagApiTrace, code);
  return ClassOf(code);
}

uint32_t TROV_SetValue(TROV_HANDLE handle, int32_t param_id, const void* p_value, int32_t value_num) {
  if (handle == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  PipelineInstance& instance = *Instance(handle);
  int32_t internal = 0;
  const TracedParam traced =
      instance.Store().ConvertParamID(param_id, &internal) == TROV_OK ? instance.Traced(internal) : TracedParam{};
  instance.Trace().SetValue(kDiagApiTrace, "[TROV_SetValue]\n", traced, param_id, p_value, value_num);
  return Finish(instance, Guarded([&] { return instance.SetValue(param_id, p_value, value_num); }));
}

uint32_t TROV_EnumPmIndex(TROV_HANDLE handle, int32_t* p_pm_index, int32_t* p_data_num) {
  if (handle == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  PipelineInstance& instance = *Instance(handle);
  const TrovResult code = Guarded([&] { return instance.EnumPmIndex(p_pm_index, p_data_num); });
  instance.RecordResult(code);
  instance.Trace().Enumeration("[TROV_EnumPmIndex]\n", "p_pm_index", code == TROV_OK ? p_pm_index : nullptr,
                               p_data_num);
  instance.Trace().Result(kDiagApiTrace, code);
  return ClassOf(code);
}

uint32_t TROV_EnumPmInfoID(TROV_HANDLE handle, int32_t* p_param_id, int32_t* p_data_num) {
  if (handle == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  PipelineInstance& instance = *Instance(handle);
  const TrovResult code = Guarded([&] { return instance.EnumPmInfoID(p_param_id, p_data_num); });
  instance.RecordResult(code);
  instance.Trace().Enumeration("[TROV_EnumPmInfoID]\n", "p_param_id", code == TROV_OK ? p_param_id : nullptr,
                               p_data_num);
  instance.Trace().Result(kDiagApiTrace, code);
  return ClassOf(code);
}

uint32_t TROV_GetPmInfoValue(TROV_HANDLE handle, int32_t pmindex, int32_t param_id, int32_t* p_value,
                             int32_t* p_data_num) {
  if (handle == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  PipelineInstance& instance = *Instance(handle);
  const TrovResult code = Guarded([&] { return instance.GetPmInfoValue(pmindex, param_id, p_value, p_data_num); });
  instance.RecordResult(code);
  instance.Trace().PmInfoValue(pmindex, param_id, code == TROV_OK ? p_value : nullptr, p_data_num);
  instance.Trace().Result(kDiagApiTrace, code);
  return ClassOf(code);
}

uint32_t TROV_GetErrDetails(TROV_HANDLE handle, uint32_t* p_sub_code, uint32_t* p_detail_code, const char** p_message) {
  if (handle == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  const PipelineInstance& instance = *Instance(handle);
  if (p_sub_code != nullptr) *p_sub_code = instance.SubCode();
  if (p_detail_code != nullptr) *p_detail_code = instance.DetailCode();
  if (p_message != nullptr) *p_message = instance.LastErrorText();
  return TROV_OK;
}

uint32_t TROV_PrvPrepareReqResource(TROV_HANDLE handle) {
  if (handle == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  PipelineInstance& instance = *Instance(handle);
  const TrovResult code = instance.PrepareRequestResource();
  instance.RecordResult(code);
  return ClassOf(code);
}

uint32_t TROV_PrvReqResourece(TROV_HANDLE handle, int32_t index, void* buffer, void* p_size) {
  if (handle == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  const TrovResult code = p_size == nullptr ? TROV_ERR_PARAM_NOT_SUPPORT
                          : index < 0       ? TROV_ERR_PARAM_OUTRANGE
                          : buffer == nullptr ? TROV_ERR_BUFFER_SIZE
                                              : TROV_OK;
  Instance(handle)->RecordResult(code);
  return ClassOf(code);
}

uint32_t TROV_PrvGetValue(TROV_HANDLE handle, int32_t param_id, void* p_value, int32_t* p_value_num) {
  if (handle == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  PipelineInstance& instance = *Instance(handle);
  const TrovResult code = Guarded([&] { return instance.PrvGetValue(param_id, p_value, p_value_num); });
  instance.RecordResult(code);
  instance.Trace().GetValue(kDiagPrivateApi, "[TROV_PrvGetValue]\n", instance.Traced(param_id), param_id,
                            code == TROV_OK ? p_value : nullptr, p_value_num);
  instance.Trace().Result(kDiagPrivateApi, code);
  return ClassOf(code);
}

uint32_t TROV_PrvSetValue(TROV_HANDLE handle, int32_t param_id, const void* p_value, int32_t value_num) {
  if (handle == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  PipelineInstance& instance = *Instance(handle);
  instance.Trace().SetValue(kDiagPrivateApi, "[TROV_PrvSetValue]\n", instance.Traced(param_id), param_id, p_value,
                            value_num);
  return Finish(instance, Guarded([&] { return instance.PrvSetValue(param_id, p_value, value_num); }), kDiagPrivateApi);
}

uint32_t TROV_PrvGetIDFData1(TROV_HANDLE handle, BandBmpInfo* p_OutBmp, BandBmpInfo* p_InBmp) {
  if (handle == nullptr || p_OutBmp == nullptr || p_InBmp == nullptr) return TROV_ERR_INTERNAL;
  PipelineInstance& instance = *Instance(handle);
  PipelineInstance::IdfData1Run run;
  const TrovResult code = Guarded([&] { return instance.IdfData1(p_OutBmp, p_InBmp, &run); });
  // A refusal and a page without a source image are not recorded; every other result is, and
  // the output part of the trace follows the record.
  if (!run.record) return code;
  instance.RecordResult(code);
  if (run.outSize >= 1 && run.outSize <= TROV_INK_NUM_MAX)
    instance.Trace().IdfData1Pixels(p_OutBmp, p_InBmp, run.inSize, run.outSize, run.pixels);
  instance.Trace().Result(kDiagPrivateApi, code);
  return code;
}

uint32_t TROV_PrvGetIDFData2(TROV_HANDLE handle, int32_t* dg_lut0, int32_t* dg_lut255, int32_t* dg_sml0,
                             int32_t* dg_sml255) {
  if (handle == nullptr || dg_lut0 == nullptr || dg_lut255 == nullptr || dg_sml0 == nullptr || dg_sml255 == nullptr)
    return TROV_ERR_INTERNAL;
  PipelineInstance& instance = *Instance(handle);
  const TrovResult code = Guarded([&] { return instance.IdfData2(dg_lut0, dg_lut255, dg_sml0, dg_sml255); });
  if (code == TROV_ERR_SEQUENCE) return code;
  instance.RecordResult(code);
  instance.Trace().Result(kDiagPrivateApi, code);
  return ClassOf(code);
}

uint32_t TROV_StartRepeatMode(TROV_HANDLE handle) {
  if (handle != nullptr) Instance(handle)->Trace().StartRepeat();
  return TitledFrame(handle, "[TROV_StartRepeatMode]\n", [](PipelineInstance& i) { return i.StartRepeatMode(); });
}

uint32_t TROV_DoRepeat(TROV_HANDLE handle) {
  if (handle != nullptr) Instance(handle)->Trace().DoRepeat();
  return TitledFrame(handle, "[TROV_DoRepeat]\n", [](PipelineInstance& i) { return i.DoRepeat(); });
}

uint32_t TROV_EndRepeatMode(TROV_HANDLE handle) {
  if (handle != nullptr) Instance(handle)->Trace().EndRepeat();
  return TitledFrame(handle, "[TROV_EndRepeatMode]\n", [](PipelineInstance& i) { return i.EndRepeatMode(); });
}

uint32_t TROV_NozzleDataOutIA(void) { return TROV_ERR_PARAM_NOT_SUPPORT; }
uint32_t TROV_SetOutputBufferIA(void) { return TROV_ERR_PARAM_NOT_SUPPORT; }
uint32_t TROV_GetNozzleNoIA(void) { return TROV_ERR_PARAM_NOT_SUPPORT; }

} // extern "C"
