#pragma once
// The object behind an HTIF_ handle: one conversion of a page turned into engine work. The base
// copies the initialisation record, reads the ink sets and settings, creates and starts the
// engines and computes the row geometry; the variants add the page and band operations.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ApiTrace.h"
#include "EngineApi.h"
#include "HtifInterface.h"
#include "InitRecord.h"
#include "PageCopies.h"
#include "PlaneMask.h"
#include "common/ToneLutBuilder.h"
#include "common/ZeroedBytes.h"
#include "resource/ResourceManager.h"

namespace halftone {

inline constexpr int32_t kMaxListCodes = 20;
inline constexpr int32_t kRowsPerStep = 2;
inline constexpr int32_t kModeConvert = 1;
inline constexpr int32_t kModeHalftone = 3;
inline constexpr int32_t kModeConvertOnly = 0x10000001;
inline constexpr TrovResult kEngineCodeFlag = 0x7F100000;
inline constexpr TrovResult kInternalError = 0x7F000000;
inline constexpr size_t kMessageCapacity = 1024;

// The controller's horizontal maps: output pixel i reads source pixel pixel[i] at byte byte[i].
// The maps of a scale, width and pixel size are shared by every controller that builds them
// (the engine's SharedTableCache): `tables` holds them.
struct RowMaps {
  int32_t scale = 100; // percent
  int32_t hSizeMax = 0; // destination pixels
  int32_t width = 0, bytesPerPixel = 0; // of the source
  // The tables, empty until they are had for the source (ReadyRowMaps).
  std::span<const int32_t> byteOffset, pixelIndex;
  std::shared_ptr<const void> tables;
  int32_t tableScale = 0, tableWidth = -1, tableBytesPerPixel = 0; // the source `tables` are of
};
// The maps of a source: 0x0A000000 for a scale below 1 or a negative width; its tables are had
// when first needed (ReadyRowMaps), since most controllers (those of workers that halftone no
// band) never expand a row.
TrovResult PlanRowMaps(RowMaps& maps, int32_t scale, int32_t width, int32_t bytesPerPixel, int32_t hSizeMax);
// The tables of the planned source, kept where the maps hold them already; 0x09000000 when they
// cannot be had.
TrovResult ReadyRowMaps(RowMaps& maps);
// PlanRowMaps, then ReadyRowMaps.
TrovResult BuildRowMaps(RowMaps& maps, int32_t scale, int32_t width, int32_t bytesPerPixel, int32_t hSizeMax);
// Destination pixel k at d + k * step: pixels before left (scaled) and from right to width
// (scaled) take fill, those between the mapped source, those past the width up to h_size_max
// repeat the last one. Map positions off the source take fill. Only the destination pixels from
// `from` up to `to` are written.
TrovResult ExpandRow8(const RowMaps& maps, uint8_t* d, const uint8_t* src, int32_t left, int32_t right, int32_t width,
                      int32_t step, int32_t bpp, int32_t xOffset, uint8_t fill, int64_t from = 0,
                      int64_t to = INT64_MAX);
// The destination pixels, up to `to`, a row with `room` bytes from its start can take at `step`
// bytes apart: the bound of an ExpandRow8 into a buffer that a set-up's step and width overrun.
inline int64_t ColumnsWithin(int64_t room, int32_t step, int64_t to) {
  const int64_t columns = room > 0 ? (room - 1) / step + 1 : 0;
  return columns < to ? columns : to;
}
inline constexpr int32_t kMaxExpandLanes = 16;
// ExpandRow8 of `lanes` neighbouring samples of every pixel at once (an interleaved pixel's
// channels): the bytes the calls ExpandRow8(maps, d + j, src + j, ...) for j below `lanes` write,
// in one pass. TROV_ERR_PARAM unless 1 <= lanes <= step and lanes <= 16.
TrovResult ExpandPixelRow8(const RowMaps& maps, uint8_t* d, const uint8_t* src, int32_t lanes, int32_t left,
                           int32_t right, int32_t width, int32_t step, int32_t bpp, int32_t xOffset, uint8_t fill,
                           int64_t from = 0, int64_t to = INT64_MAX);

// The layout a gather gave a row buffer, which decides every byte it wrote outside the clip.
struct GatheredRowLayout {
  enum Kind : int32_t { kExpanded, kBlank };
  const uint8_t* row;
  Kind kind;
  int32_t left, right, width, mapScale, scale, step;
  uint8_t fill;
  int64_t hSizeMax;
  bool operator==(const GatheredRowLayout&) const = default;
};

// Columns [from, to) of a row; none when from is not below to.
struct ColumnRange {
  int64_t from = 0, to = 0;
  bool Empty() const { return from >= to; }
};

// The columns of a row that a gather writes: all of them (the first part), or the parts where what
// the row holds and what the gather gives it can differ.
struct RowColumns {
  bool whole = true;
  std::array<ColumnRange, 2> parts{};
};

// The layouts of a controller's row buffers since their pointers were last laid out.
class GatheredRowLayouts {
public:
  // The columns a gather of `layout` writes into its row, which then holds it. Where the row holds
  // a layout that differs from it at most in its kind and clip, both give the fill outside their
  // clips (or repeat the same last pixel), so only the two clips' columns are written; any other
  // row is written whole.
  RowColumns ColumnsToWrite(const GatheredRowLayout& layout);
  // Rows laid out anew hold none of the layouts recorded, and, once anything was written, may
  // lie over written bytes.
  void Forget() {
    rows_.clear();
    if (written_) freshZero_ = false;
  }
  // The row buffers were had zeroed: until they are laid out anew after a write, a row with no
  // layout recorded holds the blank of fill 0 (the rows of a layout share no bytes).
  void HadZeroed() {
    freshZero_ = true;
    written_ = false;
  }
  void NoteWritten() { written_ = true; }

private:
  std::vector<GatheredRowLayout> rows_;
  bool freshZero_ = false;
  bool written_ = false;
};

// The CCC form of ExpandRow8: i32 entries of source bytes, fill 512, the pixel-index map; source
// pixels at or past srcPixels take the fill.
TrovResult ExpandRowCcc(const RowMaps& maps, int32_t* d, const uint8_t* src, int32_t srcPixels, int32_t left,
                        int32_t right, int32_t width, int32_t xOffset);

inline constexpr int32_t kDutyCount = 16;
inline constexpr int32_t kCccFill = 512;

// The colour-control copies behind one engine's option record: its pointers name these, never
// the store's cells.
struct ColorControlCopies {
  std::vector<uint8_t> printerId, calibTable, userColor;
  std::vector<int32_t> duty1555;
  int32_t counts[6] = {}; // 1549, 1585, 1555, 1669, 1631, 1633
  int32_t first1631 = 0, first1633 = 0;
  double duty[kDutyCount] = {};
  int32_t scale1635[kDutyCount] = {-1};
  int32_t scaleCount = 0;
  bool userColorStored = false;
};

// One CCC entry as the controller keeps it: which conversions its channel values select.
struct CccEntryCopy {
  int32_t imageIndex = 0;
  std::vector<uint8_t> conversions, values;
};

struct CccState {
  int32_t active = 0;
  int32_t count = 0;
  int32_t width = 0;
  int32_t hRes = 0, vRes = 0;
  std::vector<CccEntryCopy> entries;
  std::vector<int32_t> values; // one output row of selection values
  std::vector<uint8_t> mask;   // one output row of mask bytes
};

// A list of ink codes (at most 20).
struct CodeList {
  int32_t count = 0;
  int32_t codes[kMaxListCodes] = {};
  int32_t Find(int32_t code) const;
};

// The engine's code e as a pipeline result.
inline TrovResult EngineFailure(int32_t e) { return static_cast<uint32_t>(e) | kEngineCodeFlag; }

class HalftoneController {
public:
  HalftoneController(bool engine1, bool engine2) : enabled_{engine1, engine2} {}
  virtual ~HalftoneController();
  HalftoneController(const HalftoneController&) = delete;
  HalftoneController& operator=(const HalftoneController&) = delete;

  virtual TrovResult StartPage(void* switchRecord) = 0;
  virtual TrovResult DoConvertColor(HTIF_DO_PARAM* param, HTIF_DO_OUTPUT* output) = 0;
  virtual TrovResult DoHalftone(HTIF_DO_PARAM* param, HTIF_DO_OUTPUT* output, int32_t remainder) = 0;
  virtual TrovResult EndPage() = 0;
  virtual TrovResult GetColorConvertData(uint8_t* out, const void* colour);
  virtual TrovResult GetInputBufferSize(uint32_t* size, int32_t rows) = 0;
  virtual TrovResult GetInputBufferExpansion(uint32_t* out) = 0;
  virtual TrovResult GetIntentBufferSize(uint32_t* size, int32_t rows);
  virtual TrovResult GetCCCBufferSize(uint32_t* size, int32_t rows) = 0;
  virtual void CreateEngines();
  virtual void DestroyEngines();
  virtual TrovResult GatherRowsNoLimit(HTIF_DO_PARAM*, int32_t, int32_t) { return TROV_OK; }
  virtual TrovResult GatherRows(HTIF_DO_PARAM* param, int32_t rows, int32_t applyInkLimit) = 0;
  virtual void SetRowPointers(int32_t rows) = 0;

  TrovResult InitializeController(const HTIF_INIT_PARAM* initParam);
  // Ink limits on one gathered row: n inks, plane rows[first + i], pixels [left, right) scaled,
  // pixel bytes `step` apart.
  TrovResult ApplyInkLimitLine(int32_t n, const uint8_t* const* rows, int32_t first, int32_t left, int32_t right,
                               int32_t step);
  // Keeps the produced rows' dots only where the CCC entry selects this conversion.
  TrovResult MaskOutputByCcc(HTIF_DO_OUTPUT* output, int32_t entry, const int32_t* const* values, int32_t rows);
  static int32_t WhitePrintOutputType(const InitRecord& record);
  const OptionSetting& Option(int32_t engine) const { return options_[engine]; }
  const CccState& Ccc() const { return ccc_; }
  tone::ToneLutBuilder& Builder() { return builder_; }
  int32_t WhitePrintType() const { return whitePrint_; }
  // Stores 1 in need when an initialisation with this record must rebuild the engines.
  TrovResult CheckReInit(const InitRecord& record, uint32_t* need);
  TrovResult GetDoubleGammaValues(int32_t count, int32_t* dg0, int32_t* dg255);
  TrovResult GetDoubleGammaOrg(int32_t* lut0, int32_t* lut255, int32_t* dg0, int32_t* dg255, int32_t count);
  void DeleteResource();

  ApiTrace& Trace() { return trace_; }
  // Engine access for the exports.
  EngineApi* Engine(int32_t index) const { return engines_[index].get(); }
  const ResourceManager* Resources() const { return resources_ ? &*resources_ : nullptr; }
  void SetEngineFactory(std::unique_ptr<EngineApi> (*factory)()) { factory_ = factory; }

  int32_t vPosition = 0;
  int32_t gathered = 0; // rows gathered and not processed
  int32_t rowsPerStep = kRowsPerStep;
  int32_t outputInkCount = 0;
  int32_t outputRowBytesPerInk = 0;
  int32_t outputRowBytes = 0;
  int32_t inkOrderCount = 0;
  uint8_t inkOrder[16] = {};
  const char* Message() const { return message_; }
  int32_t InputWidth() const { return Image() != nullptr ? Image()->image_size_x : 0; }

protected:
  void ErrorLog(const char* text);
  TrovResult FetchInkSets();
  TrovResult InitializeResources();
  // The image and halftone records a record gives; mapped channel codes and count with them.
  TrovResult ComputeRecords(const InitRecord& record, ControllerImageRecord& image, EngineHalftoneRecord& halftone,
                            int32_t& scale, int32_t& bits, int32_t (&codes)[16], int32_t& mapped) const;
  TrovResult SetupEngineRecords();
  TrovResult SetupOptionRecords();
  TrovResult ReadColorAdjust(const InitRecord& record, ColorAdjust& adjust) const;
  // The colour-control values 1549, 1585, 1555, 1669, 1631, 1633 and, for a white input, 1572.
  struct ColorControlValues {
    InitValue control[6];
    InitValue whiteDuty;
  };
  TrovResult ReadColorControl(int32_t engine, const ColorControlValues& values);
  TrovResult ApplyMdfAdjust(int32_t engine, const ColorControlValues& values);
  TrovResult StoreUserColorBlock(int32_t engine);
  TrovResult SetLutAdjustValues();
  bool ImageRecordChanged(const InitRecord& record) const;
  bool HalftoneRecordChanged(const InitRecord& record) const;
  bool ColorAdjustChanged(const InitRecord& record);
  bool ColorControlChanged(const InitRecord& record) const;
  TrovResult CreateEngineSequence();
  TrovResult PublishInkOrder();
  TrovResult SetupInkLimits(int32_t count, const int32_t* dg0, const int32_t* dg255, const int32_t* duties);
  TrovResult AddLayerTable(int32_t kind, int32_t first, int32_t second, int32_t inkCode, bool* created);
  TrovResult SetupColorConvChannels();
  void RaiseMaxTotal();
  const ColorControlCopies& StoredControl() const { return control_[enabled_[0] && engines_[0] ? 0 : 1]; }
  TrovResult CreateEngineInstances();
  TrovResult StartEngineJobs();
  TrovResult EndEngineJobs();
  TrovResult StoreOutputOrder();
  TrovResult SetupPlaneMask();
  TrovResult ComputeGeometry();
  TrovResult CopyConversion();
  const IMAGE_INFO* Image() const { return record_.image; }

  // The steps the variants' page and band operations share.
  // A buffer of `rows` rows (rounded up to a pair; 2 when none) of `rowBytes` bytes each.
  static TrovResult StoreRowsSize(uint32_t* size, int32_t rows, int64_t rowBytes);
  // The checks that open DoConvertColor and DoHalftone: a result when the call ends with them.
  std::optional<TrovResult> OpenConvertCall(const HTIF_DO_PARAM* param, HTIF_DO_OUTPUT* output);
  std::optional<TrovResult> OpenHalftoneCall(const HTIF_DO_PARAM* param, HTIF_DO_OUTPUT* output, int32_t remainder);
  // Logs "HT: <call> error(e:detail)" and gives the engine's code as the call's result.
  TrovResult EngineCallFailure(const char* call, int32_t e, int32_t detail);
  // What a gathering call reads of the image: bytes per source pixel, the byte step between a
  // gathered row's samples and the value of a blank sample.
  struct GatherFormat {
    int32_t pixelBytes = 0;
    int32_t sampleStep = 0;
    uint8_t blank = 0;
  };
  // The variant's row buffers for the page, had at the first gather that needs them.
  virtual TrovResult ReadyRowBuffers() { return TROV_OK; }
  // Checks a gathering call's record, points the rows of up to `rows` rows and gives the format.
  TrovResult OpenGather(const HTIF_DO_PARAM* param, int32_t rows, GatherFormat& format);
  // What a gather writes to one channel's row over the columns given: the blank, or the
  // expansion of `src`.
  struct ChannelRowWrite {
    uint8_t* row = nullptr;
    const uint8_t* src = nullptr;
    bool blank = false;
    RowColumns columns{true, {ColumnRange{0, INT64_MAX}, ColumnRange{}}};
    int64_t room = INT64_MAX; // bytes of the row's buffer from `row` on
  };
  // The channel rows of one gathered row, as written one channel after another; no row is
  // written past its `room`, whatever step and width the set-up gave.
  void WriteChannelRows(const HTIF_DO_PARAM* param, const ChannelRowWrite* writes, int32_t count,
                        const GatherFormat& format);
  // The plane-mask lines of gathered row `row`, from band row `sourceRow` of each mask image.
  void CopyPlaneMaskLines(const HTIF_DO_PARAM* param, int64_t sourceRow, int32_t row);
  // The output record of `rows` halftoned rows: count, position, line size and ink codes.
  void PublishHalftoneRows(HTIF_DO_OUTPUT* output, int32_t rows);
  // Masks the produced rows by each colour-conversion entry's channel values.
  TrovResult MaskByCcc(HTIF_DO_OUTPUT* output, int32_t rows);

  std::unique_ptr<EngineApi> engines_[2];
  bool enabled_[2];
  int32_t jobStarted_[2] = {};
  std::unique_ptr<EngineApi> (*factory_)() = nullptr;

  ApiTrace trace_;
  PageCopies copies_;
  InitRecord record_;
  DiagLog* log_ = nullptr;
  char message_[kMessageCapacity] = {};
  int32_t mode_ = 0;

  ControllerImageRecord image_{};
  EngineHalftoneRecord halftone_{};
  OptionSetting options_[2]{};
  EngineCallbackSet callbacks_{};
  // Held in place rather than allocated: each controller has one while it is initialised.
  std::optional<ResourceManager> resources_;
  std::string folder_, resourcePath_;

  CodeList printerInks_, sourceInks_, htOutputInks_, htInputInks_, inputChannels_;
  // Value 786 as the ink sets found it: the option records of the same initialisation read its
  // codes past the list's 20 and its count (nothing stores it while a controller initialises).
  InitValue printerValue_;
  // HasLimitOrLayers and DualInitCheck of the record, once per engine set-up.
  bool limitOrLayers_ = false;
  int32_t dualInit_ = 0;
  int32_t channelCodes_[16] = {};
  int32_t channelCount_ = 0, mappedCount_ = 0;
  CodeList conversionInks_;
  int32_t imageIndex_ = 0, colorReproduction_ = 0, convIndex_ = 0;
  int32_t outputSlot_[kMaxListCodes] = {}, inputSlot_[kMaxListCodes] = {};
  bool attributePlane_ = false;
  int32_t sampleSize_[2] = {}; // engine plane sample sizes to set, 0 = the engine's own

  ColorControlCopies control_[2];
  int32_t whitePrint_ = 1;
  std::vector<uint8_t> reductionTable_; // resource item {0x40000021, 0}, until DeleteResource
  tone::ToneLutBuilder builder_;
  int32_t* maxTotal_ = nullptr; // value 1665's i32
  CccState ccc_;
  int64_t cccRowEntries_ = 0; // entries of one CCC row as the variant lays them out
  std::vector<int32_t*> cccRows_; // two per entry; own table: the caller's slots are not written

  int32_t width_ = 0, inputRowBytes_ = 0, bits_ = 8, scale_ = 100;
  bool halfWidth_ = false, interleaved_ = false;
  RowMaps maps_;
  PlaneMask planeMask_;
};

// The single-engine controller: up to two input rows gathered per call into its own buffers.
class SingleEngineController final : public HalftoneController {
public:
  SingleEngineController() : HalftoneController(true, false) {}
  TrovResult StartPage(void* switchRecord) override;
  TrovResult DoConvertColor(HTIF_DO_PARAM* param, HTIF_DO_OUTPUT* output) override;
  TrovResult DoHalftone(HTIF_DO_PARAM* param, HTIF_DO_OUTPUT* output, int32_t remainder) override;
  TrovResult EndPage() override;
  TrovResult GetInputBufferSize(uint32_t* size, int32_t rows) override;
  TrovResult GetInputBufferExpansion(uint32_t*) override { return TROV_OK; }
  TrovResult GetCCCBufferSize(uint32_t* size, int32_t rows) override;
  TrovResult GatherRows(HTIF_DO_PARAM* param, int32_t rows, int32_t applyInkLimit) override;
  void SetRowPointers(int32_t rows) override;

  TrovResult ExpandRow8(uint8_t* d, const uint8_t* src, int32_t left, int32_t right, int32_t width, int32_t step,
                        int32_t bpp, int32_t xOffset, uint8_t fill) const {
    return halftone::ExpandRow8(maps_, d, src, left, right, width, step, bpp, xOffset, fill);
  }

private:
  TrovResult SetOutputLinePointers(HTIF_DO_OUTPUT* output, int32_t rows, int32_t height,
                                   std::vector<uint8_t*>& table) const;
  int64_t ScaledRowBytes() const { return static_cast<int64_t>(scale_) * inputRowBytes_ / 100; }
  int64_t CccRowEntries() const { return static_cast<int64_t>(scale_) * ccc_.width / 100; }
  void GatherCccRow(const HTIF_DO_PARAM* param, int64_t y, int32_t i, bool outside);
  // The input and intent buffers StartPage sized, allocated and cleared: "HT: memory alloc
  // error" and 0x09000000 when they cannot be had.
  TrovResult ReadyRowBuffers() override;
  std::vector<int32_t> ccc_buffer_;

  // Had zeroed: the first gather writes only the clips of its rows.
  common::Bytes input_, intent_;
  size_t inputSize_ = 0, intentSize_ = 0;
  size_t pendingInput_ = 0, pendingIntent_ = 0;
  bool buffersPending_ = false; // the page's row buffers are sized, not yet had
  GatheredRowLayouts gatheredLayouts_;
  std::vector<const uint8_t*> laidOutRows_; // the row pointers the layouts hold for
  const uint8_t* laidOutIntent_[2] = {};
  std::vector<const uint8_t*> inputRows_;
  const uint8_t* intentRows_[2] = {};
  std::vector<uint8_t*> outputRows_;
  int32_t clipLeft_ = 0, clipWidth_ = 0;
};

} // namespace halftone

namespace halftone {

// The dual-engine controller of the stacked stage: the caller's records carry the buffers and
// pointer tables, conversion and halftoning run as two steps on them, `yExpand` is a whole
// factor, and the second engine follows the pages for its SLUT package.
class DualEngineController final : public HalftoneController {
public:
  DualEngineController(bool engine1, bool engine2) : HalftoneController(engine1, engine2) {}
  ~DualEngineController() override { Forget(); }
  TrovResult StartPage(void* switchRecord) override;
  TrovResult DoConvertColor(HTIF_DO_PARAM* param, HTIF_DO_OUTPUT* output) override;
  TrovResult DoHalftone(HTIF_DO_PARAM* param, HTIF_DO_OUTPUT* output, int32_t remainder) override;
  TrovResult EndPage() override;
  TrovResult GetInputBufferSize(uint32_t* size, int32_t rows) override;
  TrovResult GetInputBufferExpansion(uint32_t* out) override;
  TrovResult GetCCCBufferSize(uint32_t* size, int32_t rows) override;
  TrovResult GatherRows(HTIF_DO_PARAM* param, int32_t rows, int32_t applyInkLimit) override;
  void SetRowPointers(int32_t rows) override;

  // Rewrites the 239 plane of each produced row, over its bytes [from, to), from the other inks
  // through the layer tables.
  TrovResult GenerateLayerInk239(HTIF_DO_OUTPUT* output, uint8_t* const* lines, int64_t from = 0,
                                 int64_t to = INT64_MAX);
  bool Generates239() const { return generate239_; }

private:
  // The destination pixels a gather writes: [from, to) of the input rows, [intentFrom, intentTo)
  // of the intent rows; and the pixels the caller reads back of the conversion (-1: all).
  struct ConvertedSpan {
    int32_t from, to, intentFrom, intentTo;
    int32_t wantedFrom = -1, wantedTo = -1;
  };
  ConvertedSpan WholeRow() const;
  // What a conversion of the record's clip gathers, converts and clears.
  ConvertedSpan ConvertedColumns(const HTIF_DO_PARAM* param) const;
  TrovResult GatherSpan(HTIF_DO_PARAM* param, int32_t rows, int32_t applyInkLimit, const ConvertedSpan& columns);
  void Take(HTIF_DO_PARAM* param);
  void Forget();
  void ClearTables();
  // The row at `at` of `length` bytes inside a caller buffer of `size` bytes, or null.
  static uint8_t* RowIn(uint8_t* buffer, int64_t size, int64_t at, int64_t length);
  int64_t CccRowEntries() const { return ccc_.width; }
  // Points the channel-value rows of each colour-conversion entry into the record's buffer.
  void PointCccRows(int32_t rows);
  int32_t FilteredChannels(int32_t (&codes)[16]) const;

  HTIF_DO_PARAM* param_ = nullptr; // the current call's record; its buffers belong to the caller
  uint8_t* input_ = nullptr;
  uint8_t* intent_ = nullptr;
  uint8_t* ccc_buffer_ = nullptr;
  int64_t inputSize_ = 0, intentSize_ = 0, cccSize_ = 0;
  int32_t clipLeft_ = 0, clipWidth_ = 0;
  bool generate239_ = false;
};

} // namespace halftone
