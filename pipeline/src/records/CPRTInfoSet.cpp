// The page record set's own tables: reset, growth, parameter reads, ink-code expansion and the
// page-level flow of SetPageInfo.
#include "CPRTInfoSet.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <new>

#include "ParamStore.h"
#include "ParamTable.h"
#include "TrovMessages.h"
#include "TrovParamIds.h"
#include "common/FormatText.h"

namespace pipeline {

namespace {

// The tables start at the capacities callers have always had, so small pages never allocate.
constexpr int64_t kInitialRecords = 10;

// Tables only grow. Those sized for a large page keep their size for later, smaller pages, so a
// table's size is not the number of records in use.
template <typename T>
void GrowTo(std::vector<T>& table, int64_t count) {
  if (static_cast<int64_t>(table.size()) < count) table.resize(static_cast<size_t>(count));
}

template <typename T>
T Element(const uint8_t* bytes, int32_t index) {
  T value;
  // The bytes come from a plain byte buffer, so they are copied out and not read through a cast
  // pointer, which would break the aliasing rules.
  std::memcpy(&value, bytes + static_cast<size_t>(index) * sizeof(T), sizeof(T));
  return value;
}

int32_t Saturate(double value) {
  // NaN is the one value unequal to itself. It must be caught first, since both range comparisons
  // are false for it and converting it to an integer is undefined.
  if (!(value == value)) return 0;
  if (value <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (value >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  // The fraction is cut toward zero: 2.9 gives 2 and -2.9 gives -2, while 3e9 has already been
  // held at 2147483647.
  return static_cast<int32_t>(value);
}

int32_t Saturate(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

} // namespace

bool InkSet::Contains(int32_t code) const { return IndexOf(code) >= 0; }

int32_t InkSet::IndexOf(int32_t code) const {
  // The second bound keeps the search inside the fixed code array even if the set's size says
  // more.
  for (int32_t i = 0; i < Size() && i < TROV_INK_NUM_MAX; ++i)
    if (codes[static_cast<size_t>(i)] == code) return i;
  return -1;
}

CPRTInfoSet::CPRTInfoSet() {
  // Construction cannot fail on the initial capacities any more than the fixed arrays could.
  Reserve(kInitialRecords, kInitialRecords, kInitialRecords);
  // Reset comes after Reserve because it fills the tables at the size they have by then.
  Reset();
}

CPRTInfoSet::~CPRTInfoSet() = default;

// Keeps the text in message_, cut to fit, and hands the code back, so that a failed check can
// report and return in one statement.
TrovResult CPRTInfoSet::Fail(TrovResult code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatTextCutV(message_, sizeof message_, format, args);
  va_end(args);
  return code;
}

// Grows all tables of a kind together, so that one image or conversion index is good in each of
// them. A request below the initial ten is raised to ten: 12 images and 3 conversions give 12
// image rows and 10 conversion rows.
TrovResult CPRTInfoSet::Reserve(int64_t imageCount, int64_t convCount, int64_t convIndexCount) {
  try {
    const int64_t imagesWanted = std::max(imageCount, kInitialRecords);
    const int64_t convsWanted = std::max(convCount, kInitialRecords);
    GrowTo(images, imagesWanted);
    GrowTo(imageCodes, imagesWanted);
    GrowTo(cccImages, imagesWanted);
    GrowTo(ch18Images, imagesWanted);
    GrowTo(convs, convsWanted);
    GrowTo(convInkCodes, convsWanted);
    GrowTo(convInkNumBeforeFilter, convsWanted);
    GrowTo(customParams, convsWanted);
    GrowTo(dutyI32, convsWanted);
    // One flat table with TROV_INK_NUM_MAX cells for each conversion.
    GrowTo(convDoubleTable, convsWanted * TROV_INK_NUM_MAX);
    GrowTo(whiteInput, convsWanted);
    for (auto& indexes : outGroupConvIndexes) GrowTo(indexes, std::max(convIndexCount, kInitialRecords));
  } catch (const std::bad_alloc&) {
    PointAtOwnArrays();
    return TROV_ERR_MEMORY;
  } catch (const std::length_error&) {
    PointAtOwnArrays();
    return TROV_ERR_MEMORY;
  }
  // Growing a vector may move its storage, so the pointers kept inside the records have to be set
  // again.
  PointAtOwnArrays();
  return TROV_OK;
}

// The records hold raw pointers into tables owned by this object. They go stale when a table is
// resized and are lost when a record is overwritten, so this must run after either.
void CPRTInfoSet::PointAtOwnArrays() {
  base.p_out_group_info = outGroups.data();
  for (size_t g = 0; g < outGroups.size(); ++g) {
    outGroups[g].p_out_ink_code = outGroupInkCodes[g].data();
    outGroups[g].p_use_conv_index = outGroupConvIndexes[g].data();
  }
  for (size_t i = 0; i < images.size(); ++i) images[i].p_data_ch_code = imageCodes[i].data();
  for (size_t c = 0; c < convs.size(); ++c) convs[c].p_out_ink_code = convInkCodes[c].data();
}

// Empties the set for a new page without giving memory back: the tables are filled over, not
// cleared. The store and the spool type are left alone, since the next page still needs them.
void CPRTInfoSet::Reset() {
  imageNum = convNum = cccNum = cccImageNum = 0;
  outGroupNum = 0;
  // Assigning fresh records here and below also wipes their pointers, which the PointAtOwnArrays
  // call further down restores.
  base = BASE_INFO{};
  for (auto& group : outGroups) group = OUTGROUP{};
  for (auto& codes : outGroupInkCodes) codes.fill(-1);
  for (auto& flags : outFlags) flags.fill(-1);
  for (auto& indexes : outGroupConvIndexes) std::fill(indexes.begin(), indexes.end(), -1);
  std::fill(cccImages.begin(), cccImages.end(), -1);
  for (auto& image : images) image = IMAGE_INFO{};
  for (auto& codes : imageCodes) codes.fill(-1);
  for (auto& conv : convs) conv = TROV_CONVERT_INFO{};
  for (auto& codes : convInkCodes) codes.fill(-1);
  PointAtOwnArrays();
  limits = PageLimits{};
  for (InkSet* set : {&inksetAll, &inksetColor, &inksetTintedWhite, &printModeInkSet, &inksetAllSrc, &inksetColorSrc,
                      &inksetAllHtIn, &inksetAllHtOut})
    *set = InkSet{};
  extraInks = InkSet{0, {}};
  halftoneDirect = 0;
  std::fill(whiteInput.begin(), whiteInput.end(), 0);
  extraPageLines = 0;
  areaNum = bandBmpNum = 0;
}

// Reads a parameter of any stored width as 32-bit integers. A parameter without elements is a
// success with an empty list, and on failure the list is empty too. The store must be set, which
// SetPageInfo checks before it starts.
TrovResult CPRTInfoSet::ReadValues(int32_t id, std::vector<int32_t>& values) const {
  values.clear();
  ParamTable* table = store_->Table();
  if (table == nullptr) return TROV_ERR_INTERNAL;
  int32_t count = 0;
  if (TrovResult result = store_->GetValueCount(id, &count, false); result != TROV_OK) return result;
  if (count <= 0) return TROV_OK;
  const ParamEntry* entry = table->FindEntry(id);
  const int32_t width = entry != nullptr ? ParamStoredWidth(entry->type) : 0;
  // Without a known width the copied bytes could not be split into elements.
  if (width == 0) return TROV_ERR_PARAM_NOT_SUPPORT;
  try {
    // Eight bytes per element hold every element type, whatever the store copies out.
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * sizeof(int64_t));
    int32_t number = count;
    if (TrovResult result = store_->GetValues(id, bytes.data(), &number, false); result != TROV_OK) return result;
    // The store may change the number, so it is held between 0 and the count the buffer was sized
    // for; otherwise the loop could read past the end.
    number = std::clamp(number, 0, count);
    values.resize(static_cast<size_t>(number));
    const bool real = entry->type == kParamDouble || entry->type == kParamDoubleArray;
    for (int32_t i = 0; i < number; ++i) {
      int32_t& v = values[static_cast<size_t>(i)];
      // Single bytes are read unsigned, so 200 stays 200, while two-byte values keep their sign.
      // Eight-byte values may not fit and are held at the 32-bit limits.
      switch (width) {
        case 1: v = Element<uint8_t>(bytes.data(), i); break;
        case 2: v = Element<int16_t>(bytes.data(), i); break;
        case 8: v = real ? Saturate(Element<double>(bytes.data(), i)) : Saturate(Element<int64_t>(bytes.data(), i)); break;
        default: v = Element<int32_t>(bytes.data(), i); break;
      }
    }
  } catch (const std::bad_alloc&) {
    // A failed allocation must not leave a partly filled list behind.
    values.clear();
    return TROV_ERR_MEMORY;
  }
  return TROV_OK;
}

TrovResult CPRTInfoSet::ReadValue(int32_t id, int32_t* value) const {
  std::vector<int32_t> values;
  if (TrovResult result = ReadValues(id, values); result != TROV_OK) return result;
  // An empty list is a success for ReadValues but an error here, because there is no first element
  // to return. On failure the caller's value is unchanged.
  if (values.empty()) return TROV_ERR_PARAM_NOT_SUPPORT;
  *value = values.front();
  return TROV_OK;
}

bool CPRTInfoSet::HasNonZero(int32_t id, int32_t* value) const {
  // The order matters: the value is looked at only after a successful read. A missing parameter
  // and a stored zero both give false.
  return ReadValue(id, value) == TROV_OK && *value != 0;
}

void CPRTInfoSet::WriteValue(int32_t id, int32_t value) {
  if (ParamTable* table = store_->Table(); table != nullptr) table->SetInt32Values(id, &value, 1, false);
}

// Turns a list of ink codes, in which some codes stand for whole ink sets, into distinct single
// codes in order of first appearance. The result is then matched against the halftone output set.
// The output list and count are written only on success, while countBefore holds the number before
// that matching.
TrovResult CPRTInfoSet::ExpandInkCodes(const int32_t* codes, int32_t num, CodeList& out, int32_t* count,
                                       int32_t* countBefore) {
  // Spool types 2 and 3 expand the "all" and "color" codes from the source sets; the tinted-white
  // set is the same for every spool type.
  const bool sourceSets = spoolType_ == 2 || spoolType_ == 3;
  const InkSet& all = sourceSets ? inksetAllSrc : inksetAll;
  const InkSet& color = sourceSets ? inksetColorSrc : inksetColor;
  CodeList result;
  result.fill(-1);
  int32_t n = 0;
  bool allInks = false;
  // A repeated code counts as a success and takes no room, so false means only that a new code
  // found the list full.
  auto append = [&](int32_t code) {
    for (int32_t i = 0; i < n; ++i)
      if (result[static_cast<size_t>(i)] == code) return true;
    if (n >= TROV_INK_NUM_MAX) return false;
    result[static_cast<size_t>(n++)] = code;
    return true;
  };
  auto appendSet = [&](const InkSet& set) {
    for (int32_t i = 0; i < set.Size(); ++i)
      if (!append(set.codes[static_cast<size_t>(i)])) return false;
    return true;
  };
  bool fits = true;
  // No list at all means every ink, just as if kInkAll had been given.
  if (codes == nullptr || num <= 0) {
    fits = appendSet(all);
    allInks = true;
  } else {
    for (int32_t k = 0; k < num && fits; ++k) {
      const int32_t code = codes[k];
      if (code == kInkAll) {
        fits = appendSet(all);
        allInks = true;
      } else if (code == kInkColor) {
        fits = appendSet(color);
      } else if (code == kInkTintedWhite) {
        fits = appendSet(inksetTintedWhite);
      } else if (code >= kInkCodeFirst && code <= kInkCodeLast) {
        fits = append(code);
      } else {
        return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kInkCodeUnsupported, code);
      }
    }
  }
  // The list is full at this point, so n + 1 is the first count that did not fit.
  if (!fits) return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kInkCodesTooMany, n + 1);
  *countBefore = n;

  // The output-set filter keeps the halftone module's order and the extra inks it prints.
  std::vector<int32_t> extra;
  // A layer list that cannot be read is treated as no extra inks, not as a failure of the page.
  if (TrovResult result = ReadValues(paramid::kLayerInkCodes, extra); result != TROV_OK) extra.clear();
  // The set has a fixed array, so the length must be checked before the copy below.
  if (extra.size() > static_cast<size_t>(TROV_INK_NUM_MAX))
    return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kInkListTooMany, paramid::kLayerInkCodes, static_cast<int32_t>(extra.size()));
  extraInks = InkSet{static_cast<int32_t>(extra.size()), {}};
  std::copy(extra.begin(), extra.end(), extraInks.codes.begin());
  // If either set is empty, the expanded list stays as it is.
  if (inksetAllHtOut.Size() > 0 && extraInks.Size() > 0) {
    CodeList filtered;
    filtered.fill(-1);
    int32_t m = 0;
    for (int32_t i = 0; i < inksetAllHtOut.Size(); ++i) {
      const int32_t code = inksetAllHtOut.codes[static_cast<size_t>(i)];
      bool inResult = false;
      for (int32_t j = 0; j < n; ++j) inResult = inResult || result[static_cast<size_t>(j)] == code;
      // A code passes if it was asked for, or if it is an extra ink and either all inks were asked
      // for or it is kInkAlwaysKept. Say A, B, C were asked for by name, the output set is C, A,
      // D, and D is an ordinary extra ink: C and A pass, giving a count of 2 with countBefore 3.
      if (inResult || (extraInks.Contains(code) && (allInks || code == kInkAlwaysKept)))
        filtered[static_cast<size_t>(m++)] = code;
    }
    if (m != n) result = filtered;
    n = m;
  }
  out = result;
  *count = n;
  return TROV_OK;
}

// Takes over one page in a fixed order: limits first, then images, conversions, paper, output
// groups, CCC and base data, with each check before the step that stores what it checked. The
// first failure ends the call and leaves the set partly filled, so its contents count only after
// TROV_OK.
TrovResult CPRTInfoSet::SetPageInfo(const BASE_INFO* base_info, int32_t image_info_num, const IMAGE_INFO* p_image_info,
                                    int32_t conv_info_num, const TROV_CONVERT_INFO* p_conv_info) {
  // These two checks come before Reset, so a call refused here leaves the previous page in place.
  if (base_info == nullptr || p_image_info == nullptr || p_conv_info == nullptr) return TROV_ERR_PARAM;
  if (store_ == nullptr) return Fail(TROV_ERR_PARAM_NOT_SUPPORT, msg::kPageStoreMissing);
  Reset();
  if (TrovResult result = LoadLimits(); result != TROV_OK) return result;
  if (TrovResult result = CheckImages(image_info_num, p_image_info); result != TROV_OK) return result;
  if (TrovResult result = StoreImages(image_info_num, p_image_info); result != TROV_OK) return result;
  if (TrovResult result = CheckConversions(image_info_num, conv_info_num, p_conv_info); result != TROV_OK)
    return result;
  if (TrovResult result = StoreConversions(conv_info_num, p_conv_info); result != TROV_OK) return result;
  // Paper id 0 is accepted, but each side must be at least 1.
  if (base_info->paper_size_id < 0) return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kPaperId, base_info->paper_size_id);
  if (base_info->paper_size_x < 1) return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kPaperX, base_info->paper_size_x);
  if (base_info->paper_size_y < 1) return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kPaperY, base_info->paper_size_y);
  if (TrovResult result = CheckOutGroups(*base_info, conv_info_num); result != TROV_OK) return result;
  if (TrovResult result = CheckCcc(*base_info, conv_info_num); result != TROV_OK) return result;
  if (TrovResult result = StoreBase(*base_info, conv_info_num); result != TROV_OK) return result;
  if (TrovResult result = FitPaperSize(p_image_info[0]); result != TROV_OK) return result;
  // This reads the caller's arrays directly by image index, so it has to stay behind the checks
  // above.
  SetWhiteFlags(p_image_info, conv_info_num, p_conv_info);
  return TROV_OK;
}

// Marks each conversion whose input image has a tinted-white channel. The image indexes are used
// without a check of their own, so they must lie within the image array.
void CPRTInfoSet::SetWhiteFlags(const IMAGE_INFO* images_, int32_t conv_info_num, const TROV_CONVERT_INFO* convs_) {
  for (int32_t c = 0; c < conv_info_num; ++c) {
    const IMAGE_INFO& image = images_[convs_[c].image_index];
    int32_t flag = 0;
    // An image without channels or without a code list gives 0.
    for (int32_t k = 0; k < image.data_ch_num && image.p_data_ch_code != nullptr; ++k)
      if (image.p_data_ch_code[k] == kInkTintedWhite) flag = 1;
    whiteInput[static_cast<size_t>(c)] = flag;
  }
}

} // namespace pipeline
