// Creation, spool-type choice, deletion and the instance's shared helpers.
#include "PipelineInstance.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "IniFile.h"
#include "TrovMessages.h"
#include "TrovParamIds.h"
#include "common/FormatText.h"

namespace pipeline {

namespace {

struct IntegerKey {
  const char* key;
  int32_t id;
};
// Keys read as numbers. A missing key and a negative value are treated alike in CreateBody:
// neither reaches the store.
constexpr IntegerKey kIntegerKeys[] = {
    {"HT_ThreadNum", paramid::kHtThreadNum},
    {"MW_SpoolBufferSize", paramid::kMwSpoolBufferSize},
    {"LogLevel", paramid::kLogLevel},
    {"DefSpoolType", paramid::kDefSpoolType},
};

struct PathKey {
  const char* key;
  int32_t id;
};
constexpr PathKey kPathKeys[] = {
    {"CR", paramid::kCommandResourcePath}, {"PM", paramid::kPrimaryPmiPath}, {"HR", paramid::kHalftoneResourcePath},
    {"HT", paramid::kHalftoneModulePath},  {"MW", paramid::kMicroweaveModulePath},
    {"MR", paramid::kMicroweaveResourcePath}, {"UC", paramid::kSettingsPathUC}, {"YS", paramid::kSettingsPathYS},
    {"YR", paramid::kSettingsPathYR},      {"SL", paramid::kSettingsPathSL}, {"SR", paramid::kSettingsPathSR},
    {"TM", paramid::kSettingsPathTM},      {"TR", paramid::kSettingsPathTR}, {"JM", paramid::kSettingsPathJM},
    {"OR", paramid::kLogFolder},           {"IB", paramid::kImageDumpFolder},
    {"AM", paramid::kInkMeterModulePath},  {"AR", paramid::kInkMeterResourcePath},
};

constexpr int32_t kDefaultInteger = -1;
constexpr size_t kIniPathLimit = 260;

bool IsOneOf567(int32_t type) { return type == 5 || type == 6 || type == 7; }

} // namespace

PipelineInstance::PipelineInstance(InstanceHooks hooks, DiagFolders folders)
    : hooks_(std::move(hooks)), trace_(std::move(folders)) {}

// Both objects go here, while the members declared after them, such as the profiler and the band
// tables, still exist. The decorator goes first because it points at the controller without owning
// it.
PipelineInstance::~PipelineInstance() {
  geoEdge_.reset();
  controller_.reset();
}

// While a page runs with edge processing, calls go to the decorator, which wraps controller_;
// otherwise they go to controller_ itself. Null before creation has made a controller and after
// Delete.
JobControllerInterface* PipelineInstance::Controller() const {
  if (geoEdgeActive_ && geoEdge_ != nullptr) return geoEdge_.get();
  return controller_.get();
}

const CPRTInfoSet& PipelineInstance::CurrentPage() const {
  if (geoEdgeActive_ && geoEdge_ != nullptr && geoEdge_->PageRecords() != nullptr) return *geoEdge_->PageRecords();
  return pageSet_;
}

void PipelineInstance::Mark(const char* text) {
  if (profiler_.IsOn()) profiler_.Mark(text);
}

// Formats into the member scratch_, cutting text that does not fit, so no argument may point into
// scratch_ itself.
void PipelineInstance::MessageF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatTextCutV(scratch_, sizeof scratch_, format, args);
  va_end(args);
  Message(scratch_);
}

TracedParam PipelineInstance::Traced(int32_t internalId) const {
  const ParamEntry* entry = table_.FindEntry(internalId);
  if (entry == nullptr || entry->internal_id == 0) return {};
  return {entry->type, entry->name};
}

// An id without a value still gives TROV_OK with an empty vector, so callers test for empty rather
// than rely on the result.
TrovResult PipelineInstance::ReadInts(int32_t id, std::vector<int32_t>& values) {
  values.clear();
  ClearText();
  // Creation reads values before its commit; the get event is allowed in every later state.
  if (order_.State() != 0)
    if (TrovResult refused = order_.Check(kEventGet, 0); refused != TROV_OK) return refused;
  void* data = nullptr;
  int32_t size = 0;
  int32_t type = 0;
  const int32_t count = table_.QueryValue(id, &data, &size, &type);
  if (count <= 0 || data == nullptr) return TROV_OK;
  values.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    // The cells lie size bytes apart. Every type is widened to 64 bits and then narrowed to 32: a
    // double of 2.9 becomes 2, an 8-byte integer keeps its low 32 bits, and a cell of another size
    // gives its first byte as 0 to 255.
    const uint8_t* cell = static_cast<const uint8_t*>(data) + static_cast<size_t>(i) * static_cast<size_t>(size);
    int64_t v = 0;
    if (type == kParamDouble || type == kParamDoubleArray) {
      double d;
      std::memcpy(&d, cell, sizeof d);
      v = static_cast<int64_t>(d);
    } else if (size == 8) {
      std::memcpy(&v, cell, 8);
    } else if (size == 4) {
      int32_t x;
      std::memcpy(&x, cell, 4);
      v = x;
    } else if (size == 2) {
      int16_t x;
      std::memcpy(&x, cell, 2);
      v = x;
    } else {
      v = *cell;
    }
    values.push_back(static_cast<int32_t>(v));
  }
  return TROV_OK;
}

// The profiler starts before anything else so that the first mark is caught. spoolType_ must be
// set before CreateBody, which uses it to pick settings keys; -1 leaves the choice to the settings
// and the resource.
TrovResult PipelineInstance::Create(const char* iniPath, int32_t spoolType, void (*spoolFunction)(), void* userData) {
  // Step 1: the timing log, when the settings name one.
  if (iniPath != nullptr) {
    char timeLog[kIniPathLimit + 1] = {};
    if (GetIniString(iniPath, "Time", timeLog, sizeof timeLog) > 0) {
      profiler_.Start(timeLog);
      pageSet_.SetProfiler(&profiler_);
    }
  }
  Mark("TROV_CreateInstance \t In");
  spoolType_ = spoolType;
  ClearText();
  return CreateBody(iniPath, spoolFunction, userData);
}

TrovResult PipelineInstance::CreateBody(const char* iniPath, void (*spoolFunction)(), void* userData) {
  // A fixed trace or dump location taken here wins: the matching folder from the settings file is
  // then ignored in the path loop below.
  const bool traceTaken = trace_.InitFixed();
  const bool dumpTaken = trace_.Log().SetFixedDumpFolder() != 0;
  if (iniPath == nullptr) {
    Message(msg::kIniPathNull);
    return TROV_ERR_PARAM_NOT_SUPPORT;
  }
  // The lookups below read the file the same way: a folder, a device or a file past the text
  // bound gives them nothing, so it is refused here as a file that cannot be opened.
  if (IniFile probe; !probe.Parse(iniPath)) {
    MessageF(msg::kIniNotOpen, iniPath);
    return TROV_ERR_FILE_OPEN | TROV_MODULE_SETTINGS;
  }

  // With spool type -1 from the caller, a DefSpoolType in the file takes its place at once, so the
  // path lookup that follows already uses it.
  std::vector<StoreInteger> integers;
  for (const IntegerKey& key : kIntegerKeys) {
    const int32_t value = GetIniInt(iniPath, key.key, kDefaultInteger);
    if (value < 0) continue;
    integers.push_back({key.id, value});
    if (key.id == paramid::kDefSpoolType && spoolType_ == -1) spoolType_ = value;
  }
  // The store must hold the type in effect, not the one in the file. If the caller passes 2 and
  // the file says 1, the entry is rewritten to 2; if the file has no such key, an entry is added;
  // if both leave it open, none is stored.
  bool has308 = false;
  for (StoreInteger& integer : integers) {
    if (integer.id != paramid::kDefSpoolType) continue;
    integer.value = spoolType_;
    has308 = true;
  }
  if (!has308 && spoolType_ != -1) integers.push_back({paramid::kDefSpoolType, spoolType_});

  std::vector<StorePath> paths;
  if (TrovResult result = ReadSettingsPaths(iniPath, paths); result != TROV_OK) return result;

  // The load result is kept until the loop ends, because the log folder comes later in the list
  // than the print-mode path. Returning at once would report the failure before the trace has its
  // folder.
  bool pmiSeen = false;
  TrovResult pmiLoad = TROV_OK;
  for (const StorePath& path : paths) {
    if (path.id == paramid::kPrimaryPmiPath) {
      pmiSeen = true;
      pmiLoad = resource_.Load(path.text.c_str(), nullptr);
    } else if (path.id == paramid::kLogFolder && !traceTaken) {
      trace_.Init(path.text.c_str());
    } else if (path.id == paramid::kImageDumpFolder && !dumpTaken) {
      trace_.Log().SetDumpFolders(path.text.c_str());
    }
  }
  if (pmiSeen && pmiLoad != TROV_OK) {
    Message(msg::kPmiAnalysis);
    return pmiLoad;
  }
  if (!pmiSeen) {
    Message(msg::kPmiPathMissing);
    return TROV_ERR_FILE_OPEN;
  }
  if (TrovResult result = store_.Initialize(&paths, &integers); result != TROV_OK) {
    Message(store_.Message());
    return result;
  }
  if (TrovResult result = ChooseSpoolType(spoolFunction); result != TROV_OK) return result;

  // Types 5, 6 and 7 pick C3, CD and CU through the index type - 5, and a path found there
  // replaces the command resource path stored earlier. The count length + 1 includes the
  // terminating null.
  if (IsOneOf567(spoolType_)) {
    static constexpr const char* kCommandKeys[] = {"C3", "CD", "CU"};
    char path[kIniPathLimit] = {};
    const int32_t length = GetIniPath(iniPath, "", kCommandKeys[spoolType_ - 5], path);
    if (length > 0) StoreBytes(paramid::kCommandResourcePath, path, length + 1);
  }

  std::vector<int32_t> stacked;
  ReadInts(paramid::kStackedSubInstances, stacked);
  controller_ = hooks_.createJobController ? hooks_.createJobController(spoolType_, stacked.empty() ? nullptr : stacked.data())
                                           : nullptr;
  if (controller_ == nullptr) {
    Message(msg::kJobCtrlNew);
    return TROV_ERR_MEMORY;
  }
  // The controller has to be wired before Initialize runs on it.
  if (TrovResult result = WireController(); result != TROV_OK) return result;

  StoreBytes(paramid::kDefSpoolType, &spoolType_, 1);
  StoreBytes(paramid::kCreationValue301, &kCreationValue301Value, 1);
  StoreBytes(paramid::kModuleVersion, kModuleVersionText, static_cast<int32_t>(sizeof kModuleVersionText));

  std::vector<int32_t> level;
  ReadInts(paramid::kLogLevel, level);
  if (!level.empty() && level.front() != 0) trace_.Log().LoadCategories(static_cast<uint32_t>(level.front()));

  const TrovResult result = controller_->Initialize(spoolType_, spoolFunction, userData);
  // Creation is committed last. After a failed Initialize the state stays 0, where the table
  // refuses every event but create.
  if (result == TROV_OK) order_.Check(kEventCreate, 1);
  Mark("TROV_CreateInstance \t Out");
  return result;
}

TrovResult PipelineInstance::ReadSettingsPaths(const char* iniPath, std::vector<StorePath>& paths) {
  size_t length = 0;
  if (BoundedStrLen(iniPath, &length, kIniPathLimit) != 0) {
    Message(msg::kIniPathLength);
    return TROV_ERR_BUFFER_SIZE;
  }
  // The folder ends at the last separator; both separators are taken, and the one found is kept.
  const std::string ini(iniPath, length);
  // For "C:\cfg\a.ini" the folder is first "C:\cfg" and then gets its own separator back, giving
  // "C:\cfg\". A folder of 259 characters has no room left for the separator and stays without it.
  const size_t separator = ini.find_last_of("\\/");
  std::string folder = (separator == std::string::npos || separator == 0) ? std::string() : ini.substr(0, separator);
  if (folder.size() >= kIniPathLimit) {
    Message(msg::kCurrentPathLength);
    return TROV_ERR_BUFFER_SIZE;
  }
  if (folder.size() < kIniPathLimit - 1) folder += separator == std::string::npos ? '\\' : ini[separator];
  paths.push_back({paramid::kSettingsFolder, folder});

  const std::string type = std::to_string(spoolType_);
  for (const PathKey& key : kPathKeys) {
    char value[kIniPathLimit] = {};
    // The key with the spool type appended is tried first: for type 2, "CR2" wins over "CR". The
    // type used is the one known before ChooseSpoolType runs.
    const std::string typed = std::string(key.key) + type;
    int32_t found = GetIniPath(iniPath, "", typed.c_str(), value);
    if (found <= 0) found = GetIniPath(iniPath, "", key.key, value);
    if (found > 0) paths.push_back({key.id, std::string(value, static_cast<size_t>(found))});
  }
  return TROV_OK;
}

// Works on a local copy and sets spoolType_ only at the end, so a refusal leaves the member as it
// was.
TrovResult PipelineInstance::ChooseSpoolType(void (*spoolFunction)()) {
  std::vector<int32_t> allowed;
  ReadInts(paramid::kAllowedSpoolTypes, allowed);
  int32_t type = spoolType_;
  if (type == -1) {
    std::vector<int32_t> configured;
    ReadInts(paramid::kDefSpoolType, configured);
    if (!configured.empty()) type = configured.front();
  }
  const ParamEntry* list = table_.FindEntry(paramid::kAllowedSpoolTypes);
  if (list != nullptr && list->internal_id != 0) {
    // With the type still open, the first 5, 6 or 7 in the list's own order is taken: a list of 1,
    // 6, 5 gives 6. Without one the type is 0, which must itself be listed or the check below
    // refuses it.
    if (type == -1) {
      type = 0;
      for (int32_t candidate : allowed) {
        if (IsOneOf567(candidate)) {
          type = candidate;
          break;
        }
      }
    }
    bool listed = false;
    for (int32_t candidate : allowed) listed = listed || candidate == type;
    if (!listed) {
      MessageF(msg::kSpoolTypeNotSupported, type);
      return TROV_ERR_PARAM_OUTRANGE;
    }
  } else {
    // With no list in the table, an open type becomes 0 and only 0 to 3 are accepted.
    if (type == -1) type = 0;
    if (type < 0 || type > 3) {
      MessageF(msg::kSpoolTypeNotSupported, type);
      return TROV_ERR_PARAM_OUTRANGE;
    }
  }
  if (spoolFunction == nullptr) {
    Message(msg::kSpoolFuncNull);
    return TROV_ERR_PARAM_NOT_SUPPORT;
  }
  // Type 6 overwrites a spool buffer size from the settings with zero, before the controller is
  // created.
  if (type == 6) {
    const int32_t zero = 0;
    StoreBytes(paramid::kMwSpoolBufferSize, &zero, 1);
  }
  spoolType_ = type;
  return TROV_OK;
}

// The controller receives plain pointers to this instance's members, so it must not outlive them.
// The halftone stage is made first, and its failure ends the wiring before any pointer is handed
// over. The page set needs the final spool type, hence the call after ChooseSpoolType.
TrovResult PipelineInstance::WireController() {
  if (TrovResult result = controller_->CreateHalftoneStage(); result != TROV_OK) return result;
  controller_->SetParamStore(&store_);
  controller_->SetLogger(&trace_.Log());
  controller_->SetApiTrace(&trace_);
  controller_->SetPageRecords(&pageSet_);
  pageSet_.SetParamStore(&store_);
  pageSet_.SetSpoolType(spoolType_);
  return TROV_OK;
}

// The controller is released even when Terminate fails, and that failure is returned and
// remembered, so a second call then succeeds. Without a controller and without an earlier failure,
// the call is an internal error.
TrovResult PipelineInstance::Delete() {
  Mark("TROV_DeleteInstance \t In");
  ClearText();
  if (controller_ == nullptr) {
    // A delete after a failed one frees the instance: its controller is already gone.
    if (deleteFailed_) return TROV_OK;
    Message(msg::kJobCtrlNull);
    return TROV_ERR_INTERNAL;
  }
  const TrovResult result = controller_->Terminate();
  deleteFailed_ = result != TROV_OK;
  geoEdge_.reset();
  geoEdgeActive_ = false;
  controller_.reset();
  // This mark comes before Flush so that the written log includes it.
  Mark("TROV_DeleteInstance \t Out");
  profiler_.Flush();
  profiler_.Stop();
  return result;
}

// The request resource counts as ready once the table holds at least one print mode index.
TrovResult PipelineInstance::PrepareRequestResource() const {
  int32_t count = 0;
  if (table_.GetCount(paramid::kPrintModeIndex, &count, false) != TROV_OK || count < 1) return TROV_ERR_PARAM;
  return TROV_OK;
}

// Goes to the decorator while one is active. Without a controller the result is TROV_OK and
// nothing is written to outPixel.
TrovResult PipelineInstance::GetIDFData1(uint8_t* outPixel, const uint8_t* inPixel) {
  JobControllerInterface* controller = Controller();
  return controller == nullptr ? TROV_OK : controller->GetIDFData1(outPixel, inPixel);
}

// Follows the same routing as GetIDFData1; without a controller the four tables stay untouched.
TrovResult PipelineInstance::GetIDFData2(int32_t* lut0, int32_t* lut255, int32_t* sml0, int32_t* sml255,
                                         int32_t count) {
  JobControllerInterface* controller = Controller();
  return controller == nullptr ? TROV_OK : controller->GetIDFData2(lut0, lut255, sml0, sml255, count);
}

} // namespace pipeline
