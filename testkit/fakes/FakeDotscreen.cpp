// A stand-in for dotscreen64: every export logs itself and answers as configured; without a
// configured result it behaves like a small halftone controller. It takes the conversion's inks
// and its image width from the initialisation record (settings "inks" and "width" when the record
// has none), processes rows in pairs (setting "processLine"), holds a row left over until the
// next call or the flush, and writes for every output row r and ink i the code
// FakeDotCode(pixel, r, i) of the input pixel of channel i % inputChNum.
//
// Logged arguments: HTIF_Initialize (ht_conv_index, ht_mode, ht_dual_engine), the buffer sizes
// (Line, UseInkNum), HTIF_SetVPosition (vPosition), HTIF_DoConvertColor / HTIF_DoHalftone /
// HTIF_RemaindStacked (width, height, yOffset, bufferHeight), HTIF_RemaindNormal (bufferHeight),
// HTIF_GetDoubleGamma (count).
//
// Two settings make it consume a slice as the real controller does: "stepRows" n > 0 gathers at
// most n rows of the slice per call, going on where the last call of the same slice stopped (0:
// the whole slice in one call); "followOffset" 1 starts the output position of a slice at its
// yOffset (times yExpand / 100) when no row is held, so several instances on one page number
// their rows alike.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "FakeState.h"
#include "HtifInterface.h"
#include "TrovErrors.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kPrefix = "HT: fake ";

struct FakeController {
  DiagLog* log = nullptr;
  int32_t width = 64;
  int32_t inkNum = 4;
  std::array<uint8_t, kHtifMaxInks> inkOrder{};
  std::array<int32_t, kHtifMaxInks> inkCodes{};
  int32_t processLine = 2;
  int32_t vPos = 0;
  // Rows gathered but not yet written: per row, the pixel each ink takes, ink after ink.
  std::vector<std::vector<uint8_t>> held;
  // The slice being consumed in steps: its first row, height and first channel, and rows taken.
  int32_t sliceOffset = -1;
  int32_t sliceHeight = -1;
  const uint8_t* sliceData = nullptr;
  int32_t consumed = 0;
  int32_t LineBytes() const { return testkit::FakeLineBytes(width); }
};

void Configure(FakeController& c, const HTIF_INIT_PARAM& init) {
  c.log = init.log;
  c.width = static_cast<int32_t>(fake::Setting("width", 64));
  c.inkNum = static_cast<int32_t>(std::clamp<int64_t>(fake::Setting("inks", 4), 1, kHtifMaxInks));
  for (int32_t i = 0; i < kHtifMaxInks; ++i) c.inkCodes[static_cast<size_t>(i)] = i;
  c.processLine = static_cast<int32_t>(std::max<int64_t>(fake::Setting("processLine", 2), 1));
  const int32_t conv = init.ht_conv_index;
  if (init.p_conv_info != nullptr && conv >= 0 && conv < init.conv_info_num) {
    const TROV_CONVERT_INFO& info = init.p_conv_info[conv];
    if (info.out_ink_num > 0 && info.out_ink_num <= kHtifMaxInks && info.p_out_ink_code != nullptr) {
      c.inkNum = info.out_ink_num;
      for (int32_t i = 0; i < c.inkNum; ++i) c.inkCodes[static_cast<size_t>(i)] = info.p_out_ink_code[i];
    }
    if (init.p_image_info != nullptr && info.image_index >= 0 && info.image_index < init.image_info_num)
      c.width = init.p_image_info[info.image_index].image_size_x;
  }
  c.width = std::max(c.width, 0);
  // The ink order holds the inks' codes; like the engine's own output codes, one code may be
  // reported as another byte (settings "orderCode" and "orderByte").
  const int64_t mappedCode = fake::Setting("orderCode", -1);
  const int64_t mappedByte = fake::Setting("orderByte", 0);
  for (int32_t i = 0; i < kHtifMaxInks; ++i) {
    const int32_t code = c.inkCodes[static_cast<size_t>(i)];
    c.inkOrder[static_cast<size_t>(i)] = static_cast<uint8_t>(code == mappedCode ? mappedByte : code);
  }
  c.vPos = 0;
  c.held.clear();
}

FakeController* Controller(void* handle) { return static_cast<FakeController*>(handle); }

uint32_t Answer(FakeController* c, const char* name, std::initializer_list<int64_t> args, uint32_t fallback) {
  const uint32_t result = fake::Record(name, c, args, fallback);
  fake::ReportFailure(c != nullptr ? c->log : nullptr, kPrefix, name, result);
  return result;
}

void Gather(FakeController& c, const HTIF_DO_PARAM& p) {
  if (p.inputChNum < 1 || p.inputChNum > kHtifMaxInputChannels || p.height < 1) return;
  const int32_t width = std::min(p.width, c.width);
  int32_t first = 0, last = p.height;
  const int64_t step = fake::Setting("stepRows", 0);
  if (step > 0) {
    if (p.yOffset != c.sliceOffset || p.height != c.sliceHeight || p.inputData[0] != c.sliceData) {
      c.sliceOffset = p.yOffset;
      c.sliceHeight = p.height;
      c.sliceData = p.inputData[0];
      c.consumed = 0;
    }
    first = c.consumed;
    last = static_cast<int32_t>(std::min<int64_t>(p.height, first + step));
    c.consumed = last;
  }
  if (first == 0 && c.held.empty() && fake::Setting("followOffset", 0) != 0)
    c.vPos = static_cast<int32_t>(static_cast<int64_t>(p.yOffset) * (p.yExpand > 0 ? p.yExpand : 100) / 100);
  for (int32_t y = first; y < last; ++y) {
    std::vector<uint8_t> row(static_cast<size_t>(c.inkNum) * static_cast<size_t>(c.width), 0);
    for (int32_t ink = 0; ink < c.inkNum; ++ink) {
      const uint8_t* channel = p.inputData[ink % p.inputChNum];
      if (channel == nullptr) continue;
      const uint8_t* line = channel + static_cast<ptrdiff_t>(y) * p.bpl;
      std::copy(line, line + std::max(width, 0), row.begin() + static_cast<ptrdiff_t>(ink) * c.width);
    }
    c.held.push_back(std::move(row));
  }
}

// Writes up to `rows` held rows into the caller's buffer and describes them.
void Emit(FakeController& c, HTIF_DO_OUTPUT& out, int32_t rows) {
  if (out.bufferHeight == 0) out.bufferHeight = 2;
  rows = std::min({rows, out.bufferHeight, static_cast<int32_t>(c.held.size())});
  const int32_t lineBytes = c.LineBytes();
  out.outputHeadNum = 1;
  out.inkNum = c.inkNum;
  for (int32_t i = 0; i < c.inkNum; ++i) out.inkCode[i] = c.inkCodes[static_cast<size_t>(i)];
  out.outputLineSize = lineBytes * c.inkNum;
  out.inkOffset = lineBytes * out.bufferHeight;
  out.vPos = c.vPos;
  out.outputLineNum = std::max(rows, 0);
  for (int32_t r = 0; r < rows; ++r) {
    const std::vector<uint8_t>& row = c.held[static_cast<size_t>(r)];
    for (int32_t ink = 0; ink < c.inkNum; ++ink) {
      if (out.outputData == nullptr) break;
      uint8_t* line = out.outputData + static_cast<ptrdiff_t>(ink) * out.inkOffset + static_cast<ptrdiff_t>(r) * lineBytes;
      // "orIntoLines" 1 sets the dots into the lines as they are, as a kernel that relies on the
      // caller's clear buffer does.
      if (fake::Setting("orIntoLines", 0) == 0) std::memset(line, 0, static_cast<size_t>(lineBytes));
      for (int32_t x = 0; x < c.width; ++x) {
        const uint8_t code = testkit::FakeDotCode(row[static_cast<size_t>(ink * c.width + x)], c.vPos + r, ink);
        line[x / 4] = static_cast<uint8_t>(line[x / 4] | (code << (6 - 2 * (x % 4))));
      }
    }
  }
  c.held.erase(c.held.begin(), c.held.begin() + std::max(rows, 0));
  c.vPos += std::max(rows, 0);
}

} // namespace

FAKE_EXPORT uint32_t HTIF_Initialize(void** handle, HTIF_INIT_PARAM* init) {
  if (handle == nullptr || init == nullptr) return fake::Record("HTIF_Initialize", nullptr, {}, TROV_ERR_PARAM);
  FakeController* c = Controller(*handle);
  const bool created = c == nullptr;
  if (created) c = new (std::nothrow) FakeController;
  if (c == nullptr) return TROV_ERR_MEMORY;
  Configure(*c, *init);
  const uint32_t result = fake::Record("HTIF_Initialize", c, {init->ht_conv_index, init->ht_mode, init->ht_dual_engine}, 0);
  fake::ReportFailure(init->log, kPrefix, "HTIF_Initialize", result);
  if (result != 0) {
    delete c;
    *handle = nullptr;
    return result;
  }
  *handle = c;
  return 0;
}

FAKE_EXPORT uint32_t HTIF_StartPage(void* handle, void*) {
  return Answer(Controller(handle), "HTIF_StartPage", {}, handle ? 0 : TROV_ERR_PARAM);
}

FAKE_EXPORT uint32_t HTIF_GetInkBufferSize(void* handle, uint32_t* pSize, int32_t Line, int32_t UseInkNum) {
  FakeController* c = Controller(handle);
  const uint32_t r = Answer(c, "HTIF_GetInkBufferSize", {Line, UseInkNum}, c && pSize ? 0 : TROV_ERR_PARAM);
  if (r == 0) {
    const int32_t inks = UseInkNum < 1 ? c->inkNum : UseInkNum;
    *pSize = static_cast<uint32_t>((Line > 0 ? (Line + 1) / 2 * 2 : 2) * c->width * inks);
  }
  return r;
}

FAKE_EXPORT uint32_t HTIF_GetOutputBufferSize(void* handle, uint32_t* pSize, int32_t Line, int32_t UseInkNum) {
  FakeController* c = Controller(handle);
  const uint32_t r = Answer(c, "HTIF_GetOutputBufferSize", {Line, UseInkNum}, c && pSize ? 0 : TROV_ERR_PARAM);
  if (r == 0) {
    const int32_t inks = UseInkNum < 1 ? c->inkNum : UseInkNum;
    *pSize = static_cast<uint32_t>(inks * (Line < 1 ? 2 : Line) * c->LineBytes());
  }
  return r;
}

FAKE_EXPORT uint32_t HTIF_GetVPosition(void* handle, uint32_t* pVPosition) {
  FakeController* c = Controller(handle);
  const uint32_t r = Answer(c, "HTIF_GetVPosition", {}, c && pVPosition ? 0 : TROV_ERR_PARAM);
  if (r == 0) *pVPosition = static_cast<uint32_t>(c->vPos);
  return r;
}

FAKE_EXPORT uint32_t HTIF_SetVPosition(void* handle, int32_t vPosition) {
  FakeController* c = Controller(handle);
  const uint32_t r = Answer(c, "HTIF_SetVPosition", {vPosition}, c && vPosition >= 0 ? 0 : TROV_ERR_PARAM);
  if (r == 0) c->vPos = vPosition;
  return r;
}

FAKE_EXPORT uint32_t HTIF_GetUnprocessedLineNum(void* handle, uint32_t* pNum) {
  FakeController* c = Controller(handle);
  const uint32_t r = Answer(c, "HTIF_GetUnprocessedLineNum", {}, c && pNum ? 0 : TROV_ERR_PARAM);
  if (r == 0) *pNum = static_cast<uint32_t>(c->held.size());
  return r;
}

FAKE_EXPORT uint32_t HTIF_DoConvertColor(void* handle, HTIF_DO_PARAM* p, HTIF_DO_OUTPUT* out) {
  FakeController* c = Controller(handle);
  const uint32_t r = Answer(c, "HTIF_DoConvertColor",
                            {p ? p->width : -1, p ? p->height : -1, p ? p->yOffset : -1, out ? out->bufferHeight : -1},
                            c && p && out ? 0 : TROV_ERR_PARAM);
  if (r == 0) out->outputLineNum = 0;
  return r;
}

FAKE_EXPORT uint32_t HTIF_DoHalftone(void* handle, HTIF_DO_PARAM* p, HTIF_DO_OUTPUT* out) {
  FakeController* c = Controller(handle);
  const uint32_t r = Answer(c, "HTIF_DoHalftone",
                            {p ? p->width : -1, p ? p->height : -1, p ? p->yOffset : -1, out ? out->bufferHeight : -1},
                            c && p && out ? 0 : TROV_ERR_PARAM);
  if (r != 0) return r;
  Gather(*c, *p);
  const int32_t ready = static_cast<int32_t>(c->held.size()) / c->processLine * c->processLine;
  Emit(*c, *out, ready);
  return 0;
}

FAKE_EXPORT uint32_t HTIF_RemaindNormal(void* handle, HTIF_DO_OUTPUT* out) {
  FakeController* c = Controller(handle);
  const uint32_t r = Answer(c, "HTIF_RemaindNormal", {out ? out->bufferHeight : -1}, c && out ? 0 : TROV_ERR_PARAM);
  if (r == 0) Emit(*c, *out, static_cast<int32_t>(c->held.size()));
  return r;
}

FAKE_EXPORT uint32_t HTIF_EndPage(void* handle) {
  return Answer(Controller(handle), "HTIF_EndPage", {}, handle ? 0 : TROV_ERR_MEMORY);
}

FAKE_EXPORT uint32_t HTIF_Terminate(void* handle) {
  FakeController* c = Controller(handle);
  const uint32_t r = fake::Record("HTIF_Terminate", c, {}, 0);
  delete c;
  return r;
}

FAKE_EXPORT uint32_t HTIF_ReInitCheck(void* handle, HTIF_INIT_PARAM*, uint32_t* pNeed) {
  FakeController* c = Controller(handle);
  const uint32_t r = Answer(c, "HTIF_ReInitCheck", {}, c && pNeed ? 0 : TROV_ERR_PARAM);
  if (r == 0) *pNeed = static_cast<uint32_t>(fake::Setting("reinitNeed", 0));
  return r;
}

FAKE_EXPORT uint32_t HTIF_GetColorConvertData(void* handle, uint8_t* out, const void*, int32_t) {
  FakeController* c = Controller(handle);
  const uint32_t r = Answer(c, "HTIF_GetColorConvertData", {}, c && out ? 0 : TROV_ERR_PARAM);
  if (r == 0) std::memset(out, 0, static_cast<size_t>(c->inkNum));
  return r;
}

FAKE_EXPORT uint32_t HTIF_GetDoubleGamma(void* handle, int32_t count, int32_t* pDblg0, int32_t* pDblg255) {
  FakeController* c = Controller(handle);
  uint32_t fallback = c ? 0 : TROV_ERR_PARAM;
  if (c && count != c->inkNum) fallback = TROV_ERR_PARAM_OUTRANGE;
  const uint32_t r = Answer(c, "HTIF_GetDoubleGamma", {count}, fallback);
  if (r == 0)
    for (int32_t i = 0; i < count; ++i) {
      if (pDblg0) pDblg0[i] = 0;
      if (pDblg255) pDblg255[i] = 255;
    }
  return r;
}

FAKE_EXPORT uint32_t HTIF_GetDoubleGammaOrg(void* handle, int32_t* lut0, int32_t* lut255, int32_t* pDblg0,
                                            int32_t* pDblg255, int32_t count) {
  FakeController* c = Controller(handle);
  uint32_t fallback = c ? 0 : TROV_ERR_PARAM;
  if (c && count != c->inkNum) fallback = TROV_ERR_PARAM_OUTRANGE;
  const uint32_t r = Answer(c, "HTIF_GetDoubleGammaOrg", {count}, fallback);
  if (r == 0) {
    if (lut0) *lut0 = 0;
    if (lut255) *lut255 = 255;
    for (int32_t i = 0; i < count; ++i) {
      if (pDblg0) pDblg0[i] = 0;
      if (pDblg255) pDblg255[i] = 255;
    }
  }
  return r;
}

FAKE_EXPORT uint32_t HTIF_GetOutBufSizeInHtBuf(void* handle, uint32_t* pSize, uint32_t* pLineNum) {
  FakeController* c = Controller(handle);
  const uint32_t r = Answer(c, "HTIF_GetOutBufSizeInHtBuf", {}, c && pSize && pLineNum ? 0 : TROV_ERR_PARAM);
  if (r == 0) {
    *pSize = static_cast<uint32_t>(2 * c->LineBytes() * c->inkNum);
    *pLineNum = 2;
  }
  return r;
}

FAKE_EXPORT uint32_t HTIF_GetProcessLine(void* handle, uint32_t* pLineNum) {
  FakeController* c = Controller(handle);
  const uint32_t r = Answer(c, "HTIF_GetProcessLine", {}, c && pLineNum ? 0 : TROV_ERR_PARAM);
  if (r == 0) *pLineNum = static_cast<uint32_t>(c->processLine);
  return r;
}

FAKE_EXPORT uint32_t HTIF_GetInkOrder(void* handle, uint32_t* pInkNum, uint8_t** ppInkOrder) {
  FakeController* c = Controller(handle);
  const uint32_t r = Answer(c, "HTIF_GetInkOrder", {}, c && pInkNum && ppInkOrder ? 0 : TROV_ERR_PARAM);
  if (r == 0) {
    *pInkNum = static_cast<uint32_t>(c->inkNum);
    *ppInkOrder = c->inkOrder.data();
  }
  return r;
}

FAKE_EXPORT uint32_t HTIF_GetMsshtInfo(void* handle, uint32_t* pMssht, uint32_t* pHeadNum) {
  const uint32_t r = Answer(Controller(handle), "HTIF_GetMsshtInfo", {}, handle && pMssht && pHeadNum ? 0 : TROV_ERR_PARAM);
  if (r == 0) {
    *pMssht = 0;
    *pHeadNum = 1;
  }
  return r;
}

FAKE_EXPORT uint32_t HTIF_RemaindStacked(void* handle, HTIF_DO_PARAM* p, HTIF_DO_OUTPUT* out) {
  FakeController* c = Controller(handle);
  const uint32_t r = Answer(c, "HTIF_RemaindStacked",
                            {p ? p->width : -1, p ? p->height : -1, p ? p->yOffset : -1, out ? out->bufferHeight : -1},
                            c && p && out ? 0 : TROV_ERR_PARAM);
  if (r == 0) out->outputLineNum = 0;
  return r;
}

namespace {

// The input, intent and CCC buffers of the stacked stage: one byte per pixel and ink per row.
uint32_t StackedSize(const char* name, void* handle, uint32_t* pSize, int32_t Line) {
  FakeController* c = Controller(handle);
  const uint32_t r = Answer(c, name, {Line}, c && pSize ? 0 : TROV_ERR_PARAM);
  if (r == 0) *pSize = static_cast<uint32_t>((Line < 1 ? 2 : Line) * c->width * c->inkNum);
  return r;
}

} // namespace

FAKE_EXPORT uint32_t HTIF_GetInputBufferSize(void* handle, uint32_t* pSize, int32_t Line) {
  return StackedSize("HTIF_GetInputBufferSize", handle, pSize, Line);
}

FAKE_EXPORT uint32_t HTIF_GetIntentBufferSize(void* handle, uint32_t* pSize, int32_t Line) {
  return StackedSize("HTIF_GetIntentBufferSize", handle, pSize, Line);
}

FAKE_EXPORT uint32_t HTIF_GetCCCBufferSize(void* handle, uint32_t* pSize, int32_t Line) {
  return StackedSize("HTIF_GetCCCBufferSize", handle, pSize, Line);
}

FAKE_EXPORT uint32_t HTIF_GetInputBufferExpansion(void* handle, uint32_t* pExpansion) {
  const uint32_t r = Answer(Controller(handle), "HTIF_GetInputBufferExpansion", {}, handle && pExpansion ? 0 : TROV_ERR_PARAM);
  if (r == 0) *pExpansion = 1;
  return r;
}

// No engine behind the fake: 0 and nothing written, as for a controller without engines.
FAKE_EXPORT uint32_t HTIF_GetSlut(void* handle, uint32_t*, void**) {
  return Answer(Controller(handle), "HTIF_GetSlut", {}, handle ? 0 : TROV_ERR_PARAM);
}

// Checks the fake's exports against the forms bandpipe64 binds.
#define FAKE_SAME_FORM(name) static_assert(std::is_same_v<decltype(name), name##Fn>);
FAKE_SAME_FORM(HTIF_Initialize)
FAKE_SAME_FORM(HTIF_StartPage)
FAKE_SAME_FORM(HTIF_GetInkBufferSize)
FAKE_SAME_FORM(HTIF_GetOutputBufferSize)
FAKE_SAME_FORM(HTIF_GetVPosition)
FAKE_SAME_FORM(HTIF_SetVPosition)
FAKE_SAME_FORM(HTIF_GetUnprocessedLineNum)
FAKE_SAME_FORM(HTIF_DoConvertColor)
FAKE_SAME_FORM(HTIF_DoHalftone)
FAKE_SAME_FORM(HTIF_RemaindNormal)
FAKE_SAME_FORM(HTIF_EndPage)
FAKE_SAME_FORM(HTIF_Terminate)
FAKE_SAME_FORM(HTIF_ReInitCheck)
FAKE_SAME_FORM(HTIF_GetColorConvertData)
FAKE_SAME_FORM(HTIF_GetDoubleGamma)
FAKE_SAME_FORM(HTIF_GetDoubleGammaOrg)
FAKE_SAME_FORM(HTIF_GetOutBufSizeInHtBuf)
FAKE_SAME_FORM(HTIF_GetProcessLine)
FAKE_SAME_FORM(HTIF_GetInkOrder)
FAKE_SAME_FORM(HTIF_GetMsshtInfo)
FAKE_SAME_FORM(HTIF_RemaindStacked)
FAKE_SAME_FORM(HTIF_GetInputBufferSize)
FAKE_SAME_FORM(HTIF_GetIntentBufferSize)
FAKE_SAME_FORM(HTIF_GetCCCBufferSize)
FAKE_SAME_FORM(HTIF_GetInputBufferExpansion)
FAKE_SAME_FORM(HTIF_GetSlut)
#undef FAKE_SAME_FORM
