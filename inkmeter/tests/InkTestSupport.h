#pragma once
// Fixtures shared by the module's tests: resources, instances made through the exports, and the
// process-wide log pointed at a test's own folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ParamDict.h"
#include "inkmeter/SvInterface.h"
#include "testkit/InkResourceWriter.h"
#include "testkit/TempDir.h"

namespace inktest {

// One ink (id 10), one dot key (1 << 8) | 1 of weight 10.0, one operation 0x8001 without counts,
// density 1.0, and the DTF tables its repeat count needs (it comes out 0).
testkit::InkResourceWriter SingleInkResource();

// A dictionary loaded from a writer's file, as the instance would have it.
sorvel::ParamDict DictionaryOf(const testkit::InkResourceWriter& writer);

template <typename T>
void Put(sorvel::ParamDict& dictionary, SvParamId id, const std::vector<T>& values) {
  dictionary.Set(id, values.data(), static_cast<int64_t>(values.size()));
}

// An instance made through SvCreateInstance from a written resource, deleted at the end.
class Instance {
public:
  explicit Instance(const testkit::InkResourceWriter& writer);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  SvHandle Handle() const { return handle_; }
  const std::string& Path() const { return path_; }
  SvResult SetInts(SvParamId id, const std::vector<int32_t>& values) const;
  std::vector<int32_t> GetInts(SvParamId id) const;

private:
  testkit::TempDir dir_;
  std::string path_;
  SvHandle handle_ = nullptr;
};

// Points the process-wide logger at a fresh private folder for the test, and back afterwards.
class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  const std::string& Folder() const { return dir_.Path(); }
  // Every line of every log file in the folder, in file-name order.
  std::vector<std::string> Lines() const;
  // The messages of the lines (the text after "[time] [level] ").
  std::vector<std::string> Messages() const;

private:
  testkit::TempDir dir_;
};

} // namespace inktest
