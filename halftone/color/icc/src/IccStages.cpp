// Flattening element trees into stage records, and the records' curve sets.
#include <cstring>

#include "icc/IccStages.h"

namespace icc {
namespace {

// What a node contributes to the record list.
enum class Emission { None, Record, CurveChannel };

bool IsClut(const IccElement* n) {
  // A shared curve table is read one channel per node; every other kind-5 node is a CLUT,
  // including a one-input CLUT with several outputs.
  return n->kind == kIccNodeClut && (n->childCount >= 2 || n->tableKind == kIccTableCurv);
}

Emission EmissionOf(const IccElement* n) {
  switch (n->kind) {
  case kIccNodeMatrix:
  case kIccNodeBlackPoint:
  case kIccNodeWhiteScale: return Emission::Record;
  case kIccNodeClut:
    if (n->table == nullptr) return Emission::None;
    return IsClut(n) ? Emission::Record : (n->childCount == 1 ? Emission::CurveChannel : Emission::None);
  case kIccNodeParametric: return n->childCount == 1 ? Emission::CurveChannel : Emission::None;
  case kIccNodeSampledCurve: return n->childCount == 1 && n->table != nullptr ? Emission::CurveChannel : Emission::None;
  default: return Emission::None;
  }
}

int32_t ChannelOf(const IccElement* n) { return n->children[0].outputIndex; }

// Children first in their order, each node once per walk.
template <class Visit> int32_t Walk(IccElement* node, int32_t stamp, Visit& visit) {
  if (node == nullptr || node->visitStamp == stamp) return kIccOk;
  node->visitStamp = stamp;
  for (int32_t i = 0; i < node->childCount; ++i) {
    const int32_t r = Walk(node->children[i].node, stamp, visit);
    if (r != kIccOk) return r;
  }
  return visit(node);
}

template <class T> T* Array(uint64_t n) { return static_cast<T*>(IccAlloc(n == 0 ? 1 : n, sizeof(T))); }

int32_t* CopyColumn(const IccClut* t, int32_t column) {
  const int32_t n = t->gridSizes[0];
  auto* out = Array<int32_t>(static_cast<uint64_t>(n));
  if (out != nullptr)
    for (int32_t j = 0; j < n; ++j) out[j] = t->values[static_cast<int64_t>(j) * t->outputs + column];
  return out;
}

int32_t InterpretationOf(int32_t tableKind) {
  return tableKind == kIccTableInputCurve ? 0 : tableKind == kIccTableOutputCurve ? 1 : 2;
}

class Emitter {
public:
  Emitter(IccStageRecord* records, int32_t total, int32_t majorVersion)
      : records_(records), total_(total), version_(majorVersion) {}
  int32_t Next() const { return next_; }
  void SetVersion(int32_t v) { version_ = v; }

  int32_t operator()(IccElement* n) {
    switch (EmissionOf(n)) {
    case Emission::None: return kIccOk;
    case Emission::Record: return Whole(n);
    case Emission::CurveChannel: return Channel(n);
    }
    return kIccOk;
  }

private:
  IccStageRecord* Take(const IccElement* n, int32_t type) {
    if (next_ >= total_) return nullptr;
    IccStageRecord* r = &records_[next_++];
    *r = {};
    r->type = type;
    r->inputSpace = IccElementSpaceOfCode(n->inputSpace);
    r->outputSpace = IccElementSpaceOfCode(n->outputSpace);
    r->majorVersion = version_;
    return r;
  }

  int32_t Whole(const IccElement* n) {
    switch (n->kind) {
    case kIccNodeMatrix: {
      IccStageRecord* r = Take(n, kIccStageMatrix);
      if (r == nullptr) return kIccBadArgument;
      r->rows = r->cols = 3;
      if ((r->matrix = Array<IccFraction>(9)) == nullptr) return kIccNoMemory;
      for (int32_t i = 0; i < 9; ++i) r->matrix[i] = {IccFixedValue(n->matrix[i]), kIccFixedOne};
      bool offsets = false;
      for (int32_t i = 9; i < 12; ++i) offsets = offsets || IccFixedValue(n->matrix[i]) != 0;
      if (offsets) {
        if ((r->offsets = Array<IccFraction>(3)) == nullptr) return kIccNoMemory;
        for (int32_t i = 0; i < 3; ++i) r->offsets[i] = {IccFixedValue(n->matrix[9 + i]), kIccFixedOne};
      }
      return kIccOk;
    }
    case kIccNodeClut: {
      IccStageRecord* r = Take(n, kIccStageClut);
      if (r == nullptr) return kIccBadArgument;
      const IccClut* t = n->table;
      const uint64_t values = IccClutValueCount(t);
      r->valueKind = kIccValueKind16In32;
      r->bits = kIccStageBits;
      r->inputs = t->inputs;
      r->outputs = t->outputs;
      r->gridSizes = Array<int32_t>(static_cast<uint64_t>(t->inputs));
      r->values = Array<int32_t>(values);
      if (r->gridSizes == nullptr || r->values == nullptr) return kIccNoMemory;
      std::memcpy(r->gridSizes, t->gridSizes, static_cast<size_t>(t->inputs) * sizeof(int32_t));
      std::memcpy(r->values, t->values, values * sizeof(int32_t));
      return kIccOk;
    }
    case kIccNodeBlackPoint: {
      IccStageRecord* r = Take(n, kIccStageBlackPoint);
      if (r == nullptr) return kIccBadArgument;
      r->source = n->blackPoints[0];
      r->destination = n->blackPoints[1];
      return kIccOk;
    }
    default: { // white scaling
      IccStageRecord* r = Take(n, kIccStageWhiteScale);
      if (r == nullptr) return kIccBadArgument;
      for (int32_t c = 0; c < 3; ++c) r->factors[c] = {n->factors[2 * c], n->factors[2 * c + 1]};
      return kIccOk;
    }
    }
  }

  // One record per curve set, opened at the node that reads channel 0; the nodes of the other
  // channels fill their entries of the open record.
  int32_t Channel(const IccElement* n) {
    const int32_t c = ChannelOf(n);
    if (c == 0) return Open(n);
    if (open_ == nullptr || openKind_ != n->kind || c < 0 || c >= open_->channels) return kIccOk;
    if (n->kind == kIccNodeParametric) {
      if (n->curve.function >= 0 && n->curve.function <= 4) open_->params[c] = n->curve;
    } else if (n->kind == kIccNodeSampledCurve) {
      int32_t* table = CopyColumn(n->table, 0);
      if (table == nullptr) return kIccNoMemory;
      IccFree(open_->tables[c]);
      open_->tables[c] = table;
      open_->entryCounts[c] = n->table->gridSizes[0];
    }
    return kIccOk; // a shared table was copied whole when its record was opened
  }

  int32_t Open(const IccElement* n) {
    const bool parametric = n->kind == kIccNodeParametric;
    IccStageRecord* r = Take(n, parametric ? kIccStageParametric : kIccStageCurves);
    if (r == nullptr) return kIccBadArgument;
    open_ = r;
    openKind_ = n->kind;
    if (parametric) {
      r->channels = n->outputCount;
      if ((r->params = Array<IccCurveParams>(static_cast<uint64_t>(r->channels))) == nullptr) return kIccNoMemory;
      if (n->curve.function >= 0 && n->curve.function <= 4 && r->channels > 0) r->params[0] = n->curve;
      return kIccOk;
    }
    const bool shared = n->kind == kIccNodeClut;
    r->valueKind = kIccValueKind16In32;
    r->bits = kIccStageBits;
    r->interpretation = InterpretationOf(n->tableKind);
    r->channels = shared ? n->table->outputs : n->outputCount;
    const auto channels = static_cast<uint64_t>(r->channels);
    r->entryCounts = Array<int32_t>(channels);
    r->tables = Array<int32_t*>(channels);
    if (r->entryCounts == nullptr || r->tables == nullptr) return kIccNoMemory;
    for (int32_t k = 0; k < r->channels; ++k) {
      if (shared || k == 0) {
        r->tables[k] = CopyColumn(n->table, shared ? k : 0);
        r->entryCounts[k] = n->table->gridSizes[0];
      } else {
        // Until its own node fills it, a channel passes straight through.
        r->tables[k] = Array<int32_t>(2);
        if (r->tables[k] != nullptr) r->tables[k][1] = 0xFFFF;
        r->entryCounts[k] = 2;
      }
      if (r->tables[k] == nullptr) return kIccNoMemory;
    }
    return kIccOk;
  }

  IccStageRecord* records_;
  int32_t total_;
  int32_t version_;
  int32_t next_ = 0;
  IccStageRecord* open_ = nullptr;
  int32_t openKind_ = 0;
};

} // namespace

int32_t IccNodeCountStages(IccElement* output, int32_t* count) {
  if (output == nullptr || count == nullptr) return kIccBadArgument;
  auto visit = [count](IccElement* n) {
    const Emission e = EmissionOf(n);
    if (e == Emission::Record || (e == Emission::CurveChannel && ChannelOf(n) == 0)) ++*count;
    return kIccOk;
  };
  return Walk(output, output->visitStamp + 1, visit);
}

int32_t IccFlattenElements(IccElementChain* chains, int32_t n, IccStageList* out) {
  if (out == nullptr) return kIccBadArgument;
  *out = {};
  if (chains == nullptr || n < 0) return kIccBadArgument;
  int32_t total = 0;
  for (int32_t i = 0; i < n; ++i)
    if (chains[i].output != nullptr && IccNodeCountStages(chains[i].output, &total) != kIccOk) return kIccBadArgument;
  auto* records = static_cast<IccStageRecord*>(IccAlloc(static_cast<uint64_t>(total == 0 ? 1 : total), sizeof(IccStageRecord)));
  if (records == nullptr) return kIccNoMemory;
  Emitter emit(records, total, 0);
  int32_t result = kIccOk;
  for (int32_t i = 0; i < n && result == kIccOk; ++i) {
    if (chains[i].output == nullptr) continue;
    // Below version 4 profiles use the version-2 Lab encoding, so their records say 2.
    emit.SetVersion(IccLabVersion(chains[i].majorVersion));
    result = Walk(chains[i].output, chains[i].output->visitStamp + 1, emit);
  }
  IccStageList list{emit.Next(), records};
  if (result != kIccOk) {
    IccFreeStages(&list);
    return result;
  }
  list.count = total;
  *out = list;
  return kIccOk;
}

void IccFreeStageRecord(IccStageRecord* r) {
  if (r == nullptr) return;
  IccFree(r->matrix);
  IccFree(r->offsets);
  IccFree(r->gridSizes);
  IccFree(r->values);
  if (r->tables != nullptr)
    for (int32_t c = 0; c < r->channels; ++c) IccFree(r->tables[c]);
  IccFree(r->tables);
  IccFree(r->entryCounts);
  IccFree(r->params);
  *r = {};
}

int32_t IccFreeStages(IccStageList* list) {
  if (list == nullptr) return kIccNullObject;
  for (int32_t i = 0; i < list->count; ++i) IccFreeStageRecord(&list->records[i]);
  IccFree(list->records);
  *list = {};
  return kIccOk;
}

IccCurveSet* IccIdentityCurveSet(int32_t channels) {
  if (channels < 1 || channels > 4096) return nullptr;
  auto* set = Array<IccCurveSet>(1);
  if (set == nullptr) return nullptr;
  *set = {2, channels, Array<int32_t>(static_cast<uint64_t>(channels)), kIccStageBits, 2,
          Array<int32_t*>(static_cast<uint64_t>(channels))};
  if (set->entryCounts == nullptr || set->tables == nullptr) {
    IccFreeCurveSet(set);
    return nullptr;
  }
  for (int32_t c = 0; c < channels; ++c) {
    set->entryCounts[c] = 256;
    if ((set->tables[c] = Array<int32_t>(256)) == nullptr) {
      IccFreeCurveSet(set);
      return nullptr;
    }
    for (int32_t j = 0; j < 256; ++j) set->tables[c][j] = j * 257;
  }
  return set;
}

IccCurveSet* IccCloneCurveSet(const IccStageRecord* r) {
  if (r == nullptr || r->type != kIccStageCurves || r->channels < 1 || r->tables == nullptr || r->entryCounts == nullptr)
    return nullptr;
  auto* set = Array<IccCurveSet>(1);
  if (set == nullptr) return nullptr;
  const auto channels = static_cast<uint64_t>(r->channels);
  *set = {2, r->channels, Array<int32_t>(channels), r->bits, r->interpretation, Array<int32_t*>(channels)};
  if (set->entryCounts == nullptr || set->tables == nullptr) {
    IccFreeCurveSet(set);
    return nullptr;
  }
  for (int32_t c = 0; c < r->channels; ++c) {
    const int32_t n = r->entryCounts[c];
    set->entryCounts[c] = n;
    if ((set->tables[c] = Array<int32_t>(static_cast<uint64_t>(n < 0 ? 0 : n))) == nullptr) {
      IccFreeCurveSet(set);
      return nullptr;
    }
    if (n > 0) std::memcpy(set->tables[c], r->tables[c], static_cast<size_t>(n) * sizeof(int32_t));
  }
  return set;
}

int32_t IccFreeCurveSet(IccCurveSet* set) {
  if (set == nullptr) return kIccOk;
  if (set->tables != nullptr)
    for (int32_t c = 0; c < set->channels; ++c) IccFree(set->tables[c]);
  IccFree(set->tables);
  IccFree(set->entryCounts);
  IccFree(set);
  return kIccOk;
}

} // namespace icc
