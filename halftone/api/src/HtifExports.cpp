// dotscreen64's exports: each checks its handle, traces itself through the controller's trace
// and hands the call to the controller behind it.
#include <cstdio>
#include <new>
#include <string>

#include "common/TraceFile.h"

#include "HalftoneController.h"

using halftone::ApiTrace;
using halftone::HalftoneController;
using halftone::SingleEngineController;

namespace {

// Plain cast with no check of its own: the exports test the raw handle for null first, because
// what comes back here is dereferenced straight away.
HalftoneController* Controller(void* handle) { return static_cast<HalftoneController*>(handle); }

// Buffer sizes are computed in 64 bits: a size past 32 bits is reported, not wrapped.
uint32_t StoreSize(uint32_t* out, int64_t bytes) {
  // UINT32_MAX itself still fits: 4294967295 is stored, while 4294967296 or a negative product
  // leaves 0 in the caller's variable and returns the memory error. The caller therefore reads a
  // defined size on either path.
  if (bytes < 0 || bytes > UINT32_MAX) {
    *out = 0;
    return TROV_ERR_MEMORY;
  }
  *out = static_cast<uint32_t>(bytes);
  return TROV_OK;
}

// One traced export: its header on entry, its return code on the way out.
class TracedCall {
public:
  // Needs a non-null handle, since the trace is fetched through the controller; hence the null
  // test in front of each TracedCall, with a bare return that leaves no trace. The header goes out
  // in the constructor, so arguments written afterwards appear beneath it.
  TracedCall(void* handle, const char* name) : trace_(Controller(handle)->Trace()) { trace_.Header(name); }
  ApiTrace& Trace() { return trace_; }
  // Hands the code back unchanged, so an export can end in one statement that both traces and
  // returns. A path that leaves without it would show a header with no return code.
  uint32_t Return(uint32_t code) {
    trace_.ReturnCode(code);
    return code;
  }
  // Meant to run after the result is stored, because it reads through the pointer at that moment.
  // A null pointer is written as NULL instead of being read. The value is printed as a signed
  // 32-bit number, so an unsigned 4294967295 shows as -1.
  template <typename T> void Out(const char* name, const T* value) {
    if (!trace_.On()) return;
    trace_.Write(value != nullptr ? trace_.Printf("\t %s = %d\n", name, static_cast<int32_t>(*value))
                                  : trace_.Printf("\t %s = NULL\n", name));
  }
  void Arg(const char* name, int32_t value) {
    if (trace_.On()) trace_.Write(trace_.Printf("\t %s = %d\n", name, value));
  }

private:
  // A reference to the trace obtained from the controller, so a TracedCall must not outlive that
  // controller. HTIF_Terminate, which deletes it, writes its trace by hand for this reason.
  ApiTrace& trace_;
};

// Keeps the low half of a 64-bit pointer, for printing alone: two addresses that differ only in
// their upper 32 bits look the same in the trace.
uint32_t Low32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Runs before the controller gets the record, so the trace shows what the caller passed in. The
// text is collected first and written in one go, which keeps the record together.
void TraceDoParam(ApiTrace& t, const HTIF_DO_PARAM* p) {
  if (!t.DumpRecords()) return;
  if (p == nullptr) {
    t.Write(t.Piece("\t pDoParam = NULL\n"));
    return;
  }
  std::string text = t.Piece("\t pDoParam\n") + t.Printf("\t\t inputChNum = %d", p->inputChNum);
  // The count comes from the caller and is printed above as given, but it is clamped before it
  // drives the loop, so inputData is not read past its kHtifMaxInputChannels entries.
  const int32_t n = p->inputChNum < 0 ? 0 : (p->inputChNum > kHtifMaxInputChannels ? kHtifMaxInputChannels : p->inputChNum);
  // The first pointer is printed whatever the count says, and the loop goes on from index 1: a
  // count of 3 prints three pointers, a count of 0 or below still prints one.
  text += t.Printf(", inputData = { %xh", Low32(p->inputData[0]));
  for (int32_t i = 1; i < n; ++i) text += t.Printf(", %xh", Low32(p->inputData[i]));
  text += " }\n";
  text += t.Printf("\t\t bpl = %d, h_data_size = %d", p->bpl, p->h_data_size);
  text += t.Printf(", width = %d, height = %d, yExpand = %d", p->width, p->height, p->yExpand);
  text += t.Printf(", xOffset = %d, yOffset = %d\n", p->xOffset, p->yOffset);
  text += t.Printf("\t\t clipRect = { %d, %d, %d, %d }", p->clipRect[0], p->clipRect[1], p->clipRect[2],
                   p->clipRect[3]);
  text += t.Printf(", ccc_yOffset = %d\n", p->ccc_yOffset);
  t.Write(text);
}

// Called once the controller has returned, so the fields show the record as the call left it, also
// when the call failed.
void TraceDoOutput(ApiTrace& t, const HTIF_DO_OUTPUT* o) {
  if (!t.DumpRecords()) return;
  if (o == nullptr) {
    t.Write(t.Piece("\t pDoOutoput = NULL\n"));
    return;
  }
  std::string text = t.Piece("\t pDoOutoput\n") + t.Printf("\t\t outputData = %xh,", Low32(o->outputData));
  text += t.Printf(" bufferHeight = %d", o->bufferHeight) + t.Printf(", inkOffset = %d\n", o->inkOffset);
  text += t.Printf("\t\t vPos = %d", o->vPos);
  text += t.Printf(", outputLineNum = %d, outputHeadNum = %d, outputLineSize = %d\n", o->outputLineNum,
                   o->outputHeadNum, o->outputLineSize);
  text += t.Printf("\t\t inkNum = %d", o->inkNum);
  // Same clamp as for the input channels: inkNum is traced as found, while the list of ink codes
  // stops at kHtifMaxInks.
  const int32_t n = o->inkNum < 0 ? 0 : (o->inkNum > kHtifMaxInks ? kHtifMaxInks : o->inkNum);
  text += t.List(", inkCode", o->inkCode, n, n, 0, halftone::ListForm::kInt32);
  t.Write(text);
}

// Reads the record for the trace alone; the controller gets the same pointer separately from
// HTIF_StartPage. With tracing off the record is not touched here.
void TraceSwitch(ApiTrace& t, const void* record, const char* nullText) {
  if (!t.On()) return;
  if (record == nullptr) {
    t.Write(t.Piece(nullText));
    return;
  }
  // The record's count is the low bytes of its first four words; one entry per following
  // 16-byte element. Only traced: a few entries are enough to read it.
  const auto* words = static_cast<const int32_t*>(record);
  // The count is put together with the lowest byte first: words holding 3, 1, 0, 0 give 3 + 1 *
  // 256 = 259.
  const uint32_t count = static_cast<uint32_t>(words[0] & 0xFF) | static_cast<uint32_t>(words[1] & 0xFF) << 8 |
                         static_cast<uint32_t>(words[2] & 0xFF) << 16 | static_cast<uint32_t>(words[3] & 0xFF) << 24;
  std::string text = t.Printf("\t ht_switch : num = %u", count) + ", Data = { ";
  // Entry i sits at word 4 * (i + 1), so entry 0 is word 4, just after the four count words, and
  // entry 1 is word 8. A count of 259 still prints 16 entries, which also bounds how far a wrong
  // count can read.
  for (uint32_t i = 0; i < count && i < 16; ++i) text += t.Printf("%d", words[4 * (i + 1)]) + ", ";
  t.Write(text + " }\n");
}

// The five size queries share one trace form.
template <typename Query>
uint32_t TracedSize(void* handle, uint32_t* pSize, int32_t line, int32_t useInkNum, Query query) {
  // The query is a callable that stores through pSize and returns the result code. The header
  // carries the same name for all five callers, so in a trace they are told apart by their
  // arguments at best.
  if (handle == nullptr) return TROV_ERR_PARAM;
  TracedCall call(handle, "HTIF_GetOutputBufferSize");
  call.Arg("Line", line);
  call.Arg("UseInkNum", useInkNum);
  // A null pSize is refused here, before the query runs, so the lambdas passed in can write
  // through it without a test of their own.
  const uint32_t result = pSize == nullptr ? TROV_ERR_PARAM : query(Controller(handle));
  call.Out("pSize", pSize);
  return call.Return(result);
}

} // namespace

extern "C" {

// Keeps the symbol visible to the loader even when the library is built with hidden visibility as
// the default.
#define HTIF_EXPORT __attribute__((visibility("default")))

// Creates a controller when *handle is null and otherwise initialises the existing one again.
// *handle must therefore be null or a live controller before the call; an uninitialised variable
// would be taken for a controller.
HTIF_EXPORT uint32_t HTIF_Initialize(void** handle, HTIF_INIT_PARAM* initParam) {
  if (handle == nullptr || initParam == nullptr) return TROV_ERR_PARAM;
  HalftoneController* controller = Controller(*handle);
  // The exports have C linkage, so an exception from an allocation must not leave through them; it
  // is turned into a return code here.
  try {
    if (controller == nullptr) {
      // The kind of controller is settled at creation. A second initialisation through the same
      // handle keeps the existing object, even if ht_dual_engine has changed in the meantime.
      if (initParam->ht_dual_engine == 1)
        controller = new halftone::DualEngineController(initParam->ht_engine1_enable != 0,
                                                        initParam->ht_engine2_enable != 0);
      else
        controller = new SingleEngineController();
    }
    ApiTrace& trace = controller->Trace();
    // The log is attached before the engines get the trace as their logger and before the header
    // is written, so that output can already follow the caller's settings.
    trace.Attach(initParam->log);
    if (initParam->log != nullptr) trace.NameFiles();
    // Either engine slot may be empty, hence the test for both.
    for (int32_t i = 0; i < 2; ++i)
      if (controller->Engine(i) != nullptr) controller->Engine(i)->SetLogger(&trace);
    trace.Header("HTIF_Initialize");
    if (trace.DumpRecords()) {
      // Each line is opened, written and closed by itself.
      const int32_t d = trace.depth - 1;
      WriteTraceOnce(trace.TracePath(), "\t initParam\n", d);
      const std::pair<const char*, int32_t> lines[] = {{"\t\t ht_conv_index = %d\n", initParam->ht_conv_index},
                                                       {"\t\t ht_input_img_is_white = %d\n", initParam->ht_input_img_is_white},
                                                       {"\t\t cmm_subtype_proper = %d\n", initParam->cmm_subtype_proper},
                                                       {"\t\t ht_mode = %d\n", initParam->ht_mode}};
      for (const auto& [format, value] : lines) {
        char text[96];
        // The format comes from the fixed table above and the buffer bounds the result, so a
        // longer line would be cut, not overrun.
        std::snprintf(text, sizeof text, format, value);
        WriteTraceOnce(trace.TracePath(), text, d);
      }
    }
    // The trace's ink and channel counts are the element counts of values 786 and 518, which the
    // initialisation reads with its ink sets.
    const uint32_t result = controller->InitializeController(initParam);
    trace.ReturnCode(result);
    // A failed initialisation ends the controller even when the caller passed in an existing one.
    // *handle is cleared with it, so the caller has nothing left to terminate and may call again
    // to start afresh.
    if (result != TROV_OK) {
      delete controller;
      *handle = nullptr;
      return result;
    }
  } catch (...) {
    // A failed allocation leaves the caller's handle as it was.
    if (*handle == nullptr) delete controller;
    return TROV_ERR_MEMORY;
  }
  *handle = controller;
  return TROV_OK;
}

HTIF_EXPORT uint32_t HTIF_StartPage(void* handle, void* switchPos) {
  if (handle == nullptr) return TROV_ERR_PARAM;
  TracedCall call(handle, "HTIF_StartPage");
  TraceSwitch(call.Trace(), switchPos, "\t switch_pos = NULL\n");
  return call.Return(Controller(handle)->StartPage(switchPos));
}

// Does the same checks and argument traces as TracedSize, written out under its own header name.
HTIF_EXPORT uint32_t HTIF_GetInkBufferSize(void* handle, uint32_t* pSize, int32_t Line, int32_t UseInkNum) {
  if (handle == nullptr) return TROV_ERR_PARAM;
  TracedCall call(handle, "HTIF_GetInkBufferSize");
  call.Arg("Line", Line);
  call.Arg("UseInkNum", UseInkNum);
  uint32_t result = TROV_ERR_PARAM;
  if (pSize != nullptr) {
    HalftoneController* c = Controller(handle);
    const int64_t inks = UseInkNum < 1 ? c->outputInkCount : UseInkNum;
    const int64_t rows = Line > 0 ? (static_cast<int64_t>(Line) + 1) / 2 * 2 : 2;
    result = StoreSize(pSize, rows * c->InputWidth() * inks);
  }
  call.Out("pSize", pSize);
  return call.Return(result);
}

HTIF_EXPORT uint32_t HTIF_GetOutputBufferSize(void* handle, uint32_t* pSize, int32_t Line, int32_t UseInkNum) {
  return TracedSize(handle, pSize, Line, UseInkNum, [&](HalftoneController* c) {
    const int64_t inks = UseInkNum < 1 ? c->outputInkCount : UseInkNum;
    // Unlike the ink buffer, a positive Line is taken as it is: 5 stays 5 rows. Only a value below
    // 1 falls back to 2.
    const int64_t rows = Line < 1 ? 2 : Line;
    return StoreSize(pSize, inks * rows * c->outputRowBytesPerInk);
  });
}

HTIF_EXPORT uint32_t HTIF_GetVPosition(void* handle, uint32_t* pVPosition) {
  if (handle == nullptr) return TROV_ERR_PARAM;
  TracedCall call(handle, "HTIF_GetVPosition");
  if (pVPosition == nullptr) return call.Return(TROV_ERR_PARAM);
  *pVPosition = static_cast<uint32_t>(Controller(handle)->vPosition);
  call.Out("pVPosition", pVPosition);
  return call.Return(TROV_OK);
}

HTIF_EXPORT uint32_t HTIF_SetVPosition(void* handle, int32_t vPosition) {
  if (handle == nullptr) return TROV_ERR_PARAM;
  TracedCall call(handle, "HTIF_SetVPosition");
  call.Arg("vPosition", vPosition);
  // A negative position is refused after it has been traced, and the stored position stays as it
  // was.
  if (vPosition < 0) return call.Return(TROV_ERR_PARAM);
  Controller(handle)->vPosition = vPosition;
  return call.Return(TROV_OK);
}

HTIF_EXPORT uint32_t HTIF_GetUnprocessedLineNum(void* handle, uint32_t* pNum) {
  if (handle == nullptr) return TROV_ERR_PARAM;
  TracedCall call(handle, "HTIF_GetUnprocessedLineNum");
  // Reports the controller's count of gathered rows and changes nothing, so it can be asked
  // between halftone calls.
  if (pNum != nullptr) *pNum = static_cast<uint32_t>(Controller(handle)->gathered);
  call.Out("pNum", pNum);
  return call.Return(pNum == nullptr ? TROV_ERR_PARAM : TROV_OK);
}

HTIF_EXPORT uint32_t HTIF_DoConvertColor(void* handle, HTIF_DO_PARAM* pDoParam, HTIF_DO_OUTPUT* pDoOutoput) {
  if (handle == nullptr) return TROV_ERR_PARAM;
  TracedCall call(handle, "HTIF_DoConvertColor");
  TraceDoParam(call.Trace(), pDoParam);
  // The controller gets both records unchecked; null is handled in the trace helpers here, not
  // refused.
  const uint32_t result = Controller(handle)->DoConvertColor(pDoParam, pDoOutoput);
  TraceDoOutput(call.Trace(), pDoOutoput);
  return call.Return(result);
}

HTIF_EXPORT uint32_t HTIF_DoHalftone(void* handle, HTIF_DO_PARAM* pDoParam, HTIF_DO_OUTPUT* pDoOutoput) {
  if (handle == nullptr) return TROV_ERR_PARAM;
  TracedCall call(handle, "HTIF_DoHalftone");
  TraceDoParam(call.Trace(), pDoParam);
  const uint32_t result = Controller(handle)->DoHalftone(pDoParam, pDoOutoput, 0);
  TraceDoOutput(call.Trace(), pDoOutoput);
  return call.Return(result);
}

HTIF_EXPORT uint32_t HTIF_RemaindNormal(void* handle, HTIF_DO_OUTPUT* pDoOutoput) {
  if (handle == nullptr) return TROV_ERR_PARAM;
  TracedCall call(handle, "HTIF_Remaind");
  // The same controller call as HTIF_DoHalftone, but with no input record and a last argument of 1
  // instead of 0.
  const uint32_t result = Controller(handle)->DoHalftone(nullptr, pDoOutoput, 1);
  TraceDoOutput(call.Trace(), pDoOutoput);
  return call.Return(result);
}

HTIF_EXPORT uint32_t HTIF_RemaindStacked(void* handle, HTIF_DO_PARAM* pDoParam, HTIF_DO_OUTPUT* pDoOutoput) {
  if (handle == nullptr) return TROV_ERR_PARAM;
  TracedCall call(handle, "HTIF_Remaind");
  // Goes through DoConvertColor rather than DoHalftone and takes an input record. The trace header
  // is the one HTIF_RemaindNormal uses, and the input record is not traced.
  const uint32_t result = Controller(handle)->DoConvertColor(pDoParam, pDoOutoput);
  TraceDoOutput(call.Trace(), pDoOutoput);
  return call.Return(result);
}

HTIF_EXPORT uint32_t HTIF_EndPage(void* handle) {
  // A null handle gives TROV_ERR_MEMORY here, where the other page calls give TROV_ERR_PARAM.
  if (handle == nullptr) return TROV_ERR_MEMORY;
  TracedCall call(handle, "HTIF_EndPage");
  return call.Return(Controller(handle)->EndPage());
}

HTIF_EXPORT uint32_t HTIF_Terminate(void* handle) {
  // Terminating nothing counts as success, so a caller can clean up after a failed
  // HTIF_Initialize, which leaves a null handle.
  if (handle == nullptr) return TROV_OK;
  HalftoneController* c = Controller(handle);
  ApiTrace& trace = c->Trace();
  trace.Header("HTIF_Terminate");
  // Engines go before the resources, and the controller goes last, because the closing trace line
  // is still written through it. The caller's handle is passed by value and stays set, so it must
  // not be used again.
  c->DestroyEngines();
  c->DeleteResource();
  if (trace.On()) {
    // The depth is lowered by hand, as no TracedCall closes this call, and it is held at 0 because
    // it becomes the length of the indent string.
    trace.depth = trace.depth > 0 ? trace.depth - 1 : 0;
    trace.Write(std::string(static_cast<size_t>(trace.depth), '\t') + "\t return\n\n");
  }
  delete c;
  return TROV_OK;
}

HTIF_EXPORT uint32_t HTIF_ReInitCheck(void* handle, HTIF_INIT_PARAM* initParam, uint32_t* pNeed) {
  if (handle == nullptr) return TROV_ERR_PARAM;
  TracedCall call(handle, "HTIF_ReInitCheck");
  uint32_t result = TROV_ERR_PARAM;
  if (pNeed != nullptr) {
    // The comparison works on a record built from initParam; the controller's own record is not
    // replaced by asking.
    const halftone::InitRecord record = halftone::CopyInitParam(initParam);
    result = Controller(handle)->CheckReInit(record, pNeed);
  }
  call.Out("pNeed", pNeed);
  return call.Return(result);
}

HTIF_EXPORT uint32_t HTIF_GetColorConvertData(void* handle, uint8_t* out, const void* colour, int32_t) {
  return handle == nullptr ? TROV_ERR_PARAM : Controller(handle)->GetColorConvertData(out, colour);
}

HTIF_EXPORT uint32_t HTIF_GetDoubleGamma(void* handle, int32_t count, int32_t* pDblg0, int32_t* pDblg255) {
  if (handle == nullptr) return TROV_ERR_PARAM;
  TracedCall call(handle, "HTIF_GetDoubleGamma");
  // The count must match the published ink order exactly. On a mismatch the controller is not
  // called and both output arrays keep their contents; the trace then shows their first elements
  // as the caller left them.
  const uint32_t result = count != Controller(handle)->inkOrderCount
                              ? TROV_ERR_PARAM_OUTRANGE
                              : Controller(handle)->GetDoubleGammaValues(count, pDblg0, pDblg255);
  call.Out("pDblg0", pDblg0);
  call.Out("pDblg255", pDblg255);
  return call.Return(result);
}

HTIF_EXPORT uint32_t HTIF_GetDoubleGammaOrg(void* handle, int32_t* dg_lut0, int32_t* dg_lut255, int32_t* pDblg0,
                                            int32_t* pDblg255, int32_t count) {
  if (handle == nullptr) return TROV_ERR_PARAM;
  TracedCall call(handle, "HTIF_GetDoubleGamma");
  const uint32_t result = count != Controller(handle)->inkOrderCount
                              ? TROV_ERR_PARAM_OUTRANGE
                              : Controller(handle)->GetDoubleGammaOrg(dg_lut0, dg_lut255, pDblg0, pDblg255, count);
  call.Out("pDblg0", pDblg0);
  call.Out("pDblg255", pDblg255);
  return call.Return(result);
}

HTIF_EXPORT uint32_t HTIF_GetOutBufSizeInHtBuf(void* handle, uint32_t* pSize, uint32_t* pLineNum) {
  if (handle == nullptr) return TROV_ERR_PARAM;
  TracedCall call(handle, "HTIF_GetOutBufSizeInHtBuf");
  uint32_t result = TROV_ERR_PARAM;
  if (pSize != nullptr && pLineNum != nullptr && Controller(handle)->rowsPerStep != 0) {
    // Two output rows: with outputRowBytes at 1000 the answer is 2000 bytes and 2 lines. The line
    // count is stored only when the size fits, so the pair stays consistent.
    result = StoreSize(pSize, 2 * static_cast<int64_t>(Controller(handle)->outputRowBytes));
    if (result == TROV_OK) *pLineNum = 2;
  }
  call.Out("pSize", pSize);
  call.Out("pLineNum", pLineNum);
  return call.Return(result);
}

HTIF_EXPORT uint32_t HTIF_GetProcessLine(void* handle, uint32_t* pLineNum) {
  if (handle == nullptr) return TROV_ERR_PARAM;
  TracedCall call(handle, "HTIF_GetProcessLine");
  if (pLineNum != nullptr) *pLineNum = static_cast<uint32_t>(Controller(handle)->rowsPerStep);
  call.Out("pLineNum", pLineNum);
  return call.Return(pLineNum == nullptr ? TROV_ERR_PARAM : TROV_OK);
}

HTIF_EXPORT uint32_t HTIF_GetInkOrder(void* handle, uint32_t* pInkNum, uint8_t** ppInkOrder) {
  if (handle == nullptr) return TROV_ERR_PARAM;
  TracedCall call(handle, "HTIF_GetInkOrder");
  HalftoneController* c = Controller(handle);
  if (pInkNum != nullptr) *pInkNum = static_cast<uint32_t>(c->inkOrderCount);
  // The caller gets a pointer to the controller's own array, not a copy. It must not be freed, it
  // ends with the controller, and PublishInkOrder rewrites its contents.
  if (ppInkOrder != nullptr) *ppInkOrder = c->inkOrder;
  call.Out("pInkNum", pInkNum);
  ApiTrace& t = call.Trace();
  if (t.On() && pInkNum != nullptr && *pInkNum != 0 && ppInkOrder != nullptr)
    t.Write(t.List("ppInkOrder", c->inkOrder, c->inkOrderCount, c->inkOrderCount, t.depth, halftone::ListForm::kByte));
  return call.Return(pInkNum == nullptr || ppInkOrder == nullptr ? TROV_ERR_PARAM : TROV_OK);
}

HTIF_EXPORT uint32_t HTIF_GetMsshtInfo(void* handle, uint32_t* pMssht, uint32_t* pHeadNum) {
  if (handle == nullptr) return TROV_ERR_PARAM;
  TracedCall call(handle, "HTIF_GetMsshtInfo");
  // Both values are fixed and are stored together or not at all: with one null pointer the other
  // target stays untouched.
  const bool both = pMssht != nullptr && pHeadNum != nullptr;
  if (both) {
    *pMssht = 0;
    *pHeadNum = 1;
  }
  call.Out("pMssht", pMssht);
  call.Out("pHeadNum", pHeadNum);
  return call.Return(both ? TROV_OK : TROV_ERR_PARAM);
}

HTIF_EXPORT uint32_t HTIF_GetInputBufferSize(void* handle, uint32_t* pSize, int32_t Line) {
  return TracedSize(handle, pSize, Line, 0, [&](HalftoneController* c) { return c->GetInputBufferSize(pSize, Line); });
}

HTIF_EXPORT uint32_t HTIF_GetIntentBufferSize(void* handle, uint32_t* pSize, int32_t Line) {
  return TracedSize(handle, pSize, Line, 0, [&](HalftoneController* c) { return c->GetIntentBufferSize(pSize, Line); });
}

HTIF_EXPORT uint32_t HTIF_GetCCCBufferSize(void* handle, uint32_t* pSize, int32_t Line) {
  return TracedSize(handle, pSize, Line, 0, [&](HalftoneController* c) { return c->GetCCCBufferSize(pSize, Line); });
}

HTIF_EXPORT uint32_t HTIF_GetInputBufferExpansion(void* handle, uint32_t* pExpansion) {
  return TracedSize(handle, pExpansion, 0, 0,
                    [&](HalftoneController* c) { return c->GetInputBufferExpansion(pExpansion); });
}

HTIF_EXPORT uint32_t HTIF_GetSlut(void* handle, uint32_t* size, void** slut) {
  if (handle == nullptr) return TROV_ERR_PARAM;
  TracedCall call(handle, "HTIF_GetSlut");
  HalftoneController* c = Controller(handle);
  // The second engine is preferred when it exists, and the first is the fallback. With neither,
  // the call still returns TROV_OK and leaves size and slut as they were.
  halftone::EngineApi* engine = c->Engine(1) != nullptr ? c->Engine(1) : c->Engine(0);
  uint32_t result = TROV_OK;
  if (engine != nullptr) {
    int32_t bytes = 0;
    // The byte count goes into a local first, so size stays unchanged when the engine fails, and a
    // null size is accepted.
    const int32_t e = engine->VEX_CPR_GetSlut(slut, &bytes);
    if (e != 0) {
      result = halftone::EngineFailure(e);
    } else if (size != nullptr) {
      *size = static_cast<uint32_t>(bytes);
    }
  }
  ApiTrace& t = call.Trace();
  call.Out("size", size);
  if (t.On())
    t.Write(slut != nullptr && *slut != nullptr ? t.Printf("\t slut = %Xh\n", Low32(*slut))
                                                : t.Piece("\t slut = NULL\n"));
  return call.Return(result);
}

} // extern "C"
