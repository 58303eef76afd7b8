// The context's memory table and callbacks, the engine error rule and the engine job calls with
// their trace records.
#include "WeaveJobContext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "MwifCodes.h"
#include "common/FormatText.h"

namespace mwif {

namespace {

// The one state the handles share: what they write into the log's last error and error log.
std::mutex gErrorLogLock;

void* EngineMalloc(size_t size) { return size == 0 ? nullptr : std::malloc(size); }
void EngineFree(void* block) { std::free(block); }
void* EngineMemcpy(void* to, const void* from, size_t size) {
  if (to != nullptr && from != nullptr && size != 0) std::memcpy(to, from, size);
  return to;
}
void* EngineMemset(void* to, int value, size_t size) {
  if (to != nullptr && size != 0) std::memset(to, value, size);
  return to;
}

int32_t SendValue(void* reference, int32_t kind, void* data) {
  if (kind != weave::kValueCommandBytes) return 1;
  auto* context = static_cast<WeaveJobContext*>(reference);
  const auto* chunk = static_cast<const weave::CommandChunk*>(data);
  if (context == nullptr || chunk == nullptr || context->rasterOut == nullptr) return 0;
  return context->rasterOut(context->rasterOutParam, chunk->data, static_cast<int32_t>(chunk->size)) != 0 ? 1 : 0;
}

int32_t RequestValue(void*, int32_t, void*) { return 1; }

const char* ExparamName(int32_t kind) {
  switch (kind) {
    case weave::kValueBlankDataOut: return "WEFTD_VALUE_BLANKDATA_OUT";
    case weave::kValueEsciBitLength: return "WEFTD_VALUE_ESCi_BITLEN";
    case weave::kValueEsciForm: return "WEFTD_VALUE_ESCi_FORM";
    case weave::kValueRxltNoOut: return "WEFTD_VALUE_RXLT_NO_OUT";
    case weave::kValueHeadTilt: return "WEFTD_VALUE_HEADTILT_CORRV";
    default: return nullptr;
  }
}

void TraceExparams(TraceRecord& t, const weave::OptionRecord& option, bool listValues) {
  t.Line("\t p_option\n");
  t.Line("\t\t exparams_num = %d\n", option.exparams_num);
  if (option.p_exparams == nullptr) {
    t.Line("\t p_exparams == NULL\n");
    return;
  }
  for (uint16_t i = 0; i < option.exparams_num; ++i) {
    const weave::Exparam& e = option.p_exparams[i];
    const char* name = listValues ? ExparamName(e.kind) : nullptr;
    if (name == nullptr) {
      t.Line("\t kind == UNKOWN\n");
      continue;
    }
    {
      t.Line("\t kind == %s\n", name);
      if (e.kind == weave::kValueRxltNoOut) {
        t.Line("\t\t p_value = %x\n", *static_cast<const int32_t*>(e.p_value));
      } else if (e.kind == weave::kValueHeadTilt) {
        t.Line("\t\t p_value = %d\n", *static_cast<const int32_t*>(e.p_value));
      } else {
        t.Line("\t\t p_value = %d\n", *static_cast<const uint8_t*>(e.p_value));
      }
    }
    t.Line("\t\t result = %d\n", e.result);
  }
}

} // namespace

WeaveJobContext* NewContext() {
  auto* context = new (std::nothrow) WeaveJobContext();
  if (context == nullptr) return nullptr;
  context->memory = {EngineMalloc, EngineFree, EngineMemcpy, EngineMemset};
  context->callbacks = {context, SendValue, nullptr, RequestValue};
  return context;
}

void FreeContext(WeaveJobContext* context) { delete context; }

const char* EngineErrorText(uint32_t e) {
  if (e >= 1 && e <= 100) return "Core Module Error";
  if (e >= 101 && e <= 200) return "Resource Module Error";
  if (e >= 201 && e <= 300) return "Logic Engine Module Error";
  if (e >= 301 && e <= 400) return "RXL/T Command Module Error";
  if (e >= 401 && e <= 500) return "Raster data Buffering Module Error";
  if (e >= 501 && e <= 600) return "Decompress Module Error";
  if (e >= 601 && e <= 700) return "Simple Trandform Module Error";
  if (e >= 701 && e <= 800) return "Simple Trandform Resource Module Error";
  if (e >= 801 && e <= 900) return "API Error";
  return "Unknown Error";
}

uint32_t EngineResult(WeaveJobContext& context, uint32_t engineCode) {
  if (engineCode == 0) return kOk;
  char message[kErrorTextCapacity];
  FormatTextTo(message, kEngineErrorFormat, EngineErrorText(engineCode), static_cast<int32_t>(engineCode));
  if (context.errText != nullptr && context.errTextSize > 0) {
    FormatText(context.errText, static_cast<size_t>(context.errTextSize), "%s", message);
  }
  if (DiagLog* log = context.trace.log) {
    std::lock_guard<std::mutex> guard(gErrorLogLock);
    WriteErrorLog(log->error_log_path, log->last_error, message, nullptr);
  }
  return engineCode | kEngineError;
}

uint32_t EngineCreateJob(WeaveJobContext& context, const weave::CreateJobParam& param) {
  weave::OptionRecord option{0, nullptr};
  {
    TraceRecord t(context.trace);
    t.Header("[MW_CreateJob]\n");
    t.Line("\t p_createjob_param\n");
    t.Line("\t\t major_version = %d\n", param.major_version);
    t.Line("\t\t minor_version = %d\n", param.minor_version);
    t.Line("\t\t weft_mode = %d\n", param.weft_mode);
    t.Line("\t\t unit_no = %02xh\n", param.unit_no);
    t.Line("\t\t paper_source = %d\n", param.paper_source);
    t.Line("\t p_createjob_param->resource\n");
    t.Line("\t\t kind = %d\n", param.resource.kind);
    if (param.resource.p_ID == nullptr) {
      t.Line("\t\t p_ID = NULLd\n");
    } else {
      t.Line("\t\t p_ID = %d\n", param.resource.p_ID[0]);
    }
    // An unreadable resource gives no data: shown as for a missing identifier.
    if (param.resource.p_data == nullptr || param.resource.data_size == 0) {
      t.Line("\t\t p_data = NULLd\n");
    } else {
      t.Line("\t\t p_data = %d\n", param.resource.p_data[0]);
    }
    t.Line("\t p_option\n");
    t.Line("\t\t exparams_num = %d\n", option.exparams_num);
    t.Line("\t p_exparams == NULL\n");
    t.Line("\t p_common_function\n");
    t.Line("\t\t malloc = %xh\n", Low32Fn(context.memory.malloc));
    t.Line("\t\t free = %xh\n", Low32Fn(context.memory.free));
    t.Line("\t\t memcpy = %xh\n", Low32Fn(context.memory.memcpy));
    t.Line("\t\t memset = %xh\n", Low32Fn(context.memory.memset));
    t.Line("\t p_callback_function\n");
    t.Line("\t\t SendValue = %xh\n", Low32Fn(context.callbacks.SendValue));
    t.Line("\t\t p_reference_sv = %xh\n", Low32(context.callbacks.p_reference_sv));
    t.Line("\t\t RequestValue = %xh\n", Low32Fn(context.callbacks.RequestValue));
    t.Line("\t\t p_reference_rv = %xh\n", Low32(context.callbacks.p_reference_rv));
  }
  weave::WeaveJob* job = nullptr;
  weave::CreateJobIn in{&job, &param, &option, &context.memory, &context.callbacks};
  const uint32_t code = weave::WeaveJobApi(weave::kCallCreateJob, nullptr, &in);
  if (code == 0) context.job = job;
  TraceRecord(context.trace).Result(code);
  return code;
}

uint32_t EngineStartJob(WeaveJobContext& context, const weave::StartJobParam& param, weave::OptionRecord& option) {
  {
    TraceRecord t(context.trace);
    t.Header("[MW_StartJob]\n");
    t.Line("\t p_startjob_param\n");
    t.Line("\t\t width = %d\n", param.width);
    t.Line("\t\t length = %d\n", param.length);
    TraceExparams(t, option, true);
  }
  weave::StartJobIn in{&param, &option};
  const uint32_t code = weave::WeaveJobApi(weave::kCallStartJob, context.job, &in);
  TraceRecord(context.trace).Result(code);
  return code;
}

uint32_t EngineGetPrintMode(WeaveJobContext& context, weave::PrintModeAnswer& answer) {
  answer = weave::PrintModeAnswer{};
  weave::ValueIn in{weave::kValuePrintMode, &answer};
  const uint32_t code = weave::WeaveJobApi(weave::kCallGetValue, context.job, &in);
  TraceRecord t(context.trace);
  t.Header("[MW_GetValue]\n");
  t.Line("\t kind = %d\n", weave::kValuePrintMode);
  t.Result(code);
  return code;
}

uint32_t StartEnginePage(WeaveJobContext& context) {
  const uint8_t layers = context.SingleEngine() ? static_cast<uint8_t>(context.layerCount) : 0;
  weave::StartPageParam page{0, context.inkCount, layers, context.pageInkCodes};
  weave::OptionRecord option{0, nullptr};
  {
    TraceRecord t(context.trace);
    t.Header("[MW_StartPage]\n");
    t.Line("\t leftoffset = %d\n", page.leftoffset);
    t.Line("\t ink_num = %d\n", page.ink_num);
    t.Line("\t layer_num = %d\n", page.layer_num);
    const int32_t shown = std::min<int32_t>(int32_t{page.layer_num} * page.ink_num, kMaxInks);
    t.Bytes("", page.p_ink_codes, shown);
    TraceExparams(t, option, false);
  }
  weave::StartPageIn in{&page, &option};
  const uint32_t code = weave::WeaveJobApi(weave::kCallStartPage, context.job, &in);
  TraceRecord(context.trace).Result(code);
  return code;
}

uint32_t EndEnginePage(WeaveJobContext& context) {
  TraceRecord(context.trace).Header("[MW_EndPage]\n");
  const uint32_t code = weave::WeaveJobApi(weave::kCallEndPage, context.job, nullptr);
  TraceRecord(context.trace).Result(code);
  return code;
}

uint32_t DrawLines(WeaveJobContext& context, int32_t position, int32_t count, uint8_t** lines, int32_t inkStride) {
  weave::RasterData data{position, count, lines, inkStride};
  weave::OptionRecord option{0, nullptr};
  {
    TraceRecord t(context.trace);
    t.Header("[MW_DrawData]\n");
    t.Line("\t p_rasterdata\n");
    if (lines == nullptr) {
      t.Line("\t\t p_buffers = NULL\n");
    } else {
      for (int32_t i = 0; i < count; ++i) {
        t.Line("\t\t p_buffers[%d] = ", i);
        t.Raw("%xh\n", Low32(lines[i]));
      }
    }
    t.Line("\t\t next_ink_offset = %d\n", inkStride);
    t.Line("\t\t v_size = %d\n", count);
    t.Line("\t\t v_position = %d\n", position);
  }
  weave::DrawDataIn in{&data, &option};
  const uint32_t code = weave::WeaveJobApi(weave::kCallDrawData, context.job, &in);
  TraceRecord(context.trace).Result(code);
  return code;
}

void EndAndDestroyJob(WeaveJobContext& context) {
  {
    TraceRecord t(context.trace);
    t.Header("[MW_EndJob]\n");
  }
  weave::WeaveJobApi(weave::kCallEndJob, context.job, nullptr);
  {
    // The end record's level closes before the destroy record opens at the same depth.
    TraceRecord t(context.trace);
    t.Lower();
    t.Header("[MW_DestroyJob]\n");
  }
  weave::WeaveJobApi(weave::kCallDestroyJob, context.job, nullptr);
  {
    TraceRecord t(context.trace);
    t.Lower();
    t.Line("\t return\n\n");
  }
  context.job = nullptr;
  context.jobStarted = false;
}

} // namespace mwif
