// The layer builder's page side: the analysis that picks the layer mode, the plans that derive
// the page records, and the white factors of the derived conversions.
#include "MultiLayerBuilder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ParamStore.h"
#include "ParamTypes.h"
#include "StageValues.h"
#include "TrovParamIds.h"
#include "ValueCallbacks.h"

namespace pipeline {

namespace {

constexpr int32_t kWhiteInk = 218;
// The factor for an undiminished ink amount: a percentage W is turned into W * 1024 / 100, so 100
// gives 1024 and 50 gives 512.
constexpr double kFull = 1024.0;
// Must equal the value ComputeMask writes where the source image has data, as the CCC entries
// compare against it.
constexpr int32_t kMaskOn = 255;

// How a derived conversion's factor parameter is made.
enum class Factor { kOwn, kWhiteF, kWhiteShare, kWhiteFull };

// Several plans may name the same source; the white conversion is repeated this way with different
// factors.
struct ConvPlan {
  int32_t source; // the caller's conversion
  int32_t image;  // derived image index
  Factor factor;
};

// Entry i of values belongs to entry i of convs. Both the image and the conversions are indices
// into the derived tables, not the caller's.
struct CccPlan {
  int32_t image;
  std::vector<int32_t> convs;
  std::vector<int32_t> values;
};

// Values of any numeric type as doubles; none when the id holds none.
std::vector<double> ReadReals(const ParamStore* store, int32_t id) {
  std::vector<double> out;
  if (store == nullptr || store->Table() == nullptr) return out;
  void* data = nullptr;
  int32_t size = 0, type = 0;
  const int32_t count = GetValueFunc(store->Table(), id, &data, &size, &type);
  if (count <= 0 || data == nullptr) return out;
  // Doubles are copied as bytes out of the untyped buffer. Other types are read again as integers
  // below and widened.
  if (type == kParamDouble || type == kParamDoubleArray) {
    out.resize(static_cast<size_t>(count));
    std::memcpy(out.data(), data, out.size() * sizeof(double));
    return out;
  }
  std::vector<int32_t> ints;
  ReadStageInts(store, id, ints);
  out.assign(ints.begin(), ints.end());
  return out;
}

// The negative type is the same kind of image with wider samples, so both signs count.
bool IsCmyk(const IMAGE_INFO& image) { return image.data_type == kDataCmyk || image.data_type == -kDataCmyk; }
bool IsInkDirect(const IMAGE_INFO& image) {
  return image.data_type == kDataInkDirect || image.data_type == -kDataInkDirect;
}
// Exactly one channel is required: an image carrying white together with another ink is not a
// white image.
bool IsWhiteImage(const IMAGE_INFO& image) {
  return IsInkDirect(image) && image.data_ch_num == 1 && image.p_data_ch_code != nullptr &&
         image.p_data_ch_code[0] == kWhiteInk;
}

} // namespace

// Follows the group's first conversion to its image and gives {-1, -1} as soon as an index is out
// of range. Each index is checked against both the stored count and the vector's size. A group of
// -1 is accepted, which BuildLayers uses when there is no second colour group.
MultiLayerBuilder::GroupSource MultiLayerBuilder::SourceOf(const CPRTInfoSet& page, int32_t g) const {
  GroupSource source;
  if (g < 0 || g >= std::min(page.outGroupNum, kMaxOutGroups)) return source;
  const OUTGROUP& group = page.outGroups[static_cast<size_t>(g)];
  if (group.use_conv_num < 1 || group.p_use_conv_index == nullptr) return source;
  const int32_t conv = group.p_use_conv_index[0];
  if (conv < 0 || conv >= page.convNum || static_cast<size_t>(conv) >= page.convs.size()) return source;
  const int32_t image = page.convs[static_cast<size_t>(conv)].image_index;
  if (image < 0 || image >= page.imageNum || static_cast<size_t>(image) >= page.images.size()) return source;
  return {conv, image};
}

// Sorts the out-groups into colour and white ones and derives the mode from their number and
// order. The group lists are members because BuildLayers reads them afterwards; they are reset
// first so that nothing from the previous page remains.
int32_t MultiLayerBuilder::Analyse(const CPRTInfoSet& page) {
  colourGroups_.fill(-1);
  whiteGroups_.fill(-1);
  colourGroupCount_ = whiteGroupCount_ = 0;
  const int32_t n = page.outGroupNum;
  if (n <= 1) return 1;
  // For type 2 the roles follow from position alone: group 0 is colour and group 1 white, without
  // a look at their images.
  if (type_ == 2) {
    if (n != 2) return 0;
    colourGroups_[0] = 0;
    whiteGroups_[0] = 1;
    colourGroupCount_ = whiteGroupCount_ = 1;
    return 5;
  }
  // Must precede the loops, since the group arrays hold kMaxOutGroups entries.
  if (n > kMaxOutGroups) return 0;
  // The plans replace a group's conversion list with their own, so a page whose groups already
  // combine conversions is left alone.
  for (int32_t g = 0; g < n; ++g)
    if (page.outGroups[static_cast<size_t>(g)].use_conv_num > 1) return 0;
  for (int32_t g = 0; g < n; ++g) {
    const GroupSource source = SourceOf(page, g);
    // A group without a source enters neither list. The counts tested at the end then fall short
    // and the mode becomes 0.
    if (source.image < 0) continue;
    const IMAGE_INFO& image = page.images[static_cast<size_t>(source.image)];
    bool colour = IsCmyk(image);
    if (IsWhiteImage(image)) {
      whiteGroups_[static_cast<size_t>(whiteGroupCount_++)] = g;
      continue;
    }
    // An ink-direct image counts as colour as soon as one of its channel codes is in the page's
    // colour ink set.
    if (!colour && IsInkDirect(image) && image.p_data_ch_code != nullptr)
      for (int32_t k = 0; k < image.data_ch_num && !colour; ++k)
        colour = page.inksetColor.Contains(image.p_data_ch_code[k]);
    if (colour) colourGroups_[static_cast<size_t>(colourGroupCount_++)] = g;
  }
  // With two groups the position of the white one decides: white first is mode 2, colour first is
  // mode 3.
  if (n == 2 && colourGroupCount_ == 1 && whiteGroupCount_ == 1) return whiteGroups_[0] == 0 ? 2 : 3;
  // Three groups are accepted only with white in the middle, because the mode 4 plan has its group
  // lists written out for that order.
  if (n == 3 && colourGroupCount_ == 2 && colourGroups_[0] == 0 && colourGroups_[1] == 2 && whiteGroupCount_ == 1 &&
      whiteGroups_[0] == 1)
    return 4;
  return 0;
}

// Starts with 1024 for each page ink and lets the first source that holds values overwrite the
// leading entries. Three values for five inks leave the last two at 1024. Once a source is taken,
// the later ones are not consulted.
std::vector<double> MultiLayerBuilder::FactorsOf(const CPRTInfoSet& page, int32_t conv) const {
  const int32_t inks = page.inksetAll.Size();
  std::vector<double> f(static_cast<size_t>(inks), kFull);
  auto take = [&](const auto* values, int32_t count) {
    if (values == nullptr || count <= 0) return false;
    for (int32_t j = 0; j < std::min(inks, count); ++j) f[static_cast<size_t>(j)] = static_cast<double>(values[j]);
    return true;
  };
  const TROV_CONVERT_INFO& c = page.convs[static_cast<size_t>(conv)];
  const TROV_CUSTOM_PARAM* f64 = nullptr;
  const TROV_CUSTOM_PARAM* i32 = nullptr;
  for (int32_t k = 0; k < c.custom_param_num && c.p_custom_param != nullptr; ++k) {
    const TROV_CUSTOM_PARAM& p = c.p_custom_param[k];
    // The first parameter of each id that really holds values is remembered; empty ones are passed
    // over so that they don't hide a later one.
    if (p.param_id == kCustomDutyF64 && f64 == nullptr && p.num > 0 && p.the_value != nullptr) f64 = &p;
    if (p.param_id == kCustomDutyI32 && i32 == nullptr && p.num > 0 && p.the_value != nullptr) i32 = &p;
  }
  // The double list wins over the integer list, whichever stands first in the conversion's
  // parameters.
  if (f64 != nullptr && take(static_cast<const double*>(f64->the_value), f64->num)) return f;
  if (i32 != nullptr && take(static_cast<const int32_t*>(i32->the_value), i32->num)) return f;
  const std::vector<double> reals = ReadReals(store_, paramid::kInkFactor1024Double);
  if (take(reals.data(), static_cast<int32_t>(reals.size()))) return f;
  std::vector<int32_t> ints;
  ReadStageInts(store_, paramid::kInkFactor1024, ints);
  take(ints.data(), static_cast<int32_t>(ints.size()));
  return f;
}

// Mode 1 keeps the page's structure and gives each conversion an explicit factor list. No mask
// images are added, so the derived indices equal the caller's.
TrovResult MultiLayerBuilder::BuildCopy(const CPRTInfoSet& page) {
  if (page.imageNum < 1 || page.convNum < 1) return TROV_ERR_PARAM;
  const int32_t inks = page.inksetAll.Size();
  if (inks < 1) return TROV_ERR_PARAM;
  const int32_t white = page.inksetAll.IndexOf(kWhiteInk);
  // A percentage, which stays 100 unless the store supplies another value.
  int32_t W = 100;
  ReadStageInt(store_, paramid::kMultiLayerList, &W);
  const int32_t groups = std::clamp(page.outGroupNum, 0, kMaxOutGroups);
  const int32_t cccCount =
      page.base.p_color_conv_ch_info != nullptr ? std::max(page.base.color_conv_ch_info_num, 0) : 0;
  if (TrovResult r = layers_.ReservePage(groups, cccCount, page.imageNum, page.convNum); r != TROV_OK) return r;
  try {
    for (int32_t g = 0; g < groups; ++g) {
      const OUTGROUP& group = page.outGroups[static_cast<size_t>(g)];
      std::vector<int32_t> list;
      if (group.p_use_conv_index != nullptr) list.assign(group.p_use_conv_index, group.p_use_conv_index + group.use_conv_num);
      layers_.SetGroup(g, group, list);
    }
    for (int32_t k = 0; k < cccCount; ++k) {
      const CCC& entry = page.base.p_color_conv_ch_info[k];
      const int32_t n = std::max(entry.color_conv_index_value_num, 0);
      std::vector<int32_t> convs, values;
      if (entry.p_conv_info_index != nullptr) convs.assign(entry.p_conv_info_index, entry.p_conv_info_index + n);
      if (entry.p_color_conv_ch_value != nullptr) values.assign(entry.p_color_conv_ch_value, entry.p_color_conv_ch_value + n);
      layers_.SetCcc(k, entry.image_index, convs, values);
    }
    for (int32_t i = 0; i < page.imageNum; ++i) layers_.SetImage(i, page.images[static_cast<size_t>(i)]);
    for (int32_t c = 0; c < page.convNum; ++c) {
      const TROV_CONVERT_INFO& conv = page.convs[static_cast<size_t>(c)];
      layers_.SetConversion(c, conv, conv.image_index);
      std::vector<double> f = FactorsOf(page, c);
      // The white entry is replaced whatever FactorsOf found for it: W = 50 gives 512. Without
      // white in the ink set the list stays as it is.
      if (white >= 0) f[static_cast<size_t>(white)] = W * kFull / 100.0;
      layers_.SetFactors(c, f);
    }
    // The identity map makes BandOut take each bitmap from the same index in the caller's table.
    imageMap_.resize(static_cast<size_t>(page.imageNum));
    for (int32_t i = 0; i < page.imageNum; ++i) imageMap_[static_cast<size_t>(i)] = i;
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  return TROV_OK;
}

// Expands the mode into a plan of images, conversions and CCC entries, then writes it to the
// record set. Derived images taken from the caller come first and the masks follow, and the image
// indices written in the plans depend on that order.
TrovResult MultiLayerBuilder::BuildLayers(const CPRTInfoSet& page) {
  const int32_t inks = page.inksetAll.Size();
  if (inks < 1) return TROV_ERR_PARAM;
  const int32_t white = page.inksetAll.IndexOf(kWhiteInk);
  int32_t W = 100;
  ReadStageInt(store_, paramid::kMultiLayerList, &W);

  // The caller's sources of the plan: the white group's, then the colour groups'.
  const GroupSource whiteSource = SourceOf(page, whiteGroups_[0]);
  const GroupSource colourSource = SourceOf(page, colourGroups_[0]);
  const GroupSource secondColour = SourceOf(page, mode_ == 4 ? colourGroups_[1] : -1);
  // Type 2 assigns its groups without looking at their sources, so a group lacking a usable
  // conversion or image is caught only here.
  if (whiteSource.conv < 0 || colourSource.conv < 0 || (mode_ == 4 && secondColour.conv < 0)) return TROV_ERR_INTERNAL;

  std::vector<std::vector<int32_t>> groupConvs(static_cast<size_t>(page.outGroupNum));
  std::vector<ConvPlan> convs;
  std::vector<CccPlan> cccs;
  switch (mode_) {
    case 2:
    case 3:
      // Derived images: 0 white, 1 colour, 2 the mask made from image 1. Where the mask is 255 the
      // white group uses conversion 0 with the page's own white factor. Where it is 0, conversion
      // 1 applies, which both groups list, so the white is split between them: with W = 100 each
      // gets 512, together 1024.
      imageMap_ = {whiteSource.image, colourSource.image};
      maskSources_ = {1};
      groupConvs[static_cast<size_t>(whiteGroups_[0])] = {0, 1};
      groupConvs[static_cast<size_t>(colourGroups_[0])] = {1, 2};
      convs = {{whiteSource.conv, 0, Factor::kWhiteF}, {whiteSource.conv, 0, Factor::kWhiteShare},
               {colourSource.conv, 1, Factor::kOwn}};
      cccs = {{2, {0, 1}, {kMaskOn, 0}}};
      break;
    case 4:
      // Derived images: 0 first colour, 1 white, 2 second colour, 3 and 4 the masks of images 0
      // and 2. Conversion 2 is the shared white, listed by all three groups and chosen at mask
      // value 0. With W = 100 each group gets about 341.3, together 1024.
      imageMap_ = {colourSource.image, whiteSource.image, secondColour.image};
      maskSources_ = {0, 2};
      groupConvs = {{0, 2}, {1, 2, 3}, {2, 4}};
      convs = {{colourSource.conv, 0, Factor::kOwn}, {whiteSource.conv, 1, Factor::kWhiteF},
               {whiteSource.conv, 1, Factor::kWhiteShare}, {whiteSource.conv, 1, Factor::kWhiteF},
               {secondColour.conv, 2, Factor::kOwn}};
      // Conversions 1 and 3 have the same white factor but stay separate, one for each mask, so
      // that each CCC entry can select its own. Conversion 2 belongs to both entries.
      cccs = {{3, {1, 2}, {kMaskOn, 0}}, {4, {2, 3}, {0, kMaskOn}}};
      break;
    case 5:
      // Derived images: 0 colour, 1 white, 2 the mask of image 0. Only the white group lists the
      // white conversions, so outside the colour it gets the undivided amount W rather than a
      // share. The -1 in the colour group's list names no conversion of the plan.
      imageMap_ = {colourSource.image, whiteSource.image};
      maskSources_ = {0};
      groupConvs = {{2, -1}, {0, 1}};
      convs = {{whiteSource.conv, 1, Factor::kWhiteF}, {whiteSource.conv, 1, Factor::kWhiteFull},
               {colourSource.conv, 0, Factor::kOwn}};
      cccs = {{2, {0, 1}, {kMaskOn, 0}}};
      break;
    default: return TROV_ERR_INTERNAL;
  }
  const auto taken = static_cast<int32_t>(imageMap_.size());
  const auto masks = static_cast<int32_t>(maskSources_.size());
  const int32_t groups = page.outGroupNum;
  // Has to come before the setters below, which write into the tables it sizes.
  if (TrovResult r = layers_.ReservePage(groups, static_cast<int32_t>(cccs.size()), taken + masks,
                                         static_cast<int32_t>(convs.size()));
      r != TROV_OK)
    return r;
  // Read once from the caller's white conversion; only its white entry is used, for the kWhiteF
  // plans.
  const std::vector<double> whiteF = FactorsOf(page, whiteSource.conv);
  // A white-only factor list: the white ink's entry, every other ink 0.
  auto whiteOnly = [&](double value) {
    std::vector<double> f(static_cast<size_t>(inks), 0.0);
    if (white >= 0) f[static_cast<size_t>(white)] = value;
    return f;
  };
  for (int32_t g = 0; g < groups; ++g)
    layers_.SetGroup(g, page.outGroups[static_cast<size_t>(g)], groupConvs[static_cast<size_t>(g)]);
  for (size_t k = 0; k < cccs.size(); ++k)
    layers_.SetCcc(static_cast<int32_t>(k), cccs[k].image, cccs[k].convs, cccs[k].values);
  for (int32_t i = 0; i < taken; ++i) layers_.SetImage(i, page.images[static_cast<size_t>(imageMap_[static_cast<size_t>(i)])]);
  for (int32_t m = 0; m < masks; ++m) layers_.SetMaskImage(taken + m, page.images[0]);
  const double G = groups;
  for (size_t c = 0; c < convs.size(); ++c) {
    const ConvPlan& plan = convs[c];
    const TROV_CONVERT_INFO& source = page.convs[static_cast<size_t>(plan.source)];
    const auto at = static_cast<int32_t>(c);
    layers_.SetConversion(at, source, plan.image);
    switch (plan.factor) {
      case Factor::kOwn:
        // The caller's parameter records are shared, not copied, so they must outlive the derived
        // page. This has to follow SetConversion, which clears both fields.
        layers_.convs[c].custom_param_num = source.custom_param_num;
        layers_.convs[c].p_custom_param = source.p_custom_param;
        break;
      case Factor::kWhiteF: layers_.SetFactors(at, whiteOnly(white >= 0 ? whiteF[static_cast<size_t>(white)] : 0.0)); break;
      // The amount W divided by the number of out-groups: W = 80 with two groups gives 80 * 1024 /
      // 200 = 409.6.
      case Factor::kWhiteShare: layers_.SetFactors(at, whiteOnly(W * kFull / (G * 100.0))); break;
      case Factor::kWhiteFull: layers_.SetFactors(at, whiteOnly(W * kFull / 100.0)); break;
    }
  }
  return TROV_OK;
}

TrovResult MultiLayerBuilder::SetPage(BASE_INFO** base, int32_t* imageNum, IMAGE_INFO** images, int32_t* convNum,
                                      TROV_CONVERT_INFO** convs, CPRTInfoSet* incoming, ParamStore* store) {
  // The state of the previous page is dropped before any check, so an early return leaves mode 0,
  // in which the accessors hand out the incoming records.
  incoming_ = incoming;
  store_ = store;
  mode_ = 0;
  layerCount_ = 0;
  maskBuffers_.clear();
  maskSources_.clear();
  imageMap_.clear();
  if (incoming == nullptr) return TROV_ERR_PARAM;
  const int32_t mode = Analyse(*incoming);
  // Nothing is derived and the caller's five arguments keep their values.
  if (mode == 0) return TROV_OK;
  mode_ = mode;
  TrovResult r = TROV_OK;
  try {
    r = mode == 1 ? BuildCopy(*incoming) : BuildLayers(*incoming);
    // The own set begins as a copy of the incoming one, for what the plans don't touch, and then
    // has the derived page records stored in it.
    if (r == TROV_OK) r = own_.CopyFrom(*incoming);
    if (r == TROV_OK)
      r = own_.StorePageInfo(&layers_.base, static_cast<int32_t>(layers_.images.size()), layers_.images.data(),
                             static_cast<int32_t>(layers_.convs.size()), layers_.convs.data());
    if (r == TROV_OK) {
      // What the set derives per image and conversion follows the derived records, not the caller's.
      own_.ch18ImageNum = 0;
      for (int32_t i = 0; i < own_.imageNum; ++i) {
        const IMAGE_INFO& image = own_.images[static_cast<size_t>(i)];
        // Only an image's first channel code decides whether it is listed.
        if (image.data_ch_num > 0 && image.p_data_ch_code[0] == kChMonoListed)
          own_.ch18Images[static_cast<size_t>(own_.ch18ImageNum++)] = i;
      }
      for (int32_t c = 0; c < own_.convNum; ++c) {
        const int32_t i = own_.convs[static_cast<size_t>(c)].image_index;
        // Becomes 1 when any channel of the conversion's image carries the tinted white code. A
        // conversion with an invalid image index keeps 0.
        int32_t flag = 0;
        if (i >= 0 && i < own_.imageNum) {
          const IMAGE_INFO& image = own_.images[static_cast<size_t>(i)];
          for (int32_t k = 0; k < image.data_ch_num; ++k) flag |= image.p_data_ch_code[k] == kInkTintedWhite ? 1 : 0;
        }
        own_.whiteInput[static_cast<size_t>(c)] = flag;
      }
      // This is the number of mask images: none for the copy, two for mode 4, one for the other
      // modes. It must match the length of maskSources_, since BandOut makes one mask for each
      // count.
      layerCount_ = mode == 1 ? 0 : mode == 4 ? 2 : 1;
      maskBuffers_.assign(static_cast<size_t>(layerCount_), {});
    }
  } catch (const std::bad_alloc&) {
    r = TROV_ERR_MEMORY;
  }
  // Back in mode 0, the builder's accessors return the incoming page, and the caller's pointers
  // have not been changed yet.
  if (r != TROV_OK) {
    mode_ = 0;
    return r;
  }
  // Written only after everything succeeded; null arguments are skipped. The pointers lead into
  // this builder's tables and hold until the next SetPage.
  if (base != nullptr) *base = &layers_.base;
  if (imageNum != nullptr) *imageNum = static_cast<int32_t>(layers_.images.size());
  if (images != nullptr) *images = layers_.images.data();
  if (convNum != nullptr) *convNum = static_cast<int32_t>(layers_.convs.size());
  if (convs != nullptr) *convs = layers_.convs.data();
  return TROV_OK;
}

TrovResult MultiLayerBuilder::GetPageRecords(LayerPageView* view) const {
  if (view == nullptr) return TROV_ERR_PARAM;
  if (mode_ == 0) {
    // Without an incoming set the view is left as the caller passed it, and the result is still
    // TROV_OK.
    if (incoming_ != nullptr)
      *view = {&incoming_->base, incoming_->imageNum, incoming_->images.data(), incoming_->convNum, incoming_->convs.data()};
    return TROV_OK;
  }
  *view = {&layers_.base, static_cast<int32_t>(layers_.images.size()), layers_.images.data(),
           static_cast<int32_t>(layers_.convs.size()), layers_.convs.data()};
  return TROV_OK;
}

} // namespace pipeline
