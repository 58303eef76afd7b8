#include "testkit/OutputStageRecorder.h"

#include <algorithm>

#include "HalftoneBandResult.h"

namespace testkit {

int32_t OutputJournal::Count(const std::string& name) const {
  return static_cast<int32_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
    return call == name || call.rfind(name + "(", 0) == 0;
  }));
}

TrovResult OutputStageRecorder::Answer(const std::string& name) {
  journal_->calls.push_back(name);
  const std::string key = name.substr(0, name.find('('));
  auto found = journal_->results.find(key);
  return found == journal_->results.end() ? TROV_OK : found->second;
}

TrovResult OutputStageRecorder::StartPage(pipeline::CPRTInfoSet*, int32_t inkNum, const int32_t* printInks,
                                           const uint8_t* htInks, int32_t, int32_t pageMode) {
  journal_->pageInkNum = inkNum;
  journal_->pageInks.assign(printInks, printInks + std::max(inkNum, 0));
  journal_->pageInkBytes.assign(htInks, htInks + std::max(inkNum, 0));
  return Answer("StartPage(" + std::to_string(inkNum) + "," + std::to_string(pageMode) + ")");
}

TrovResult OutputStageRecorder::OutputBand(const pipeline::HalftoneBandResult& result, int32_t, const int32_t*,
                                            int32_t last) {
  RecordedBand band;
  band.vPos = result.vPos;
  band.lineNum = result.lineNum;
  band.last = last;
  if (!result.sets.empty()) {
    const auto& groups = result.sets[0].groupOutputs;
    for (int32_t g = 0; g < journal_->groupCount && static_cast<size_t>(g) < groups.size(); ++g) {
      const HTIF_DO_OUTPUT& out = groups[static_cast<size_t>(g)];
      RecordedGroup copy;
      copy.vPos = out.vPos;
      copy.lineNum = out.outputLineNum;
      copy.inkNum = out.inkNum;
      copy.lineBytes = out.inkNum > 0 ? out.outputLineSize / out.inkNum : 0;
      copy.inkCodes.assign(out.inkCode, out.inkCode + std::clamp(out.inkNum, 0, kHtifMaxInks));
      for (int32_t i = 0; i < out.inkNum && out.outputData != nullptr; ++i) {
        const uint8_t* plane = out.outputData + static_cast<ptrdiff_t>(i) * out.inkOffset;
        copy.planes.emplace_back(plane, plane + static_cast<ptrdiff_t>(copy.lineBytes) * std::max(copy.lineNum, 0));
      }
      band.groups.push_back(std::move(copy));
    }
  }
  journal_->bands.push_back(std::move(band));
  return Answer("OutputBand(" + std::to_string(last) + ")");
}

pipeline::OutputStageFactory RecordingOutputStages(std::shared_ptr<OutputJournal> journal) {
  return [journal](int32_t, int32_t, const int32_t*) -> std::unique_ptr<pipeline::OutputStage> {
    if (journal->results.count("new") != 0 && journal->results["new"] != 0) return nullptr;
    return std::make_unique<OutputStageRecorder>(journal);
  };
}

} // namespace testkit
