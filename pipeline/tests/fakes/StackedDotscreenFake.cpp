// A dotscreen64 stand-in for the stacked stage. A base instance (ht_stack_index = ht_stack_base)
// converts two input rows per call into ink lines (ink i takes input channel i % channels) laid
// out [ink][2 lines][width], the lines it held back coming out first (blank) in a new slice; a
// layer instance halftones the lines its base converted at the address it reads, writing for
// row r, ink i and pixel x the 2-bit code FakeDotCode(value + layer, vPos + r, i), four pixels a
// byte. Every call is logged with the instance's initialisation fields; GetSlut gives a layer or
// base package the merge accepts.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "HtifInterface.h"
#include "StackedDotscreenFake.h"
#include "TrovErrors.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Instance {
  HTIF_INIT_PARAM init{};
  int32_t width = 16;
  int32_t inks = 4;
  std::array<int32_t, kHtifMaxInks> codes{};
  std::array<uint8_t, kHtifMaxInks> order{};
  int32_t vPos = 0;
  int32_t sliceOffset = -1, sliceHeight = -1, consumed = 0;
  const uint8_t* sliceData = nullptr;
  int32_t held = 0;
  int32_t carried = 0; // held lines still to come out first in the current slice
  bool dry = false;    // a base that converts no lines
  std::vector<uint8_t> slut;
  bool IsBase() const { return init.ht_stack_index >= init.ht_stack_base; }
  int32_t LineBytes() const { return (width + 3) / 4; }
};

struct Failure {
  int32_t call;
  uint32_t result;
  int32_t seen;
};

std::mutex& Lock() {
  static std::mutex m;
  return m;
}
std::vector<StackedFakeCall>& Log() {
  static std::vector<StackedFakeCall> log;
  return log;
}
std::map<std::string, Failure>& Failures() {
  static std::map<std::string, Failure> f;
  return f;
}
// Ink-buffer address -> lines the base converted there last.
std::map<const uint8_t*, int32_t>& Converted() {
  static std::map<const uint8_t*, int32_t> m;
  return m;
}
int32_t& HoldLines() {
  static int32_t n = 0;
  return n;
}
int32_t& ProcessLine() {
  static int32_t n = 2;
  return n;
}
bool& OrIntoLines() {
  static bool on = false;
  return on;
}

uint32_t Record(const char* name, const Instance* in, std::initializer_list<int32_t> args) {
  std::lock_guard<std::mutex> guard(Lock());
  StackedFakeCall call{};
  std::strncpy(call.name, name, sizeof call.name - 1);
  call.handle = reinterpret_cast<uintptr_t>(in);
  if (in != nullptr) {
    call.conv = in->init.ht_conv_index;
    call.stackIndex = in->init.ht_stack_index;
    call.stackBase = in->init.ht_stack_base;
    call.engine1 = in->init.ht_engine1_enable;
    call.engine2 = in->init.ht_engine2_enable;
    call.stackFlag = in->init.ht_stack_flag;
    call.mode = in->init.ht_mode;
    call.proper = in->init.cmm_subtype_proper;
    call.dualEngine = in->init.ht_dual_engine;
  }
  size_t i = 0;
  for (int32_t a : args)
    if (i < 4) call.args[i++] = a;
  Log().push_back(call);
  auto found = Failures().find(name);
  if (found == Failures().end()) return 0;
  Failure& f = found->second;
  ++f.seen;
  return f.call == 0 || f.seen >= f.call ? f.result : 0;
}

void PatchLast(int32_t slot, int32_t value) {
  std::lock_guard<std::mutex> guard(Lock());
  if (!Log().empty()) Log().back().args[slot] = value;
}

Instance* Of(void* handle) { return static_cast<Instance*>(handle); }

void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Block(std::vector<uint8_t>& b, uint32_t tag, uint32_t payload, uint8_t fill) {
  PutU32(b, tag);
  PutU32(b, payload);
  b.insert(b.end(), payload, fill);
}

uint32_t Size(const char* name, void* handle, uint32_t* size, int32_t lines, int32_t perLine) {
  Instance* in = Of(handle);
  const uint32_t r = Record(name, in, {lines});
  if (r != 0) return r;
  if (in == nullptr || size == nullptr) return TROV_ERR_PARAM;
  *size = static_cast<uint32_t>(std::max(lines, 2) * perLine);
  return 0;
}

} // namespace

FAKE_EXPORT void StackedFakeReset() {
  std::lock_guard<std::mutex> guard(Lock());
  Log().clear();
  Failures().clear();
  Converted().clear();
  HoldLines() = 0;
  ProcessLine() = 2;
  OrIntoLines() = false;
}
FAKE_EXPORT int32_t StackedFakeCount() {
  std::lock_guard<std::mutex> guard(Lock());
  return static_cast<int32_t>(Log().size());
}
FAKE_EXPORT int32_t StackedFakeGet(int32_t index, StackedFakeCall* out) {
  std::lock_guard<std::mutex> guard(Lock());
  if (index < 0 || static_cast<size_t>(index) >= Log().size() || out == nullptr) return 0;
  *out = Log()[static_cast<size_t>(index)];
  return 1;
}
FAKE_EXPORT void StackedFakeFail(const char* name, int32_t call, uint32_t result) {
  std::lock_guard<std::mutex> guard(Lock());
  Failures()[name] = {call, result, 0};
}
FAKE_EXPORT void StackedFakeHold(int32_t lines) {
  std::lock_guard<std::mutex> guard(Lock());
  HoldLines() = lines;
}

FAKE_EXPORT void StackedFakeProcessLine(int32_t lines) {
  std::lock_guard<std::mutex> guard(Lock());
  ProcessLine() = lines;
}
FAKE_EXPORT void StackedFakeOrIntoLines(int32_t on) {
  std::lock_guard<std::mutex> guard(Lock());
  OrIntoLines() = on != 0;
}
FAKE_EXPORT void StackedFakePending(void* handle, int32_t lines) {
  if (handle != nullptr) Of(handle)->held = lines;
}
FAKE_EXPORT void StackedFakeDry(void* handle) {
  if (handle != nullptr) Of(handle)->dry = true;
}

FAKE_EXPORT uint32_t HTIF_Initialize(void** handle, HTIF_INIT_PARAM* init) {
  if (handle == nullptr || init == nullptr) return TROV_ERR_PARAM;
  // A handle passed in again is re-initialised, as dotscreen64 does.
  Instance* in = *handle != nullptr ? Of(*handle) : new Instance;
  *in = Instance{};
  in->init = *init;
  const int32_t c = init->ht_conv_index;
  if (init->p_conv_info != nullptr && c >= 0 && c < init->conv_info_num) {
    const TROV_CONVERT_INFO& conv = init->p_conv_info[c];
    if (conv.out_ink_num > 0 && conv.out_ink_num <= kHtifMaxInks && conv.p_out_ink_code != nullptr) {
      in->inks = conv.out_ink_num;
      for (int32_t i = 0; i < in->inks; ++i) in->codes[static_cast<size_t>(i)] = conv.p_out_ink_code[i];
    }
    if (init->p_image_info != nullptr && conv.image_index >= 0 && conv.image_index < init->image_info_num)
      in->width = std::max(init->p_image_info[conv.image_index].image_size_x, 0);
  }
  for (int32_t i = 0; i < kHtifMaxInks; ++i) in->order[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  if (in->IsBase()) {
    Block(in->slut, 0x00001030, 12, 0x11);
    Block(in->slut, 0x00040000, 8, 0x22);
    Block(in->slut, 0x00040010, 20, static_cast<uint8_t>(0x30 + init->ht_stack_index));
    Block(in->slut, 0x30001, 16, 0x44);
  } else {
    Block(in->slut, 0x00001030, 4, 0x55);
    Block(in->slut, 0x00040010, 92, static_cast<uint8_t>(0xA0 + init->ht_stack_index));
  }
  Block(in->slut, 0, 0, 0);
  const uint32_t r = Record("HTIF_Initialize", in, {});
  if (r != 0) {
    delete in;
    *handle = nullptr;
    return r;
  }
  *handle = in;
  return 0;
}

FAKE_EXPORT uint32_t HTIF_StartPage(void* handle, void*) {
  Instance* in = Of(handle);
  if (in != nullptr) {
    in->held = 0;
    in->sliceOffset = -1;
  }
  return Record("HTIF_StartPage", in, {});
}
FAKE_EXPORT uint32_t HTIF_GetInkBufferSize(void* handle, uint32_t* size, int32_t lines, int32_t inks) {
  Instance* in = Of(handle);
  return Size("HTIF_GetInkBufferSize", handle, size, lines, in != nullptr ? in->width * std::max(inks, 1) : 0);
}
FAKE_EXPORT uint32_t HTIF_GetOutputBufferSize(void* handle, uint32_t* size, int32_t lines, int32_t inks) {
  Instance* in = Of(handle);
  return Size("HTIF_GetOutputBufferSize", handle, size, lines, in != nullptr ? in->LineBytes() * std::max(inks, 1) : 0);
}
FAKE_EXPORT uint32_t HTIF_GetVPosition(void* handle, uint32_t* v) {
  Instance* in = Of(handle);
  const uint32_t r = Record("HTIF_GetVPosition", in, {});
  if (r == 0 && in != nullptr && v != nullptr) *v = static_cast<uint32_t>(in->vPos);
  return r;
}
FAKE_EXPORT uint32_t HTIF_SetVPosition(void* handle, int32_t v) {
  Instance* in = Of(handle);
  const uint32_t r = Record("HTIF_SetVPosition", in, {v});
  if (r == 0 && in != nullptr) {
    in->vPos = v;
    in->sliceOffset = -1; // a new position starts the next slice afresh
  }
  return r;
}
FAKE_EXPORT uint32_t HTIF_GetUnprocessedLineNum(void* handle, uint32_t* n) {
  Instance* in = Of(handle);
  const uint32_t r = Record("HTIF_GetUnprocessedLineNum", in, {});
  if (r == 0 && in != nullptr && n != nullptr) *n = static_cast<uint32_t>(in->held);
  return r;
}

namespace {
// Converts `rows` rows from input row `first` into the two-line ink area at out.
// Held lines (blank) carry no input rows of the current slice.
void Convert(Instance& in, const HTIF_DO_PARAM& p, HTIF_DO_OUTPUT& out, int32_t first, int32_t rows, bool blank = false) {
  const int32_t width = std::min(in.width, p.width);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t i = 0; i < in.inks; ++i) {
      uint8_t* line = out.outputData + static_cast<ptrdiff_t>(i) * 2 * in.width + static_cast<ptrdiff_t>(r) * in.width;
      const uint8_t* src = p.inputChNum > 0 && !blank ? p.inputData[i % p.inputChNum] : nullptr;
      std::memset(line, 0, static_cast<size_t>(in.width));
      if (src != nullptr) std::memcpy(line, src + static_cast<ptrdiff_t>(first + r) * p.bpl, static_cast<size_t>(std::max(width, 0)));
    }
  out.outputLineNum = rows;
  out.vPos = in.vPos;
  out.inkNum = in.inks;
  out.inkOffset = 2 * in.width;
  out.outputLineSize = in.width * in.inks;
  out.outputHeadNum = 1;
  for (int32_t i = 0; i < in.inks; ++i) out.inkCode[i] = in.codes[static_cast<size_t>(i)];
  in.vPos += rows;
  std::lock_guard<std::mutex> guard(Lock());
  Converted()[out.outputData] = rows;
}
} // namespace

FAKE_EXPORT uint32_t HTIF_DoConvertColor(void* handle, HTIF_DO_PARAM* p, HTIF_DO_OUTPUT* out) {
  Instance* in = Of(handle);
  const uint32_t r = Record("HTIF_DoConvertColor", in, {p ? p->height : -1, p ? p->yOffset : -1, p ? p->clipRect[1] : -1, 0});
  if (r != 0) return r;
  if (in == nullptr || p == nullptr || out == nullptr || out->outputData == nullptr) return TROV_ERR_PARAM;
  if (p->yOffset != in->sliceOffset || p->height != in->sliceHeight || p->inputData[0] != in->sliceData) {
    in->sliceOffset = p->yOffset;
    in->sliceHeight = p->height;
    in->sliceData = p->inputData[0];
    in->consumed = 0;
    // Lines held back are delivered first (blank rows here); without them the slice starts at
    // its own row.
    in->carried = in->held;
    if (in->held == 0) in->vPos = p->yOffset * std::max(p->yExpand, 1);
  }
  if (in->dry) {
    Convert(*in, *p, *out, 0, 0);
    in->consumed = p->height;
    return 0;
  }
  if (in->carried > 0) {
    const int32_t rows = std::min(in->carried, 2);
    Convert(*in, *p, *out, 0, rows, true);
    in->carried -= rows;
    in->held -= rows;
    PatchLast(3, rows);
    return 0;
  }
  // Held lines come out first, then the slice in pairs; the last pair of a slice may be held.
  int32_t rows = std::min(2, p->height - in->consumed);
  rows = std::max(rows, 0);
  const int32_t hold = HoldLines();
  int32_t take = rows;
  if (hold > 0 && in->consumed + rows >= p->height && rows > 0) take = std::max(rows - hold, 0);
  Convert(*in, *p, *out, in->consumed, take);
  in->held += rows - take;
  in->consumed += rows;
  PatchLast(3, take);
  return 0;
}

FAKE_EXPORT uint32_t HTIF_DoHalftone(void* handle, HTIF_DO_PARAM* p, HTIF_DO_OUTPUT* out) {
  Instance* in = Of(handle);
  const uint32_t r = Record("HTIF_DoHalftone", in, {p ? p->height : -1, p ? p->yOffset : -1, p ? p->clipRect[1] : -1, 0});
  if (r != 0) return r;
  if (in == nullptr || p == nullptr || out == nullptr) return TROV_ERR_PARAM;
  int32_t rows = 0;
  {
    std::lock_guard<std::mutex> guard(Lock());
    auto found = Converted().find(p->inputData[0]);
    if (found != Converted().end()) rows = found->second;
  }
  if (out->bufferHeight == 0) out->bufferHeight = 2;
  rows = std::min(rows, out->bufferHeight);
  const int32_t n = std::max(p->inputChNum, 1);
  uint8_t* const* pairs = &p->stackPlanes[0][0];
  const int32_t lineBytes = in->LineBytes();
  out->outputHeadNum = 1;
  out->inkNum = in->inks;
  for (int32_t i = 0; i < in->inks; ++i) out->inkCode[i] = in->codes[static_cast<size_t>(i)];
  out->outputLineSize = lineBytes * in->inks;
  out->inkOffset = lineBytes * out->bufferHeight;
  out->vPos = p->clipRect[1];
  out->outputLineNum = rows;
  const int32_t layer = in->init.ht_stack_index;
  bool orInto = false;
  {
    std::lock_guard<std::mutex> guard(Lock());
    orInto = OrIntoLines();
  }
  for (int32_t row = 0; row < rows && out->outputData != nullptr; ++row)
    for (int32_t i = 0; i < in->inks; ++i) {
      const uint8_t* src = pairs[row * n + i % n];
      uint8_t* line = out->outputData + static_cast<ptrdiff_t>(i) * out->inkOffset + static_cast<ptrdiff_t>(row) * lineBytes;
      if (!orInto) std::memset(line, 0, static_cast<size_t>(lineBytes));
      if (src == nullptr) continue;
      for (int32_t x = 0; x < in->width; ++x) {
        const uint8_t code = static_cast<uint8_t>((src[x] + layer + out->vPos + row + i) & 3);
        line[x / 4] = static_cast<uint8_t>(line[x / 4] | (code << (6 - 2 * (x % 4))));
      }
    }
  PatchLast(3, rows);
  return 0;
}

FAKE_EXPORT uint32_t HTIF_RemaindStacked(void* handle, HTIF_DO_PARAM* p, HTIF_DO_OUTPUT* out) {
  Instance* in = Of(handle);
  const uint32_t r = Record("HTIF_RemaindStacked", in, {p ? p->remainFlag : -1, 0, 0, 0});
  if (r != 0) return r;
  if (in == nullptr || p == nullptr || out == nullptr || out->outputData == nullptr) return TROV_ERR_PARAM;
  // The held lines are the last rows of the last slice.
  const int32_t rows = std::min(in->held, 2);
  Convert(*in, *p, *out, std::max(in->sliceHeight - in->held, 0), rows);
  in->held -= rows;
  PatchLast(3, rows);
  return 0;
}

FAKE_EXPORT uint32_t HTIF_RemaindNormal(void* handle, HTIF_DO_OUTPUT* out) {
  const uint32_t r = Record("HTIF_RemaindNormal", Of(handle), {});
  if (r == 0 && out != nullptr) out->outputLineNum = 0;
  return r;
}
FAKE_EXPORT uint32_t HTIF_EndPage(void* handle) { return Record("HTIF_EndPage", Of(handle), {}); }
FAKE_EXPORT uint32_t HTIF_Terminate(void* handle) {
  Instance* in = Of(handle);
  const uint32_t r = Record("HTIF_Terminate", in, {});
  delete in;
  return r;
}
FAKE_EXPORT uint32_t HTIF_ReInitCheck(void* handle, HTIF_INIT_PARAM*, uint32_t* need) {
  const uint32_t r = Record("HTIF_ReInitCheck", Of(handle), {});
  if (r == 0 && need != nullptr) *need = 0;
  return r;
}
FAKE_EXPORT uint32_t HTIF_GetColorConvertData(void* handle, uint8_t* out, const void*, int32_t) {
  Instance* in = Of(handle);
  const uint32_t r = Record("HTIF_GetColorConvertData", in, {});
  if (r == 0 && in != nullptr && out != nullptr) std::memset(out, 0, static_cast<size_t>(in->inks));
  return r;
}
FAKE_EXPORT uint32_t HTIF_GetDoubleGamma(void* handle, int32_t count, int32_t* a, int32_t* b) {
  const uint32_t r = Record("HTIF_GetDoubleGamma", Of(handle), {count});
  if (r == 0)
    for (int32_t i = 0; i < count; ++i) {
      if (a != nullptr) a[i] = 0;
      if (b != nullptr) b[i] = 255;
    }
  return r;
}
FAKE_EXPORT uint32_t HTIF_GetDoubleGammaOrg(void* handle, int32_t* lut0, int32_t* lut255, int32_t* a, int32_t* b,
                                            int32_t count) {
  const uint32_t r = Record("HTIF_GetDoubleGammaOrg", Of(handle), {count});
  if (r == 0) {
    if (lut0 != nullptr) *lut0 = 0;
    if (lut255 != nullptr) *lut255 = 255;
    for (int32_t i = 0; i < count; ++i) {
      if (a != nullptr) a[i] = 0;
      if (b != nullptr) b[i] = 255;
    }
  }
  return r;
}
FAKE_EXPORT uint32_t HTIF_GetOutBufSizeInHtBuf(void* handle, uint32_t* size, uint32_t* lines) {
  Instance* in = Of(handle);
  const uint32_t r = Record("HTIF_GetOutBufSizeInHtBuf", in, {});
  if (r == 0 && in != nullptr && size != nullptr && lines != nullptr) {
    *size = static_cast<uint32_t>(2 * in->LineBytes() * in->inks);
    *lines = 2;
  }
  return r;
}
FAKE_EXPORT uint32_t HTIF_GetProcessLine(void* handle, uint32_t* lines) {
  const uint32_t r = Record("HTIF_GetProcessLine", Of(handle), {});
  if (r == 0 && lines != nullptr) {
    std::lock_guard<std::mutex> guard(Lock());
    *lines = static_cast<uint32_t>(ProcessLine());
  }
  return r;
}
FAKE_EXPORT uint32_t HTIF_GetInkOrder(void* handle, uint32_t* count, uint8_t** order) {
  Instance* in = Of(handle);
  const uint32_t r = Record("HTIF_GetInkOrder", in, {});
  if (r == 0 && in != nullptr && count != nullptr && order != nullptr) {
    *count = static_cast<uint32_t>(in->inks);
    *order = in->order.data();
  }
  return r;
}
FAKE_EXPORT uint32_t HTIF_GetMsshtInfo(void* handle, uint32_t* mssht, uint32_t* heads) {
  const uint32_t r = Record("HTIF_GetMsshtInfo", Of(handle), {});
  if (r == 0 && mssht != nullptr && heads != nullptr) {
    *mssht = 0;
    *heads = 1;
  }
  return r;
}
FAKE_EXPORT uint32_t HTIF_GetInputBufferSize(void* handle, uint32_t* size, int32_t lines) {
  Instance* in = Of(handle);
  return Size("HTIF_GetInputBufferSize", handle, size, lines, in != nullptr ? in->width * in->inks : 0);
}
FAKE_EXPORT uint32_t HTIF_GetIntentBufferSize(void* handle, uint32_t* size, int32_t lines) {
  Instance* in = Of(handle);
  return Size("HTIF_GetIntentBufferSize", handle, size, lines, in != nullptr ? in->width : 0);
}
FAKE_EXPORT uint32_t HTIF_GetCCCBufferSize(void* handle, uint32_t* size, int32_t lines) {
  Instance* in = Of(handle);
  return Size("HTIF_GetCCCBufferSize", handle, size, lines, in != nullptr ? in->width : 0);
}
FAKE_EXPORT uint32_t HTIF_GetInputBufferExpansion(void* handle, uint32_t* expansion) {
  const uint32_t r = Record("HTIF_GetInputBufferExpansion", Of(handle), {});
  if (r == 0 && expansion != nullptr) *expansion = 1;
  return r;
}
FAKE_EXPORT uint32_t HTIF_GetSlut(void* handle, uint32_t* size, void** slut) {
  Instance* in = Of(handle);
  const uint32_t r = Record("HTIF_GetSlut", in, {});
  if (r == 0 && in != nullptr && size != nullptr && slut != nullptr) {
    *size = static_cast<uint32_t>(in->slut.size());
    *slut = in->slut.data();
  }
  return r;
}
