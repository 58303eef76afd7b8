#include "testkit/SampleWeaveResource.h"

#include <algorithm>

#include "testkit/WeavePatternWriter.h"
#include "testkit/WeaveResourceBuilder.h"

namespace testkit {
namespace {

constexpr uint16_t kMinor = 5;

// A 2-pass interleave: every pass prints with all N nozzles (pitch 2), the feeds alternate N - 1
// and N + 1 lines (179 and 181 on the sample's head), so even passes print the even lines and odd
// passes the odd ones, each line once.
// The first pass stands half a head above the page, so that the odd lines at the top of the
// page are reached by the second pass.
PatternDesc Interleave(int32_t nozzles) {
  PatternDesc p;
  p.key = 2; // the cycle: two passes
  p.order = {0};
  p.runs = {{nozzles - 1, nozzles + 1}};
  p.marks = {{2, 1, 0}}; // the last pass is the last whose nozzle 0 is on the page
  p.limits = {{0, 0x7FFFFFFF}};
  p.pairs = {{{0, nozzles - 1}}};
  p.values1 = {{0, 0, 0}};
  p.values2 = {{0, 0, 0}};
  p.indexes = {{0}};
  PassDesc s;
  s.key = 0;
  s.steps = {-nozzles};
  SlotDesc feed;
  feed.kind = 4;
  feed.marksB = {0};
  SlotDesc lines;
  lines.marksB = {0};
  lines.pairs = {0};
  SlotDesc print;
  print.kind = 1;
  print.values = {0};
  print.pairs = {0};
  print.indexes = {0};
  s.lists = {{{{feed}}, {{lines}}, {{print}}}};
  s.ranges = {{1, 0, 0, 1, 1, 0}}; // from line 0 to the page's last line
  p.passes.push_back(s);
  return p;
}

} // namespace

std::vector<uint8_t> SampleWeaveResource() { return SampleWeaveResource(SampleWeaveOptions{}); }

std::vector<uint8_t> SampleWeaveResource(const SampleWeaveOptions& options) {
  const int32_t nozzles = options.nozzles;
  const std::vector<int32_t>& inkCodes = options.inkCodes;
  const int inks = static_cast<int>(inkCodes.size());
  const std::vector<int32_t> zeros(inkCodes.size(), 0);
  WeaveItemWriter plain(kMinor);
  PrintModeFields mode;
  mode.resolution1 = options.xResolution;
  mode.resolution2 = options.yResolution;
  mode.resolution3 = options.positionResolution;
  mode.xResolution = options.xResolution;
  mode.yResolution = options.yResolution;
  mode.resolution6 = options.yResolution;
  mode.passValue = 1; // every pass prints all columns of its lines
  mode.bitLength = 2;
  mode.dotSize = 1;
  plain.PrintMode(mode);
  plain.Offsets(0, 0, 0, 0);
  plain.LineBuffer(nozzles * 4);
  std::vector<ChannelFields> channels;
  std::vector<NozzleRowFields> rows;
  std::vector<std::pair<int32_t, uint16_t>> slots;
  std::vector<uint16_t> identity;
  // A stacked mode has a nozzle row per ink and layer: row n prints ink n % inks.
  std::vector<uint16_t> codes;
  const int layers = std::max(options.stackedLayers, 1);
  const int rowCount = inks * layers;
  const uint16_t headPositions = options.headPerLayer ? static_cast<uint16_t>(layers) : uint16_t{1};
  for (int n = 0; n < rowCount; ++n) {
    const int i = n % inks;
    const auto index = static_cast<uint16_t>(n);
    const auto ink = static_cast<uint16_t>(i);
    ChannelFields c;
    c.nozzles = nozzles;
    c.pitch = 2;
    c.rows = {index};
    channels.push_back(c);
    NozzleRowFields r;
    NozzleBlockFields b;
    b.channel = b.value2 = index;
    b.channelCodeRef = b.inkRef = ink;
    b.lineSlot = static_cast<uint16_t>(n / inks); // the layer whose line slot the row prints
    b.lastNozzle = nozzles - 1;
    r.blocks = {b};
    r.rowCode = r.rowParam = ink;
    r.channel = index;
    r.headPosition = options.headPerLayer ? static_cast<uint16_t>(n / inks) : options.headPosition;
    r.pitch = 2;
    if (!options.maskRow.empty()) {
      JunctionFields rule;
      rule.partValue = 1;
      rule.partStart = 0;
      rule.partLength = options.ruleLast;
      rule.partKind = 2;
      rule.ext2 = 1; // one mask row per nozzle
      rule.bytes = options.ruleConditions;
      r.rules = {rule};
    }
    rows.push_back(r);
    slots.emplace_back(i, static_cast<uint16_t>(n / inks));
    identity.push_back(index);
    codes.push_back(ink);
  }
  plain.Channels(channels);
  plain.LineSlots(slots);
  plain.NozzleRows(1, rows);
  plain.CodeList(10, inkCodes).CodeList(11, inkCodes).CodeList(12, zeros).CodeList(13, inkCodes);
  plain.NozzleRowTypes({{nozzles, 2 * nozzles, 0, nozzles - 1}});
  plain.CommandForm(options.longForm ? 1 : 0, 0, 0, options.baseResolution);
  plain.PositionOption(options.positionEnable, options.position, options.positionStep);
  if (!options.maskRow.empty()) {
    MaskPatternFields pattern;
    pattern.type = 301;
    pattern.width = static_cast<int16_t>(options.maskRow.size());
    pattern.height = 1;
    pattern.key1 = 1;
    plain.MaskPatterns({{0, {pattern}}});
    if (options.workBufferWidth > 0) plain.MaskTile(1, 1, options.workBufferWidth, nozzles);
  }
  plain.InkMap(24, codes, codes);
  // One head column that prints: without this flag no nozzle row would print at all.
  plain.ChannelFlags(1, options.headPerLayer ? std::vector<uint8_t>(headPositions, 1) : options.positionFlags);
  HeadPositionFields heads;
  heads.channels = static_cast<int16_t>(rowCount);
  const uint16_t columns = options.headPerLayer ? headPositions : static_cast<uint16_t>(options.headPosition + 1);
  heads.columns = static_cast<int16_t>(columns);
  heads.resolution1 = options.xResolution;
  heads.resolution2 = options.yResolution;
  heads.startPositions = std::vector<int32_t>(size_t(rowCount), 0);
  heads.startValues2 = std::vector<int32_t>(size_t(rowCount), 0);
  heads.matrixOffsets = std::vector<uint16_t>(size_t(rowCount), 0);
  heads.matrixRows = 1;
  heads.matrix = std::vector<int32_t>(columns, 0);
  heads.valuesA = std::vector<uint16_t>(size_t(rowCount), 0);
  heads.codeIndexes = codes;
  heads.paramIndexes = codes;
  plain.HeadPositions(heads);
  plain.ByteItem(36, 0);

  WeaveItemWriter packed(kMinor);
  WriteWeavePatterns(packed, 1, {Interleave(nozzles)});
  packed.PatternGroups({{{0, 0}}});
  packed.WeaveOptions({1, 2, 0, 1, 0, 1, 0, 1}, {});

  WeaveResourceBuilder builder(kMinor);
  builder.Items(plain.Take());
  builder.Block(WeaveBlock(-1, 0, 0, options.packPatternBlock ? 1 : 0, packed.Take()));
  if (!options.maskRow.empty()) {
    ByteBuilder data;
    data.I32(18).U16(301).I16(static_cast<int16_t>(options.maskRow.size())).I32(1);
    data.Bytes(options.maskRow.data(), options.maskRow.size()).I32(0);
    builder.Block(WeaveBlock(-1, 1, 0, 0, data.Take()));
  }
  return builder.Build();
}

} // namespace testkit
