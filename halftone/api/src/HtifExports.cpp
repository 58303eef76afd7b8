// dotscreen64's exports: each checks its handle and hands the call to the controller behind it.
#include <new>

#include "HalftoneController.h"

using halftone::HalftoneController;
using halftone::SingleEngineController;

namespace {

HalftoneController* Controller(void* handle) { return static_cast<HalftoneController*>(handle); }

// Buffer sizes are computed in 64 bits: a size past 32 bits is reported, not wrapped.
uint32_t StoreSize(uint32_t* out, int64_t bytes) {
  if (bytes < 0 || bytes > UINT32_MAX) {
    *out = 0;
    return TROV_ERR_MEMORY;
  }
  *out = static_cast<uint32_t>(bytes);
  return TROV_OK;
}

} // namespace

extern "C" {

#define HTIF_EXPORT __attribute__((visibility("default")))

HTIF_EXPORT uint32_t HTIF_Initialize(void** handle, HTIF_INIT_PARAM* initParam) {
  if (handle == nullptr || initParam == nullptr) return TROV_ERR_PARAM;
  HalftoneController* controller = Controller(*handle);
  try {
    if (controller == nullptr) {
      // The dual-engine controller is not built: every handle runs one engine.
      controller = new SingleEngineController();
    }
    const uint32_t result = controller->InitializeController(initParam);
    if (result != TROV_OK) {
      delete controller;
      *handle = nullptr;
      return result;
    }
  } catch (const std::bad_alloc&) {
    if (*handle == nullptr) delete controller;
    return TROV_ERR_MEMORY;
  } catch (...) {
    if (*handle == nullptr) delete controller;
    return TROV_ERR_MEMORY;
  }
  *handle = controller;
  return TROV_OK;
}

HTIF_EXPORT uint32_t HTIF_StartPage(void* handle, void* switchPos) {
  return handle == nullptr ? TROV_ERR_PARAM : Controller(handle)->StartPage(switchPos);
}

HTIF_EXPORT uint32_t HTIF_GetInkBufferSize(void* handle, uint32_t* pSize, int32_t Line, int32_t UseInkNum) {
  if (handle == nullptr || pSize == nullptr) return TROV_ERR_PARAM;
  HalftoneController* c = Controller(handle);
  const int64_t inks = UseInkNum < 1 ? c->outputInkCount : UseInkNum;
  const int64_t rows = Line > 0 ? (static_cast<int64_t>(Line) + 1) / 2 * 2 : 2;
  return StoreSize(pSize, rows * c->InputWidth() * inks);
}

HTIF_EXPORT uint32_t HTIF_GetOutputBufferSize(void* handle, uint32_t* pSize, int32_t Line, int32_t UseInkNum) {
  if (handle == nullptr || pSize == nullptr) return TROV_ERR_PARAM;
  HalftoneController* c = Controller(handle);
  const int64_t inks = UseInkNum < 1 ? c->outputInkCount : UseInkNum;
  const int64_t rows = Line < 1 ? 2 : Line;
  return StoreSize(pSize, inks * rows * c->outputRowBytesPerInk);
}

HTIF_EXPORT uint32_t HTIF_GetVPosition(void* handle, uint32_t* pVPosition) {
  if (handle == nullptr || pVPosition == nullptr) return TROV_ERR_PARAM;
  *pVPosition = static_cast<uint32_t>(Controller(handle)->vPosition);
  return TROV_OK;
}

HTIF_EXPORT uint32_t HTIF_SetVPosition(void* handle, int32_t vPosition) {
  if (handle == nullptr || vPosition < 0) return TROV_ERR_PARAM;
  Controller(handle)->vPosition = vPosition;
  return TROV_OK;
}

HTIF_EXPORT uint32_t HTIF_GetUnprocessedLineNum(void* handle, uint32_t* pNum) {
  if (handle == nullptr || pNum == nullptr) return TROV_ERR_PARAM;
  *pNum = static_cast<uint32_t>(Controller(handle)->gathered);
  return TROV_OK;
}

HTIF_EXPORT uint32_t HTIF_DoConvertColor(void* handle, HTIF_DO_PARAM* pDoParam, HTIF_DO_OUTPUT* pDoOutoput) {
  return handle == nullptr ? TROV_ERR_PARAM : Controller(handle)->DoConvertColor(pDoParam, pDoOutoput);
}

HTIF_EXPORT uint32_t HTIF_DoHalftone(void* handle, HTIF_DO_PARAM* pDoParam, HTIF_DO_OUTPUT* pDoOutoput) {
  return handle == nullptr ? TROV_ERR_PARAM : Controller(handle)->DoHalftone(pDoParam, pDoOutoput, 0);
}

HTIF_EXPORT uint32_t HTIF_RemaindNormal(void* handle, HTIF_DO_OUTPUT* pDoOutoput) {
  return handle == nullptr ? TROV_ERR_PARAM : Controller(handle)->DoHalftone(nullptr, pDoOutoput, 1);
}

HTIF_EXPORT uint32_t HTIF_RemaindStacked(void* handle, HTIF_DO_PARAM* pDoParam, HTIF_DO_OUTPUT* pDoOutoput) {
  return handle == nullptr ? TROV_ERR_PARAM : Controller(handle)->DoConvertColor(pDoParam, pDoOutoput);
}

HTIF_EXPORT uint32_t HTIF_EndPage(void* handle) {
  return handle == nullptr ? TROV_ERR_MEMORY : Controller(handle)->EndPage();
}

HTIF_EXPORT uint32_t HTIF_Terminate(void* handle) {
  if (handle == nullptr) return TROV_OK;
  HalftoneController* c = Controller(handle);
  c->DestroyEngines();
  c->DeleteResource();
  delete c;
  return TROV_OK;
}

HTIF_EXPORT uint32_t HTIF_ReInitCheck(void* handle, HTIF_INIT_PARAM* initParam, uint32_t* pNeed) {
  if (handle == nullptr || pNeed == nullptr) return TROV_ERR_PARAM;
  const halftone::InitRecord record = halftone::CopyInitParam(initParam);
  return Controller(handle)->CheckReInit(record, pNeed);
}

HTIF_EXPORT uint32_t HTIF_GetColorConvertData(void* handle, uint8_t* out, const void* colour, int32_t) {
  return handle == nullptr ? TROV_ERR_PARAM : Controller(handle)->GetColorConvertData(out, colour);
}

HTIF_EXPORT uint32_t HTIF_GetDoubleGamma(void* handle, int32_t count, int32_t* pDblg0, int32_t* pDblg255) {
  if (handle == nullptr) return TROV_ERR_PARAM;
  if (count != Controller(handle)->inkOrderCount) return TROV_ERR_PARAM_OUTRANGE;
  return Controller(handle)->GetDoubleGammaValues(count, pDblg0, pDblg255);
}

HTIF_EXPORT uint32_t HTIF_GetDoubleGammaOrg(void* handle, int32_t* dg_lut0, int32_t* dg_lut255, int32_t* pDblg0,
                                            int32_t* pDblg255, int32_t count) {
  if (handle == nullptr) return TROV_ERR_PARAM;
  if (count != Controller(handle)->inkOrderCount) return TROV_ERR_PARAM_OUTRANGE;
  return Controller(handle)->GetDoubleGammaOrg(dg_lut0, dg_lut255, pDblg0, pDblg255, count);
}

HTIF_EXPORT uint32_t HTIF_GetOutBufSizeInHtBuf(void* handle, uint32_t* pSize, uint32_t* pLineNum) {
  if (handle == nullptr || pSize == nullptr || pLineNum == nullptr || Controller(handle)->rowsPerStep == 0)
    return TROV_ERR_PARAM;
  if (const uint32_t r = StoreSize(pSize, 2 * static_cast<int64_t>(Controller(handle)->outputRowBytes)); r != TROV_OK)
    return r;
  *pLineNum = 2;
  return TROV_OK;
}

HTIF_EXPORT uint32_t HTIF_GetProcessLine(void* handle, uint32_t* pLineNum) {
  if (handle == nullptr || pLineNum == nullptr) return TROV_ERR_PARAM;
  *pLineNum = static_cast<uint32_t>(Controller(handle)->rowsPerStep);
  return TROV_OK;
}

HTIF_EXPORT uint32_t HTIF_GetInkOrder(void* handle, uint32_t* pInkNum, uint8_t** ppInkOrder) {
  if (handle == nullptr || pInkNum == nullptr || ppInkOrder == nullptr) return TROV_ERR_PARAM;
  *pInkNum = static_cast<uint32_t>(Controller(handle)->inkOrderCount);
  *ppInkOrder = Controller(handle)->inkOrder;
  return TROV_OK;
}

HTIF_EXPORT uint32_t HTIF_GetMsshtInfo(void* handle, uint32_t* pMssht, uint32_t* pHeadNum) {
  if (handle == nullptr || pMssht == nullptr || pHeadNum == nullptr) return TROV_ERR_PARAM;
  *pMssht = 0;
  *pHeadNum = 1;
  return TROV_OK;
}

HTIF_EXPORT uint32_t HTIF_GetInputBufferSize(void* handle, uint32_t* pSize, int32_t Line) {
  return handle == nullptr ? TROV_ERR_PARAM : Controller(handle)->GetInputBufferSize(pSize, Line);
}

HTIF_EXPORT uint32_t HTIF_GetIntentBufferSize(void* handle, uint32_t* pSize, int32_t Line) {
  return handle == nullptr ? TROV_ERR_PARAM : Controller(handle)->GetIntentBufferSize(pSize, Line);
}

HTIF_EXPORT uint32_t HTIF_GetCCCBufferSize(void* handle, uint32_t* pSize, int32_t Line) {
  return handle == nullptr ? TROV_ERR_PARAM : Controller(handle)->GetCCCBufferSize(pSize, Line);
}

HTIF_EXPORT uint32_t HTIF_GetInputBufferExpansion(void* handle, uint32_t* pExpansion) {
  if (handle == nullptr || pExpansion == nullptr) return TROV_ERR_PARAM;
  return Controller(handle)->GetInputBufferExpansion(pExpansion);
}

HTIF_EXPORT uint32_t HTIF_GetSlut(void* handle, uint32_t* size, void** slut) {
  if (handle == nullptr) return TROV_ERR_PARAM;
  HalftoneController* c = Controller(handle);
  halftone::EngineApi* engine = c->Engine(1) != nullptr ? c->Engine(1) : c->Engine(0);
  if (engine == nullptr) return TROV_OK;
  int32_t bytes = 0;
  const int32_t e = engine->VEX_CPR_GetSlut(slut, &bytes);
  if (e != 0) return halftone::EngineFailure(e);
  if (size != nullptr) *size = static_cast<uint32_t>(bytes);
  return TROV_OK;
}

} // extern "C"
