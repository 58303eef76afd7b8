#pragma once
// The fake bandpipe64 as chartgen's tests use it: its path, its settings file and its log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Library.h"
#include "testkit/FakeBandpipeLog.h"
#include "testkit/TempDir.h"

namespace charttest {

// Holds a reference to the fake, so that its log outlives the controller that unloads it.
class FakePipeline {
public:
  explicit FakePipeline(std::string path = FAKE_BANDPIPE64_PATH) : path_(std::move(path)) {
    library_ = platform::Library::Open(path_);
    EXPECT_TRUE(library_.IsLoaded()) << library_.Error();
    if (!library_.IsLoaded()) return;
    library_.FindAs<FakeBandpipeResetFn>("FakeBandpipeReset")();
    log_ = library_.FindAs<FakeBandpipeLogFn>("FakeBandpipeLog")();
  }

  const std::string& Path() const { return path_; }
  const fakebp::Log& Log() const { return *log_; }
  std::string Settings(const std::string& text) { return dir_.Write("fake.ini", text); }
  const testkit::TempDir& Dir() const { return dir_; }

  std::vector<std::string> CallNames() const {
    std::vector<std::string> names;
    for (const fakebp::Call& call : log_->calls) names.push_back(call.name);
    return names;
  }
  int Count(const std::string& name) const {
    int n = 0;
    for (const fakebp::Call& call : log_->calls) n += call.name == name;
    return n;
  }

private:
  std::string path_;
  platform::Library library_;
  const fakebp::Log* log_ = nullptr;
  testkit::TempDir dir_;
};

} // namespace charttest
