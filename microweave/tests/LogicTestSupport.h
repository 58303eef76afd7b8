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
#include "testkit/WeaveLogicResource.h"

namespace weavetest {

using testkit::FeedPass;
using testkit::FeedPattern;
using testkit::LogicResource;
using testkit::LogicResourceDesc;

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
      if (more != 0 && lastStep != weave::kStepPassReady && lastStep != weave::kStepNeedLines &&
          lastStep != weave::kStepSwitchedNeedLines) {
        return 0;
      }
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
      // A switch or a moved needed line: release what is complete and go on (3) or wait (4).
      if (step == weave::kStepSwitched || step == weave::kStepSwitchedNeedLines) {
        if (uint32_t code = recorder.Release(Engine())) return code;
        if (step == weave::kStepSwitched) continue;
        return 0;
      }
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
