#include "InitRecord.h"

#include <cstring>

#include "ParamTypes.h"

namespace halftone {
namespace {

constexpr int32_t kCode18 = 18;
constexpr int32_t kAttributeCode = 3;
constexpr int32_t kMonoType = 4;

// The custom parameter id that stands in for each value id of the alias table's range (0 for
// none), so that a lookup finds its alias, or that it has none, at once. The first pair of a
// value id counts, as in a walk of the table.
constexpr int32_t kAliasLow = 1537, kAliasHigh = 1669;
struct AliasIndex {
  int32_t customIds[kAliasHigh - kAliasLow + 1] = {};
};
constexpr AliasIndex MakeAliasIndex() {
  AliasIndex index;
  for (const ValueAlias& alias : ValueAliasTable) {
    int32_t& at = index.customIds[alias.valueId - kAliasLow];
    if (at == 0) at = alias.customId;
  }
  return index;
}
static_assert([] {
  for (const ValueAlias& alias : ValueAliasTable)
    if (alias.valueId < kAliasLow || alias.valueId > kAliasHigh) return false;
  return true;
}());
constexpr AliasIndex kAliasIndex = MakeAliasIndex();

int32_t AliasOf(uint32_t id) {
  if (id < static_cast<uint32_t>(kAliasLow) || id > static_cast<uint32_t>(kAliasHigh)) return 0;
  return kAliasIndex.customIds[id - kAliasLow];
}

const IMAGE_INFO* ImageAt(const HTIF_INIT_PARAM& p, int32_t index) {
  if (p.p_image_info == nullptr || index < 0 || index >= p.image_info_num) return nullptr;
  return p.p_image_info + index;
}

} // namespace

InitRecord CopyInitParam(const HTIF_INIT_PARAM* p) {
  InitRecord r;
  if (p == nullptr) return r;
  r.valueContext = p->getValueParam;
  r.getValue = p->getValueFunc;
  r.storeContext = p->setValueParam;
  r.setValue = p->setValueFunc;
  r.page = p->p_base_info;
  if (p->p_conv_info != nullptr && p->ht_conv_index >= 0 && p->ht_conv_index < p->conv_info_num) {
    r.conversion = p->p_conv_info + p->ht_conv_index;
    r.image = ImageAt(*p, r.conversion->image_index);
  }
  if (p->p_color_conv_ch_info != nullptr && p->color_conv_ch_info_num > 0) {
    r.cccEntries = p->p_color_conv_ch_info;
    r.cccCount = p->color_conv_ch_info_num;
    for (int32_t i = 0; i < r.cccCount; ++i) r.cccImages.push_back(ImageAt(*p, r.cccEntries[i].image_index));
  }
  const int32_t images = p->p_image_info != nullptr ? p->image_info_num : 0;
  for (int32_t i = 0; i < images; ++i) {
    const IMAGE_INFO& image = p->p_image_info[i];
    if (image.p_data_ch_code == nullptr || image.data_ch_num <= 0) continue; // no first code
    const int32_t code = image.p_data_ch_code[0];
    if (code == kCode18 && static_cast<int32_t>(r.code18Images.size()) < p->ch18_image_num)
      r.code18Images.push_back({i, &image});
    else if (code == kAttributeCode && image.data_type == kMonoType)
      r.attributeImage = 1;
  }
  r.cmmSubtypeProper = p->cmm_subtype_proper;
  r.inputIsWhite = p->ht_input_img_is_white;
  r.stackFlag = p->ht_stack_flag;
  r.stackIndex = p->ht_stack_index;
  r.stackBase = p->ht_stack_base;
  r.convIndex = p->ht_conv_index;
  r.convDoubleTable = p->p_conv_double_table;
  r.attrPlaneForce = p->ht_attr_plane_force;
  return r;
}

int64_t InitValue::AtOtherWidth(int32_t i) const {
  if (!Present() || i < 0 || i >= count) return 0;
  const uint8_t* at = static_cast<const uint8_t*>(data) + static_cast<size_t>(i) * elementSize;
  const int32_t base = type < 0 ? -type : type;
  switch (elementSize) {
    case 1: return *at;
    case 2: {
      int16_t v;
      std::memcpy(&v, at, 2);
      return v;
    }
    case 8: {
      if (base == kParamDouble) {
        double v;
        std::memcpy(&v, at, 8);
        if (!(v > -9.0e18 && v < 9.0e18)) return 0;
        return static_cast<int64_t>(v);
      }
      int64_t v;
      std::memcpy(&v, at, 8);
      return v;
    }
    default: return 0;
  }
}

namespace {

// The value a conversion's custom parameter gives for `id`, when it has one that stands in for
// it: the last entry with the alias's custom id wins.
bool FindCustomValue(const TROV_CONVERT_INFO& c, int32_t customId, InitValue& out) {
  const TROV_CUSTOM_PARAM* found = nullptr;
  for (int32_t i = 0; c.p_custom_param != nullptr && i < c.custom_param_num; ++i)
    if (c.p_custom_param[i].param_id == customId) found = &c.p_custom_param[i];
  if (found == nullptr) return false;
  const bool doubles = customId == kDoubleCustomParam;
  out = {found->the_value, found->the_value != nullptr ? found->num : 0, doubles ? 8 : 4,
         doubles ? kParamDoubleArray : kParamSint32Array};
  return true;
}

} // namespace

InitValue FindInitValue(const InitRecord& record, uint32_t id) {
  InitValue v;
  if (record.getValue == nullptr || record.valueContext == nullptr) return v;
  if (const int32_t customId = AliasOf(id); customId != 0 && record.conversion != nullptr)
    if (FindCustomValue(*record.conversion, customId, v)) return v;
  void* data = nullptr;
  const int32_t count = record.getValue(record.valueContext, static_cast<int32_t>(id), &data, &v.elementSize, &v.type);
  if (count > 0 && data != nullptr) {
    v.data = data;
    v.count = count;
  }
  return v;
}

TrovResult LookupInitValue(const InitRecord& record, uint32_t id, InitValue* out) {
  if (record.getValue == nullptr || record.valueContext == nullptr) return TROV_ERR_INTERNAL;
  if (out == nullptr) return TROV_ERR_PARAM;
  *out = FindInitValue(record, id);
  return TROV_OK;
}

} // namespace halftone
