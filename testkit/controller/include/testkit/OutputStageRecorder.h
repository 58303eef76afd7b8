#pragma once
// An output stage for tests of the job controllers: it records every call in order, answers each
// with the result configured for it, and keeps a deep copy of every band result it was handed
// (the group planes' bytes, line by line), since the halftone stage rewrites its buffers.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OutputStage.h"

namespace testkit {

struct RecordedGroup {
  int32_t vPos = 0;
  int32_t lineNum = 0;
  int32_t inkNum = 0;
  int32_t lineBytes = 0; // per ink line
  std::vector<int32_t> inkCodes;
  // planes[ink]: lineNum lines of lineBytes.
  std::vector<std::vector<uint8_t>> planes;
};

struct RecordedBand {
  int32_t vPos = 0;
  int32_t lineNum = 0;
  int32_t last = 0;
  std::vector<RecordedGroup> groups;
};

struct OutputJournal {
  std::vector<std::string> calls;
  std::map<std::string, uint32_t> results;
  std::vector<RecordedBand> bands;
  int32_t pageInkNum = 0;
  std::vector<int32_t> pageInks;
  std::vector<uint8_t> pageInkBytes;
  int32_t groupCount = 1;
  bool pendingLines = false;
  int32_t made = 0;

  int32_t Count(const std::string& name) const;
};

class OutputStageRecorder : public pipeline::OutputStage {
public:
  explicit OutputStageRecorder(std::shared_ptr<OutputJournal> journal) : journal_(std::move(journal)) { ++journal_->made; }

  TrovResult Initialize(int32_t spoolType, void (*)(), void*) override {
    return Answer("Initialize(" + std::to_string(spoolType) + ")");
  }
  TrovResult StartJob() override { return Answer("StartJob"); }
  TrovResult StartPage(pipeline::CPRTInfoSet* records, int32_t inkNum, const int32_t* printInks,
                       const uint8_t* htInks, int32_t, int32_t pageMode) override;
  TrovResult SendCommandGroup1() override { return Answer("SendCommandGroup1"); }
  TrovResult EndPage(int32_t terminate, int32_t pageMode) override {
    return Answer("EndPage(" + std::to_string(terminate) + "," + std::to_string(pageMode) + ")");
  }
  TrovResult EndJob() override { return Answer("EndJob"); }
  TrovResult Terminate() override { return Answer("Terminate"); }
  TrovResult StartRepeatMode() override { return Answer("StartRepeatMode"); }
  TrovResult DoRepeat() override { return Answer("DoRepeat"); }
  TrovResult EndRepeatMode() override { return Answer("EndRepeatMode"); }
  void SetPageRecords(pipeline::CPRTInfoSet*) override { Answer("SetPageRecords"); }
  void SetLogger(pipeline::DiagnosticLog*) override { Answer("SetLogger"); }
  void SetParamStore(pipeline::ParamStore*) override { Answer("SetParamStore"); }
  bool DotCountingEnabled() const override { return false; }
  TrovResult PreparePage(pipeline::CPRTInfoSet*) override { return Answer("PreparePage"); }
  TrovResult OutputBand(const pipeline::HalftoneBandResult& result, int32_t inkNum, const int32_t* inkCodes,
                        int32_t last) override;
  TrovResult FeedLines(int32_t from, int32_t to) override {
    return Answer("FeedLines(" + std::to_string(from) + "," + std::to_string(to) + ")");
  }
  void AddBandArea(const AreaInfo&) override { Answer("AddBandArea"); }
  bool HasPendingLines() const override { return journal_->pendingLines; }

private:
  TrovResult Answer(const std::string& name);
  std::shared_ptr<OutputJournal> journal_;
};

// A factory for the controllers that makes recording stages on one journal; null while the
// journal's result for "new" is non-zero.
pipeline::OutputStageFactory RecordingOutputStages(std::shared_ptr<OutputJournal> journal);

} // namespace testkit
