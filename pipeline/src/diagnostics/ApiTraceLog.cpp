/*
 * Writes a readable trace of API calls, their arguments and results, and dumps the image bytes
 * that travel through bands and callbacks into separate data files. Init must succeed first,
 * because it derives the log paths and data file prefixes that the other methods write to. A
 * traced call tests its diagnostic category, formats its text piece by piece into a local buffer
 * and hands it to WriteLine. The two callback loggers share one routine and have their own text
 * logs, while band and callback pixels go to files named from the page, the repeat and the image,
 * layer or channel numbers.
 */
#include "ApiTraceLog.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "ParamTypes.h"
#include "common/FormatText.h"
#include "common/PageRecordDump.h"
#include "common/TraceFile.h"

namespace pipeline {

namespace {

// ValueRows prints 16 values to a row and at most 10 rows, so an array shows no more than 160
// values in the log.
constexpr int32_t kRowValues = 16;
constexpr int32_t kMaxRows = 10;
constexpr int32_t kIdfPixelRows = 10;

// The %X format takes a 32-bit unsigned value, so a pointer is cut to its low half before
// printing. On a 64-bit build two different addresses can therefore print alike; the number helps
// to match log lines and cannot be turned back into a pointer.
uint32_t Low32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

} // namespace

// If the folder is refused, this returns false before any path is built. The prefix is read from
// log_ after the folder has been accepted, and the paths and data prefixes below are all made from
// it.
bool ApiTraceLog::Init(const char* folder) {
  if (!log_.SetTraceFolder(folder)) return false;
  const char* p = log_.View().trace_prefix;
  FormatTextTo(apiLog_, "%s%s", p, kApiLogName);
  FormatTextTo(htoLog_, "%s%s", p, kHalftoneCallbackLogName);
  FormatTextTo(ikoLog_, "%s%s", p, kInkAmountCallbackLogName);
  FormatTextTo(tableLog_, "%s%s", p, kTableLogName);
  FormatTextTo(bandDataPrefix_, "%sIMG", p);
  FormatTextTo(callbackDataPrefix_, "%sHTO", p);
  // Set last, so that the paths are in place by the time Callback finds trace_on nonzero.
  log_.Record()->trace_on = 1;
  return true;
}

bool ApiTraceLog::InitFixed() {
  // The fixed folder is taken only when it is the running user's own; SetFixedTraceFolder checks.
  if (!log_.SetFixedTraceFolder()) return false;
  // The folder is copied out first because Init sets the folder on log_ again; its argument should
  // not depend on the state being changed.
  char folder[kDiagPathCapacity];
  FormatTextTo(folder, "%s", log_.View().log_folder);
  return Init(folder);
}

// Common exit for the text lines. A null or empty path or a null text is dropped silently, so
// tracing does not disturb the traced call. The strings built here carry their own line ends.
void ApiTraceLog::WriteLine(const char* path, const char* text) const {
  if (path == nullptr || path[0] == '\0' || text == nullptr) return;
  WriteTraceOnce(path, text, 0);
}

void ApiTraceLog::Text(uint32_t category, const char* text) const {
  if (On(category)) WriteLine(apiLog_, text);
}

void ApiTraceLog::Result(uint32_t category, TrovResult code) const {
  if (!On(category)) return;
  char line[kErrorTextCapacity];
  // The same code appears in hex and as a signed decimal: the bits FFFFFFFF print as
  // FFFFFFFFh(-1). The blank line after it closes the record of the call.
  FormatTextCutTo(line, "\t return_code = %Xh(%d)\n\n", code, static_cast<int32_t>(code));
  WriteLine(apiLog_, line);
}

// The type selects both the element width and the print format. Callers have already tested the
// category, a null value and a positive count, and they print strings themselves; the buffer must
// hold at least the elements shown here, at the width the type implies.
void ApiTraceLog::ValueRows(int32_t type, const void* value, int32_t count) const {
  const auto* bytes = static_cast<const uint8_t*>(value);
  const int32_t shown = std::min(count, kRowValues * kMaxRows);
  std::string text = "\t p_value = ";
  char item[64];
  for (int32_t i = 0; i < shown; ++i) {
    // Starts a new indented row before values 16, 32 and so on. Value 0 is left out because the
    // first row continues the label.
    if (i > 0 && i % kRowValues == 0) text += "\n\t\t\t ";
    switch (type) {
      case kParamUint8Array: FormatTextCutTo(item, "%02X ", bytes[i]); break;
      case kParamSint64: case kParamSint64Array: {
        int64_t v;
        // The untyped buffer may not be aligned for wider elements, so each one is copied out with
        // memcpy instead of being read through a cast pointer.
        std::memcpy(&v, bytes + 8 * i, 8);
        FormatTextCutTo(item, "%lld ", static_cast<long long>(v));
        break;
      }
      case kParamDouble: case kParamDoubleArray: {
        double v;
        std::memcpy(&v, bytes + 8 * i, 8);
        FormatTextCutTo(item, "%f ", v);
        break;
      }
      // Type -2 is printed like a bool, one byte per value.
      case kParamBool: case -2: FormatTextCutTo(item, "%d ", bytes[i]); break;
      case kParamSint16: case kParamSint16Array: {
        int16_t v;
        std::memcpy(&v, bytes + 2 * i, 2);
        FormatTextCutTo(item, "%d ", v);
        break;
      }
      // Any type not listed above is read as four-byte signed integers. A new type with narrower
      // elements needs its own case, otherwise this would read past the end of its array.
      default: {
        int32_t v;
        std::memcpy(&v, bytes + 4 * i, 4);
        FormatTextCutTo(item, "%d ", v);
        break;
      }
    }
    text += item;
  }
  text += "\n";
  // An array of exactly 160 values is complete and gets no such line; with 161 values, 160 are
  // printed and this line follows.
  if (count > kRowValues * kMaxRows) text += "\t\t\t ...(more data exist)\n";
  WriteLine(apiLog_, text.c_str());
}

// Logs a parameter being set: title, id, count, then the value. How far it gets depends on
// param.type, where 0 means that the element width is not known.
void ApiTraceLog::SetValue(uint32_t category, const char* title, const TracedParam& param, int32_t id,
                           const void* value, int32_t valueNum) const {
  if (!On(category)) return;
  char line[kErrorTextCapacity];
  WriteLine(apiLog_, title);
  // The name is printed only together with a known type; otherwise the bare id has to identify the
  // parameter.
  if (param.name != nullptr && param.type != 0)
    FormatTextCutTo(line, "\t param_id = KX%s (%d)\n", param.name, id);
  else
    FormatTextCutTo(line, "\t param_id = %d\n", id);
  WriteLine(apiLog_, line);
  FormatTextCutTo(line, "\t value_num = %d\n", valueNum);
  WriteLine(apiLog_, line);
  // Without a type the value cannot be interpreted, so the record ends with the count and says
  // nothing about the pointer, not even when it is null.
  if (param.type == 0) return;
  if (value == nullptr) {
    WriteLine(apiLog_, "\t p_value = NULL\n");
    return;
  }
  if (param.type == kParamString) {
    // Bounded by the caller's count: the text need not be terminated within it.
    const auto* text = static_cast<const char*>(value);
    // A negative count must not reach the cast, where it would become a huge bound, so zero and
    // below give an empty text. For the text abc with its terminator, a count of 8 shows abc and a
    // count of 2 shows ab.
    const size_t length = valueNum > 0 ? strnlen(text, static_cast<size_t>(valueNum)) : 0;
    const std::string shown(text, length);
    FormatTextCutTo(line, "\t p_value = %s\n", shown.c_str());
    WriteLine(apiLog_, line);
    return;
  }
  if (valueNum > 0) ValueRows(param.type, value, valueNum);
}

// Counterpart of SetValue with the count passed by pointer. Count and value are read as they stand
// at this moment, so results must be filled in before the call.
void ApiTraceLog::GetValue(uint32_t category, const char* title, const TracedParam& param, int32_t id,
                           const void* value, const int32_t* valueNum) const {
  if (!On(category)) return;
  char line[kErrorTextCapacity];
  WriteLine(apiLog_, title);
  if (param.name != nullptr && param.type != 0)
    FormatTextCutTo(line, "\t param_id = KX%s (%d)\n", param.name, id);
  else
    FormatTextCutTo(line, "\t param_id = %d\n", id);
  WriteLine(apiLog_, line);
  if (valueNum == nullptr) {
    WriteLine(apiLog_, "\t p_value_num = NULL\n");
  } else {
    FormatTextCutTo(line, "\t p_value_num = %d\n", *valueNum);
    WriteLine(apiLog_, line);
  }
  // A null value is reported even for type 0, unlike in SetValue. Contents are printed only when
  // the count pointer is present, the count is positive and the type is known, since all three are
  // needed to bound the read.
  if (value == nullptr) {
    WriteLine(apiLog_, "\t p_value = NULL\n");
  } else if (valueNum != nullptr && *valueNum > 0 && param.type != 0) {
    if (param.type == kParamString) {
      const auto* text = static_cast<const char*>(value);
      const std::string shown(text, strnlen(text, static_cast<size_t>(*valueNum)));
      FormatTextCutTo(line, "\t p_value = %s\n", shown.c_str());
      WriteLine(apiLog_, line);
    } else {
      ValueRows(param.type, value, *valueNum);
    }
  }
}

// The list argument is the label for the array. The array pointer is tested first, so when both
// pointers are null only the array is reported. Unlike ValueRows there is no limit on the entries:
// values must hold *dataNum of them, and a count of zero or less prints just the count.
void ApiTraceLog::Enumeration(const char* title, const char* list, const int32_t* values,
                              const int32_t* dataNum) const {
  if (!On(kDiagApiTrace)) return;
  char line[kErrorTextCapacity];
  WriteLine(apiLog_, title);
  if (values == nullptr) {
    FormatTextCutTo(line, "\t %s = NULL\n", list);
    WriteLine(apiLog_, line);
  } else if (dataNum == nullptr) {
    WriteLine(apiLog_, "\t p_data_num = NULL\n");
  } else {
    FormatTextCutTo(line, "\t p_data_num = %d\n", *dataNum);
    WriteLine(apiLog_, line);
    for (int32_t i = 0; i < *dataNum; ++i) {
      FormatTextCutTo(line, "\t %s[%d] = %d\n", list, i, values[i]);
      WriteLine(apiLog_, line);
    }
  }
}

// Follows the same null order as Enumeration, after first logging the index and parameter id that
// select the values.
void ApiTraceLog::PmInfoValue(int32_t pmIndex, int32_t id, const int32_t* values, const int32_t* dataNum) const {
  if (!On(kDiagApiTrace)) return;
  char line[kErrorTextCapacity];
  WriteLine(apiLog_, "[TROV_GetPmInfoValue]\n");
  FormatTextCutTo(line, "\t pmindex = %d\n", pmIndex);
  WriteLine(apiLog_, line);
  FormatTextCutTo(line, "\t param_id = %d\n", id);
  WriteLine(apiLog_, line);
  if (values == nullptr) {
    WriteLine(apiLog_, "\t p_value = NULL\n");
  } else if (dataNum == nullptr) {
    WriteLine(apiLog_, "\t p_data_num = NULL\n");
  } else {
    FormatTextCutTo(line, "\t p_data_num = %d\n", *dataNum);
    WriteLine(apiLog_, line);
    for (int32_t i = 0; i < *dataNum; ++i) {
      FormatTextCutTo(line, "\t p_value[%d] = %d\n", i, values[i]);
      WriteLine(apiLog_, line);
    }
  }
}

// The dump helpers receive the API log path, so their output goes to the same log as the title.
// Counts and pointers are passed on without a null test here.
void ApiTraceLog::StartPage(const BASE_INFO* base, int32_t imageNum, const IMAGE_INFO* images, int32_t convNum,
                            const TROV_CONVERT_INFO* convs) const {
  if (!On(kDiagApiTrace)) return;
  WriteLine(apiLog_, "[TROV_StartPage]\n");
  DumpBaseInfo(apiLog_, base, 1);
  DumpImageInfo(apiLog_, imageNum, images, 1);
  DumpConvInfo(apiLog_, convNum, convs, 1);
}

// Shared by BandOut and BandOut2, which test the category before calling. The index is repeated in
// the labels, so area 1 prints band_rect1 and clip_rect1, each as (left,top),(right,bottom).
void ApiTraceLog::Areas(int32_t areaNum, const AreaInfo* areas) const {
  char line[kErrorTextCapacity];
  if (areas == nullptr) {
    WriteLine(apiLog_, "\t p_area_info == NULL\n");
    return;
  }
  for (int32_t i = 0; i < areaNum; ++i) {
    const AreaInfo& a = areas[i];
    FormatTextCutTo(line, "\t p_area_info[%d]\n", i);
    WriteLine(apiLog_, line);
    FormatTextCutTo(line, "\t\t band_rect%d = {(%d,%d),(%d,%d)}\n", i, a.band_rect.left, a.band_rect.top,
                 a.band_rect.right, a.band_rect.bottom);
    WriteLine(apiLog_, line);
    FormatTextCutTo(line, "\t\t clip_rect%d = {(%d,%d),(%d,%d)}\n", i, a.clip_rect.left, a.clip_rect.top,
                 a.clip_rect.right, a.clip_rect.bottom);
    WriteLine(apiLog_, line);
  }
}

// Records just the addresses, strides and area indexes of the bitmaps; their pixels are dumped by
// BandData under a different category. A null bitmap array ends the record after the areas.
void ApiTraceLog::BandOut(int32_t areaNum, const AreaInfo* areas, int32_t bmpNum, const BandBmpInfo* bmps) const {
  if (!On(kDiagApiTrace)) return;
  char line[kErrorTextCapacity];
  WriteLine(apiLog_, "[TROV_BandOut]\n");
  Areas(areaNum, areas);
  if (bmps == nullptr) {
    WriteLine(apiLog_, "\t p_bandbmp_info == NULL\n");
    return;
  }
  WriteLine(apiLog_, "\t p_bandbmp_info\n");
  for (int32_t i = 0; i < bmpNum; ++i) {
    FormatTextCutTo(line, "\t\t [%d]\n", i);
    WriteLine(apiLog_, line);
    if (bmps[i].p_bits == nullptr)
      WriteLine(apiLog_, "\t\t\t p_bits = NULL\n");
    else {
      FormatTextCutTo(line, "\t\t\t p_bits = %X\n", Low32(bmps[i].p_bits));
      WriteLine(apiLog_, line);
    }
    FormatTextCutTo(line, "\t\t\t bytes_for_next_line%d = %d\n", i, bmps[i].bytes_for_next_line);
    WriteLine(apiLog_, line);
    FormatTextCutTo(line, "\t\t\t area_info_index%d = %d\n", i, bmps[i].area_info_index);
    WriteLine(apiLog_, line);
  }
}

void ApiTraceLog::BandOut2(const char* title, int32_t areaNum, const AreaInfo* areas, int32_t bmpNum,
                           const BandBmpInfo2* bmps, int32_t imageNum, const IMAGE_INFO* images) const {
  if (!On(kDiagApiTrace)) return;
  char line[kErrorTextCapacity];
  WriteLine(apiLog_, title);
  // The comparison covers the whole title including its newline. Any other title is logged alone,
  // without arguments, so changing the string at a caller also changes how much is traced.
  if (std::strcmp(title, "[TROV_BandOut2]\n") != 0) return;
  Areas(areaNum, areas);
  if (bmps == nullptr) {
    WriteLine(apiLog_, "\t p_bandbmp_info == NULL\n");
    return;
  }
  WriteLine(apiLog_, "\t p_bandbmp_info\n");
  for (int32_t i = 0; i < bmpNum; ++i) {
    FormatTextCutTo(line, "\t\t [%d]\n", i);
    WriteLine(apiLog_, line);
    if (bmps[i].pp_bits == nullptr) {
      WriteLine(apiLog_, "\t\t\t pp_bits = NULL\n");
    } else if (i < imageNum && images != nullptr) {
      WriteLine(apiLog_, "\t\t\t pp_bits\n");
      // pp_bits points to an array of channel pointers whose length is known only from the
      // matching image record. The clamp bounds the loop: a channel number of -1 prints none and
      // 25 prints 20.
      const int32_t channels = std::clamp(images[i].data_ch_num, 0, 20);
      for (int32_t c = 0; c < channels; ++c) {
        FormatTextCutTo(line, "\t\t\t\t [%d] = %X\n", c, Low32(bmps[i].pp_bits[c]));
        WriteLine(apiLog_, line);
      }
    } else {
      // With no image record for this index the number of channel pointers is unknown, so just the
      // first is read.
      FormatTextCutTo(line, "\t\t\t pp_bits[%d] = %X\n", 0, Low32(bmps[i].pp_bits[0]));
      WriteLine(apiLog_, line);
    }
    FormatTextCutTo(line, "\t\t\t bytes_for_next_line%d = %d\n", i, bmps[i].bytes_for_next_line);
    WriteLine(apiLog_, line);
    FormatTextCutTo(line, "\t\t\t area_info_index%d = %d\n", i, bmps[i].area_info_index);
    WriteLine(apiLog_, line);
  }
}

// Builds the name of a data file from the current page and repeat. A repeat below 1 drops the _r
// part and a negative channel drops the _c part: page 3, repeat 0, image 1, channel -1 ends in
// _p3_i1.dat, while repeat 2 and channel 0 give _p3_r2_i1_c0.dat. False means that no name was
// produced, and callers then skip the dump.
bool ApiTraceLog::DataFileName(char (&out)[kDiagPathCapacity], const char* prefix, int32_t image,
                               int32_t channel) const {
  int written;
  if (repeat_ >= 1)
    written = channel < 0 ? FormatTextTo(out, "%s_p%d_r%d_i%d.dat", prefix, page_, repeat_, image)
                          : FormatTextTo(out, "%s_p%d_r%d_i%d_c%d.dat", prefix, page_, repeat_, image, channel);
  else
    written = channel < 0 ? FormatTextTo(out, "%s_p%d_i%d.dat", prefix, page_, image)
                          : FormatTextTo(out, "%s_p%d_i%d_c%d.dat", prefix, page_, image, channel);
  return written > 0;
}

// The name holds no band number, so successive bands of a page and repeat are appended to one file
// per image. Bands must therefore arrive in order for the file to read as a continuous picture.
void ApiTraceLog::BandData(int32_t areaNum, const AreaInfo* areas, int32_t bmpNum, const BandBmpInfo* bmps) const {
  if (!On(kDiagInputImage) || areaNum < 1 || areas == nullptr || bmps == nullptr) return;
  // The first area sets the line count for all bitmaps: top 100 and bottom 164 give 64 lines. An
  // empty or inverted rectangle writes nothing.
  const int32_t lines = areas[0].band_rect.bottom - areas[0].band_rect.top;
  char name[kDiagPathCapacity];
  for (int32_t i = 0; i < bmpNum; ++i) {
    if (bmps[i].p_bits == nullptr || !DataFileName(name, bandDataPrefix_, i, -1)) continue;
    // Whole strides are written, including any padding, so a reader of the file needs
    // bytes_for_next_line. The offset is computed in 64 bits because line times stride can pass
    // the 32-bit range, as 40000 lines of 60000 bytes would.
    for (int32_t l = 0; l < lines; ++l)
      AppendTraceBytes(name, bmps[i].p_bits + static_cast<int64_t>(l) * bmps[i].bytes_for_next_line,
                       static_cast<size_t>(bmps[i].bytes_for_next_line));
  }
}

// Bitmap i is described by image i, so nothing is dumped unless the two counts are equal.
void ApiTraceLog::BandData2(int32_t areaNum, const AreaInfo* areas, int32_t bmpNum, const BandBmpInfo2* bmps,
                            int32_t imageNum, const IMAGE_INFO* images) const {
  if (!On(kDiagInputImage) || areaNum < 1 || areas == nullptr || bmps == nullptr || bmpNum != imageNum) return;
  const int32_t lines = areas[0].band_rect.bottom - areas[0].band_rect.top;
  char name[kDiagPathCapacity];
  for (int32_t i = 0; i < bmpNum; ++i) {
    if (bmps[i].pp_bits == nullptr) continue;
    const IMAGE_INFO& image = images[i];
    const bool wide = image.data_type < 0 && image.data_type >= -3; // the 16-bit forms
    // Bytes that one pixel takes when all its channels lie side by side: 4 channels make 4, or 8
    // in a 16-bit form.
    const int32_t c = std::clamp(image.data_ch_num, 0, 20) * (wide ? 2 : 1);
    // A pixel step smaller than a full pixel means the channels cannot be interleaved, so each
    // pointer is a plane with its own file. With 4 eight-bit channels, a step of 1 gives files _c0
    // to _c3, while a step of 4 gives one file without a channel part.
    const bool planes = image.bytes_for_next_pixel < c;
    const int32_t files = planes ? std::clamp(image.data_ch_num, 0, 20) : 1;
    for (int32_t k = 0; k < files; ++k) {
      // A missing plane is skipped and the remaining ones are still written under their own
      // channel numbers.
      if (bmps[i].pp_bits[k] == nullptr || !DataFileName(name, bandDataPrefix_, i, planes ? k : -1)) continue;
      for (int32_t l = 0; l < lines; ++l)
        AppendTraceBytes(name, bmps[i].pp_bits[k] + static_cast<int64_t>(l) * bmps[i].bytes_for_next_line,
                         static_cast<size_t>(bmps[i].bytes_for_next_line));
    }
  }
}

// The output bitmap may be null and is then logged as such; the input bitmap is read without a
// test and must exist.
void ApiTraceLog::IdfData1Input(const BandBmpInfo* out, const BandBmpInfo* in, int32_t inputColors) const {
  if (!On(kDiagPrivateApi)) return;
  char line[kErrorTextCapacity];
  WriteLine(apiLog_, "[TROV_PrvGetIDFData1]\n");
  FormatTextCutTo(line, "\tp_InBmp->area_info_index = %d\n", in->area_info_index);
  WriteLine(apiLog_, line);
  FormatTextCutTo(line, "\tp_InBmp->bytes_for_next_line = %d\n", in->bytes_for_next_line);
  WriteLine(apiLog_, line);
  FormatTextCutTo(line, "\tp_InBmp->p_bits = %X\n", Low32(in->p_bits));
  WriteLine(apiLog_, line);
  if (out == nullptr) {
    WriteLine(apiLog_, "\tp_OutBmp = NULL\n");
  } else {
    FormatTextCutTo(line, "\tp_OutBmp->area_info_index = %d\n", out->area_info_index);
    WriteLine(apiLog_, line);
    FormatTextCutTo(line, "\tp_OutBmp->bytes_for_next_line = %d\n", out->bytes_for_next_line);
    WriteLine(apiLog_, line);
    FormatTextCutTo(line, "\tp_OutBmp->p_bits = %X\n", Low32(out->p_bits));
    WriteLine(apiLog_, line);
  }
  FormatTextCutTo(line, "\tInput Color Num = %d\n", inputColors);
  WriteLine(apiLog_, line);
}

// Continues the record with sample pixels, input bytes left of the colon and output bytes right of
// it. Both structures must exist, though either p_bits may be null, which skips the output. The
// sizes are bytes per pixel: with inSize 3 and outSize 4, pixel 2 is read from input bytes 6 to 8
// and output bytes 8 to 11.
void ApiTraceLog::IdfData1Pixels(const BandBmpInfo* out, const BandBmpInfo* in, int32_t inSize, int32_t outSize,
                                 int32_t pixels) const {
  if (!On(kDiagPrivateApi) || out->p_bits == nullptr || in->p_bits == nullptr) return;
  char line[kErrorTextCapacity];
  FormatTextCutTo(line, "\tSize = %d pixel\n\n", pixels);
  WriteLine(apiLog_, line);
  // Only the bytes given and converted are shown: the input pixel's own bytes, up to four.
  const int32_t shownIn = std::min(inSize, 4);
  // At most 10 pixels are listed; for 25 pixels the size line still says 25 and a row of dots
  // follows the tenth.
  for (int32_t p = 0; p < std::min(pixels, kIdfPixelRows); ++p) {
    std::string row;
    char item[32];
    for (int32_t b = 0; b < shownIn; ++b) {
      FormatTextCutTo(item, "\t%d", in->p_bits[static_cast<int64_t>(p) * inSize + b]);
      row += item;
    }
    row += "\t:";
    for (int32_t b = 0; b < outSize; ++b) {
      FormatTextCutTo(item, "\t%d", out->p_bits[static_cast<int64_t>(p) * outSize + b]);
      row += item;
    }
    row += "\n";
    WriteLine(apiLog_, row.c_str());
  }
  if (pixels > kIdfPixelRows) WriteLine(apiLog_, "\t...\n");
}

// The first two pointers refer to single values, the last two to arrays that must hold count
// entries. Null is accepted for any of the four and printed as NULL.
void ApiTraceLog::IdfData2(const int32_t* lut0, const int32_t* lut255, const int32_t* sml0, const int32_t* sml255,
                           int32_t count) const {
  if (!On(kDiagPrivateApi)) return;
  char line[kErrorTextCapacity];
  WriteLine(apiLog_, "[TROV_PrvGetIDFData2]\n");
  // Both helpers capture the line buffer by reference and write it out before returning, so they
  // can share it.
  auto scalar = [&](const char* name, const int32_t* v) {
    if (v == nullptr)
      FormatTextCutTo(line, "\t %s = NULL\n", name);
    else
      FormatTextCutTo(line, "\t %s = %d\n", name, *v);
    WriteLine(apiLog_, line);
  };
  auto list = [&](const char* name, const int32_t* v) {
    if (v == nullptr) {
      FormatTextCutTo(line, "\t %s = NULL\n", name);
      WriteLine(apiLog_, line);
      return;
    }
    for (int32_t k = 0; k < count; ++k) {
      FormatTextCutTo(line, "\t %s[%d] = %d\n", name, k, v[k]);
      WriteLine(apiLog_, line);
    }
  };
  scalar("dg_lut0", lut0);
  scalar("dg_lut255", lut255);
  list("dg_sml0", sml0);
  list("dg_sml255", sml255);
}

// Shared body of the two callback loggers. The callers have already turned their categories into
// the text and data flags, so only the master switch is tested here. The text is gathered in one
// string and written with a single call, which keeps the record of a callback in one piece.
void ApiTraceLog::Callback(const char* logPath, const char* title, bool text, bool data, void** ppData,
                           int32_t inkNum, const int32_t* inkOrder, const TROV_RECT* rect, int32_t bitPerPixel,
                           int32_t bytesForNextLine, int32_t layer) const {
  if (log_.View().trace_on == 0) return;
  char line[kErrorTextCapacity];
  if (text) {
    std::string block = title;
    for (int32_t c = 0; c < inkNum && ppData != nullptr; ++c) {
      FormatTextCutTo(line, "\t pp_data[%d] = %X\n", c, Low32(ppData[c]));
      block += line;
    }
    FormatTextCutTo(line, "\t ink_num = %d\n", inkNum);
    block += line;
    block += "\t p_ink_order = ";
    // A null ink order leaves the list blank, but the line is still finished below.
    for (int32_t c = 0; c < inkNum && inkOrder != nullptr; ++c) {
      FormatTextCutTo(line, "%d ", inkOrder[c]);
      block += line;
    }
    block += "\n";
    if (rect != nullptr) {
      FormatTextCutTo(line, "\t p_data_rect = {left = %d, top = %d, right = %d, bottom = %d}\n", rect->left, rect->top,
                   rect->right, rect->bottom);
      block += line;
    }
    FormatTextCutTo(line, "\t bit_per_pixel = %d\n\t bytes_for_next_line = %d\n\t layer_number = %d\n\n", bitPerPixel,
                 bytesForNextLine, layer);
    block += line;
    WriteLine(logPath, block.c_str());
  }
  // The rectangle supplies the number of lines and the stride their length, so pixels are dumped
  // only when both are usable.
  if (data && ppData != nullptr && rect != nullptr && bytesForNextLine > 0) {
    char name[kDiagPathCapacity];
    for (int32_t c = 0; c < inkNum; ++c) {
      // Names carry the layer as _g where band files carry the image as _i: page 3, layer 1, ink 2
      // without a repeat ends in _p3_g1_c2.dat. The ink number is the position in ppData, not the
      // value found in inkOrder.
      const int written =
          repeat_ >= 1 ? FormatTextTo(name, "%s_p%d_r%d_g%d_c%d.dat", callbackDataPrefix_, page_, repeat_, layer, c)
                       : FormatTextTo(name, "%s_p%d_g%d_c%d.dat", callbackDataPrefix_, page_, layer, c);
      if (written <= 0 || ppData[c] == nullptr) continue;
      const auto* bytes = static_cast<const uint8_t*>(ppData[c]);
      // The bottom edge is exclusive, so top 0 and bottom 8 write 8 lines. They are appended, and
      // later callbacks for the same page, repeat, layer and ink extend the same file.
      for (int32_t l = 0; l < rect->bottom - rect->top; ++l)
        AppendTraceBytes(name, bytes + static_cast<int64_t>(l) * bytesForNextLine, static_cast<size_t>(bytesForNextLine));
    }
  }
}

// Text and pixels follow separate categories here, so either can be traced without the other.
void ApiTraceLog::HalftoneCallback(void** ppData, int32_t inkNum, const int32_t* inkOrder, const TROV_RECT* rect,
                                   int32_t bitPerPixel, int32_t bytesForNextLine, int32_t layer) const {
  Callback(htoLog_, "CallBack_Halftone\n", log_.IsOn(kDiagApiTrace), log_.IsOn(kDiagInputImage), ppData, inkNum,
           inkOrder, rect, bitPerPixel, bytesForNextLine, layer);
}

// A single category governs both the text and the pixels, so they are switched on and off
// together.
void ApiTraceLog::InkAmountCallback(void** ppData, int32_t inkNum, const int32_t* inkOrder, const TROV_RECT* rect,
                                    int32_t bitPerPixel, int32_t bytesForNextLine, int32_t layer) const {
  const bool on = log_.IsOn(kDiagPrivateApi);
  Callback(ikoLog_, "CallBack_InkAmount\n", on, on, ppData, inkNum, inkOrder, rect, bitPerPixel, bytesForNextLine,
           layer);
}

} // namespace pipeline
