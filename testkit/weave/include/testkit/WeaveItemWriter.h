#pragma once
// Writes weave resource items (each a u32 kind and the kind's fields) in the encoding of one
// format version, so that one description gives the bytes of any version.
#include <array>
#include <cstdint>
#include <vector>

#include "testkit/ByteBuilder.h"

namespace testkit {

struct PrintModeFields {
  int32_t resolution1 = 360, resolution2 = 720, resolution3 = 360;
  int32_t xResolution = 720, yResolution = 720, resolution6 = 360;
  int16_t passValue = 2;
  int8_t bitLength = 2;
  uint8_t dotSize = 1;
  int16_t stepValue = 1;
  int32_t modeValue = 1;
  std::array<int32_t, 4> extra = {0, 0, 0, 0};
  std::vector<uint16_t> heads;
};

struct ChannelFields {
  uint16_t patternGroup = 0;
  int32_t basePosition = 0;
  int8_t pitch = 1;
  int32_t nozzles = 16;
  int32_t value = 0;
  uint8_t flag = 1;
  uint8_t flag2 = 0;
  std::vector<uint16_t> rows = {0};
};

struct NozzleBlockFields {
  uint16_t channel = 0, value2 = 0;
  int32_t firstNozzle = 0, lastNozzle = 15, lineOffset = 0;
  int8_t lineStep = 1;
  uint16_t channelCodeRef = 0, lineSlot = 0, inkRef = 0;
};

struct JunctionFields {
  std::vector<uint8_t> bytes; // from 2.4
  uint8_t partFlag = 0;       // from 2.4
  uint8_t partValue = 0;
  int32_t partStart = 0, partLength = 0;
  uint8_t partKind = 1;
  // part kind 2
  int32_t ext1 = 0;
  uint8_t ext2 = 0;
  uint16_t ext3 = 0;
  int32_t ext4 = 0;
  uint8_t ext5Present = 0;
  int32_t ext5 = 0;
  uint8_t ext6Present = 0;
  int32_t ext6 = 0;
  int32_t ext7 = 0, ext8 = 0;
};

struct NozzleRowFields {
  std::vector<NozzleBlockFields> blocks = std::vector<NozzleBlockFields>(1);
  std::vector<JunctionFields> rules;
  uint16_t rowCode = 0, rowParam = 0, headPosition = 0, channel = 0, rowType = 0;
  int8_t pitch = 1;
};

struct HeadPositionFields {
  int16_t channels = 1, columns = 1;
  int32_t resolution1 = 360, resolution2 = 720;
  std::vector<int32_t> startPositions = {0}, startValues2 = {0};
  std::vector<uint16_t> matrixOffsets = {0};
  uint16_t matrixRows = 1;
  std::vector<int32_t> matrix = {0};
  std::vector<uint16_t> valuesA = {0}, codeIndexes = {0}, paramIndexes = {0};
};

struct MaskPatternFields {
  uint16_t type = 301;
  uint8_t doubled = 0;
  int16_t width = 8;
  int32_t height = 1;
  int32_t key1 = 0, key2 = 0;
  uint8_t dotMode = 0;
  std::vector<uint8_t> modeBytes;         // dot mode 0: height x 3 (101/102) or x 2 (201/202)
  std::vector<std::pair<int32_t, int32_t>> pairs; // 201/202 from 2.1 when not doubled
  int32_t dotValue = 0;                  // 201/202
};

struct MaskGroupFields {
  uint8_t kind = 0;
  std::vector<MaskPatternFields> patterns;
};

struct SelectionFields {
  int32_t unit = 0, paperSource = 0;
  uint32_t decodeHint = 0, fourth = 0;
  uint16_t maskDataHint = 0;
  std::vector<std::array<int32_t, 3>> triples;
};

class WeaveItemWriter {
public:
  explicit WeaveItemWriter(uint16_t minor) : minor_(minor) {}
  bool From(uint16_t minor) const { return minor_ >= minor; }
  uint16_t Minor() const { return minor_; }

  // Starts an item of `kind` whose fields the caller writes itself.
  ByteBuilder& Begin(int32_t kind);
  ByteBuilder& Bytes() { return out_; }
  std::vector<uint8_t> Take() { return out_.Take(); }

  WeaveItemWriter& PrintMode(const PrintModeFields& fields = {});
  WeaveItemWriter& Offsets(int32_t o1, int32_t o2, int32_t o3, int32_t o4);
  WeaveItemWriter& LineBuffer(int32_t lines, int32_t limit = -1, int32_t value = 0, uint8_t flag = 0);
  WeaveItemWriter& LineSlots(const std::vector<std::pair<int32_t, uint16_t>>& slots);
  // Kinds 10-13, 39, 40.
  WeaveItemWriter& CodeList(int32_t kind, const std::vector<int32_t>& values);
  WeaveItemWriter& NozzleRowTypes(const std::vector<std::array<int32_t, 4>>& types);
  WeaveItemWriter& CommandForm(uint8_t escI, uint8_t escM, int32_t escMValue, int32_t baseResolution);
  WeaveItemWriter& PositionOption(uint8_t enable, int32_t position, uint8_t step);
  // Kinds 24, 38.
  WeaveItemWriter& InkMap(int32_t kind, const std::vector<uint16_t>& channelIndex, const std::vector<uint16_t>& codeIndex);
  WeaveItemWriter& ChannelFlags(uint8_t enable, const std::vector<uint8_t>& flags);
  WeaveItemWriter& ValueSupport1025(uint8_t enable, int32_t value, const std::vector<uint16_t>& list1,
                                    const std::vector<uint16_t>& list2);
  WeaveItemWriter& ValueSupport1026(uint8_t enable, uint16_t v1, uint16_t v2, const std::vector<uint16_t>& list);
  WeaveItemWriter& ValueInfo1027(uint8_t enable, int32_t value, const std::vector<uint16_t>& list);
  WeaveItemWriter& ValueSupport1029(uint8_t enable, int32_t limit);
  // Kinds 34, 36.
  WeaveItemWriter& ByteItem(int32_t kind, uint8_t value);
  WeaveItemWriter& ValueSupport1049(uint8_t enable, uint8_t value);
  WeaveItemWriter& CommandInkSelection(uint8_t enable, const std::vector<uint16_t>& indexes);
  WeaveItemWriter& PatternGroups(const std::vector<std::vector<std::pair<uint16_t, uint16_t>>>& groups);
  WeaveItemWriter& Channels(const std::vector<ChannelFields>& channels);
  WeaveItemWriter& NozzleRows(uint16_t channelEntries, const std::vector<NozzleRowFields>& rows);
  WeaveItemWriter& HeadPositions(const HeadPositionFields& fields);
  // Item 5 with the option bytes and values; from 2.2 on `rules` simple rules (no conditions) and
  // empty case and map lists.
  WeaveItemWriter& WeaveOptions(const std::array<uint8_t, 8>& options, const std::vector<int32_t>& values,
                                uint16_t rules = 0);
  WeaveItemWriter& PassRuleA(uint8_t enable, const std::vector<int32_t>& setValues, const std::vector<int32_t>& values);
  WeaveItemWriter& PassRuleB(uint8_t enable, const std::vector<int32_t>& first, const std::vector<int32_t>& second);
  WeaveItemWriter& PassRuleC(uint8_t enable, uint16_t v1, uint16_t v2);
  WeaveItemWriter& PassRuleTable(uint8_t present, const std::vector<std::vector<int32_t>>& entries, uint8_t tableKind = 0);
  // Item 37 with two transform kinds (0, 1, or 2 with a one-entry table).
  WeaveItemWriter& TransformOption(uint8_t enable, uint8_t firstKind, uint8_t secondKind);
  WeaveItemWriter& MaskPatterns(const std::vector<MaskGroupFields>& groups);
  // Item 18 of type 1, 201 or 301 (with `flags` extra planes for 301).
  WeaveItemWriter& MaskDataList(const std::vector<uint16_t>& values);
  WeaveItemWriter& MaskDataMatrix(int16_t perRow, int32_t rows, uint8_t fill);
  WeaveItemWriter& MaskDataPlanes(int16_t rows, int32_t columns, int32_t flags);
  WeaveItemWriter& MaskSets(uint8_t enable, uint8_t planeRows, uint8_t planeCount, int32_t setLength,
                            const std::vector<uint8_t>& planeKinds);
  WeaveItemWriter& MaskTile(uint8_t flag, int16_t count, int16_t width = 0, int32_t rows = 0);
  WeaveItemWriter& BlockSelection(const std::vector<SelectionFields>& entries);
  WeaveItemWriter& Stamp(const std::array<uint8_t, 4>& bytes);
  WeaveItemWriter& ResourceId(const std::array<uint8_t, 8>& bytes);

  void OptionalValue(uint8_t present, uint8_t kind = 0, int32_t value = 0);
  void ListHeader(uint16_t count, uint8_t flag = 0, uint16_t value = 0);
  void RangePair(const std::array<int32_t, 6>& pair);
  void EmptyPeriodicMaps() { out_.U16(0); }
  void PeriodicTable(int32_t period, int32_t step, const std::vector<int32_t>& keys, const std::vector<int32_t>& values);

private:
  uint16_t minor_;
  ByteBuilder out_;
};

} // namespace testkit
