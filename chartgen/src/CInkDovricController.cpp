#include "CInkDovricController.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

#include "ControllerCodes.h"
#include "Report.h"
#include "TrovErrors.h"
#include "platform/FileSystem.h"

namespace chartgen {

namespace {

constexpr int32_t kParamPrintMode = 102;
constexpr int32_t kParamValue106 = 106;
constexpr int32_t kParamRl = 339;
constexpr int32_t kParamPb = 0x42000400;
constexpr int32_t kParamAq = 347;
constexpr int32_t kParamCs = 346;
constexpr int32_t kParamInkDirectJob = 0x42000409;
constexpr int32_t kValueOutputInks = 315;
constexpr int32_t kValueInkList = 206;
constexpr int32_t kMaxInks = 20; // inks of one pipeline ink list
constexpr size_t kPathLimit = 260;
constexpr int32_t kDataTypeInkDirect = 3;
constexpr int32_t kColorReproduction = 4;
constexpr int32_t kPaperExtraRows = 142;
constexpr uint32_t kNoInstance = 0x01000000;
constexpr int32_t kMaxLayers = 3;

// Where the second instance's printer data goes: taken and dropped.
extern "C" {
static int32_t NullSink(void*, const void*, uint32_t) { return 1; }
}

} // namespace

uint32_t CInkDovricController::Open(const char* modulePath, const char* settingsPath, const char* outputName) {
  spooler_ = MakeSpooler(outputName);
  if (spooler_ == nullptr || !spooler_->Open(outputName)) return kCtlOutputError;
  binding_.module = platform::Library::Open(modulePath == nullptr ? "" : modulePath);
  if (!binding_.module.IsLoaded()) {
    Report("HT module loading error");
    return kCtlModuleError;
  }
  if (!BindPipeline(binding_)) return kCtlModuleError;
  if (binding_.prvGetIdfData1 == nullptr || binding_.prvGetIdfData2 == nullptr) return kCtlNotSupported;

  // The second instance is made later, perhaps after the current folder changed.
  std::error_code error;
  const std::string current = std::filesystem::current_path(error).string();
  if (error || current.size() >= kPathLimit || settingsPath == nullptr) return kCtlNotSupported;
  settingsPath_ = platform::JoinPath(current, settingsPath);
  if (settingsPath_.size() >= kPathLimit) return kCtlNotSupported;

  if (PipeCreateInstance(settingsPath_.c_str()) != 0) return kCtlCreateInstance;
  if (PipeStartJob() != 0) {
    PipeDeleteInstance();
    return kCtlStartJob;
  }
  const int32_t zero = 0;
  binding_.setValue(handle_, kParamInkDirectJob, &zero, 1);
  return kCtlOk;
}

uint32_t CInkDovricController::SetParameters(const ParameterRequest& p) {
  if (handle_ == nullptr) return kCtlSetValue;
  modeNumber_ = p.modeNumber;
  const auto set = [&](int32_t id, int32_t value) { return binding_.setValue(handle_, id, &value, 1); };
  if (set(kParamPrintMode, p.modeNumber) != 0) return kCtlSetValue;
  set(kParamValue106, 0);
  if (p.rl >= 0 && set(kParamRl, p.rl) != 0) return kCtlSetValue;
  if (p.pb >= 0 && set(kParamPb, p.pb) != 0) return kCtlSetValue;
  if (p.aq > 0 && set(kParamAq, p.aq) != 0) return kCtlSetValue;
  if (p.cs > 0 && set(kParamCs, p.cs) != 0) return kCtlSetValue;
  return kCtlOk;
}

uint32_t CInkDovricController::BuildInkLut(int32_t ratio, double a, double b, uint8_t* table) {
  return BuildInkDirectLut(ratio, a, b, table) ? kCtlOk : kCtlNotSupported;
}

uint32_t CInkDovricController::QueryValue(int32_t id, void* buffer, int32_t* count) {
  return handle_ != nullptr ? binding_.getValue(handle_, id, buffer, count) : kNoInstance;
}

uint32_t CInkDovricController::ReadInkLists() {
  int32_t count = 0;
  if (QueryValue(kValueOutputInks, nullptr, &count) != TROV_ERR_BUFFER_SIZE || count < 1) return kCtlNotSupported;
  // The count sizes both lists.
  if (count > kMaxInks) return kCtlNotSupported;
  outputInks_.assign(static_cast<size_t>(count), 0);
  int32_t got = count;
  if (QueryValue(kValueOutputInks, outputInks_.data(), &got) != 0 || got < 1 || got > count) return kCtlNotSupported;
  outputInks_.resize(static_cast<size_t>(got));
  m_inInkSets.assign(static_cast<size_t>(count), 0);
  got = count;
  if (QueryValue(kValueInkList, m_inInkSets.data(), &got) != 0 || got < 1 || got > count) return kCtlNotSupported;
  m_inInkSets.resize(static_cast<size_t>(got));
  return kCtlOk;
}

uint32_t CInkDovricController::BuildLayerInkSets(const PageRequest& page) {
  const ModeInts& mode = *page.modeInts;
  const bool fluor = page.chart->fluorescentFlag != 0;
  const LayerInkSet color{SetKind::Color, static_cast<int32_t>(m_inInkSets.size()), m_inInkSets.data(),
                          static_cast<int32_t>(m_inInkSets.size())};
  const LayerInkSet white{SetKind::White, 1, &white_, 1};
  const LayerInkSet yellow{SetKind::FluorescentYellow, 1, &fluorescentYellow_, 1};
  const LayerInkSet pink{SetKind::FluorescentPink, 1, &fluorescentPink_, 1};
  if (mode.layerCount == 3 && mode.whiteLayers[0] == 2) layerSets_ = {color, white, color};
  if (mode.colorLayers[1] == -1 && mode.layerCount < 3) {
    if (mode.colorLayers[0] == 1) {
      layerSets_.push_back(color);
      if (mode.whiteFlag != 0) layerSets_.push_back(white);
      if (fluor) {
        layerSets_.push_back(yellow);
        layerSets_.push_back(pink);
      }
    } else if (mode.colorLayers[0] == 2) {
      if (mode.whiteFlag != 0) layerSets_.push_back(white);
      if (fluor) return kCtlNotSupported;
      layerSets_.push_back(color);
    }
  }
  return kCtlOk;
}

uint32_t CInkDovricController::StartPage(const PageRequest& page) {
  const ModeInts& mode = *page.modeInts;
  if (mode.metallicFlag > 0) {
    ReportError("Metallic ink is not supported yet.\n");
    return kCtlNotSupported;
  }
  // The layer count sizes the out groups.
  if (mode.layerCount < 1 || mode.layerCount > kMaxLayers) return kCtlStartPage;
  if (const uint32_t read = ReadInkLists(); read != kCtlOk) return read;
  try {
    layerSets_.clear();
    outGroups_.clear();
    images_.clear();
    conversions_.clear();
    conversionIndices_.clear();
    if (const uint32_t built = BuildLayerInkSets(page); built != kCtlOk) return built;

    const bool fluor = page.chart->fluorescentFlag != 0;
    const auto outCount = static_cast<int32_t>(outputInks_.size());
    for (size_t i = 0; i < layerSets_.size(); ++i) {
      const LayerInkSet& set = layerSets_[i];
      IMAGE_INFO image{};
      image.image_res_x = static_cast<int32_t>(xResolution_);
      image.image_res_y = static_cast<int32_t>(yResolution_);
      image.image_size_x = static_cast<int32_t>(page.width);
      image.image_size_y = static_cast<int32_t>(page.height);
      image.data_type = kDataTypeInkDirect;
      image.data_ch_num = set.count;
      image.p_data_ch_code = set.codes;
      image.bytes_for_next_pixel = set.bytesPerPixel;
      images_.push_back(image);
      TROV_CONVERT_INFO conversion{};
      conversion.image_index = static_cast<int32_t>(i);
      conversion.out_ink_num = fluor ? outCount : set.count;
      conversion.p_out_ink_code = fluor ? outputInks_.data() : set.codes;
      conversion.color_reproduction = kColorReproduction;
      conversions_.push_back(conversion);
      conversionIndices_.push_back(static_cast<int32_t>(i));
    }

    // Out groups as {inks, first conversion, conversion count}.
    const auto n = static_cast<int32_t>(conversions_.size());
    struct Group {
      int32_t inkCount;
      int32_t* inks;
      int32_t first;
      int32_t count;
    };
    std::vector<Group> groups(static_cast<size_t>(mode.layerCount), Group{0, nullptr, 0, 0});
    const Group outputs{outCount, outputInks_.data(), 0, 0};
    const Group whites{1, &white_, 0, 0};
    const auto with = [](Group g, int32_t first, int32_t count) { return Group{g.inkCount, g.inks, first, count}; };
    if (mode.layerCount == 1) {
      groups[0] = with(outputs, 0, n);
    } else if (mode.layerCount == 2 && mode.whiteLayers[0] == 1) {
      groups = {with(whites, 0, n - 1), with(outputs, 1, n - 1)};
    } else if (mode.layerCount == 2 && mode.whiteLayers[0] == 2) {
      groups = {with(outputs, 0, n - 1), with(whites, 1, n - 1)};
    } else if (mode.layerCount == 3) {
      groups = {with(outputs, 0, n - 2), with(whites, 1, n - 2), with(outputs, 2, n - 2)};
    }
    outGroups_.assign(groups.size(), OUTGROUP{});
    for (size_t g = 0; g < groups.size(); ++g) {
      const Group& group = groups[g];
      if (group.inks == nullptr) continue; // a layering without out groups leaves them zero
      // A layering with fewer conversions than its groups need cannot be described.
      if (group.count < 0 || group.first + group.count > n) return kCtlStartPage;
      outGroups_[g] = {group.inkCount, group.inks, group.count, conversionIndices_.data() + group.first};
    }

    base_ = BASE_INFO{};
    base_.paper_size_id = 0;
    base_.paper_size_x = static_cast<int32_t>(page.paperWidth * xResolution_);
    const uint32_t minimum = static_cast<uint32_t>(page.iniInfo->min_paper_size_y);
    base_.paper_size_y = static_cast<int32_t>(std::max(page.height + kPaperExtraRows, minimum));
    base_.out_group_info_num = static_cast<int32_t>(outGroups_.size());
    base_.p_out_group_info = outGroups_.data();
    return PipeStartPage(&base_, static_cast<int32_t>(images_.size()), images_.data(), n, conversions_.data()) != 0
               ? kCtlStartPage
               : kCtlOk;
  } catch (const std::bad_alloc&) {
    return kCtlStartPage;
  }
}

uint32_t CInkDovricController::PipeCreateInstance2(TROV_HANDLE* second) {
  if (binding_.createInstance2 == nullptr) return kNoInstance;
  return binding_.createInstance2(second, settingsPath_.c_str(), 0, reinterpret_cast<TROV_ANY_SPOOL_FUNC>(&NullSink),
                                  nullptr);
}

} // namespace chartgen
