#pragma once
// A pipeline instance made through the creation frame over recording controllers, from the sample
// print-mode file (with a test's further declarations) and a settings file in a fresh folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PipelineInstance.h"
#include "SampleWriters.h"
#include "TrovApi.h"
#include "TrovCreate.h"
#include "testkit/PmiBuilder.h"
#include "testkit/RecordingController.h"
#include "testkit/TempDir.h"

namespace pipeline::test {

inline int32_t AcceptingSpool(void*, const void*, uint32_t) { return 1; }
inline TROV_ANY_SPOOL_FUNC AnySpool() { return reinterpret_cast<TROV_ANY_SPOOL_FUNC>(&AcceptingSpool); }

class InstanceFixture : public ::testing::Test {
protected:
  void TearDown() override {
    if (handle_ != nullptr) {
      journal_->results.clear();
      TROV_DeleteInstance(handle_);
    }
  }
  // The sample print-mode file with the test's additions; a settings file naming it.
  void Resources(const std::function<void(testkit::PmiBuilder&)>& extra = {},
                 const std::string& settings = "PM=.\\pmi.tdf\n") {
    std::string error;
    ASSERT_TRUE(samples::WritePrimaryPmi(dir_.Path(), error, extra)) << error;
    ini_ = dir_.Write("bandpipe64.ini", settings);
  }
  // Diagnostics into a private folder of the test, with the category bits given (0: none).
  void TraceTo(uint32_t bits) {
    trace_ = dir_.Path() + "/trace";
    std::filesystem::create_directory(trace_);
    std::filesystem::permissions(trace_, std::filesystem::perms::owner_all);
    if (bits != 0) dir_.Write("trace/" + std::to_string(bits), "");
  }
  DiagFolders Folders() const {
    return {trace_.empty() ? dir_.Path() + "/no-trace" : trace_, dir_.Path() + "/no-dump"};
  }
  uint32_t Create(int32_t spoolType = -1, bool typed = false, TROV_ANY_SPOOL_FUNC spool = AnySpool()) {
    return TrovCreate(&handle_, ini_.c_str(), spoolType, typed, spool, nullptr, testkit::RecordingHooks(journal_),
                      Folders());
  }
  PipelineInstance& Instance() { return *static_cast<PipelineInstance*>(handle_); }
  std::string Details(uint32_t* sub = nullptr, uint32_t* detail = nullptr) {
    const char* text = nullptr;
    TROV_GetErrDetails(handle_, sub, detail, &text);
    return text == nullptr ? std::string() : std::string(text);
  }
  // The texts of the trace folder's files whose names end with the suffix, in name order ("" when
  // none): each instance writes under its own sequence prefix, and the folder lists in no order.
  std::string TraceFile(const std::string& suffix) const {
    if (trace_.empty()) return {};
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(trace_)) {
      const std::string name = entry.path().filename().string();
      if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    std::string text;
    for (const std::string& path : paths) text += testkit::ReadFileText(path);
    return text;
  }
  std::vector<int32_t> Ints(int32_t id) {
    std::vector<int32_t> values;
    Instance().ReadInts(id, values);
    return values;
  }

  testkit::TempDir dir_;
  std::string ini_;
  std::string trace_;
  std::shared_ptr<testkit::ControllerJournal> journal_ = std::make_shared<testkit::ControllerJournal>();
  TROV_HANDLE handle_ = nullptr;
};

} // namespace pipeline::test
