#include "PipelineBinding.h"

namespace chartgen {

namespace {

template <typename Fn> bool Bind(const platform::Library& module, const char* name, Fn& cell, bool required) {
  cell = module.FindAs<Fn>(name);
  return cell != nullptr || !required;
}

} // namespace

bool BindPipeline(PipelineBinding& b) {
  const platform::Library& m = b.module;
  bool ok = true;
  ok &= Bind(m, "TROV_CreateInstance", b.createInstance, true);
  ok &= Bind(m, "TROV_CreateInstance2", b.createInstance2, false);
  ok &= Bind(m, "TROV_DeleteInstance", b.deleteInstance, true);
  ok &= Bind(m, "TROV_StartJob", b.startJob, true);
  ok &= Bind(m, "TROV_EndJob", b.endJob, true);
  ok &= Bind(m, "TROV_StartPage", b.startPage, true);
  ok &= Bind(m, "TROV_EndPage", b.endPage, true);
  ok &= Bind(m, "TROV_BandOut", b.bandOut, true);
  ok &= Bind(m, "TROV_BandOut2", b.bandOut2, false);
  ok &= Bind(m, "TROV_GetValue", b.getValue, true);
  ok &= Bind(m, "TROV_SetValue", b.setValue, true);
  ok &= Bind(m, "TROV_EnumPmIndex", b.enumPmIndex, true);
  ok &= Bind(m, "TROV_EnumPmInfoID", b.enumPmInfoId, true);
  ok &= Bind(m, "TROV_GetPmInfoValue", b.getPmInfoValue, true);
  ok &= Bind(m, "TROV_PrvGetValue", b.prvGetValue, false);
  ok &= Bind(m, "TROV_PrvSetValue", b.prvSetValue, false);
  ok &= Bind(m, "TROV_PrvGetIDFData1", b.prvGetIdfData1, false);
  ok &= Bind(m, "TROV_PrvGetIDFData2", b.prvGetIdfData2, false);
  return ok;
}

} // namespace chartgen
