#pragma once
// bandpipe64's exports that chartgen calls, bound by name from the loaded module.
#include "TrovApi.h"
#include "platform/Library.h"

namespace chartgen {

struct PipelineBinding {
  platform::Library module;
  decltype(&TROV_CreateInstance) createInstance = nullptr;
  decltype(&TROV_CreateInstance2) createInstance2 = nullptr;
  decltype(&TROV_DeleteInstance) deleteInstance = nullptr;
  decltype(&TROV_StartJob) startJob = nullptr;
  decltype(&TROV_EndJob) endJob = nullptr;
  decltype(&TROV_StartPage) startPage = nullptr;
  decltype(&TROV_EndPage) endPage = nullptr;
  void* unused[3] = {};
  decltype(&TROV_BandOut) bandOut = nullptr;
  decltype(&TROV_BandOut2) bandOut2 = nullptr;
  decltype(&TROV_GetValue) getValue = nullptr;
  decltype(&TROV_SetValue) setValue = nullptr;
  decltype(&TROV_EnumPmIndex) enumPmIndex = nullptr;
  decltype(&TROV_EnumPmInfoID) enumPmInfoId = nullptr;
  decltype(&TROV_GetPmInfoValue) getPmInfoValue = nullptr;
  decltype(&TROV_PrvGetValue) prvGetValue = nullptr;
  decltype(&TROV_PrvSetValue) prvSetValue = nullptr;
  decltype(&TROV_PrvGetIDFData1) prvGetIdfData1 = nullptr;
  decltype(&TROV_PrvGetIDFData2) prvGetIdfData2 = nullptr;
};

// Looks up all 18 names in the loaded module (null where absent): true when the 12 that every
// controller calls are there.
bool BindPipeline(PipelineBinding& binding);

} // namespace chartgen
