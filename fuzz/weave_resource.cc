// The weave resource parser on arbitrary blobs: every load ends with a code, never a fault, and
// every item it keeps can be asked for. The first bytes choose unit, paper source and whether
// an identifier is requested.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "EngineRecord.h"
#include "WeaveCodec.h"
#include "WeaveItems.h"
#include "WeaveResource.h"

namespace {

void* Malloc(size_t size) { return std::malloc(size); }
void Free(void* p) { std::free(p); }
void* Memcpy(void* to, const void* from, size_t n) { return std::memcpy(to, from, n); }
void* Memset(void* to, int v, size_t n) { return std::memset(to, v, n); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  weave::ModuleSlots slots{};
  weave::SystemRecord system{{Malloc, Free, Memcpy, Memset}, {}};
  weave::CommonRecord common{};
  common.unit_no = data[0] & 3;
  common.paper_source = (data[0] >> 2) & 3;
  const bool askId = (data[0] & 0x10) != 0;
  weave::EngineRecord engine{&slots, &system, &common};
  weave::WeaveCodecEntry(weave::kSlotCreate, &engine, nullptr, nullptr);
  weave::WeaveResourceEntry(weave::kSlotCreate, &engine, nullptr, nullptr);
  static const uint8_t id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  weave::LoadRequest request{data + 1, askId ? id : nullptr, static_cast<uint32_t>(size - 1)};
  weave::WeaveResourceEntry(weave::kResourceLoad, &engine, &request, nullptr);
  for (int32_t kind = 1; kind < weave::kItemKindCount; ++kind) (void)weave::FindItem(&engine, kind);
  weave::WeaveResourceEntry(weave::kSlotDestroy, &engine, nullptr, nullptr);
  weave::WeaveCodecEntry(weave::kSlotDestroy, &engine, nullptr, nullptr);
  return 0;
}
