#include "testkit/WeavePatternWriter.h"

namespace testkit {
namespace {

class PatternBytes {
public:
  PatternBytes(WeaveItemWriter& w, const PatternDesc& p) : w_(w), b_(w.Bytes()), p_(p) {}

  void Write() {
    b_.I32(p_.key);
    if (w_.From(2)) b_.U16(p_.width);
    b_.U16(static_cast<uint16_t>(p_.order.size()));
    for (uint16_t o : p_.order) b_.U16(o);
    for (const PassDesc& pass : p_.passes) Pass(pass);
    if (w_.From(3)) {
      Table(p_.cases, [&](const auto& e) { Case(e); });
      Table(p_.values1, [&](const auto& e) { w_.OptionalValue(uint8_t(e[0]), uint8_t(e[1]), e[2]); });
      Table(p_.values2, [&](const auto& e) { w_.OptionalValue(uint8_t(e[0]), uint8_t(e[1]), e[2]); });
      Table(p_.runs, [&](const auto& e) { Run(e); });
      Table(p_.marks, [&](const auto& e) { Mark(e); });
      Table(p_.limits, [&](const auto& e) { b_.I32(e.first).I32(e.second); });
      Table(p_.pairs, [&](const auto& e) { Pairs(e); });
      Table(p_.layers, [&](const auto& e) { Layer(e); });
      Table(p_.indexes, [&](const auto& e) { Index(e); });
    }
    WriteMaps(w_, p_.maps);
  }

private:
  template <typename T, typename F>
  void Table(const std::vector<T>& entries, F write) {
    b_.U16(static_cast<uint16_t>(entries.size()));
    for (const T& e : entries) write(e);
  }

  void Case(const std::pair<uint8_t, uint16_t>& e) {
    if (w_.From(2)) b_.U16(0).U8(0); // no conditions, case kind 0
    b_.U8(e.first).U16(e.second);
  }
  void Run(const std::vector<int32_t>& values) {
    w_.ListHeader(static_cast<uint16_t>(values.size()));
    for (int32_t v : values) b_.I32(v);
  }
  void Mark(const std::array<int32_t, 3>& e) {
    if (w_.From(2)) b_.U16(0);
    b_.U8(uint8_t(e[0])).U8(uint8_t(e[1])).I32(e[2]);
  }
  void Pairs(const std::vector<std::pair<int32_t, int32_t>>& pairs) {
    w_.ListHeader(static_cast<uint16_t>(pairs.size()));
    for (const auto& pr : pairs) b_.I32(pr.first).I32(pr.second);
  }
  // One value, one part of the given elements; every layer value empty.
  void Layer(const std::vector<std::pair<uint16_t, int32_t>>& elements) {
    w_.ListHeader(1);
    b_.U16(0);
    b_.U16(1);
    w_.ListHeader(static_cast<uint16_t>(elements.size()));
    for (const auto& e : elements) b_.U16(e.first);
    for (const auto& e : elements) b_.I32(e.second);
    for (size_t i = 0; i < elements.size(); ++i) {
      if (w_.From(1)) b_.U8(0).U8(0);
      else b_.I32(0).U8(0);
      b_.I32(0).I32(0);
    }
  }
  void Index(const std::vector<int16_t>& values) {
    b_.U16(static_cast<uint16_t>(values.size()));
    if (values.empty()) return;
    if (w_.From(2)) b_.U8(0);
    if (values.size() > 1) b_.U8(0);
    for (int16_t v : values) b_.I16(v);
  }

  // References: indexes from 2.3 on, the entries themselves before.
  template <typename F>
  void Refs(const std::vector<uint16_t>& refs, F entry) {
    for (uint16_t r : refs) {
      if (w_.From(3)) b_.U16(r);
      else entry(r);
    }
  }
  void Slot(const SlotDesc& s, int list) {
    const bool modern = w_.From(3);
    auto carried = [&](bool inList) { return !modern || inList; };
    b_.U8(s.kind);
    b_.U16(static_cast<uint16_t>(s.cases.size()));
    Refs(s.cases, [&](uint16_t r) { Case(p_.cases[r]); });
    if (carried(list == 2)) {
      Refs({s.value}, [&](uint16_t r) { const auto& e = p_.values1[r]; w_.OptionalValue(uint8_t(e[0]), uint8_t(e[1]), e[2]); });
      w_.ListHeader(static_cast<uint16_t>(s.values.size()));
      Refs(s.values, [&](uint16_t r) { const auto& e = p_.values2[r]; w_.OptionalValue(uint8_t(e[0]), uint8_t(e[1]), e[2]); });
    }
    if (carried(list == 0 || list == 2)) Refs({s.run}, [&](uint16_t r) { Run(p_.runs[r]); });
    if (carried(list == 2)) {
      b_.U16(static_cast<uint16_t>(s.marksA.size()));
      Refs(s.marksA, [&](uint16_t r) { Mark(p_.marks[r]); });
    }
    b_.U16(static_cast<uint16_t>(s.marksB.size()));
    Refs(s.marksB, [&](uint16_t r) { Mark(p_.marks[r]); });
    if (w_.From(2)) Refs({s.limit}, [&](uint16_t r) { b_.I32(p_.limits[r].first).I32(p_.limits[r].second); });
    if (carried(list == 1 || list == 2)) Refs(s.pairs, [&](uint16_t r) { Pairs(p_.pairs[r]); });
    if (s.kind == 2) Refs({0}, [&](uint16_t) { w_.ListHeader(0); });
    if (carried(list == 2)) Refs(s.indexes, [&](uint16_t r) { Index(p_.indexes[r]); });
  }
  void SlotList(const std::vector<std::vector<SlotDesc>>& groups, int list) {
    w_.ListHeader(static_cast<uint16_t>(groups.size()));
    for (const auto& group : groups) {
      b_.U16(static_cast<uint16_t>(group.size()));
      for (const SlotDesc& s : group) Slot(s, list);
    }
  }
  void Sequences(const std::vector<SequenceDesc>& sequences) {
    b_.U16(static_cast<uint16_t>(sequences.size()));
    for (const SequenceDesc& seq : sequences) {
      b_.U8(seq.kind);
      w_.ListHeader(static_cast<uint16_t>(seq.steps.size()));
      for (const StepDesc& st : seq.steps) {
        b_.U8(st.type);
        if (st.type == 1) b_.I32(st.value);
        if (st.type == 2) b_.U8(st.code).U8(st.mode).I32(st.value).U16(st.index);
        if (st.type == 5) {
          b_.U8(st.kind).U8(st.source).I32(st.value).U8(st.tail);
          if (st.tail != 0) b_.U8(st.fullHeight).I32(st.correction);
        }
      }
    }
  }
  void Pass(const PassDesc& pass) {
    b_.I32(pass.key);
    w_.OptionalValue(uint8_t(pass.option[0]), uint8_t(pass.option[1]), pass.option[2]);
    if (w_.From(2) && !pass.sequences.empty()) {
      Sequences(pass.sequences);
    } else {
      if (w_.From(2)) b_.U16(1).U8(0);
      w_.ListHeader(static_cast<uint16_t>(pass.steps.size()));
      for (int32_t v : pass.steps) b_.U8(1).I32(v);
    }
    SlotList(pass.lists[0], 0);
    if (w_.From(2)) SlotList(pass.lists[1], 1);
    w_.ListHeader(static_cast<uint16_t>(pass.ranges.size()));
    for (const auto& r : pass.ranges) w_.RangePair(r);
    SlotList(pass.lists[2], 2);
    if (w_.From(1)) {
      b_.U16(static_cast<uint16_t>(pass.marks.size()));
      for (const auto& m : pass.marks) b_.U8(m.first).U16(m.second);
    }
  }

  WeaveItemWriter& w_;
  ByteBuilder& b_;
  const PatternDesc& p_;
};

} // namespace

void WriteMaps(WeaveItemWriter& w, const std::vector<MapDesc>& maps) {
  ByteBuilder& b = w.Bytes();
  b.U16(static_cast<uint16_t>(maps.size()));
  for (const MapDesc& m : maps) {
    for (int half = 0; half < 2; ++half) {
      if (m.constant && w.From(3)) {
        b.U8(1).I32(m.value);
      } else if (m.constant) {
        w.PeriodicTable(1, 0, {0}, {m.value});
      } else {
        w.PeriodicTable(m.period, m.step, m.keys, m.values);
      }
    }
  }
}

void WriteWeavePatterns(WeaveItemWriter& writer, int16_t patternSetValue, const std::vector<PatternDesc>& patterns) {
  ByteBuilder& b = writer.Begin(2);
  b.U16(static_cast<uint16_t>(patterns.size()));
  if (writer.From(3)) b.I16(patternSetValue);
  for (const PatternDesc& p : patterns) PatternBytes(writer, p).Write();
}

} // namespace testkit
