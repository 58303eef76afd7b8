// A LUT container through the parser into both chain builders, with the job's colour
// adjustment, toning adjustment, duty block, channel treatment, element size and dense
// positions taken from the input's first bytes. Every build must end without a fault and leave
// the pool consistent.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ColorChain.h"
#include "EngineHarness.h"
#include "EngineInstance.h"
#include "EngineResources.h"
#include "Toning.h"

using namespace halftone;

namespace {

constexpr size_t kHeader = 24;

int32_t Signed(uint8_t b) { return static_cast<int8_t>(b); }

// The ink set the container asks for (so the checks pass more often than not).
void InksFor(const LutSet& set, bool mono, bool toning, InkCodeList& list) {
  list.count = 0;
  if (mono) {
    list.count = 1;
    list.codes[0] = 0;
    return;
  }
  const int32_t n = toning ? ToningChannelCount(&set) : LutOutputChannelCount(&set);
  const uint8_t* codes = toning ? set.abwp.channelCodes : (set.mode == kLutMode8 ? set.clut.channelCodes : set.wlut.channelCodes);
  for (int32_t k = 0; k < n && k < kMaxInks; ++k) list.codes[list.count++] = codes[k];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  const uint8_t* h = data;
  enginefuzz::Input input{data + kHeader, size - kHeader};
  uint32_t length = 0;
  const uint8_t* bytes = enginefuzz::Read(&input, &length, 0, 0); // a private copy: overruns show
  if (bytes == nullptr) return 0;
  const EngineCallbackSet cb = enginefuzz::Callbacks(&input);
  EnginePool* pool = CreatePool(cb.alloc, cb.free, reinterpret_cast<void*>(cb.memsetFn));

  const int32_t v = (h[0] & 1) + 1;
  const bool mono = (h[0] & 2) != 0;
  DenseGridPositions positions{};
  positions.count = -1;
  if ((h[0] & 0x40) == 0) { // given positions keep the dense build small
    positions.count = 2 + h[21] % 8;
    const int32_t full = h[0] & 0x80 ? 65280 : 255;
    for (int32_t i = 0; i < positions.count; ++i) positions.values[i] = full * i / (positions.count - 1);
    if (h[22] & 1) positions.values[1] = positions.values[0]; // a repeat
  }
  const ParserCallbacks parse{cb.strncmpFn, cb.memcmpFn, cb.atoiFn};
  LutSet* set = ParseLutSet(ResourceBytes{bytes, length}, positions, parse, pool);
  if (set != nullptr) {
    EngineOptionRecord option{};
    option.color_adj = {h[2] == 0xFF ? -1 : h[2] * 2, Signed(h[3]) % 64, Signed(h[4]) % 64, Signed(h[5]) % 64,
                        Signed(h[6]) % 8, Signed(h[7]) % 8, Signed(h[8]) % 8};
    option.abwp_adj = {Signed(h[9]) % 80, Signed(h[10]) % 80, h[11], Signed(h[12]) % 30, Signed(h[13]) % 30,
                       Signed(h[14]) % 30, Signed(h[15]) % 30, Signed(h[16]) % 60, h[17] % 3};
    for (int32_t& d : option.multi_duty) d = 1024;
    if (h[0] & 0x10) {
      std::memcpy(option.multi_duty, "DUTY_FACTOR_MODE", 16);
      option.multi_duty[4] = h[18] | h[19] << 8;
      for (int i = 5; i < 32; ++i) option.multi_duty[i] = -1;
    }
    const EngineHalftoneRecord halftone{mono ? 0 : 1, 0, h[0] & 8 ? 4 : 0, 0, 3, 720, 720, 2, 0, 1, 1};
    const ColorConversion conversion{1 + h[20] % 2, -1, h[1] % 8, (h[0] >> 2) & 1};
    InkCodeList list{}, planes{};
    InksFor(*set, mono, false, list);
    planes = list;
    if (h[22] & 2) std::reverse(planes.codes, planes.codes + planes.count);
    InkSet inks{};
    inks.inkList = &list;
    inks.planeOrder = &planes;
    inks.sourceKind = h[0] & 0x20 ? kInkSetFixed : kInkSetBuiltIn;
    int32_t gammas[64];
    for (int k = 0; k < 64; ++k) gammas[k] = h[23] == 0 && k == 3 ? 0 : 100 + (h[23] % 16) * (k % 3);
    const int32_t dimension = set->mode == kLutMode8 ? set->clut.dimension : set->wlut.dimension;
    BuildColorChain(set, mono ? 3 : dimension, conversion, nullptr, &halftone, &option, v, 0, &inks, pool, gammas);

    InkCodeList toningList{};
    InksFor(*set, false, true, toningList);
    InkSet toningInks{};
    toningInks.inkList = &toningList;
    toningInks.planeOrder = &toningList;
    const ChainStageRecord stage{17, v, h[22] & 4 ? 1 : 0};
    BuildToningChain(set, 1, conversion, &stage, &option.abwp_adj, &toningInks, pool);
  }
  DestroyPool(pool);
  enginefuzz::Release(nullptr, bytes);
  return 0;
}
