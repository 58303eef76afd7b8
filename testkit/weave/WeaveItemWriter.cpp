#include "testkit/WeaveItemWriter.h"

namespace testkit {
namespace {

uint16_t Count(size_t n) { return static_cast<uint16_t>(n); }

} // namespace

ByteBuilder& WeaveItemWriter::Begin(int32_t kind) {
  out_.I32(kind);
  return out_;
}

void WeaveItemWriter::OptionalValue(uint8_t present, uint8_t kind, int32_t value) {
  out_.U8(present);
  if (present != 0) out_.U8(kind).I32(value);
}

void WeaveItemWriter::ListHeader(uint16_t count, uint8_t flag, uint16_t value) {
  out_.U16(count);
  if (count > 1) {
    out_.U8(flag);
    if (flag != 0) out_.U16(value);
  }
}

void WeaveItemWriter::RangePair(const std::array<int32_t, 6>& p) {
  out_.U8(uint8_t(p[0])).U8(uint8_t(p[1])).I32(p[2]).U8(uint8_t(p[3])).U8(uint8_t(p[4])).I32(p[5]);
}

void WeaveItemWriter::PeriodicTable(int32_t period, int32_t step, const std::vector<int32_t>& keys,
                                    const std::vector<int32_t>& values) {
  if (From(3)) out_.U8(0);
  out_.I32(period).I32(step).I32(static_cast<int32_t>(keys.size()));
  for (int32_t k : keys) out_.I32(k);
  for (int32_t v : values) out_.I32(v);
}

WeaveItemWriter& WeaveItemWriter::PrintMode(const PrintModeFields& s) {
  Begin(1).I32(s.resolution1).I32(s.resolution2);
  if (From(2)) out_.I32(s.resolution3);
  out_.I32(s.xResolution).I32(s.yResolution).I32(s.resolution6).I16(s.passValue).U8(uint8_t(s.bitLength)).U8(s.dotSize);
  if (From(3)) out_.I16(s.stepValue);
  out_.I32(s.modeValue);
  for (int32_t e : s.extra) out_.I32(e);
  out_.U16(Count(s.heads.size()));
  for (uint16_t h : s.heads) out_.U16(h);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::Offsets(int32_t o1, int32_t o2, int32_t o3, int32_t o4) {
  Begin(6).I32(o1).I32(o2).I32(o3).I32(o4);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::LineBuffer(int32_t lines, int32_t limit, int32_t value, uint8_t flag) {
  Begin(7).I32(lines).I32(limit).I32(value);
  if (From(2)) out_.U8(flag);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::LineSlots(const std::vector<std::pair<int32_t, uint16_t>>& slots) {
  Begin(8).U16(Count(slots.size()));
  for (const auto& s : slots) out_.I32(s.first).U16(s.second);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::CodeList(int32_t kind, const std::vector<int32_t>& values) {
  Begin(kind).U16(Count(values.size()));
  for (int32_t v : values) out_.I32(v);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::NozzleRowTypes(const std::vector<std::array<int32_t, 4>>& types) {
  Begin(14).U16(Count(types.size()));
  for (const auto& t : types) out_.I32(t[0]).I32(t[1]).I32(t[2]).I32(t[3]);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::CommandForm(uint8_t escI, uint8_t escM, int32_t escMValue, int32_t baseResolution) {
  Begin(15).U8(escI).U8(escM).I32(escMValue).I32(baseResolution);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::PositionOption(uint8_t enable, int32_t position, uint8_t step) {
  Begin(16).U8(enable).I32(position).U8(step);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::InkMap(int32_t kind, const std::vector<uint16_t>& channelIndex,
                                         const std::vector<uint16_t>& codeIndex) {
  Begin(kind).U16(Count(channelIndex.size()));
  for (uint16_t v : channelIndex) out_.U16(v);
  for (uint16_t v : codeIndex) out_.U16(v);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::ChannelFlags(uint8_t enable, const std::vector<uint8_t>& flags) {
  Begin(26).U8(enable);
  if (enable == 1) out_.U32(static_cast<uint32_t>(flags.size())).Bytes(flags.data(), flags.size());
  return *this;
}

WeaveItemWriter& WeaveItemWriter::ValueSupport1025(uint8_t enable, int32_t value, const std::vector<uint16_t>& list1,
                                                   const std::vector<uint16_t>& list2) {
  Begin(28).U8(enable);
  if (enable != 1) return *this;
  out_.U8(0).I32(value).U16(0).U16(0).U16(Count(list1.size()));
  for (uint16_t v : list1) out_.U16(v);
  for (uint16_t v : list2) out_.U16(v);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::ValueSupport1026(uint8_t enable, uint16_t v1, uint16_t v2, const std::vector<uint16_t>& list) {
  Begin(30).U8(enable);
  if (enable != 1) return *this;
  out_.U16(v1).U16(v2).U16(Count(list.size()));
  for (uint16_t v : list) out_.U16(v);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::ValueInfo1027(uint8_t enable, int32_t value, const std::vector<uint16_t>& list) {
  Begin(31).U8(enable);
  if (enable != 1) return *this;
  out_.I32(value).U32(static_cast<uint32_t>(list.size()));
  for (uint16_t v : list) out_.U16(v);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::ValueSupport1029(uint8_t enable, int32_t limit) {
  Begin(33).U8(enable);
  if (enable == 1) out_.I32(limit);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::ByteItem(int32_t kind, uint8_t value) {
  Begin(kind).U8(value);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::ValueSupport1049(uint8_t enable, uint8_t value) {
  Begin(41).U8(enable);
  if (enable == 1) out_.U8(value);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::CommandInkSelection(uint8_t enable, const std::vector<uint16_t>& indexes) {
  Begin(42).U8(enable);
  if (enable != 1) return *this;
  out_.U16(Count(indexes.size()));
  for (uint16_t v : indexes) out_.U16(v);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::PatternGroups(const std::vector<std::vector<std::pair<uint16_t, uint16_t>>>& groups) {
  Begin(3).U16(Count(groups.size()));
  for (const auto& g : groups) {
    out_.U16(Count(g.size()));
    for (const auto& e : g) {
      out_.U16(e.first);
      if (From(2)) out_.U16(e.second);
    }
  }
  return *this;
}

WeaveItemWriter& WeaveItemWriter::Channels(const std::vector<ChannelFields>& channels) {
  Begin(4).U16(Count(channels.size()));
  for (const ChannelFields& c : channels) {
    out_.U16(c.patternGroup).I32(c.basePosition).U8(uint8_t(c.pitch)).I32(c.nozzles).I32(c.value).U8(c.flag);
    if (From(4)) out_.U8(c.flag2);
    if (From(2)) {
      out_.U16(Count(c.rows.size()));
      for (uint16_t r : c.rows) out_.U16(r);
    }
  }
  return *this;
}

WeaveItemWriter& WeaveItemWriter::NozzleRows(uint16_t channelEntries, const std::vector<NozzleRowFields>& rows) {
  Begin(9).U16(Count(rows.size())).U16(channelEntries);
  for (const NozzleRowFields& row : rows) {
    out_.U16(Count(row.blocks.size()));
    for (const NozzleBlockFields& b : row.blocks) {
      out_.U16(b.channel).U16(b.value2).I32(b.firstNozzle).I32(b.lastNozzle).I32(b.lineOffset).U8(uint8_t(b.lineStep));
      out_.U16(b.channelCodeRef).U16(b.lineSlot).U16(b.inkRef);
    }
    out_.U16(Count(row.rules.size()));
    for (const JunctionFields& j : row.rules) {
      if (From(4)) {
        out_.U16(Count(j.bytes.size())).Bytes(j.bytes.data(), j.bytes.size());
        out_.U8(j.partFlag);
      }
      out_.U8(j.partValue).I32(j.partStart).I32(j.partLength).U8(j.partKind);
      if (j.partKind != 2) continue;
      out_.I32(j.ext1).U8(j.ext2).U16(j.ext3).I32(j.ext4);
      if (From(1)) {
        out_.U8(j.ext5Present);
        if (j.ext5Present == 1) out_.I32(j.ext5);
        out_.U8(j.ext6Present);
        if (j.ext6Present == 1) out_.I32(j.ext6);
      } else {
        out_.I32(j.ext5).U8(j.ext6Present);
      }
      out_.I32(j.ext7).I32(j.ext8);
    }
    out_.U16(row.rowCode).U16(row.rowParam).U16(row.headPosition).U16(row.channel).U16(row.rowType).U8(uint8_t(row.pitch));
  }
  return *this;
}

WeaveItemWriter& WeaveItemWriter::HeadPositions(const HeadPositionFields& s) {
  Begin(35).I16(s.channels).I16(s.columns).I32(s.resolution1).I32(s.resolution2);
  for (int32_t v : s.startPositions) out_.I32(v);
  for (int32_t v : s.startValues2) out_.I32(v);
  for (uint16_t v : s.matrixOffsets) out_.U16(v);
  out_.U16(s.matrixRows);
  for (int32_t v : s.matrix) out_.I32(v);
  for (uint16_t v : s.valuesA) out_.U16(v);
  for (uint16_t v : s.codeIndexes) out_.U16(v);
  for (uint16_t v : s.paramIndexes) out_.U16(v);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::WeaveOptions(const std::array<uint8_t, 8>& options, const std::vector<int32_t>& values,
                                               uint16_t rules) {
  Begin(5);
  if (From(2)) out_.U8(options[0]);
  for (int i = 1; i < 8; ++i) out_.U8(options[i]);
  out_.U16(Count(values.size()));
  for (int32_t v : values) out_.I32(v);
  if (!From(2)) return *this;
  out_.U16(rules);
  for (uint16_t r = 0; r < rules; ++r) {
    // rule id, no conditions, no condition records, reserved 0, flag, no value, no index, no value
    out_.U16(r).U16(0).U16(0).U8(0).U8(1).U8(0).U8(0).U8(0);
  }
  EmptyPeriodicMaps();
  out_.U16(0).U16(0);
  EmptyPeriodicMaps();
  return *this;
}

namespace {
void RuleValueSet(ByteBuilder& b, const std::vector<int32_t>& values) {
  b.U8(0).U16(static_cast<uint16_t>(values.size()));
  for (int32_t v : values) b.I32(v);
  b.U8(0).I32(0).U8(0).I32(0);
}
} // namespace

WeaveItemWriter& WeaveItemWriter::PassRuleA(uint8_t enable, const std::vector<int32_t>& setValues,
                                            const std::vector<int32_t>& values) {
  Begin(22).U8(enable);
  if (enable != 1) return *this;
  RuleValueSet(out_, setValues);
  out_.U16(Count(values.size()));
  for (int32_t v : values) out_.I32(v);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::PassRuleB(uint8_t enable, const std::vector<int32_t>& first,
                                            const std::vector<int32_t>& second) {
  Begin(23).U8(enable);
  if (enable != 1) return *this;
  RuleValueSet(out_, first);
  RuleValueSet(out_, second);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::PassRuleC(uint8_t enable, uint16_t v1, uint16_t v2) {
  Begin(25).U8(enable);
  if (enable == 1) out_.U16(v1).U16(v2);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::PassRuleTable(uint8_t present, const std::vector<std::vector<int32_t>>& entries,
                                                uint8_t tableKind) {
  Begin(32).U8(present);
  if (present == 0) return *this;
  out_.U16(Count(entries.size()));
  for (const auto& values : entries) {
    out_.U8(0).U8(1).U8(tableKind).U32(static_cast<uint32_t>(values.size()));
    for (int32_t v : values) out_.I32(v);
  }
  return *this;
}

WeaveItemWriter& WeaveItemWriter::TransformOption(uint8_t enable, uint8_t firstKind, uint8_t secondKind) {
  Begin(37).U8(enable);
  if (enable != 1) return *this;
  out_.U8(1).I16(4);
  for (uint8_t kind : {firstKind, secondKind}) {
    out_.U8(kind);
    if (kind != 2) continue;
    // one entry of width 1: 2 rows, one node of one cell, one tail column; no limit, no groups
    out_.U16(1).U8(1);
    out_.U8(2).U16(1).U16(1);
    out_.I32(7).U16(8).U16(9).U16(10);
    out_.U16(1).U16(11).U16(12);
    out_.U8(0).U8(0);
  }
  EmptyPeriodicMaps();
  return *this;
}

WeaveItemWriter& WeaveItemWriter::MaskPatterns(const std::vector<MaskGroupFields>& groups) {
  Begin(17);
  if (From(4)) out_.U8(static_cast<uint8_t>(groups.size()));
  for (const MaskGroupFields& g : groups) {
    if (From(4)) out_.U8(g.kind);
    out_.U16(Count(g.patterns.size()));
    for (const MaskPatternFields& p : g.patterns) {
      out_.U16(p.type).U8(p.doubled).I16(p.width).I32(p.height).I32(p.key1).I32(p.key2);
      if (p.type == 101 || p.type == 102) {
        out_.U8(p.dotMode).Bytes(p.modeBytes.data(), p.modeBytes.size());
      } else if (p.type == 201 || p.type == 202) {
        out_.U8(p.dotMode);
        if (From(1) && p.doubled == 0) {
          out_.U16(Count(p.pairs.size()));
          for (const auto& pr : p.pairs) out_.I32(pr.first).I32(pr.second);
        }
        out_.Bytes(p.modeBytes.data(), p.modeBytes.size());
        out_.I32(p.dotValue);
      }
    }
  }
  return *this;
}

WeaveItemWriter& WeaveItemWriter::MaskDataList(const std::vector<uint16_t>& values) {
  Begin(18).U16(1).I16(static_cast<int16_t>(values.size()));
  for (uint16_t v : values) out_.U16(v);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::MaskDataMatrix(int16_t perRow, int32_t rows, uint8_t fill) {
  Begin(18).U16(201).I16(perRow).I32(rows);
  for (int64_t i = 0; i < int64_t{perRow} * rows; ++i) out_.U8(fill);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::MaskDataPlanes(int16_t rows, int32_t columns, int32_t flags) {
  Begin(18).U16(301).I16(rows).I32(columns);
  for (int64_t i = 0; i < int64_t{rows} * columns; ++i) out_.U8(0x11);
  out_.I32(flags);
  if ((flags & 1) != 0) out_.Zeros(static_cast<size_t>(columns));
  for (int32_t i = 0; (flags & 2) != 0 && i < columns; ++i) out_.U8(0x22);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::MaskSets(uint8_t enable, uint8_t planeRows, uint8_t planeCount, int32_t setLength,
                                           const std::vector<uint8_t>& planeKinds) {
  Begin(27).U8(enable);
  if (enable != 1) return *this;
  out_.U8(planeRows).U8(planeCount);
  for (uint8_t i = 0; i < planeCount; ++i) out_.I32(i);
  out_.U8(1).I32(setLength).U8(static_cast<uint8_t>(planeKinds.size()));
  for (uint8_t kind : planeKinds) {
    out_.U8(kind);
    out_.Zeros(static_cast<size_t>(setLength) * planeCount * 2 + size_t{planeRows} * planeCount);
  }
  return *this;
}

WeaveItemWriter& WeaveItemWriter::MaskTile(uint8_t flag, int16_t count, int16_t width, int32_t rows) {
  Begin(29).U8(flag).I16(count);
  if (count != 0) out_.I16(width).I32(rows);
  return *this;
}

WeaveItemWriter& WeaveItemWriter::BlockSelection(const std::vector<SelectionFields>& entries) {
  Begin(19).U16(Count(entries.size()));
  for (const SelectionFields& e : entries) {
    out_.I32(e.unit).I32(e.paperSource).U32(e.decodeHint).U32(e.fourth).U16(e.maskDataHint);
    out_.U16(Count(e.triples.size()));
    for (const auto& t : e.triples) out_.I32(t[0]).I32(t[1]).I32(t[2]);
  }
  return *this;
}

WeaveItemWriter& WeaveItemWriter::Stamp(const std::array<uint8_t, 4>& bytes) {
  Begin(20).Bytes(bytes.data(), bytes.size());
  return *this;
}

WeaveItemWriter& WeaveItemWriter::ResourceId(const std::array<uint8_t, 8>& bytes) {
  Begin(21).Bytes(bytes.data(), bytes.size());
  return *this;
}

} // namespace testkit
