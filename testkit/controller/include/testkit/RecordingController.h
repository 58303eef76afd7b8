#pragma once
// A job controller for tests of the pipeline instance: it records every call in order (shared
// with the test through a journal, so calls of a replaced controller stay visible), answers each
// operation with the result configured for it, and keeps what BandOut and GetIDFData1 received.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "JobControllerInterface.h"

namespace testkit {

struct ControllerJournal {
  // "name" per call, prefixed with the controller's number ("1:StartJob") once several exist.
  std::vector<std::string> calls;
  // Answers by operation name; the default is 0. A count above 0 answers only that many calls.
  std::map<std::string, uint32_t> results;
  std::map<std::string, int32_t> failuresLeft;
  int32_t stackCount = 0;
  int32_t made = 0;
  // The last band.
  int32_t bandAreaNum = 0;
  int32_t bandBitmapNum = 0;
  int32_t bandImageNum = 0;
  int32_t bandConvNum = 0;
  int32_t bandLast = -1;
  std::vector<std::vector<uint8_t*>> bandChannels;
  // GetIDFData1 writes this many bytes (as the module would: one per source ink), each pixel's
  // first input byte plus the position.
  int32_t idfBytesWritten = 4;
  int32_t idfCount = -1;
  bool outputStageHandedOver = false;
  bool journalNumbered = false;

  bool Called(const std::string& name) const;
  int32_t Count(const std::string& name) const;
};

class RecordingOutputStage : public pipeline::OutputStageInterface {
public:
  explicit RecordingOutputStage(int32_t id) : id(id) {}
  int32_t id;
};

class RecordingController : public pipeline::JobControllerInterface {
public:
  RecordingController(std::shared_ptr<ControllerJournal> journal, int32_t spoolType);
  ~RecordingController() override;

  TrovResult Initialize(int32_t spoolType, void (*spoolFunction)(), void* userData) override;
  TrovResult StartJob() override { return Answer("StartJob"); }
  TrovResult StartPage(pipeline::CPRTInfoSet*) override { return Answer("StartPage"); }
  TrovResult SendCommandGroup1() override { return Answer("SendCommandGroup1"); }
  TrovResult EndPage(int32_t terminate) override { return Answer("EndPage(" + std::to_string(terminate) + ")"); }
  TrovResult EndJob() override { return Answer("EndJob"); }
  TrovResult Terminate() override { return Answer("Terminate"); }
  TrovResult GetIDFData1(uint8_t* outPixel, const uint8_t* inPixel) override;
  TrovResult GetIDFData2(int32_t* lut0, int32_t* lut255, int32_t* sml0, int32_t* sml255, int32_t count) override;
  TrovResult StartRepeatMode() override { return Answer("StartRepeatMode"); }
  TrovResult DoRepeat() override { return Answer("DoRepeat"); }
  TrovResult EndRepeatMode() override { return Answer("EndRepeatMode"); }
  void SetValueChanged(int32_t flag) override { Answer("SetValueChanged(" + std::to_string(flag) + ")"); }
  void SetLogger(pipeline::DiagnosticLog*) override { Answer("SetLogger"); }
  void SetPageRecords(pipeline::CPRTInfoSet*) override { Answer("SetPageRecords"); }
  void SetParamStore(pipeline::ParamStore*) override { Answer("SetParamStore"); }
  TrovResult CreateHalftoneStage() override { return Answer("CreateHalftoneStage"); }
  TrovResult BandOut(int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum, const BandBmpInfo2* bitmaps,
                     int32_t imageNum, const IMAGE_INFO* images, int32_t convNum, int32_t lastBand) override;
  int32_t StackCount() const override { return journal_->stackCount; }
  void SetReplacing(bool replacing) override { Answer(replacing ? "SetReplacing(1)" : "SetReplacing(0)"); }
  std::unique_ptr<pipeline::OutputStageInterface> ReleaseOutputStage() override;
  void AdoptOutputStage(std::unique_ptr<pipeline::OutputStageInterface> stage) override;

  const pipeline::OutputStageInterface* OutputStage() const { return output_.get(); }

private:
  TrovResult Answer(const std::string& name);

  std::shared_ptr<ControllerJournal> journal_;
  int32_t number_;
  std::unique_ptr<pipeline::OutputStageInterface> output_;
};

// Hooks whose factory makes recording controllers on one journal (none while the journal's
// "new" result is non-zero) and no edge decorator.
pipeline::InstanceHooks RecordingHooks(std::shared_ptr<ControllerJournal> journal);

} // namespace testkit
