// ShareChainRecord: one build of a colour chain for every instance of the same inputs.
#include "SharedColorChain.h"

#include <memory>
#include <new>
#include <utility>

#include "SharedTableCache.h"

namespace halftone {
namespace {

// The record and every block it points at (its neutral-axis output) live in the chain's own pool
// (the chain outlives the instance that built it), which also holds the shared tables the record
// reads (dense LUT, packed source, inverse curve). Nothing writes them after the build; each
// instance copies the record, whose thresholds and package table types it sets as its own.
struct SharedChain {
  OwnedPool pool;
  const PreparedLut* lut = nullptr;
};

// An instance's own record, a copy of the shared chain's, and its hold on that chain. It lives on
// the heap, held by the instance's pool like the shared tables and gone with it: a pool block is
// cleared, and the record's five kilobytes would be cleared only to be overwritten.
struct InstanceRecord {
  InstanceRecord(const PreparedLut& shared, SharedTableCache::Table held) : lut(shared), chain(std::move(held)) {}
  PreparedLut lut;
  SharedTableCache::Table chain;
};

// The LUT set's fields the chain reads, its pointers as offsets into its bytes; false for a
// pointer outside them (the bytes named by identity would not cover what it reads).
class LutSetFields {
public:
  explicit LutSetFields(const LutSet& set) : set_(set) {
    Put(set.mode, set.cdbg0, set.cdbg255, set.mdbg0, set.mdbg255, set.gama);
    for (const LutGridSection* g : {&set.clut, &set.wlut}) {
      Put(g->present, g->dimension, g->channels, g->keptByte, g->grid);
      Put(Offset(g->channelCodes), Offset(g->gridTable), Offset(g->data));
    }
    for (const LutCurveSection* c : {&set.mlut, &set.wmlt})
      Put(c->present, c->points, Offset(c->pointTable), Offset(c->data));
    const EgrySection& e = set.egry;
    Put(e.present, e.kind, e.channels, e.byte6, e.rows, e.gamma, e.fullScale);
    Put(Offset(e.channelCodes), Offset(e.levelTable), Offset(e.data));
  }
  bool Usable() const { return usable_ && count_ == kCount; }
  const int64_t* Values() const { return values_; }
  static constexpr size_t kCount = 40;

private:
  template <typename... T> void Put(T... values) { ((values_[count_++] = static_cast<int64_t>(values)), ...); }
  int64_t Offset(const uint8_t* p) {
    if (p == nullptr) return -1;
    const auto at = reinterpret_cast<uintptr_t>(p), first = reinterpret_cast<uintptr_t>(set_.bytes.data);
    if (at < first || at - first > set_.bytes.size) usable_ = false;
    return static_cast<int64_t>(at - first);
  }
  const LutSet& set_;
  int64_t values_[kCount] = {};
  size_t count_ = 0;
  bool usable_ = true;
};

bool AddCodes(TableKey& key, const InkCodeList* list) {
  key.Add(list != nullptr);
  if (list == nullptr) return true;
  if (list->count < 0 || list->count > kMaxInks) return false;
  key.AddArray(list->codes, list->count);
  return true;
}

// Every input the chain reads; false where one cannot be keyed.
bool AddChainInputs(TableKey& key, const ColorChainInputs& in) {
  const LutSet* set = in.set;
  if (set == nullptr || in.halftone == nullptr || in.inkSet == nullptr || in.inkSet->inkList == nullptr) return false;
  if (set->bytes.data == nullptr || set->bytes.size == 0) return false;
  const LutSetFields fields(*set);
  if (!fields.Usable()) return false;
  // The container's bytes by identity: every pointer of the set lies in them.
  if (!key.AddSharedSource(SharedTableCache::Process(), set->bytes.data, set->bytes.size)) return false;
  key.AddBytes(fields.Values(), LutSetFields::kCount * sizeof(int64_t));
  const DenseGridPositions& p = set->positions;
  key.Add(p.count);
  if (p.count > 0) key.AddBytes(p.values, static_cast<size_t>(p.count <= kMaxGridPositions ? p.count : 0) * 4);
  const ColorConversion& c = in.conversion;
  key.Add(in.inputDimension).Add(c.separationKind).Add(c.denseGridCount).Add(c.channelTreatmentCode);
  key.Add(c.adjustable).Add(in.halftone->output_type).Add(in.halftone->intent_type).Add(in.elementSize);
  key.Add(in.option != nullptr);
  if (in.option != nullptr) key.Add(in.option->color_adj).Add(in.option->multi_duty);
  const InkSet& inks = *in.inkSet;
  if (!AddCodes(key, inks.inkList) || !AddCodes(key, inks.planeOrder)) return false;
  key.Add(inks.sourceKind);
  // The class's double gammas, read by 16-bit chains of 8-bit containers only.
  const bool readsGammas = in.elementSize == 2 && set->mode == kLutMode8;
  key.Add(readsGammas);
  if (readsGammas) {
    if (in.classIndex < 0 || in.classIndex >= kMaxChainClasses) return false;
    key.AddArray(in.doubleGammaTable != nullptr ? in.doubleGammaTable + in.classIndex * kDoubleGammaPerClass : nullptr,
                 kDoubleGammaPerClass);
  }
  return true;
}

} // namespace

PreparedLut* ShareChainRecord(const ColorChainInputs& in, EnginePool* pool, bool& keyed) {
  keyed = false;
  if (pool == nullptr) return nullptr;
  TableKey key("colour chain");
  if (!AddChainInputs(key, in)) return nullptr;
  keyed = true;
  const SharedTableCache::Table found = SharedTableCache::Process().Find(key, [&]() -> SharedTableCache::Table {
    auto chain = std::make_shared<SharedChain>();
    if (chain->pool.Get() == nullptr) return nullptr;
    chain->lut = BuildChainRecord(in, chain->pool.Get());
    if (chain->lut == nullptr) return nullptr;
    return std::shared_ptr<const SharedChain>(std::move(chain));
  });
  if (found == nullptr) return nullptr;
  try {
    const PreparedLut& shared = *static_cast<const SharedChain*>(found.get())->lut;
    const auto own = std::make_shared<InstanceRecord>(shared, found);
    return PoolHoldTable(pool, own) ? &own->lut : nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

} // namespace halftone
