#pragma once
// Test helpers for the weave logic: a resource with the items the logic and the line buffer read,
// built from a small description, and a harness that drives the two modules page by page as the
// job API does, with the pass recorder printing.
#include <algorithm>
#include <array>
#include <vector>

#include "LineBuffer.h"
#include "LogicSequencer.h"
#include "ModuleRecords.h"
#include "PassRecorder.h"
#include "WeaveTestSupport.h"
#include "testkit/WeaveItemWriter.h"
#include "testkit/WeavePatternWriter.h"
#include "testkit/WeaveResourceBuilder.h"

namespace weavetest {

// One pattern pass feeding by `runs`, printing nozzles [0, nozzles) from line `start`, the last
// pass the last whose nozzle 0 is on the page; limited to the page's lines.
inline testkit::PassDesc FeedPass(int32_t key, int32_t start, uint16_t run = 0) {
  testkit::PassDesc s;
  s.key = key;
  s.steps = {start};
  testkit::SlotDesc feed;
  feed.kind = 4;
  feed.run = run;
  feed.marksB = {0};
  testkit::SlotDesc lines;
  lines.marksB = {0};
  lines.pairs = {0};
  testkit::SlotDesc print;
  print.kind = 1;
  print.run = run;
  print.values = {0};
  print.pairs = {0};
  print.indexes = {0};
  s.lists = {{{{feed}}, {{lines}}, {{print}}}};
  s.ranges = {{1, 0, 0, 1, 1, 0}};
  return s;
}

inline testkit::PatternDesc FeedPattern(int32_t nozzles, std::vector<int32_t> runs, int32_t start = 0, int32_t cycle = 1) {
  testkit::PatternDesc p;
  p.key = cycle;
  p.order = {0};
  p.runs = {std::move(runs)};
  p.marks = {{2, 1, 0}};
  p.limits = {{0, 0x7FFFFFFF}};
  p.pairs = {{{0, nozzles - 1}}};
  p.values1 = {{0, 0, 0}};
  p.values2 = {{0, 0, 0}};
  p.indexes = {{0}};
  p.passes = {FeedPass(0, start)};
  return p;
}

struct LogicResourceDesc {
  std::vector<testkit::ChannelFields> channels = {testkit::ChannelFields{}};
  std::vector<testkit::PatternDesc> patterns = {FeedPattern(16, {16})};
  std::vector<std::vector<std::pair<uint16_t, uint16_t>>> groups = {{{0, 0}}};
  std::array<uint8_t, 8> options = {1, 2, 0, 1, 0, 1, 0, 1};
  int32_t bufferLines = 64;
  int32_t lineValue = 0;
  int16_t passValue = 1;
  int16_t patternSetValue = 1;
  std::vector<std::vector<int32_t>> passRules; // item 32, table kind `ruleKind`
  uint8_t ruleKind = 1;
  bool item5 = true;
  bool item7 = true;
  bool item2 = true;
};

inline std::vector<uint8_t> LogicResource(const LogicResourceDesc& d) {
  testkit::WeaveItemWriter w(5);
  testkit::PrintModeFields mode;
  mode.passValue = d.passValue;
  w.PrintMode(mode);
  w.Offsets(0, 0, 0, 0);
  if (d.item7) w.LineBuffer(d.bufferLines, -1, d.lineValue);
  std::vector<std::pair<int32_t, uint16_t>> slots;
  std::vector<int32_t> codes;
  for (size_t i = 0; i < d.channels.size(); ++i) {
    slots.emplace_back(static_cast<int32_t>(i), 0);
    codes.push_back(static_cast<int32_t>(i));
  }
  w.Channels(d.channels);
  w.LineSlots(slots);
  w.CodeList(10, codes);
  if (!d.passRules.empty()) w.PassRuleTable(1, d.passRules, d.ruleKind);
  testkit::WeaveItemWriter patterns(5);
  if (d.item2) testkit::WriteWeavePatterns(patterns, d.patternSetValue, d.patterns);
  patterns.PatternGroups(d.groups);
  if (d.item5) patterns.WeaveOptions(d.options, {});
  std::vector<uint8_t> items = w.Take();
  const std::vector<uint8_t> more = patterns.Take();
  items.insert(items.end(), more.begin(), more.end());
  return testkit::WeaveResourceBuilder(5).Items(items).Build();
}

inline weave::PageGeometry PageOf(int32_t lines, int32_t lineBytes) {
  weave::PageGeometry g{};
  g.jobLength = g.pageLines = lines;
  g.lastLine = lines - 1;
  g.lastLineA = g.lastLineB = lines - 1;
  g.headEndLine = lines - 1;
  g.lineBytes = lineBytes;
  return g;
}

// Lines whose every byte is non-zero, or blank from `blankFrom` to `blankTo`.
struct TestBand {
  TestBand(int32_t first, int32_t count, int32_t inks, int32_t lineBytes, int32_t blankFrom = -1, int32_t blankTo = -2)
      : bytes(size_t(count) * inks * lineBytes) {
    for (int32_t i = 0; i < count; ++i) {
      uint8_t* line = bytes.data() + size_t(i) * inks * lineBytes;
      const bool blank = first + i >= blankFrom && first + i <= blankTo;
      for (int32_t b = 0; b < inks * lineBytes && !blank; ++b) line[b] = static_cast<uint8_t>(first + i + 1) | 1;
      lines.push_back(line);
    }
  }
  std::vector<uint8_t> bytes;
  std::vector<uint8_t*> lines;
};

class LogicHarness {
public:
  LogicHarness() = default;
  ~LogicHarness() {
    weave::WeaveLogicEntry(weave::kSlotEndJob, Engine(), nullptr, nullptr);
    weave::LineBufferEntry(weave::kSlotEndJob, Engine(), nullptr, nullptr);
  }
  LogicHarness(const LogicHarness&) = delete;
  LogicHarness& operator=(const LogicHarness&) = delete;

  weave::EngineRecord* Engine() { return resource.Engine(); }
  weave::WeaveLogicState* State() { return static_cast<weave::WeaveLogicState*>(Engine()->slots->logic); }

  uint32_t Load(const std::vector<uint8_t>& blob) { return resource.Load(blob); }
  uint32_t StartJob(int32_t lines, int32_t tilt = 0, const int32_t* shifts = nullptr) {
    geometry = PageOf(lines, 4);
    uint32_t code = weave::LineBufferEntry(weave::kSlotStartJob, Engine(), &geometry, nullptr);
    weave::LogicJobArgs args{0, 0, tilt, &geometry, nullptr, shifts};
    if (code == 0) code = weave::WeaveLogicEntry(weave::kSlotStartJob, Engine(), &args, nullptr);
    return code;
  }
  uint32_t StartPage() {
    inks = static_cast<uint16_t>(weave::FindItemAs<weave::CodeList>(Engine(), weave::kItemMappedCodes)->count);
    weave::LineBufferPageArgs page{&geometry, 0, 0, nullptr};
    uint32_t code = weave::LineBufferEntry(weave::kSlotStartPage, Engine(), &page, nullptr);
    if (code == 0) code = weave::WeaveLogicEntry(weave::kSlotStartPage, Engine(), &geometry, nullptr);
    return code;
  }
  uint32_t Start(int32_t lines) {
    uint32_t code = StartJob(lines);
    return code != 0 ? code : StartPage();
  }
  // Stores lines [first, first + count), printing whatever is ready in between.
  uint32_t Store(int32_t first, int32_t count, int32_t blankFrom = -1, int32_t blankTo = -2) {
    TestBand band(first, count, inks, geometry.lineBytes, blankFrom, blankTo);
    weave::LineBufferBand in{0, first, count, nullptr, band.lines.data(), geometry.lineBytes, nullptr, 0};
    uint8_t more = 1;
    while (more != 0) {
      uint8_t data = 0;
      weave::LineBufferStoreResult out{&more, &data};
      if (uint32_t code = weave::LineBufferEntry(weave::kBufferStoreBand, Engine(), &in, &out)) return code;
      in.continued = 1;
      if (!autoPrint) return 0;
      if (uint32_t code = Pump()) return code;
      if (more != 0 && lastStep != weave::kStepPassReady && lastStep != weave::kStepNeedLines) return 0;
    }
    return 0;
  }
  uint32_t Run(int32_t bandLines) {
    for (int32_t first = 0; first < geometry.pageLines; first += bandLines) {
      if (uint32_t code = Store(first, std::min(bandLines, geometry.pageLines - first))) return code;
    }
    return 0;
  }
  uint32_t Step(uint8_t& step) { return weave::WeaveLogicEntry(weave::kLogicStep, Engine(), nullptr, &step); }
  uint32_t Pump() {
    for (int guard = 0; guard < 100000; ++guard) {
      uint8_t step = 9;
      if (uint32_t code = Step(step)) return code;
      lastStep = step;
      if (step != weave::kStepPassReady) return 0;
      if (uint32_t code = recorder.EmitPass(Engine())) return code;
    }
    return 0xDEAD;
  }
  template <typename T>
  uint32_t Info(uint32_t id, void* argument, T& out) {
    weave::ModuleQuery q{id, argument};
    return weave::WeaveLogicEntry(weave::kLogicInfo, Engine(), &q, &out);
  }
  std::vector<int32_t> Line0s() const {
    std::vector<int32_t> out;
    for (const auto& p : recorder.passes) out.push_back(p.line0);
    return out;
  }

  ResourceHarness resource;
  weave::PageGeometry geometry{};
  PassRecorder recorder;
  uint16_t inks = 1;
  uint8_t lastStep = 0xFF;
  bool autoPrint = true;
};

} // namespace weavetest
