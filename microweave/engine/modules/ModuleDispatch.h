#pragma once
// The dispatcher form every module except the job API shares: bit 0x10000000 picks the internal
// table, an index beyond a table answers 0x00MM0101, a missing engine record 0x00MM0102, and an
// empty slot answers 0.
#include <cstddef>
#include <cstdint>

#include "EngineRecord.h"

namespace weave {

using ModuleOp = uint32_t (*)(EngineRecord* engine, void* in, void* out);

template <size_t InternalCount>
struct ModuleTables {
  ModuleOp publicOps[kPublicSlotCount];
  ModuleOp internalOps[InternalCount];
};

inline constexpr uint32_t ModuleCode(uint32_t module, uint32_t low) { return (module << 16) | low; }

// `codeBase` is 0x00MMS000: a source part of a module answers with its own series.
template <size_t InternalCount>
uint32_t DispatchPart(uint32_t codeBase, const ModuleTables<InternalCount>& tables, uint32_t call,
                      EngineRecord* engine, void* in, void* out) {
  ModuleOp op = nullptr;
  if ((call & kInternalCall) != 0) {
    uint32_t index = call & ~kInternalCall;
    if (index >= InternalCount) return codeBase | 0x0101;
    op = tables.internalOps[index];
  } else {
    if (call >= kPublicSlotCount) return codeBase | 0x0101;
    op = tables.publicOps[call];
  }
  if (engine == nullptr) return codeBase | 0x0102;
  return op == nullptr ? 0 : op(engine, in, out);
}

template <size_t InternalCount>
uint32_t Dispatch(uint32_t module, const ModuleTables<InternalCount>& tables, uint32_t call,
                  EngineRecord* engine, void* in, void* out) {
  return DispatchPart(ModuleCode(module, 0), tables, call, engine, in, out);
}

} // namespace weave
