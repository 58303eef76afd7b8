#pragma once
// Shared by the bridge tests: the exported functions loaded the way a host loads them, a tool
// folder holding the stand-in generator, and printers that record or fail on purpose.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "chartbridge/ChartBridge.h"
#include "platform/Library.h"
#include "platform/PrintSpooler.h"
#include "testkit/TempDir.h"

namespace bridgetest {

const std::string kFakeGen = TESTKIT_FAKEGEN_PATH;

// Paths in the tests are ASCII.
inline std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The two exports of libchartbridge.so.
struct BridgeExports {
  platform::Library library = platform::Library::Open(CHARTBRIDGE_LIBRARY_PATH);
  PrintIDFChartFn print = library.FindAs<PrintIDFChartFn>("PrintIDFChart");
  SendFileToPrinterFn send = library.FindAs<SendFileToPrinterFn>("SendFileToPrinter");
};

// A tool folder with the stand-in generator under the names the bridge looks for.
inline std::string MakeToolFolder(const testkit::TempDir& temp, bool chartgen = true, bool patchgen = false) {
  std::string folder = temp.File("tools");
  std::filesystem::create_directories(folder);
  if (chartgen) std::filesystem::create_symlink(kFakeGen, folder + "/chartgen");
  if (patchgen) std::filesystem::create_symlink(kFakeGen, folder + "/patchgen");
  return folder;
}

// What a fake printer saw.
struct PrinterRecord {
  bool opened = false, started = false, finished = false, cancelled = false;
  std::string document;
  std::string data;
  std::vector<size_t> offers; // sizes offered to Write, in order
};

// Records everything; takes at most maxTake bytes per call; fails where told.
struct FakePrinterConfig {
  size_t maxTake = SIZE_MAX;
  bool failStart = false;
  bool failFinish = false;
  int failWriteAt = -1;    // this call (0-based) gives -1
  int zeroWriteAt = -1;    // this call takes nothing
  int overclaimAt = -1;    // this call claims more than it was offered
  std::function<void(int call)> beforeWrite;
};

class FakePrinter final : public platform::RawPrinter {
public:
  FakePrinter(PrinterRecord& record, const FakePrinterConfig& config) : record_(record), config_(config) {
    record_.opened = true;
  }
  bool StartJob(std::string_view documentName) override {
    if (config_.failStart) return false;
    record_.started = true;
    record_.document = documentName;
    return true;
  }
  int64_t Write(const uint8_t* data, size_t size) override {
    const int call = calls_++;
    if (config_.beforeWrite) config_.beforeWrite(call);
    record_.offers.push_back(size);
    if (call == config_.failWriteAt) return -1;
    if (call == config_.zeroWriteAt) return 0;
    if (call == config_.overclaimAt) return static_cast<int64_t>(size) + 1;
    size_t take = std::min(size, config_.maxTake);
    record_.data.append(reinterpret_cast<const char*>(data), take);
    return static_cast<int64_t>(take);
  }
  bool FinishJob() override {
    if (config_.failFinish) return false;
    record_.finished = true;
    return true;
  }
  void CancelJob() override { record_.cancelled = record_.started && !record_.finished; }

private:
  PrinterRecord& record_;
  FakePrinterConfig config_;
  int calls_ = 0;
};

// Wraps a real printer and runs a hook before each write; a hook that gives false fails the write.
class HookedPrinter final : public platform::RawPrinter {
public:
  HookedPrinter(std::unique_ptr<platform::RawPrinter> inner, std::function<bool(int call)> hook)
      : inner_(std::move(inner)), hook_(std::move(hook)) {}
  bool StartJob(std::string_view documentName) override { return inner_->StartJob(documentName); }
  int64_t Write(const uint8_t* data, size_t size) override {
    if (!hook_(calls_++)) return -1;
    return inner_->Write(data, size);
  }
  bool FinishJob() override { return inner_->FinishJob(); }
  void CancelJob() override { inner_->CancelJob(); }

private:
  std::unique_ptr<platform::RawPrinter> inner_;
  std::function<bool(int call)> hook_;
  int calls_ = 0;
};

// Bytes that differ from one position to the next, so that a lost or repeated piece shows.
inline std::string PatternBytes(size_t size) {
  std::string data(size, '\0');
  uint32_t s = 12345;
  for (size_t i = 0; i < size; ++i) {
    s = s * 1103515245u + 12345u;
    data[i] = static_cast<char>(s >> 24);
  }
  return data;
}

} // namespace bridgetest
