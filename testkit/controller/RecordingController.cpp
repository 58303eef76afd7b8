#include "testkit/RecordingController.h"

#include <algorithm>

namespace testkit {

bool ControllerJournal::Called(const std::string& name) const { return Count(name) > 0; }

int32_t ControllerJournal::Count(const std::string& name) const {
  return static_cast<int32_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
    const size_t colon = call.find(':');
    return call == name || (colon != std::string::npos && call.substr(colon + 1) == name);
  }));
}

RecordingController::RecordingController(std::shared_ptr<ControllerJournal> journal, int32_t spoolType)
    : journal_(std::move(journal)), number_(++journal_->made) {
  Answer("new(" + std::to_string(spoolType) + ")");
}

RecordingController::~RecordingController() { Answer("delete"); }

TrovResult RecordingController::Answer(const std::string& name) {
  journal_->calls.push_back(journal_->journalNumbered ? std::to_string(number_) + ":" + name : name);
  auto found = journal_->results.find(name);
  if (found == journal_->results.end()) return TROV_OK;
  auto left = journal_->failuresLeft.find(name);
  if (left != journal_->failuresLeft.end()) {
    if (left->second <= 0) return TROV_OK;
    --left->second;
  }
  return found->second;
}

TrovResult RecordingController::Initialize(int32_t spoolType, void (*spoolFunction)(), void*) {
  // Initialize keeps an adopted output stage, as a controller under replacement does.
  if (output_ == nullptr) output_ = std::make_unique<RecordingOutputStage>(number_);
  return Answer("Initialize(" + std::to_string(spoolType) + (spoolFunction == nullptr ? ",null)" : ",func)"));
}

TrovResult RecordingController::GetIDFData1(uint8_t* outPixel, const uint8_t* inPixel) {
  const TrovResult result = Answer("GetIDFData1");
  if (result != TROV_OK) return result;
  for (int32_t i = 0; i < journal_->idfBytesWritten; ++i) outPixel[i] = static_cast<uint8_t>(inPixel[0] + i);
  return TROV_OK;
}

TrovResult RecordingController::GetIDFData2(int32_t* lut0, int32_t* lut255, int32_t* sml0, int32_t* sml255,
                                            int32_t count) {
  journal_->idfCount = count;
  const TrovResult result = Answer("GetIDFData2");
  *lut0 = 1;
  *lut255 = 2;
  for (int32_t i = 0; i < count; ++i) {
    sml0[i] = 10 + i;
    sml255[i] = 20 + i;
  }
  return result;
}

TrovResult RecordingController::BandOut(int32_t areaNum, const AreaInfo*, int32_t bitmapNum,
                                        const BandBmpInfo2* bitmaps, int32_t imageNum, const IMAGE_INFO* images,
                                        int32_t convNum, int32_t lastBand) {
  journal_->bandAreaNum = areaNum;
  journal_->bandBitmapNum = bitmapNum;
  journal_->bandImageNum = imageNum;
  journal_->bandConvNum = convNum;
  journal_->bandLast = lastBand;
  journal_->bandChannels.clear();
  for (int32_t i = 0; i < bitmapNum; ++i) {
    std::vector<uint8_t*> channels;
    const int32_t n = i < imageNum ? images[i].data_ch_num : 0;
    for (int32_t c = 0; c < n && bitmaps[i].pp_bits != nullptr; ++c) channels.push_back(bitmaps[i].pp_bits[c]);
    journal_->bandChannels.push_back(std::move(channels));
  }
  return Answer("BandOut");
}

std::unique_ptr<pipeline::OutputStageInterface> RecordingController::ReleaseOutputStage() {
  Answer("ReleaseOutputStage");
  return std::move(output_);
}

void RecordingController::AdoptOutputStage(std::unique_ptr<pipeline::OutputStageInterface> stage) {
  Answer("AdoptOutputStage");
  journal_->outputStageHandedOver = stage != nullptr;
  output_ = std::move(stage);
}

pipeline::InstanceHooks RecordingHooks(std::shared_ptr<ControllerJournal> journal) {
  return {[journal](int32_t spoolType, const int32_t*) -> std::unique_ptr<pipeline::JobControllerInterface> {
            if (journal->results.count("new") != 0 && journal->results["new"] != 0) return nullptr;
            return std::make_unique<RecordingController>(journal, spoolType);
          },
          {}};
}

} // namespace testkit
