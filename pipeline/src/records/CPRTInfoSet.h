#pragma once
// The page record set: checks a caller's page records (BASE_INFO, OUTGROUP, CCC, IMAGE_INFO,
// TROV_CONVERT_INFO) and band records (AreaInfo, BandBmpInfo2) against the limits the print-mode
// resource declares, expands group codes into plain ink codes and keeps its own copies, which the
// job controller and the stages read directly.
//
// The copies hold as many images, conversions and colour-convert-channel images as the page's
// limits (278, 279, 281) admit: the tables grow before anything is copied and never shrink, so a
// record pointer handed out stays valid until the next page. Three out-groups and 20 codes per list
// are fixed. Used by one thread at a time; stage workers only read it while the caller waits.
#include <array>
#include <cstdint>
#include <vector>

#include "TrovBandRecords.h"
#include "TrovErrors.h"
#include "TrovPageRecords.h"

namespace pipeline {

class ParamStore;
class Profiler;

inline constexpr int32_t TROV_INK_NUM_MAX = 20;
inline constexpr int32_t kMaxOutGroups = 3;
inline constexpr size_t kPageMessageCapacity = 2048;

// Channel codes of the page records.
inline constexpr int32_t kChColorConvertChannel = 17;
inline constexpr int32_t kChMonoListed = 18;
inline constexpr int32_t kChRgb = 50;
inline constexpr int32_t kChCmyk = 51;
inline constexpr int32_t kChCmykPlusOne = 52;
inline constexpr int32_t kInkAll = 100;
inline constexpr int32_t kInkColor = 101;
inline constexpr int32_t kInkTintedWhite = 102;
inline constexpr int32_t kInkCodeFirst = 200;
inline constexpr int32_t kInkCodeLast = 3000;
inline constexpr int32_t kInkAlwaysKept = 239;

// IMAGE_INFO data types; the negative forms are 16-bit.
inline constexpr int32_t kDataRgb = 1;
inline constexpr int32_t kDataCmyk = 2;
inline constexpr int32_t kDataInkDirect = 3;
inline constexpr int32_t kDataMono = 4;
inline constexpr int32_t kDataPrinterResX = 7;
inline constexpr int32_t TROV_HALFTONE_DIRECT = 8;
inline constexpr int32_t TROV_HALFTONE_1BIT_PER_PIXEL = -1;
inline constexpr int32_t TROV_HALFTONE_2BIT_PER_PIXEL = -2;

// Custom parameters the set converts into duties per ink.
inline constexpr int32_t kCustomDutyI32 = 619;
inline constexpr int32_t kCustomDutyF64 = 656;
inline constexpr int32_t kCustomDutyPercent = 624;
inline constexpr int32_t kCustomColorPercent = 625;
inline constexpr int32_t kCustomWhitePercent = 626;
inline constexpr int32_t kCustomMetallicPercent = 627;

using CodeList = std::array<int32_t, TROV_INK_NUM_MAX>;

// An ink set: a count (-1 before it is loaded) and its codes.
struct InkSet {
  int32_t count = -1;
  CodeList codes{};

  int32_t Size() const { return count > 0 ? count : 0; }
  bool Contains(int32_t code) const;
  // The position of the code, -1 when absent.
  int32_t IndexOf(int32_t code) const;
};

// The limits of step 4, with copies of the lists the checks walk.
struct PageLimits {
  int32_t out_group_info_max = 0;
  int32_t support_image_info_max = 0;
  int32_t support_color_convert_channel_info_max = 0;
  int32_t support_conv_info_max = 0;
  int32_t support_area_info_max = 0;
  std::vector<int32_t> support_ink_code;
  std::vector<int32_t> support_input_data_type;
  std::vector<int32_t> second_data_type;
  std::vector<int32_t> support_input_data_ch_num;
  std::vector<int32_t> support_input_data_ch;
};

class CPRTInfoSet {
public:
  CPRTInfoSet();
  virtual ~CPRTInfoSet();
  CPRTInfoSet(const CPRTInfoSet&) = delete;
  CPRTInfoSet& operator=(const CPRTInfoSet&) = delete;

  void SetParamStore(ParamStore* store) { store_ = store; }
  ParamStore* Store() const { return store_; }
  void SetSpoolType(int32_t spoolType) { spoolType_ = spoolType; }
  int32_t SpoolType() const { return spoolType_; }
  void SetProfiler(Profiler* profiler) { profiler_ = profiler; }
  Profiler* GetProfiler() const { return profiler_; }
  // The geometric edge controller's mode, set before SetPageInfo; the reset keeps it.
  void SetEdgeKind(int32_t kind) { edgeKind_ = kind; }
  int32_t EdgeKind() const { return edgeKind_; }

  // Checks and stores a page; 0, or a full result code with Message() set (three refusals leave
  // no message: NULL records, a halftone-direct image for spool type 2, paper fitting without
  // resolutions).
  TrovResult SetPageInfo(const BASE_INFO* base_info, int32_t image_info_num, const IMAGE_INFO* p_image_info,
                         int32_t conv_info_num, const TROV_CONVERT_INFO* p_conv_info);
  // Checks the band against the stored page and replaces the two pointers by the set's copies.
  TrovResult SetBandInfo(int32_t area_info_num, AreaInfo** pp_area_info, int32_t bandbmp_info_num,
                         BandBmpInfo2** pp_bandbmp_info);
  // The whole state of another set; records that pointed into its arrays point into ours.
  TrovResult CopyFrom(const CPRTInfoSet& other);
  // Stores page records without the checks of SetPageInfo; only what the tables cannot hold is
  // refused (TROV_ERR_PARAM_OUTRANGE). Records copied whole keep the caller's pointers.
  TrovResult StorePageInfo(const BASE_INFO* base_info, int32_t image_info_num, const IMAGE_INFO* p_image_info,
                           int32_t conv_info_num, const TROV_CONVERT_INFO* p_conv_info);

  const char* Message() const { return message_; }

  // The stored page. Every pointer of a copy points into the set's own tables.
  BASE_INFO base{};
  int32_t outGroupNum = 0;
  std::array<OUTGROUP, kMaxOutGroups> outGroups{};
  std::array<CodeList, kMaxOutGroups> outGroupInkCodes{};
  std::array<std::vector<int32_t>, kMaxOutGroups> outGroupConvIndexes;
  // Per out-group, 1 at each position of INKSET_ALL(ht out) the group prints.
  std::array<CodeList, kMaxOutGroups> outFlags{};
  int32_t cccNum = 0;
  int32_t cccImageNum = 0;
  std::vector<int32_t> cccImages;
  int32_t ch18ImageNum = 0;
  std::vector<int32_t> ch18Images;
  int32_t imageNum = 0;
  std::vector<IMAGE_INFO> images;
  std::vector<CodeList> imageCodes;
  int32_t convNum = 0;
  std::vector<TROV_CONVERT_INFO> convs;
  std::vector<CodeList> convInkCodes;
  std::vector<int32_t> convInkNumBeforeFilter;
  std::vector<std::vector<TROV_CUSTOM_PARAM>> customParams;
  std::vector<CodeList> dutyI32;
  // The f64 duties: one row of TROV_INK_NUM_MAX per conversion.
  std::vector<double> convDoubleTable;
  std::vector<int32_t> whiteInput;

  // The current band.
  int32_t areaNum = 0;
  std::vector<AreaInfo> areas;
  int32_t bandBmpNum = 0;
  std::vector<BandBmpInfo2> bandBmps;
  std::vector<std::vector<uint8_t*>> bandChannels;
  int32_t extraPageLines = 0;

  PageLimits limits;
  InkSet inksetAll, inksetColor, inksetTintedWhite, printModeInkSet;
  InkSet inksetAllSrc, inksetColorSrc, inksetAllHtIn, inksetAllHtOut;
  InkSet extraInks{0, {}};
  int32_t halftoneDirect = 0;
  int32_t inkAmountOn = 0;
  int32_t inkAmountCalcMode = 0;
  int32_t inkAmountSkipPixel = 0;

  const double* p_conv_double_table() const { return convDoubleTable.data(); }

private:
  void Reset();
  // Grows the tables to hold the counts (never shrinks) and points the copies at them.
  TrovResult Reserve(int64_t imageCount, int64_t convCount, int64_t convIndexCount);
  void PointAtOwnArrays();
  TrovResult Fail(TrovResult code, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // Parameter store reads; values of any integer or real type arrive as 32-bit integers.
  TrovResult ReadValues(int32_t id, std::vector<int32_t>& values) const;
  // The first value; TROV_ERR_PARAM_NOT_SUPPORT when the id holds none.
  TrovResult ReadValue(int32_t id, int32_t* value) const;
  bool HasNonZero(int32_t id, int32_t* value) const;
  void WriteValue(int32_t id, int32_t value);

  // Steps of SetPageInfo.
  TrovResult LoadLimits();
  TrovResult LoadInkSet(int32_t id, const char* name, InkSet& set, bool emptyAllowed, const InkSet* emptyCopy);
  TrovResult LoadSupportLimits();
  TrovResult LoadInkAmountMode();
  void LoadPrintModeInkSet();
  TrovResult CheckImages(int32_t image_info_num, const IMAGE_INFO* images);
  TrovResult CheckHalftoneDirect(int32_t image_info_num, const IMAGE_INFO* images);
  TrovResult CheckImage(int32_t index, const IMAGE_INFO& image, bool* secondKindSeen);
  TrovResult CheckImageConsistency(int32_t image_info_num, const IMAGE_INFO* images);
  bool ResolutionSupported(const IMAGE_INFO& image) const;
  TrovResult StoreImages(int32_t image_info_num, const IMAGE_INFO* images);
  TrovResult StoreImageCodes(int32_t index, const IMAGE_INFO& image, bool* carriesAll);
  TrovResult ApplyPageHeight();
  TrovResult CheckConversions(int32_t image_info_num, int32_t conv_info_num, const TROV_CONVERT_INFO* convs);
  TrovResult CheckCustomParams(int32_t index, const TROV_CONVERT_INFO& conv);
  TrovResult StoreConversions(int32_t conv_info_num, const TROV_CONVERT_INFO* convs);
  TrovResult ConvertCustomParams(int32_t index, int32_t num, const TROV_CUSTOM_PARAM* params);
  TrovResult CheckOutGroups(const BASE_INFO& base, int32_t conv_info_num);
  TrovResult CheckCcc(const BASE_INFO& base, int32_t conv_info_num);
  TrovResult StoreBase(const BASE_INFO& base, int32_t conv_info_num);
  TrovResult ApplyGroupInkSet(int32_t group);
  void SetOutputFlags(int32_t group);
  TrovResult FitPaperSize(const IMAGE_INFO& first);
  void SetWhiteFlags(const IMAGE_INFO* images, int32_t conv_info_num, const TROV_CONVERT_INFO* convs);
  // Expands ink or group codes (none: all inks) into out and applies the output-set filter.
  TrovResult ExpandInkCodes(const int32_t* codes, int32_t num, CodeList& out, int32_t* count, int32_t* countBefore);
  TrovResult CheckBandRecords(int32_t area_info_num, const AreaInfo* areas, int32_t bandbmp_info_num,
                              const BandBmpInfo2* bmps);
  TrovResult CheckAreas(int32_t area_info_num, const AreaInfo* areas);
  TrovResult CheckClips(int32_t area_info_num, const AreaInfo* areas);

  ParamStore* store_ = nullptr;
  int32_t spoolType_ = 0;
  Profiler* profiler_ = nullptr;
  int32_t edgeKind_ = 0;
  char message_[kPageMessageCapacity] = {};
};

} // namespace pipeline
