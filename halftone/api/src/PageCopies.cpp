#include "PageCopies.h"

#include <cstring>
#include <new>
#include <vector>

#include "SharedTableCache.h"

namespace halftone {

// One page's records as one controller copied them, shared by every controller given the same
// records. Besides the copies (whose pointers point into this object) it keeps the caller's
// records byte for byte, pointers and all, so that a further controller can tell by comparing
// that its caller's records hold what this copy was made from. Nothing writes it once it is made:
// the controllers read the page only through const pointers.
struct PageRecordCopy {
  // The caller's records as given.
  bool hasPage = false;
  BASE_INFO sourcePage{};
  std::vector<IMAGE_INFO> sourceImages;
  std::vector<TROV_CONVERT_INFO> sourceConversions;
  std::vector<TROV_CUSTOM_PARAM> sourceParams; // every conversion's, one after another
  std::vector<CCC> sourceCcc;

  // The copies. Each list lives in one block sized before it is filled, the records point into it.
  BASE_INFO page{};
  std::vector<IMAGE_INFO> images;
  std::vector<int32_t> channelCodes; // kMaxChannelCodes per image
  std::vector<TROV_CONVERT_INFO> conversions;
  std::vector<int32_t> inkCodes;
  std::vector<TROV_CUSTOM_PARAM> customParams;
  std::vector<uint64_t> customValues; // 8-byte cells hold i32 and f64 values alike
  std::vector<CCC> cccEntries;
  std::vector<int32_t> cccIndexes, cccValues;

  // The copy of a caller's records: null with *result set when they are malformed.
  static std::shared_ptr<const PageRecordCopy> Make(const HTIF_INIT_PARAM& in, TrovResult* result);
  // True when the caller's records hold what this copy was made from.
  bool Matches(const HTIF_INIT_PARAM& in) const;
};

namespace {

// The lists a record of `count` entries gives: none for a null pointer.
int32_t Listed(const void* data, int32_t count) { return data != nullptr ? count : 0; }

// Copies `count` values into `pool` at `*used`; the copy's address, or null where the caller gave
// none or no values (as an empty list's storage would be).
int32_t* CopyInts(const int32_t* data, int32_t count, std::vector<int32_t>& pool, size_t* used) {
  if (data == nullptr || count <= 0) return nullptr;
  int32_t* at = pool.data() + *used;
  std::memcpy(at, data, static_cast<size_t>(count) * sizeof(int32_t));
  *used += static_cast<size_t>(count);
  return at;
}

size_t IntCount(const int32_t* data, int32_t count) { return data != nullptr && count > 0 ? static_cast<size_t>(count) : 0; }

size_t ValueWidth(const TROV_CUSTOM_PARAM& p) { return p.param_id == kCustomParamDutyF64 ? sizeof(double) : sizeof(int32_t); }

// Cells for a parameter's values, with one to spare.
size_t ValueCells(const TROV_CUSTOM_PARAM& p) { return (static_cast<size_t>(p.num) * ValueWidth(p) + 7) / 8 + 1; }

// The caller's `count` records at `data`, byte for byte.
template <typename T> void KeepSource(std::vector<T>& to, const T* data, int32_t count) {
  to.resize(static_cast<size_t>(count));
  if (count > 0) std::memcpy(to.data(), data, static_cast<size_t>(count) * sizeof(T));
}

template <typename T> bool SameBytes(const T* a, const T* b, size_t count) {
  return count == 0 || std::memcmp(a, b, count * sizeof(T)) == 0;
}

// The caller's list of `count` values at `data` against its copy at `copy` (null where the
// caller gave no values).
bool SameInts(const int32_t* data, int32_t count, const int32_t* copy) {
  if (data == nullptr || count <= 0) return true;
  for (int32_t i = 0; i < count; ++i)
    if (data[i] != copy[i]) return false;
  return true;
}

std::shared_ptr<const PageRecordCopy> Refused(TrovResult* result) {
  *result = TROV_ERR_PARAM;
  return nullptr;
}

} // namespace

std::shared_ptr<const PageRecordCopy> PageRecordCopy::Make(const HTIF_INIT_PARAM& in, TrovResult* result) {
  // Until the records are checked, a failure is the memory's (an allocation that throws).
  *result = TROV_ERR_MEMORY;
  auto copy = std::make_shared<PageRecordCopy>();
  PageRecordCopy& c = *copy;
  c.hasPage = in.p_base_info != nullptr;
  if (c.hasPage) {
    std::memcpy(&c.sourcePage, in.p_base_info, sizeof(BASE_INFO));
    c.page = *in.p_base_info;
  }

  const int32_t imageCount = Listed(in.p_image_info, in.image_info_num);
  KeepSource(c.sourceImages, in.p_image_info, imageCount);
  c.images = c.sourceImages;
  c.channelCodes.assign(c.images.size() * kMaxChannelCodes, 0);
  for (size_t i = 0; i < c.images.size(); ++i) {
    IMAGE_INFO& image = c.images[i];
    if (image.data_ch_num < 0 || image.data_ch_num > kMaxChannelCodes) return Refused(result);
    int32_t* codes = c.channelCodes.data() + i * kMaxChannelCodes;
    if (image.p_data_ch_code != nullptr && image.data_ch_num > 0)
      std::memcpy(codes, image.p_data_ch_code, static_cast<size_t>(image.data_ch_num) * sizeof(int32_t));
    image.p_data_ch_code = image.p_data_ch_code != nullptr ? codes : nullptr;
  }

  // Checked and sized first, so that the lists are filled in place.
  const int32_t convCount = Listed(in.p_conv_info, in.conv_info_num);
  size_t inkTotal = 0, paramTotal = 0, cellTotal = 0;
  for (int32_t k = 0; k < convCount; ++k) {
    const TROV_CONVERT_INFO& conv = in.p_conv_info[k];
    if (conv.out_ink_num < 0 || conv.out_ink_num > kHtifMaxInks || conv.custom_param_num < 0) return Refused(result);
    if (conv.image_index < 0 || conv.image_index >= imageCount) return Refused(result);
    inkTotal += IntCount(conv.p_out_ink_code, conv.out_ink_num);
    const int32_t params = Listed(conv.p_custom_param, conv.custom_param_num);
    paramTotal += static_cast<size_t>(params);
    for (int32_t j = 0; j < params; ++j) {
      if (conv.p_custom_param[j].num < 0) return Refused(result);
      cellTotal += ValueCells(conv.p_custom_param[j]);
    }
  }
  KeepSource(c.sourceConversions, in.p_conv_info, convCount);
  c.conversions = c.sourceConversions;
  c.inkCodes.resize(inkTotal);
  c.sourceParams.resize(paramTotal);
  c.customParams.resize(paramTotal);
  c.customValues.assign(cellTotal, 0);
  size_t inksUsed = 0, paramsUsed = 0, cellsUsed = 0;
  for (TROV_CONVERT_INFO& conv : c.conversions) {
    conv.p_out_ink_code = CopyInts(conv.p_out_ink_code, conv.out_ink_num, c.inkCodes, &inksUsed);
    const int32_t params = Listed(conv.p_custom_param, conv.custom_param_num);
    TROV_CUSTOM_PARAM* copied = c.customParams.data() + paramsUsed;
    if (params > 0) {
      std::memcpy(copied, conv.p_custom_param, static_cast<size_t>(params) * sizeof(TROV_CUSTOM_PARAM));
      std::memcpy(c.sourceParams.data() + paramsUsed, copied, static_cast<size_t>(params) * sizeof(TROV_CUSTOM_PARAM));
    }
    paramsUsed += static_cast<size_t>(params);
    for (int32_t j = 0; j < params; ++j) {
      TROV_CUSTOM_PARAM& p = copied[j];
      uint64_t* cells = c.customValues.data() + cellsUsed;
      cellsUsed += ValueCells(p);
      if (p.the_value != nullptr && p.num > 0) std::memcpy(cells, p.the_value, static_cast<size_t>(p.num) * ValueWidth(p));
      p.the_value = p.the_value != nullptr ? cells : nullptr;
    }
    conv.p_custom_param = params > 0 ? copied : nullptr;
  }

  const int32_t cccCount = Listed(in.p_color_conv_ch_info, in.color_conv_ch_info_num);
  size_t cccTotal = 0;
  for (int32_t e = 0; e < cccCount; ++e) {
    const CCC& entry = in.p_color_conv_ch_info[e];
    if (entry.image_index < 0 || entry.image_index >= imageCount || entry.color_conv_index_value_num < 0 ||
        entry.color_conv_index_value_num > kHtifMaxInks)
      return Refused(result);
    cccTotal += static_cast<size_t>(entry.color_conv_index_value_num);
  }
  KeepSource(c.sourceCcc, in.p_color_conv_ch_info, cccCount);
  c.cccEntries = c.sourceCcc;
  c.cccIndexes.resize(cccTotal);
  c.cccValues.resize(cccTotal);
  size_t indexesUsed = 0, valuesUsed = 0;
  for (CCC& entry : c.cccEntries) {
    entry.p_conv_info_index = CopyInts(entry.p_conv_info_index, entry.color_conv_index_value_num, c.cccIndexes, &indexesUsed);
    entry.p_color_conv_ch_value =
        CopyInts(entry.p_color_conv_ch_value, entry.color_conv_index_value_num, c.cccValues, &valuesUsed);
  }
  *result = TROV_OK;
  return copy;
}

bool PageRecordCopy::Matches(const HTIF_INIT_PARAM& in) const {
  // Equal records (with their pointers) have equal counts and lists of equal lengths: only the
  // values the lists hold remain to be compared.
  if (hasPage != (in.p_base_info != nullptr) || (hasPage && !SameBytes(&sourcePage, in.p_base_info, 1))) return false;
  const int32_t imageCount = Listed(in.p_image_info, in.image_info_num);
  if (static_cast<size_t>(imageCount) != sourceImages.size() ||
      !SameBytes(sourceImages.data(), in.p_image_info, sourceImages.size()))
    return false;
  for (size_t i = 0; i < images.size(); ++i)
    if (!SameInts(in.p_image_info[i].p_data_ch_code, images[i].data_ch_num, images[i].p_data_ch_code)) return false;

  const int32_t convCount = Listed(in.p_conv_info, in.conv_info_num);
  if (static_cast<size_t>(convCount) != sourceConversions.size() ||
      !SameBytes(sourceConversions.data(), in.p_conv_info, sourceConversions.size()))
    return false;
  const TROV_CUSTOM_PARAM* source = sourceParams.data();
  for (size_t k = 0; k < conversions.size(); ++k) {
    const TROV_CONVERT_INFO& given = in.p_conv_info[k];
    const TROV_CONVERT_INFO& copy = conversions[k];
    if (!SameInts(given.p_out_ink_code, given.out_ink_num, copy.p_out_ink_code)) return false;
    const int32_t params = Listed(given.p_custom_param, given.custom_param_num);
    if (!SameBytes(source, given.p_custom_param, static_cast<size_t>(params))) return false;
    source += params;
    for (int32_t j = 0; j < params; ++j) {
      const TROV_CUSTOM_PARAM& p = given.p_custom_param[j];
      if (p.the_value != nullptr && p.num > 0 &&
          std::memcmp(p.the_value, copy.p_custom_param[j].the_value, static_cast<size_t>(p.num) * ValueWidth(p)) != 0)
        return false;
    }
  }

  const int32_t cccCount = Listed(in.p_color_conv_ch_info, in.color_conv_ch_info_num);
  if (static_cast<size_t>(cccCount) != sourceCcc.size() ||
      !SameBytes(sourceCcc.data(), in.p_color_conv_ch_info, sourceCcc.size()))
    return false;
  for (size_t e = 0; e < cccEntries.size(); ++e) {
    const CCC& given = in.p_color_conv_ch_info[e];
    const CCC& copy = cccEntries[e];
    if (!SameInts(given.p_conv_info_index, given.color_conv_index_value_num, copy.p_conv_info_index) ||
        !SameInts(given.p_color_conv_ch_value, given.color_conv_index_value_num, copy.p_color_conv_ch_value))
      return false;
  }
  return true;
}

namespace {

// Keys a copy may be found under for one set of record addresses: a caller that reuses the
// addresses for other records while the first page's copy is still held finds a free one.
constexpr int32_t kCopyVariants = 4;

// The shared copy of the caller's records: one made before from records that still hold the
// same bytes, else a new one. Null with *result set when the records are malformed.
std::shared_ptr<const PageRecordCopy> SharedCopy(const HTIF_INIT_PARAM& in, TrovResult* result) {
  SharedTableCache& cache = SharedTableCache::Process();
  for (int32_t variant = 0; variant < kCopyVariants; ++variant) {
    // The records' addresses and counts find the copy; comparing the bytes decides.
    TableKey key("page records");
    key.Add(in.p_base_info).Add(in.p_image_info).Add(in.image_info_num).Add(in.p_conv_info).Add(in.conv_info_num);
    key.Add(in.p_color_conv_ch_info).Add(in.color_conv_ch_info_num).Add(variant);
    bool made = false;
    const SharedTableCache::Table found = cache.Find(key.Bytes(), [&]() -> SharedTableCache::Table {
      made = true;
      return PageRecordCopy::Make(in, result);
    });
    // The cache keeps no failed build; a throwing allocation fails the copy as it would have.
    if (made && found == nullptr && *result == TROV_ERR_MEMORY) throw std::bad_alloc();
    if (made) return std::static_pointer_cast<const PageRecordCopy>(found);
    auto copy = std::static_pointer_cast<const PageRecordCopy>(found);
    if (copy != nullptr && copy->Matches(in)) {
      *result = TROV_OK;
      return copy;
    }
  }
  return PageRecordCopy::Make(in, result);
}

} // namespace

TrovResult PageCopies::Copy(const HTIF_INIT_PARAM& in) {
  // The copy this controller held stays found while the new one is looked for: a controller set
  // up again with the same records keeps its copy even where it was the last to hold it.
  const std::shared_ptr<const PageRecordCopy> previous = std::move(records_);
  records_.reset();
  param_ = in;
  if (in.image_info_num < 0 || in.conv_info_num < 0 || in.color_conv_ch_info_num < 0) return TROV_ERR_PARAM;
  TrovResult made = TROV_OK;
  std::shared_ptr<const PageRecordCopy> copy = SharedCopy(in, &made);
  if (copy == nullptr) return made;
  const int32_t convCount = static_cast<int32_t>(copy->conversions.size());
  if (in.ht_conv_index < 0 || in.ht_conv_index >= convCount) return TROV_ERR_PARAM;
  // The record's C layout has pointers to writable records; the controller reads the copies
  // through const pointers only (InitRecord), so the shared copy stays as it was made.
  param_.p_base_info = copy->hasPage ? const_cast<BASE_INFO*>(&copy->page) : nullptr;
  param_.p_image_info = copy->images.empty() ? nullptr : const_cast<IMAGE_INFO*>(copy->images.data());
  param_.p_conv_info = copy->conversions.empty() ? nullptr : const_cast<TROV_CONVERT_INFO*>(copy->conversions.data());
  param_.p_color_conv_ch_info = copy->cccEntries.empty() ? nullptr : const_cast<CCC*>(copy->cccEntries.data());
  param_.image_info_num = static_cast<int32_t>(copy->images.size());
  param_.conv_info_num = convCount;
  param_.color_conv_ch_info_num = static_cast<int32_t>(copy->cccEntries.size());
  records_ = std::move(copy);
  return TROV_OK;
}

} // namespace halftone
