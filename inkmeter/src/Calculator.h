#pragma once
// The ink calculator an instance owns: it collects each page's dot counts, turns every finished
// page into ink per resource ink, and at job end stores the job's ink amounts in the dictionary.
// Failures are exceptions.
#include <cstdint>
#include <memory>

#include "ParamDict.h"

namespace sorvel {

class Calculator {
public:
  virtual ~Calculator() = default;
  virtual void EndPage() = 0;
  virtual void EndJob() = 0;
  virtual void AddDotCount(int32_t num, const uint64_t* counts) = 0;
};

// The family that SVIDS32_SV_CALCULATOR_TYPE selects (absent: DTF); the calculator keeps a
// reference to the dictionary, which must outlive it.
std::unique_ptr<Calculator> CreateCalculator(ParamDict& dictionary);

} // namespace sorvel
