// passweave64's five exports: the pipeline's records in, the engine's job calls, the printer
// bytes out through the caller's RasterOutFunc.
#include <cstdlib>
#include <new>
#include <vector>

#include "MwifCodes.h"
#include "WeaveJobContext.h"
#include "common/PageRecordDump.h"

#define MWIF_EXPORT extern "C" __attribute__((visibility("default")))

namespace mwif {
namespace {

void TraceInitParam(TraceRecord& t, const MWIF_INIT_PARAM* p) {
  if (p == nullptr) {
    t.Line("\t initParam == NULL\n");
    return;
  }
  t.Line("\t initParam\n");
  t.Line("\t\t m_getValueParam = %xh\n", Low32(p->m_getValueParam));
  t.Line("\t\t m_getValueFunc = %xh\n", Low32Fn(p->m_getValueFunc));
  t.Line("\t\t leftMargin = %d\n", p->leftMargin);
  t.Line("\t\t inkNum = %d\n", p->inkNum);
  t.Ints("\t\t hr_inkCode = ", p->hr_inkCode, p->inkNum);
  t.Bytes("\t\t ht_inkCode = ", p->ht_inkCode, p->inkNum);
  t.Line("\t\t rasterOut = %xh\n", Low32Fn(p->rasterOut));
  t.Line("\t\t rasterOutParam = %xh\n", Low32(p->rasterOutParam));
  t.Line("\t\t m_repeatModeFlg = %d\n", p->m_repeatModeFlg);
  t.Line("\t\t ht_image_info_num = %d\n", p->ht_image_info_num);
  t.Line("\t\t ht_conv_info_num = %d\n", p->ht_conv_info_num);
  t.Flush();
  const char* path = t.State().path;
  const int depth = t.State().depth + 1;
  DumpBaseInfo(path, p->p_base_info, depth);
  DumpImageInfo(path, p->ht_image_info_num, p->p_image_info, depth);
  DumpConvInfo(path, p->ht_conv_info_num, p->p_conv_info, depth);
  t.Line("\t\t log = %xh\n", Low32(p->log));
}

void TraceDoParam(TraceRecord& t, const MWIF_DO_PARAM* p) {
  if (p == nullptr) {
    t.Line("\t pDoParam == NULL\n");
    return;
  }
  t.Line("\t pDoParam\n");
  t.Line("\t\t inkNum = %d\n", p->inkNum);
  t.Line("\t\t inkOffset = %d\n", p->inkOffset);
  t.Line("\t\t data = %xh\n", Low32(p->data));
  t.Line("\t\t size = %d\n", p->size);
  t.Line("\t\t htLineNum = %d\n", p->htLineNum);
  t.Line("\t\t bPageEnd = %d\n", p->bPageEnd);
}

uint32_t DoMicroWeave(WeaveJobContext& c, const MWIF_DO_PARAM* p) {
  if (p == nullptr) return kBadArgument;
  if (p->bPageEnd == 1 && p->data == nullptr) return EngineResult(c, EndEnginePage(c));
  if (p->htLineNum <= 0) return kOk;
  // A band must carry every ink of the page, or the engine reads past its lines.
  if (p->data == nullptr || p->inkNum < c.inkCount || p->size < 0 || p->inkOffset < 0) return kBadArgument;
  // A page set up without inks leaves the engine every ink of its resource, which no band
  // declares it carries.
  if (c.inkCount == 0) return kBadArgument;
  // The engine copies a whole printed line of every ink: a band whose ink lines are shorter
  // would be read past their ends.
  if (p->inkNum <= 0) return kBadArgument;
  const bool lineSets = c.SingleEngine() && c.layerCount >= 2;
  const int32_t stride = lineSets ? p->size : p->size / p->inkNum;
  if (static_cast<uint64_t>(stride) < c.lineBytes) return kBadArgument;
  // Lines that hold every ink's line (one line set each): the last ink's line must end inside
  // its set, or the engine reads past the band.
  // The engine numbers a set's lines ink by ink, layer after layer (as the page start names them).
  const uint64_t setLines = uint64_t{c.inkCount} * static_cast<uint8_t>(c.layerCount);
  if (lineSets && setLines > 0 &&
      (setLines - 1) * static_cast<uint64_t>(p->inkOffset) + c.lineBytes > static_cast<uint64_t>(p->size))
    return kBadArgument;
  std::vector<uint8_t*> lines;
  try {
    lines.resize(static_cast<size_t>(p->htLineNum));
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  for (int32_t i = 0; i < p->htLineNum; ++i) lines[size_t(i)] = p->data + static_cast<ptrdiff_t>(i) * stride;
  return EngineResult(c, DrawLines(c, p->startLine, p->htLineNum, lines.data(), p->inkOffset));
}

} // namespace
} // namespace mwif

using namespace mwif;

MWIF_EXPORT uint32_t MWIF_Initialize(void** handle, MWIF_INIT_PARAM* initParam) {
  if (handle == nullptr) return kBadArgument;
  auto* context = static_cast<WeaveJobContext*>(*handle);
  if (initParam == nullptr || initParam->log == nullptr) {
    // Without the record nothing can be set up; a context passed in is ended as on any failure.
    if (context != nullptr) {
      if (context->job != nullptr) EndAndDestroyJob(*context);
      FreeContext(context);
    }
    *handle = nullptr;
    return kBadArgument;
  }
  if (context == nullptr) {
    context = NewContext();
    if (context == nullptr) return kNoMemory;
  }
  context->trace.log = initParam->log;
  ChooseTraceFile(context->trace);
  context->rasterOut = initParam->rasterOut;
  context->rasterOutParam = initParam->rasterOutParam;
  context->errText = initParam->errText;
  context->errTextSize = initParam->errTextSize;
  {
    TraceRecord t(context->trace);
    t.Header("[MWIF_Initialize]\n");
    if (t.Dumps()) TraceInitParam(t, initParam);
  }
  const uint32_t code = SetUpJob(*context, *initParam);
  if (code != kOk) {
    context->resourceFile.reset();
    if (context->jobStarted || context->job != nullptr) EndAndDestroyJob(*context);
    FreeContext(context);
    *handle = nullptr;
    return code;
  }
  *handle = context;
  TraceRecord(context->trace).Result(kOk);
  return kOk;
}

MWIF_EXPORT uint32_t MWIF_DoMicroWeave(void* handle, MWIF_DO_PARAM* doParam) {
  if (handle == nullptr) return kBadArgument;
  auto& context = *static_cast<WeaveJobContext*>(handle);
  {
    TraceRecord t(context.trace);
    t.Header("[MWIF_DoMicroWeave]\n");
    if (t.Dumps()) TraceDoParam(t, doParam);
  }
  const uint32_t code = DoMicroWeave(context, doParam);
  TraceRecord(context.trace).Result(code);
  return code;
}

MWIF_EXPORT uint32_t MWIF_MoveDown(void* handle, int32_t lines, int32_t position) {
  if (handle == nullptr) return kBadArgument;
  auto& context = *static_cast<WeaveJobContext*>(handle);
  TraceRecord(context.trace).Header("[MWIF_MoveDown]\n");
  const uint32_t engine = DrawLines(context, position, lines, nullptr, 0);
  EngineResult(context, engine);
  const uint32_t code = engine == 0 ? kOk : kMissingValue;
  TraceRecord(context.trace).Result(code);
  return code;
}

MWIF_EXPORT uint32_t MWIF_Terminate(void* handle) {
  if (handle == nullptr) return kBadArgument;
  auto* context = static_cast<WeaveJobContext*>(handle);
  TraceRecord(context->trace).Header("[MWIF_Terminate]\n");
  EndAndDestroyJob(*context);
  TraceRecord(context->trace).Result(kOk);
  context->resourceFile.reset();
  FreeContext(context);
  return kOk;
}

MWIF_EXPORT uint32_t MWIF_Flush(void* handle) {
  if (handle == nullptr) return kBadArgument;
  auto& context = *static_cast<WeaveJobContext*>(handle);
  if (uint32_t code = EndEnginePage(context)) return EngineResult(context, code);
  return EngineResult(context, StartEnginePage(context));
}
