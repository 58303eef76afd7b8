#include "testkit/WeaveSwitchWriter.h"

namespace testkit {
namespace {

uint16_t Count(size_t n) { return static_cast<uint16_t>(n); }

void Spec(WeaveItemWriter& w, const SpecDesc& s) { w.OptionalValue(s.present, s.kind, s.value); }

void LookAhead(WeaveItemWriter& w, const std::vector<LookAheadDesc>& list) {
  ByteBuilder& b = w.Bytes();
  b.U16(Count(list.size()));
  for (const LookAheadDesc& c : list) {
    b.U8(c.type);
    if (c.type == 1) Spec(w, c.spec);
    if (c.type == 2) b.U8(c.condValue).U16(c.condIndex);
  }
}

void Records(WeaveItemWriter& w, const std::vector<RecordDesc>& list) {
  ByteBuilder& b = w.Bytes();
  b.U16(Count(list.size()));
  for (const RecordDesc& r : list) {
    b.U8(r.type).U8(r.value);
    switch (r.type) {
      case 0: b.U8(r.selector).U16(r.mapIndex); break;
      case 1:
        b.U16(Count(r.pairs.empty() ? 0 : r.pairs.size() - 1));
        if (r.pairs.size() > 1) {
          for (const PairDesc& p : r.pairs) w.RangePair(p);
        }
        break;
      case 2:
        b.U16(Count(r.pairs.size()));
        for (const PairDesc& p : r.pairs) w.RangePair(p);
        break;
      case 3:
        b.U8(r.selector);
        if (r.selector != 0) b.U8(r.flagValue);
        b.U16(Count(r.pairs.size()));
        for (const PairDesc& p : r.pairs) w.RangePair(p);
        break;
      default: break;
    }
  }
}

void Cases(WeaveItemWriter& w, const std::vector<CaseDesc>& cases) {
  ByteBuilder& b = w.Bytes();
  b.U16(Count(cases.size()));
  for (const CaseDesc& c : cases) {
    LookAhead(w, c.lookAhead);
    Records(w, c.records);
    b.U8(c.hasValues);
    if (c.hasValues == 1) {
      Spec(w, c.value1);
      Spec(w, c.value2);
    }
    b.U8(c.flag).U16(c.value);
  }
}

} // namespace

void WriteSwitchOptions(WeaveItemWriter& w, const std::array<uint8_t, 8>& options, const std::vector<int32_t>& values,
                        const SwitchDesc& d) {
  ByteBuilder& b = w.Begin(5);
  for (uint8_t o : options) b.U8(o);
  b.U16(Count(values.size()));
  for (int32_t v : values) b.I32(v);
  b.U16(Count(d.rules.size()));
  for (const RuleDesc& r : d.rules) {
    b.U16(r.id);
    LookAhead(w, r.lookAhead);
    Records(w, r.records);
    b.U8(0).U8(r.flag);
    Spec(w, r.value1);
    b.U8(r.hasIndex);
    if (r.hasIndex == 1) b.U8(r.indexKind).U16(r.index);
    Spec(w, r.value2);
  }
  WriteMaps(w, d.ruleMaps);
  Cases(w, d.cases1);
  Cases(w, d.cases2);
  WriteMaps(w, d.maps);
}

} // namespace testkit
