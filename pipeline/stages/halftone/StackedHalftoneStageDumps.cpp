// The stacked stage's debug image dumps: per conversion its input channels and converted inks,
// per layer its input and halftoned inks, per output group and layer the output inks. They open
// at the page start when the image-dump folder is set.
#include <algorithm>
#include <cstdio>
#include <new>

#include "CPRTInfoSet.h"
#include "DiagnosticLog.h"
#include "StackedHalftoneStage.h"
#include "StageMessages.h"
#include "StageValues.h"
#include "TrovParamIds.h"

namespace pipeline {

// Appends an entry to dumps_ and opens it as a one-channel image. With head set, bits is used and
// conv is ignored; otherwise conv is used and bits is ignored. Running out of memory for the entry
// gives TROV_ERR_MEMORY, and any failure to open is reported and becomes TROV_ERR_SPOOL.
TrovResult StackedHalftoneStage::OpenDump(bool head, const char* name, int32_t width, int32_t height, int32_t code,
                                          int32_t conv, int32_t hRes, int32_t vRes, int32_t bits) {
  const char* prefix = log_->View().dump_prefix;
  try {
    // The entry is added before the open, so a failed open still leaves it in dumps_ until the
    // next OpenDumps clears the list.
    dumps_.emplace_back();
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  ImageDump& dump = dumps_.back();
  dump.Reset(true);
  const TrovResult r = head ? dump.OpenHeadImage(prefix, name, hRes, vRes, width, height, 1, &code, bits)
                            : dump.OpenConvImage(prefix, name, width, height, 1, &code, conv, hRes, vRes);
  if (r != TROV_OK) {
    Report(msg::kDumpOpen);
    return TROV_ERR_SPOOL;
  }
  return TROV_OK;
}

// Opens the dumps conversion by conversion, then group by group. The first failure ends the walk
// and leaves the dumps opened so far in dumps_.
TrovResult StackedHalftoneStage::OpenDumps(const IMAGE_INFO* images, int32_t convNum, const TROV_CONVERT_INFO* convs) {
  // Without the log's dump folder there is nowhere to put them.
  if (!dumpsOn_) return TROV_OK;
  if (images == nullptr || convs == nullptr) return TROV_ERR_PARAM;
  // Must come before the first OpenDump, so that the list holds only the dumps of this call.
  dumps_.clear();
  int32_t printerX = 0, printerY = 0, bits = 0;
  ReadStageInt(store_, paramid::KXIDS32_PRT_RES_X, &printerX);
  ReadStageInt(store_, paramid::IDS32_PRT_RES_Y, &printerY);
  ReadStageInt(store_, paramid::IDS32_H_PRT_BIT_P_COLOR, &bits);
  // n is both the layer count and the index of one more handle: with 3 layers, handles 0 to 2 are
  // the layers and 3 is the conversion's own.
  const int32_t n = stackCount_;
  // A negative ink count becomes 0, so the ink loops below open nothing.
  const int32_t inks = std::clamp(inkSetCount_, 0, kImageDumpMaxInks);
  int32_t widest = 0, tallest = 0;
  // Reused for each dump. The longest pattern has 19 fixed characters and three numbers of at most
  // 11, so 52 plus the terminator fits.
  char name[64];
  for (int32_t c = 0; c < convNum && static_cast<size_t>(c) < slots_.size(); ++c) {
    const int32_t i = convs[c].image_index;
    // A bad image index skips the conversion without an error, and its size does not count towards
    // the group dumps.
    if (i < 0 || i >= PageImageCount()) continue;
    const IMAGE_INFO& image = images[i];
    // The image's height at the printer's vertical resolution.
    const int32_t height = image.image_res_y > 0 ? printerY / image.image_res_y * image.image_size_y : image.image_size_y;
    // Width at the printer's horizontal resolution: 4960 pixels at 600 become 9920 at 1200. The
    // product is taken in 64 bits because it can pass the int32 range before the division.
    const int32_t headWidth =
        image.image_res_x > 0 ? static_cast<int32_t>(static_cast<int64_t>(image.image_size_x) * printerX / image.image_res_x)
                              : image.image_size_x;
    // Taken before the handle checks, so a conversion without handles still enlarges the group
    // dumps.
    widest = std::max(widest, headWidth);
    tallest = std::max(tallest, height);
    if (Handle(c, 0, n) != nullptr) {
      const int32_t channels = std::clamp(image.data_ch_num, 0, kImageDumpMaxInks);
      for (int32_t ch = 0; ch < channels; ++ch) {
        std::snprintf(name, sizeof name, "Indata_Conv%d_ch%d", c, ch);
        const int32_t code = image.p_data_ch_code != nullptr ? image.p_data_ch_code[ch] : 0;
        if (TrovResult r = OpenDump(false, name, image.image_size_x, height, code, c, image.image_res_x,
                                    image.image_res_y);
            r != TROV_OK)
          return r;
      }
      for (int32_t j = 0; j < inks; ++j) {
        std::snprintf(name, sizeof name, "convert_Conv%d_ch%d", c, j);
        if (TrovResult r = OpenDump(false, name, image.image_size_x, height, inkSet_[static_cast<size_t>(j)], c,
                                    image.image_res_x, image.image_res_y);
            r != TROV_OK)
          return r;
      }
    }
    for (int32_t k = 0; k < n; ++k) {
      // A missing layer handle skips just that layer's dumps.
      if (Handle(c, 0, k) == nullptr) continue;
      for (int32_t j = 0; j < inks; ++j) {
        const int32_t code = inkSet_[static_cast<size_t>(j)];
        std::snprintf(name, sizeof name, "Stackedin_Conv%d_s%d_ch%d", c, k, j);
        if (TrovResult r = OpenDump(false, name, image.image_size_x, height, code, c, image.image_res_x,
                                    image.image_res_y);
            r != TROV_OK)
          return r;
        std::snprintf(name, sizeof name, "StackedHT_Conv%d_s%d_ch%d", c, k, j);
        // Halftoned inks use the printer's width, resolution and bit depth, while the layer's
        // input above keeps the image's own width.
        if (TrovResult r = OpenDump(true, name, headWidth, height, code, c, printerX, printerY, bits); r != TROV_OK)
          return r;
      }
    }
  }
  // Without records there are no group dumps; otherwise at most three groups get them.
  const int32_t groups = records_ != nullptr ? std::clamp(records_->outGroupNum, 0, 3) : 0;
  for (int32_t g = 0; g < groups; ++g)
    for (int32_t k = 0; k < n; ++k)
      for (int32_t j = 0; j < inks; ++j) {
        std::snprintf(name, sizeof name, "OutLayer_g%d_s%d_ch%d", g, k, j);
        // Sized for the widest and tallest conversion, since a group is not tied to one. The
        // conversion number 0 is only a filler that a head image ignores.
        if (TrovResult r = OpenDump(true, name, widest, tallest, inkSet_[static_cast<size_t>(j)], 0, printerX, printerY,
                                    bits);
            r != TROV_OK)
          return r;
      }
  return TROV_OK;
}

} // namespace pipeline
