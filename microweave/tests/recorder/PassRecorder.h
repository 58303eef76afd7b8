#pragma once
// A pass output stand-in for tests and the fuzzer: per ready pass it reads the logic's row pass
// record of every row, counts the lines each nozzle prints per line buffer channel (asking the
// line buffer for them, so that a released or missing line fails), reports the pass printed and
// releases the lines the logic calls complete.
#include <cstdint>
#include <map>
#include <vector>

#include "EngineRecord.h"

namespace weavetest {

struct PassRecord {
  int32_t pass;
  int32_t subPass;
  int32_t line0;      // of the first row that prints
  int32_t lowestLine;
  int32_t highestLine;
};

class PassRecorder {
public:
  PassRecorder();
  ~PassRecorder();
  PassRecorder(const PassRecorder&) = delete;
  PassRecorder& operator=(const PassRecorder&) = delete;

  // The default module set with this recorder as module 6.
  const weave::ModuleSet& Set() const { return set_; }
  // Records the ready pass and reports it printed, as module 6's internal call 0 does.
  uint32_t EmitPass(weave::EngineRecord* engine);
  // Releases up to the logic's complete line.
  uint32_t Release(weave::EngineRecord* engine);

  // printed[channel][line]: how often the line was printed.
  std::map<uint16_t, std::map<int32_t, int>> printed;
  std::vector<PassRecord> passes;
  int outsidePage = 0;
  int withData = 0;

private:
  weave::ModuleSet set_{};
};

} // namespace weavetest
