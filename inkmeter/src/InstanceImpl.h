#pragma once
// The data of one ink consumption instance. The calculator refers to the dictionary, so it is
// declared last and destroyed first.
#include <memory>
#include <string>

#include "Calculator.h"
#include "ParamDict.h"

namespace sorvel {

struct InstanceImpl {
  // Opens a new log file when the log folder exists, loads the resource file and makes the
  // calculator its calculator type selects; throws on failure.
  explicit InstanceImpl(std::string path);

  std::string resourcePath;
  ParamDict dictionary;
  std::unique_ptr<Calculator> calculator;
};

} // namespace sorvel
