// SetUpJob: the page settings from the parameter store, keeping or rebuilding the engine job,
// the resolutions and margins written back, and the engine page start.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "MwifCodes.h"
#include "StoreValues.h"
#include "WeaveJobContext.h"

namespace mwif {

namespace {

enum ValueId : int32_t {
  kInstanceMode = 314,
  kResourceKey = 838,
  kResourcePath = 266,
  kResourcePathFallback = 264,
  kResolutionX = 770,
  kResolutionY = 771,
  kPageResolutionX = 512,
  kPageResolutionY = 513,
  kTopMargin = 515,
  kBottomMargin = 528,
  kBitsPerPixel = 1568,
  kUnitNo = 816,
  kPaperSource = 849,
  kPaperSourceSwitch = 775,
  kEsciForm = 814,
  kLayerCount = 1645,
  kLayerCountFallback = 1610,
  kBidirectional = 774,
  kCommandByte = 2305,
  kPageMode = 777,
};

enum ResultId : int32_t {
  kBaseResolution = 2318,
  kBaseOverX = 2319,
  kBaseOverY = 2320,
  kCommonResolution = 2339,
  kCommonOverThird = 2329,
  kCommonOverY = 2330,
  kCommonOverX = 2331,
  kTopEdge = 2332,
  kBottomEdge = 2333,
  kPaperWidth = 2334,
  kPaperLength = 2335,
  kPrintableLength = 2336,
  kCommandByteOut = 2327,
  kUnidirectional = 2324,
  kZeroResult = 2325,
};

constexpr int32_t kDefaultResourceKey = 256;
constexpr int32_t kDefaultBaseResolution = 14400;
constexpr int32_t kDefaultCommonResolution = 2880;
constexpr int32_t kPerHeadLinesPerCall = kMwifLinesPerCallPerHead;

int32_t EffectiveKey(int32_t key) { return key == 0 ? kDefaultResourceKey : key; }

int32_t Narrow(int64_t v) { return static_cast<int32_t>(v); }

class Setup {
public:
  Setup(WeaveJobContext& c, MWIF_INIT_PARAM& init)
      : c_(c), init_(init), store_(init.m_getValueFunc, init.m_getValueParam) {}

  uint32_t Run() {
    if (init_.p_base_info == nullptr || init_.p_image_info == nullptr) return kBadArgument;
    if (init_.inkNum < 0 || init_.inkNum > kMaxInks) return kBadArgument;
    if (auto mode = store_.Int32(kInstanceMode)) c_.instanceMode = *mode;
    bool changed = false;
    if (uint32_t code = CompareSettings(changed)) return code;
    bool keyChanged = false;
    if (c_.SingleEngine()) {
      if (auto key = store_.Int32(kResourceKey)) {
        keyChanged = EffectiveKey(*key) != EffectiveKey(c_.resourceKey);
        c_.resourceKey = *key;
      }
    } else {
      keyChanged = c_.resourceKey != 0;
      c_.resourceKey = 0;
    }
    const bool keep = c_.job != nullptr && !changed && !keyChanged;
    if (!keep) {
      if (c_.job != nullptr) EndAndDestroyJob(c_);
      if (uint32_t code = MakeJob(keyChanged)) return code;
    }
    if (uint32_t code = WriteResults()) return code;
    if (auto pageMode = store_.Int32(kPageMode); pageMode && *pageMode != 0 && !changed && !keyChanged) return kOk;
    if (!c_.SingleEngine()) {
      init_.linesPerCall = kPerHeadLinesPerCall;
      std::memset(c_.pageInkCodes, 0, sizeof c_.pageInkCodes);
    }
    if (init_.ht_inkCode != nullptr && init_.inkNum > 0) {
      std::memcpy(c_.pageInkCodes, init_.ht_inkCode, static_cast<size_t>(init_.inkNum));
    }
    if (uint32_t code = StartEnginePage(c_)) return Fail(code);
    return kOk;
  }

private:
  // An engine failure after the job exists ends it first.
  uint32_t Fail(uint32_t engineCode) {
    const uint32_t result = EngineResult(c_, engineCode);
    EndAndDestroyJob(c_);
    return result;
  }

  template <typename T, typename U>
  void Compare(T& kept, U value, bool& changed) {
    if (kept != static_cast<T>(value)) {
      kept = static_cast<T>(value);
      changed = true;
    }
  }

  uint32_t CompareSettings(bool& changed) {
    changed = false;
    uint32_t unitNo = 0, paperSource = 0;
    if (c_.SingleEngine()) {
      paperSource = static_cast<uint32_t>(store_.Int32(kPaperSource).value_or(0));
      if (store_.Int32(kPaperSourceSwitch).value_or(0) == 3) paperSource = 3;
      unitNo = static_cast<uint32_t>(store_.Int32(kUnitNo).value_or(0));
    }
    Compare(c_.unitNo, unitNo, changed);
    Compare(c_.paperSource, paperSource, changed);
    const auto rx = store_.Int32(kResolutionX), ry = store_.Int32(kResolutionY);
    if (!rx || !ry) return kMissingValue;
    // Resolutions divide and scale below: a zero or negative one is as good as none.
    if (*rx <= 0 || *ry <= 0) return kMissingValue;
    Compare(c_.resolutionX, *rx, changed);
    Compare(c_.resolutionY, *ry, changed);

    const IMAGE_INFO& image = *init_.p_image_info;
    if (image.image_res_x <= 0 || image.image_res_y <= 0 || image.image_size_x <= 0 || image.image_size_y <= 0)
      return kMissingValue;
    const auto bits = store_.Integer(kBitsPerPixel);
    if (!bits) return kMissingValue;
    const double scale = static_cast<double>(*rx) / image.image_res_x;
    const auto columns = static_cast<uint64_t>(std::ceil(image.image_size_x * scale));
    const uint64_t lineBytes = (columns * static_cast<uint16_t>(*bits) + 7) / 8;
    Compare(c_.lineBytes, lineBytes, changed);

    const auto px = store_.Int32(kPageResolutionX), py = store_.Int32(kPageResolutionY), top = store_.Int32(kTopMargin);
    if (!px || !py || !top) return kMissingValue;
    if (*px <= 0 || *py <= 0) return kMissingValue;
    int64_t rows = image.image_size_y;
    if (!c_.SingleEngine()) rows += int64_t{*top} * image.image_res_y / *py;
    const int64_t scaled = rows * *ry + image.image_res_y - 1;
    const double pageLength = static_cast<double>(scaled) / image.image_res_y;
    const int64_t margin = int64_t{init_.leftMargin} * image.image_res_x / *px;
    const double leftOffset = std::ceil(static_cast<double>(margin) * scale);
    // Both land in the job's integer cells: a negative margin or a size past their range is refused.
    if (pageLength < 0 || pageLength > INT32_MAX || leftOffset < 0 || leftOffset > UINT32_MAX) return kBadArgument;
    Compare(c_.pageLength, static_cast<int32_t>(pageLength), changed);
    Compare(c_.leftOffset, static_cast<uint32_t>(leftOffset), changed);
    Compare(c_.inkCount, static_cast<uint16_t>(init_.inkNum & 0xFFFF), changed);
    Compare(c_.repeatMode, init_.m_repeatModeFlg, changed);
    return kOk;
  }

  uint32_t MakeJob(bool keyChanged) {
    std::optional<std::string> path = store_.Text(kResourcePath);
    if (!path) path = store_.Text(kResourcePathFallback);
    if (keyChanged) c_.resourceFile.reset();
    if (!c_.resourceFile) {
      if (!path) return kBadArgument;
      c_.resourceFile.reset(new (std::nothrow) WeaveResourceFile(*path));
      if (!c_.resourceFile) return kNoMemory;
    }
    uint32_t size = 0;
    uint8_t* item = c_.resourceFile->ReadItem(c_.resourceKey, &size);
    const uint8_t weftMode = c_.SingleEngine() ? 0 : 2;
    weave::CreateJobParam param{2, 5, weftMode, c_.unitNo, c_.paperSource, {0, nullptr, item, size}};
    const uint32_t created = EngineCreateJob(c_, param);
    std::free(item);
    if (created != 0) {
      c_.job = nullptr;
      return EngineResult(c_, created);
    }
    return StartJob();
  }

  uint32_t StartJob() {
    const auto layers = store_.Int32(kLayerCount);
    c_.layerCount = layers ? *layers : store_.Int32(kLayerCountFallback).value_or(0);
    // The engine's page takes the layer count in a byte: a larger one would wrap to another count.
    if (c_.layerCount < 0 || c_.layerCount > 255) return kBadArgument;
    int32_t headTilt = c_.headTilt;
    uint8_t blankOut = 0;
    int32_t noOutput = 0;
    uint8_t bitLength = static_cast<uint8_t>(store_.Integer(kBitsPerPixel).value_or(0) & 0xFF);
    uint8_t form = store_.FirstByte(kEsciForm).value_or(0);
    uint8_t inkCodes[kMaxInks] = {};
    if (init_.ht_inkCode != nullptr && init_.inkNum > 0) std::memcpy(inkCodes, init_.ht_inkCode, size_t(init_.inkNum));
    std::memset(c_.headNumbers, 0, sizeof c_.headNumbers);
    for (int32_t i = 0; i < c_.inkCount; ++i) c_.headNumbers[i] = init_.instanceNo;
    weave::HeadNumberValue heads{c_.inkCount, inkCodes, c_.headNumbers};
    weave::Exparam values[5];
    uint16_t count = 0;
    if (c_.SingleEngine()) {
      values[count++] = {weave::kValueHeadTilt, &headTilt, 0};
      values[count++] = {weave::kValueBlankDataOut, &blankOut, 0};
      values[count++] = {weave::kValueRxltNoOut, &noOutput, 0};
    } else {
      noOutput = c_.instanceMode == 0 && c_.layerCount > 1 ? 1 : 0;
      values[count++] = {weave::kValueEsciBitLength, &bitLength, 0};
      values[count++] = {weave::kValueBlankDataOut, &blankOut, 0};
      values[count++] = {weave::kValueRxltNoOut, &noOutput, 0};
      values[count++] = {weave::kValueEsciForm, &form, 0};
      // The engine takes the head numbers only with StartJob (it has no SetValue for them).
      if (c_.inkCount > 0) values[count++] = {weave::kValueEsciHeadNo, &heads, 0};
    }
    weave::OptionRecord option{count, values};
    const uint64_t lineBytes = c_.lineBytes;
    weave::StartJobParam start{static_cast<int32_t>(lineBytes & 0xFFFFFFFFu), c_.pageLength};
    if (uint32_t code = EngineStartJob(c_, start, option)) return Fail(code);
    c_.jobStarted = true;
    return kOk;
  }

  uint32_t CommonResolution(int64_t a, int64_t b, int64_t third) {
    if (a <= 0 || b <= 0 || third <= 0) return kMissingValue;
    int64_t common = 0;
    if (c_.SingleEngine()) {
      common = std::max(a, b);
    } else {
      const auto fromCommon = store_.Int32(kCommonResolution);
      const auto fromBase = store_.Int32(kBaseResolution);
      const bool useCommon = fromCommon && *fromCommon != 0;
      const bool useBase = !useCommon && fromBase && *fromBase != 0;
      common = useCommon ? *fromCommon : useBase ? *fromBase : kDefaultCommonResolution;
      if (common % a != 0 || common % b != 0) {
        common = a / std::gcd(a, b) * b;
        if (common > INT32_MAX) return kMissingValue;
        if (useCommon) {
          store_.WriteSingle(kCommonResolution, Narrow(common));
        } else {
          store_.WriteSingle(kBaseResolution, Narrow(common));
        }
      }
    }
    store_.WritePair(kCommonOverThird, Narrow(common / third));
    store_.WritePair(kCommonOverY, Narrow(common / a));
    store_.WritePair(kCommonOverX, Narrow(common / b));
    store_.WritePair(kCommonResolution, Narrow(common));
    return kOk;
  }

  void BaseResolution(int64_t x, int64_t y) {
    const int64_t base = store_.Int32(kBaseResolution).value_or(kDefaultBaseResolution);
    if (x != 0) store_.WriteSingle(kBaseOverX, Narrow(base / x));
    if (y != 0) store_.WriteSingle(kBaseOverY, Narrow(base / y));
  }

  uint32_t WriteResults() {
    const BASE_INFO& paper = *init_.p_base_info;
    const int64_t top = *store_.Int32(kTopMargin);
    const int64_t bottom = store_.Int32(kBottomMargin).value_or(static_cast<int32_t>(top));
    if (c_.SingleEngine()) {
      weave::PrintModeAnswer mode{};
      if (uint32_t code = EngineGetPrintMode(c_, mode)) return Fail(code);
      const int64_t x = mode.resolution_1, y = mode.resolution_2;
      if (uint32_t code = CommonResolution(y, x, y)) return FailSetup(code);
      BaseResolution(x, y);
      const int64_t px = *store_.Int32(kPageResolutionX), py = *store_.Int32(kPageResolutionY);
      const int64_t topRows = y * top / py;
      const int64_t bottomRows = y * bottom / py;
      const int64_t lengthRows = (int64_t{paper.paper_size_y} * y + py - 1) / py;
      const int64_t widthColumns = (int64_t{paper.paper_size_x} * x + px - 1) / px;
      store_.WritePair(kPrintableLength, Narrow(lengthRows - bottomRows - topRows));
      store_.WritePair(kTopEdge, Narrow(-int64_t{mode.mode_value}));
      store_.WritePair(kBottomEdge, Narrow(int64_t{c_.pageLength} - mode.offset_3 - mode.offset_4 + mode.head_span + bottomRows));
      store_.WritePair(kPaperWidth, Narrow(widthColumns));
      store_.WritePair(kPaperLength, Narrow(lengthRows));
    } else {
      const int64_t rx = c_.resolutionX, ry = c_.resolutionY;
      if (uint32_t code = CommonResolution(ry, rx, *store_.Int32(kPageResolutionX))) return FailSetup(code);
      BaseResolution(rx, ry);
      store_.WritePair(kPrintableLength, Narrow(int64_t{paper.paper_size_y} - bottom - top));
      store_.WritePair(kTopEdge, Narrow(top));
      store_.WritePair(kBottomEdge, Narrow(int64_t{paper.paper_size_y} - bottom));
      store_.WritePair(kPaperWidth, paper.paper_size_x);
      store_.WritePair(kPaperLength, paper.paper_size_y);
    }
    if (auto byte = store_.FirstByte(kCommandByte)) store_.WritePair(kCommandByteOut, *byte);
    if (auto bidirectional = store_.Int32(kBidirectional)) store_.WritePair(kUnidirectional, *bidirectional == 0 ? 1 : 0);
    store_.WritePair(kZeroResult, 0);
    return kOk;
  }

  // A setup refusal after the job exists also ends it.
  uint32_t FailSetup(uint32_t code) {
    EndAndDestroyJob(c_);
    return code;
  }

  WeaveJobContext& c_;
  MWIF_INIT_PARAM& init_;
  StoreValues store_;
};

} // namespace

uint32_t SetUpJob(WeaveJobContext& context, MWIF_INIT_PARAM& init) { return Setup(context, init).Run(); }

} // namespace mwif
