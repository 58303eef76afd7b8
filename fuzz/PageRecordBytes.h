#pragma once
// The byte form of page and band records shared by fuzz_page_records and its seed writer: a
// stream of little-endian 32-bit words. Counts are taken modulo small bounds, so every array a
// record points to holds as many elements as its count says.
#include <cstdint>
#include <cstring>
#include <vector>

#include "testkit/PageBuilder.h"

namespace pagebytes {

inline constexpr int32_t kMaxList = 24;
inline constexpr int32_t kMaxRecords = 64;
inline constexpr int32_t kBandChannels = 24;

class Reader {
public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int32_t Next() {
    int32_t v = 0;
    const size_t n = size_ - pos_ < 4 ? size_ - pos_ : 4;
    std::memcpy(&v, data_ + pos_, n);
    pos_ += n;
    return v;
  }
  int32_t Count(int32_t bound) { return static_cast<int32_t>(static_cast<uint32_t>(Next()) % static_cast<uint32_t>(bound)); }
  std::vector<int32_t> List(int32_t count) {
    std::vector<int32_t> v(static_cast<size_t>(count));
    for (auto& x : v) x = Next();
    return v;
  }

private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class Writer {
public:
  void Put(int32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    bytes.insert(bytes.end(), b, b + 4);
  }
  void Put(const int32_t* v, int32_t n) {
    for (int32_t i = 0; i < n; ++i) Put(v[i]);
  }
  std::vector<uint8_t> bytes;
};

constexpr int32_t kDutyF64 = 656;

// Page then band, as Serialize writes them.
inline void Parse(const uint8_t* data, size_t size, testkit::Page& page, testkit::Band& band) {
  Reader r(data, size);
  page.base.paper_size_id = r.Next();
  page.base.paper_size_x = r.Next();
  page.base.paper_size_y = r.Next();
  const int32_t groups = r.Count(5);
  const int32_t cccs = r.Count(4);
  const int32_t images = r.Count(kMaxRecords);
  const int32_t convs = r.Count(kMaxRecords);
  for (int32_t i = 0; i < images; ++i) {
    IMAGE_INFO info{};
    info.image_res_x = r.Next();
    info.image_res_y = r.Next();
    info.image_size_x = r.Next();
    info.image_size_y = r.Next();
    info.data_type = r.Next();
    info.data_ch_num = r.Count(kMaxList);
    info.p_data_ch_code = page.Ints(r.List(info.data_ch_num));
    info.bytes_for_next_pixel = r.Next();
    page.images.push_back(info);
  }
  std::vector<std::vector<TROV_CUSTOM_PARAM>> params(static_cast<size_t>(convs));
  for (int32_t c = 0; c < convs; ++c) {
    TROV_CONVERT_INFO info{};
    info.image_index = r.Next();
    info.out_ink_num = r.Count(kMaxList);
    info.p_out_ink_code = page.Ints(r.List(info.out_ink_num));
    info.color_reproduction = r.Next();
    const int32_t n = r.Count(4);
    for (int32_t k = 0; k < n; ++k) {
      TROV_CUSTOM_PARAM p{r.Next(), r.Count(kMaxList), nullptr};
      if (p.param_id == kDutyF64) {
        std::vector<double> v(static_cast<size_t>(p.num));
        for (auto& d : v) {
          const int32_t words[2] = {r.Next(), r.Next()};
          std::memcpy(&d, words, sizeof d);
        }
        p.the_value = page.Reals(std::move(v));
      } else {
        p.the_value = page.Ints(r.List(p.num));
      }
      params[static_cast<size_t>(c)].push_back(p);
    }
    page.convs.push_back(info);
  }
  page.customParams.clear();
  for (const auto& list : params) page.customParams.insert(page.customParams.end(), list.begin(), list.end());
  size_t at = 0;
  for (int32_t c = 0; c < convs; ++c) {
    TROV_CONVERT_INFO& info = page.convs[static_cast<size_t>(c)];
    info.custom_param_num = static_cast<int32_t>(params[static_cast<size_t>(c)].size());
    info.p_custom_param = info.custom_param_num > 0 ? page.customParams.data() + at : nullptr;
    at += params[static_cast<size_t>(c)].size();
  }
  for (int32_t g = 0; g < groups; ++g) {
    OUTGROUP group{};
    group.out_ink_num = r.Count(kMaxList);
    group.p_out_ink_code = page.Ints(r.List(group.out_ink_num));
    group.use_conv_num = r.Count(kMaxRecords);
    group.p_use_conv_index = page.Ints(r.List(group.use_conv_num));
    page.outGroups.push_back(group);
  }
  for (int32_t k = 0; k < cccs; ++k) {
    CCC ccc{};
    ccc.image_index = r.Next();
    ccc.color_conv_index_value_num = r.Count(kMaxRecords);
    ccc.p_conv_info_index = page.Ints(r.List(ccc.color_conv_index_value_num));
    ccc.p_color_conv_ch_value = page.Ints(r.List(ccc.color_conv_index_value_num));
    page.cccs.push_back(ccc);
  }
  page.base.out_group_info_num = groups;
  page.base.p_out_group_info = page.outGroups.empty() ? nullptr : page.outGroups.data();
  page.base.color_conv_ch_info_num = cccs;
  page.base.p_color_conv_ch_info = page.cccs.empty() ? nullptr : page.cccs.data();

  // The band: its pixels are never read by the checks, only pointed into.
  band.pixels.push_back(std::make_unique<std::vector<uint8_t>>(64));
  uint8_t* bits = band.pixels.back()->data();
  const int32_t areas = r.Count(kMaxRecords);
  for (int32_t a = 0; a < areas; ++a) {
    const std::vector<int32_t> v = r.List(8);
    band.areas.push_back(AreaInfo{{v[0], v[1], v[2], v[3]}, {v[4], v[5], v[6], v[7]}});
  }
  const int32_t bitmaps = r.Count(kMaxRecords);
  for (int32_t b = 0; b < bitmaps; ++b) {
    band.channels.push_back(std::make_unique<std::vector<uint8_t*>>(static_cast<size_t>(kBandChannels), bits));
    BandBmpInfo2 info{band.channels.back()->data(), r.Next(), r.Next()};
    band.bitmaps2.push_back(info);
  }
}

inline std::vector<uint8_t> Serialize(const testkit::Page& page, const testkit::Band& band) {
  Writer w;
  w.Put(page.base.paper_size_id);
  w.Put(page.base.paper_size_x);
  w.Put(page.base.paper_size_y);
  w.Put(page.base.out_group_info_num);
  w.Put(page.base.color_conv_ch_info_num);
  w.Put(page.ImageCount());
  w.Put(page.ConvCount());
  for (const IMAGE_INFO& i : page.images) {
    w.Put(i.image_res_x);
    w.Put(i.image_res_y);
    w.Put(i.image_size_x);
    w.Put(i.image_size_y);
    w.Put(i.data_type);
    w.Put(i.data_ch_num);
    w.Put(i.p_data_ch_code, i.data_ch_num);
    w.Put(i.bytes_for_next_pixel);
  }
  for (const TROV_CONVERT_INFO& c : page.convs) {
    w.Put(c.image_index);
    w.Put(c.out_ink_num);
    w.Put(c.p_out_ink_code, c.out_ink_num);
    w.Put(c.color_reproduction);
    w.Put(c.custom_param_num);
    for (int32_t k = 0; k < c.custom_param_num; ++k) {
      const TROV_CUSTOM_PARAM& p = c.p_custom_param[k];
      w.Put(p.param_id);
      w.Put(p.num);
      const int32_t words = p.param_id == kDutyF64 ? 2 * p.num : p.num;
      w.Put(static_cast<const int32_t*>(p.the_value), words);
    }
  }
  for (int32_t g = 0; g < page.base.out_group_info_num; ++g) {
    const OUTGROUP& group = page.outGroups[static_cast<size_t>(g)];
    w.Put(group.out_ink_num);
    w.Put(group.p_out_ink_code, group.out_ink_num);
    w.Put(group.use_conv_num);
    w.Put(group.p_use_conv_index, group.use_conv_num);
  }
  for (const CCC& c : page.cccs) {
    w.Put(c.image_index);
    w.Put(c.color_conv_index_value_num);
    w.Put(c.p_conv_info_index, c.color_conv_index_value_num);
    w.Put(c.p_color_conv_ch_value, c.color_conv_index_value_num);
  }
  w.Put(band.AreaCount());
  for (const AreaInfo& a : band.areas) {
    const int32_t v[8] = {a.band_rect.left, a.band_rect.top, a.band_rect.right, a.band_rect.bottom,
                          a.clip_rect.left, a.clip_rect.top, a.clip_rect.right, a.clip_rect.bottom};
    w.Put(v, 8);
  }
  w.Put(band.BitmapCount());
  for (const BandBmpInfo2& b : band.bitmaps2) {
    w.Put(b.bytes_for_next_line);
    w.Put(b.area_info_index);
  }
  return w.bytes;
}

} // namespace pagebytes
