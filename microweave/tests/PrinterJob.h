#pragma once
// A whole weave job through the job API with the engine's own modules, collecting the printer
// bytes SendValue receives; a test may have the n-th chunk refused.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "WeaveEngine.h"
#include "WeaveCodes.h"
#include "WeaveJob.h"
#include "WeaveJobApiWith.h"
#include "WeaveTestSupport.h"

namespace weavetest {

struct ByteSink {
  std::vector<uint8_t> bytes;
  std::vector<size_t> chunkSizes;
  std::vector<uint8_t> chunkFlags;
  size_t refuseChunk = SIZE_MAX; // 0-based index of the chunk to refuse
  size_t chunks = 0;

  static int32_t Send(void* reference, int32_t kind, void* data) {
    auto& sink = *static_cast<ByteSink*>(reference);
    if (kind != weave::kValueCommandBytes) return 1;
    const auto& chunk = *static_cast<const weave::CommandChunk*>(data);
    if (sink.chunks++ == sink.refuseChunk) return 0;
    sink.bytes.insert(sink.bytes.end(), chunk.data, chunk.data + chunk.size);
    sink.chunkSizes.push_back(chunk.size);
    sink.chunkFlags.push_back(chunk.flag);
    return 1;
  }
};

// One ink-interleaved page: line y of ink i is `width` bytes at (y x inks + i) x width.
struct PageImage {
  int32_t lines = 0, width = 0, inks = 0;
  std::vector<uint8_t> bytes;
  const uint8_t* Line(int32_t y, int32_t ink) const { return bytes.data() + (size_t(y) * inks + ink) * width; }
};

class PrinterJob {
public:
  // `modules`: a module set (one with a recorder, say) in place of the engine's own.
  explicit PrinterJob(const std::vector<uint8_t>& blob, uint8_t weftMode = 0, const weave::ModuleSet* modules = nullptr)
      : blob_(blob) {
    callbacks_ = {&sink, ByteSink::Send, nullptr, TestRequest};
    weave::CreateJobParam param{2, 5, weftMode, 0, 0, {0, nullptr, blob_.data(), static_cast<uint32_t>(blob_.size())}};
    weave::CreateJobIn create{&job_, &param, &none_, &kMemory, &callbacks_};
    created = modules != nullptr ? weave::WeaveJobApiWith(*modules, weave::kCallCreateJob, nullptr, &create)
                                 : weave::WeaveJobApi(weave::kCallCreateJob, nullptr, &create);
  }
  ~PrinterJob() {
    if (job_ != nullptr) {
      weave::WeaveJobApi(weave::kCallEndJob, job_, nullptr);
      weave::WeaveJobApi(weave::kCallDestroyJob, job_, nullptr);
    }
  }
  PrinterJob(const PrinterJob&) = delete;
  PrinterJob& operator=(const PrinterJob&) = delete;

  // `values`: job values handed with StartJob.
  uint32_t StartJob(int32_t width, int32_t lines, std::vector<weave::Exparam> values = {}) {
    weave::StartJobParam start{width, lines};
    weave::OptionRecord option{static_cast<uint16_t>(values.size()), values.empty() ? nullptr : values.data()};
    weave::StartJobIn in{&start, &option};
    return weave::WeaveJobApi(weave::kCallStartJob, job_, &in);
  }
  uint32_t StartPage(const std::vector<uint8_t>& inkCodes, int32_t leftOffset = 0) {
    weave::StartPageParam page{leftOffset, static_cast<uint16_t>(inkCodes.size()), 0, inkCodes.data()};
    weave::StartPageIn in{&page, &none_};
    return weave::WeaveJobApi(weave::kCallStartPage, job_, &in);
  }
  // Hands the page over in bands of `bandLines`; stops at the first refused band.
  uint32_t Draw(const PageImage& page, int32_t bandLines) {
    for (int32_t first = 0; first < page.lines; first += bandLines) {
      const int32_t count = std::min(bandLines, page.lines - first);
      std::vector<uint8_t*> lines;
      for (int32_t y = first; y < first + count; ++y) lines.push_back(const_cast<uint8_t*>(page.Line(y, 0)));
      weave::RasterData data{first, count, lines.data(), page.width};
      weave::DrawDataIn in{&data, &none_};
      if (uint32_t code = weave::WeaveJobApi(weave::kCallDrawData, job_, &in)) return code;
    }
    return weave::kOk;
  }
  uint32_t EndPage() { return weave::WeaveJobApi(weave::kCallEndPage, job_, nullptr); }
  // The job's first weave instance, for tests that set what no resource can express.
  weave::WeaveInstance& Instance() { return job_->instances[0]; }

  ByteSink sink;
  uint32_t created = 0;

private:
  std::vector<uint8_t> blob_;
  weave::OptionRecord none_{0, nullptr};
  weave::CallbackFunctions callbacks_{};
  weave::WeaveJob* job_ = nullptr;
};

} // namespace weavetest
