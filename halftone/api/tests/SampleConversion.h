#pragma once
// One CMYK conversion of the sample printer, as the pipeline hands it to dotscreen64: a value
// store holding what initialisation reads, the page records, and the sample halftone resource
// file. The reference run is the engine's own band run on an instance made from the same records.
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "../../tests/HalftoneValueStore.h"
#include "BandRuns.h"
#include "BandStages.h"
#include "EngineInstance.h"
#include "HalftoneStage.h"
#include "HostHalftone.h"
#include "HtifInterface.h"
#include "InkSet.h"
#include "JobStart.h"
#include "testkit/EngineCallbacks.h"
#include "testkit/EngineSampleSet.h"
#include "testkit/HalftoneResources.h"
#include "testkit/TempDir.h"

namespace dotscreentest {

inline constexpr int32_t kSampleWidth = 96;
inline constexpr int32_t kSampleResolution = 720;
// The input channel codes of CMYK images (CMYKSET_ALL).
inline const std::vector<int32_t> kCmykChannels{4, 5, 6, 7};

// The sample ink set's output order (ink set 1).
inline std::vector<int32_t> SampleInkCodes() {
  testkit::EngineResourceHost host;
  const halftone::EngineCallbackSet callbacks = host.Callbacks();
  uint8_t order[20] = {};
  const int32_t n = halftone::VEX_GetOutputColorOrderRough(1, order, &callbacks);
  return std::vector<int32_t>(order, order + n);
}

class SampleConversion {
public:
  SampleConversion() {
    inks_ = SampleInkCodes();
    resourcePath_ = temp_.File("halftone.tdf");
    testkit::WriteHalftoneResourceFile(resourcePath_, testkit::SampleHalftoneResourceSpec());
    store_.Declare(1626, kParamUint8Array); // the output ink order the module stores
    store_.Int(258, 1);
    store_.Text(264, resourcePath_);
    store_.Ints(786, inks_);
    store_.Ints(518, inks_);
    store_.Ints(516, kCmykChannels);
    store_.Int(1573, 4);
    store_.Int(1569, 1);
    store_.Int(1559, 0);
    store_.Int(1536, 3);
    store_.Int(1566, kSampleResolution);
    store_.Int(1567, kSampleResolution);
    store_.Int(1568, 2);
    // Colour adjustment: gamma -1 leaves the engine's own, the others 0.
    store_.Int(1543, -1);
    for (int32_t id = 1537; id <= 1542; ++id) store_.Int(id, 0);
    channelCodes_ = kCmykChannels;
    outCodes_ = inks_;
    image_ = IMAGE_INFO{kSampleResolution, kSampleResolution, kSampleWidth, 8, 2, 4, channelCodes_.data(), 4};
    conversion_ = TROV_CONVERT_INFO{0, 4, outCodes_.data(), 4, 0, nullptr};
    param_.getValueParam = &store_.Table();
    param_.getValueFunc = pipeline::GetValueFunc;
    param_.setValueParam = &store_.Table();
    param_.setValueFunc = pipeline::SetValueFunc;
    param_.image_info_num = 1;
    param_.conv_info_num = 1;
    param_.p_image_info = &image_;
    param_.p_conv_info = &conversion_;
    param_.ht_conv_index = 0;
    param_.ht_mode = 3;
    param_.p_new_page_flag = &newPage_;
  }

  HTIF_INIT_PARAM* Param() { return &param_; }
  const std::string& ResourcePath() const { return resourcePath_; }
  halftonetest::ValueStore& Store() { return store_; }
  const std::vector<int32_t>& Inks() const { return inks_; }
  // The conversion's output ink codes (the sample's inks unless a test names others).
  void SetConversionInks(const std::vector<int32_t>& codes) {
    outCodes_ = codes;
    conversion_.out_ink_num = static_cast<int32_t>(outCodes_.size());
    conversion_.p_out_ink_code = outCodes_.data();
  }
  // Overwrites every caller record the module was given.
  void Scribble() {
    std::memset(&image_, 0xA5, sizeof image_);
    std::memset(&conversion_, 0x5A, sizeof conversion_);
    std::fill(channelCodes_.begin(), channelCodes_.end(), -7);
    std::fill(outCodes_.begin(), outCodes_.end(), -7);
  }

private:
  testkit::TempDir temp_;
  std::string resourcePath_;
  halftonetest::ValueStore store_;
  std::vector<int32_t> inks_, channelCodes_, outCodes_;
  IMAGE_INFO image_{};
  TROV_CONVERT_INFO conversion_{};
  HTIF_INIT_PARAM param_{};
  int32_t newPage_ = 1;
};

// The engine's band run on an instance of the controller's records: 2-bit rows per band row and
// ink of the output order.
class ReferenceEngine {
public:
  // `replaced` stands in for sample resources of the same ids (a converted LUT, say).
  explicit ReferenceEngine(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& replaced = {}) {
    for (auto& [id, bytes] : testkit::SampleHalftoneResources()) host_.Put(id, bytes);
    for (const auto& [id, bytes] : replaced) host_.Put(id, bytes);
    callbacks_ = host_.Callbacks();
    const halftone::EngineImageRecord image{4, 1, 4, 0, kSampleWidth, halftone::VEX_CPR_IMAGE_NOT_NORMALIZE};
    const halftone::EngineHalftoneRecord h{1, 0, 4, 0, 3, kSampleResolution, kSampleResolution, 2, 0, 1, 1};
    halftone::EngineOptionRecord option{};
    halftone::VEX_GetDefaultValue(&option);
    halftone::EngineJobValues scratch{};
    started_ = halftone::VEX_CreateInstanceEx(&instance_, &image, &h, &option, &callbacks_, 1, 1, &scratch) == 0;
    halftone::VEX_CPR_JOB_SETTING setting{1, 0, 2, 3, 0, 0, 12, 1, 1, 3, 0};
    started_ = started_ && halftone::VEX_StartJob(instance_, &setting) == 0;
    auto* stages = started_ ? static_cast<halftone::BandStages*>(instance_->bandStages) : nullptr;
    started_ = started_ && halftone::StartPageHalftone(stages->halftone, stages->generator) == 0;
  }
  ~ReferenceEngine() {
    if (instance_ != nullptr) halftone::VEX_DeleteInstance(instance_);
  }
  bool Started() const { return started_; }
  // rows x inks output rows of `rowBytes` each, for interleaved CMYK pixels.
  std::vector<std::vector<uint8_t>> Halftone(const std::vector<std::vector<uint8_t>>& pixelRows, int32_t vPosition,
                                             int32_t rowBytes) {
    const int32_t rows = static_cast<int32_t>(pixelRows.size());
    std::vector<std::vector<uint8_t>> out(rows * 4, std::vector<uint8_t>(rowBytes + 8, 0));
    std::vector<uint8_t*> outRows;
    for (auto& r : out) outRows.push_back(r.data());
    std::vector<const uint8_t*> inRows;
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < 4; ++c) inRows.push_back(pixelRows[r].data() + c);
    auto* stages = static_cast<halftone::BandStages*>(instance_->bandStages);
    status = halftone::RunHalftoneBand(stages, outRows.data(), nullptr, inRows.data(), nullptr, kSampleWidth, 0, rows,
                                       vPosition);
    for (auto& r : out) r.resize(rowBytes);
    return out;
  }
  // One colour through the engine's own conversion of the started job: a byte per output ink.
  std::vector<uint8_t> Convert(const uint8_t colour[4]) {
    auto* stages = static_cast<halftone::BandStages*>(instance_->bandStages);
    const auto* set = static_cast<const halftone::SeparationKernelSet*>(stages->separation->set);
    std::vector<uint8_t> out(static_cast<size_t>(instance_->inkSet->outputOrderCount));
    status = halftone::ConvertColorValues4(set, out.data(), colour, 1, static_cast<int32_t>(out.size()),
                                           instance_->inkSet);
    return out;
  }
  int32_t status = 0;

private:
  testkit::EngineResourceHost host_;
  halftone::EngineCallbackSet callbacks_{};
  halftone::EngineInstance* instance_ = nullptr;
  bool started_ = false;
};

} // namespace dotscreentest
