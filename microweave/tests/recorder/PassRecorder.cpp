#include "PassRecorder.h"

#include <algorithm>

#include "LineBuffer.h"
#include "LogicSequencer.h"
#include "ModuleRecords.h"
#include "WeaveCodes.h"
#include "WeaveResource.h"

namespace weavetest {
namespace {

// The module entry is a plain function: it finds the recorder of the running test here.
thread_local PassRecorder* current = nullptr;

uint32_t Entry(uint32_t call, weave::EngineRecord* engine, void*, void* out) {
  if (current == nullptr || engine == nullptr) return 0;
  switch (call) {
    case weave::kInternalCall | weave::kPassEmit: {
      const uint32_t code = current->EmitPass(engine);
      if (code == weave::kOk && out != nullptr) static_cast<weave::PassEmitResult*>(out)->passesEmitted = 1;
      return code;
    }
    case weave::kInternalCall | weave::kPassRelease: return current->Release(engine);
    default: return 0;
  }
}

uint32_t Info(weave::EngineRecord* engine, uint32_t id, void* argument, void* out) {
  weave::ModuleQuery query{id, argument};
  return weave::WeaveLogicEntry(weave::kLogicInfo, engine, &query, out);
}

} // namespace

PassRecorder::PassRecorder() {
  set_ = weave::DefaultModuleSet();
  set_.entry[weave::kModulePassOutput] = Entry;
  current = this;
}

PassRecorder::~PassRecorder() {
  if (current == this) current = nullptr;
}

uint32_t PassRecorder::Release(weave::EngineRecord* engine) {
  int32_t complete = -1;
  if (uint32_t code = Info(engine, 4, nullptr, &complete)) return code;
  if (complete < 0) return weave::kOk;
  return weave::LineBufferEntry(weave::kBufferReleaseLines, engine, &complete, nullptr);
}

uint32_t PassRecorder::EmitPass(weave::EngineRecord* engine) {
  const auto* channels = weave::FindItemAs<weave::ChannelTable>(engine, weave::kItemChannels);
  if (channels == nullptr) return 0x6FFFF;
  int32_t position[2] = {0, 0};
  if (uint32_t code = Info(engine, 22, nullptr, position)) return code;
  const auto* buffer = static_cast<const weave::LineBufferContext*>(engine->slots->lineBuffer);
  PassRecord record{position[0], position[1], 0, INT32_MAX, INT32_MIN};
  bool first = true;
  for (uint16_t row = 0; row < channels->count; ++row) {
    weave::RowPassInfo info{};
    if (uint32_t code = Info(engine, 6, &row, &info)) return code;
    const weave::RowPassRecord* r = info.record;
    if (r == nullptr || r->firstNozzle < 0 || r->lastNozzle < r->firstNozzle) continue;
    if (first) record.line0 = r->line0;
    first = false;
    std::vector<uint8_t> active(static_cast<size_t>(r->nozzles), 0);
    std::vector<uint8_t> present(active.size(), 0);
    std::vector<const uint8_t*> lines(active.size(), nullptr);
    for (int32_t n = r->firstNozzle; n <= r->lastNozzle; ++n) {
      if (r->nozzleKind[n] != 1 && r->nozzleKind[n] != 2) continue;
      const int64_t line = int64_t{r->line0} + int64_t{n} * r->pitch;
      if (line < 0 || buffer == nullptr || line >= buffer->geometry.pageLines) {
        ++outsidePage;
        continue;
      }
      active[n] = 1;
      record.lowestLine = std::min<int32_t>(record.lowestLine, static_cast<int32_t>(line));
      record.highestLine = std::max<int32_t>(record.highestLine, static_cast<int32_t>(line));
    }
    const weave::ChannelEntry& entry = channels->entries[row];
    for (uint16_t c = 0; c < entry.row_count && entry.row_list != nullptr; ++c) {
      const uint16_t channel = entry.row_list[c];
      weave::PassLineRequest request{0, 1, r->nozzles, r->firstNozzle, r->lastNozzle, r->line0, r->pitch,
                                     active.data(), &channel};
      weave::PassLineResult result{0, 0, 0, present.data(), lines.data()};
      weave::ModuleQuery query{weave::kBufferQueryPassLines, &request};
      if (uint32_t code = weave::LineBufferEntry(weave::kBufferQuery, engine, &query, &result)) return code;
      for (int32_t n = r->firstNozzle; n <= r->lastNozzle; ++n) {
        if (active[n] == 0) continue;
        printed[channel][r->line0 + n * r->pitch]++;
        withData += present[n];
      }
    }
  }
  passes.push_back(record);
  if (uint32_t code = weave::WeaveLogicEntry(weave::kLogicPassDone, engine, nullptr, nullptr)) return code;
  return Release(engine);
}

} // namespace weavetest
