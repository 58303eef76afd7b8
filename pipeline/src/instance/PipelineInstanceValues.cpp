// Value reads and stores, the print-mode queries and the IDF data conversions.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "PipelineInstance.h"
#include "TdffCodeToResult.h"
#include "TrovMessages.h"
#include "TrovParamIds.h"

namespace pipeline {

namespace {

// With this spool type kGeoEdgeAvailable is held at 0: SetValue clears its first byte after a
// print mode index is stored, and GetPmInfoValue reports 0 for it whatever the mode holds.
constexpr int32_t kSpoolTypeCommandLanguage = 5;
constexpr uint32_t kNotSupportDetail = 0x3200;
constexpr int32_t kIdfPublicCount = 315;

bool IsInkList(int32_t id) {
  return id == paramid::kInksetAllSrc || id == paramid::kInksetColorSrc || id == paramid::KXIDS32_PRT_INKSET_ALL ||
         id == paramid::kInksetColor;
}

// How many pixels from `first` on (at most `pixels`) equal the one at `first`. They all do exactly
// as far as the bytes repeat with the pixel's size as their period.
size_t EqualPixelsFrom(const uint8_t* first, size_t pixels, size_t size) {
  // The run is compared with itself shifted by one pixel, eight bytes at a time and then byte by
  // byte. `pixels` must be at least 1, as the limit below would otherwise wrap.
  const uint8_t* next = first + size;
  // One pixel less than the run, so that the last byte read through `next` is the run's own last
  // byte.
  const size_t limit = (pixels - 1) * size;
  size_t i = 0;
  for (uint64_t a = 0, b = 0; i + 8 <= limit; i += 8) {
    std::memcpy(&a, first + i, 8);
    std::memcpy(&b, next + i, 8);
    // `i` stays at the start of the differing word, and the byte loop below finds the exact place.
    // That loop also covers a tail shorter than eight bytes.
    if (a != b) break;
  }
  while (i < limit && first[i] == next[i]) ++i;
  // The division drops a pixel that matches only in part. With 3-byte pixels and the first
  // difference at i = 7, the result is 1 + 7 / 3 = 3 equal pixels.
  return 1 + i / size;
}

// `count` copies of a pixel of `size` bytes, each copy doubling what is written.
void FillWithPixel(uint8_t* out, const uint8_t* pixel, size_t size, size_t count) {
  // The first copy is written unconditionally, so `count` must be at least 1.
  std::memcpy(out, pixel, size);
  const size_t total = size * count;
  for (size_t filled = size; filled < total;) {
    // Source and target of the copy never overlap because n is at most `filled`. For 5 pixels of 3
    // bytes the filled length goes 3, 6, 12 and then 15, the last step being cut to the 3 bytes
    // left.
    const size_t n = std::min(filled, total - filled);
    std::memcpy(out + filled, out, n);
    filled += n;
  }
}

} // namespace

TrovResult PipelineInstance::GetValue(int32_t publicId, void* value, int32_t* valueNum) {
  ClearText();
  if (TrovResult refused = order_.Check(kEventGet, 0); refused != TROV_OK) return refused;
  if (valueNum == nullptr) {
    Message(msg::kGetValueNumNull);
    return TROV_ERR_PARAM_NOT_SUPPORT;
  }
  int32_t internal = 0;
  if (TrovResult result = store_.ConvertParamID(publicId, &internal); result != TROV_OK) {
    Message(msg::kParamIdConvert);
    return result;
  }
  return store_.GetValues(internal, value, valueNum, true);
}

TrovResult PipelineInstance::SetValue(int32_t publicId, const void* value, int32_t valueNum) {
  ClearText();
  if (TrovResult refused = order_.Check(kEventSet, 0); refused != TROV_OK) return refused;
  // A count of zero passes here and is left to the store, while PrvSetValue refuses it.
  if (valueNum < 0) {
    MessageF(msg::kSetValueNum, valueNum);
    return TROV_ERR_PARAM_OUTRANGE;
  }
  JobControllerInterface* controller = Controller();
  if (controller == nullptr) {
    Message(msg::kJobCtrlNull);
    return TROV_ERR_INTERNAL;
  }
  int32_t internal = 0;
  if (TrovResult result = store_.ConvertParamID(publicId, &internal); result != TROV_OK) return result;
  const TrovResult result = store_.SetValue(internal, value, valueNum, true);
  // The store explains some refusals in its own message, which is handed on only when it has text.
  if (result != TROV_OK && store_.Message()[0] != '\0') Message(store_.Message());
  // The controller is told of a change even when the store returned an error.
  controller->SetValueChanged(1);
  if (spoolType_ == kSpoolTypeCommandLanguage && internal == paramid::kPrintModeIndex) {
    void* data = nullptr;
    if (table_.GetValuePointer(paramid::kGeoEdgeAvailable, &data, false) == TROV_OK && data != nullptr)
      std::memset(data, 0, 1);
  }
  return result;
}

TrovResult PipelineInstance::EnumPmIndex(int32_t* indexes, int32_t* dataNum) {
  ClearText();
  if (TrovResult refused = order_.Check(kEventEnumPmIndex, 0); refused != TROV_OK) return refused;
  if (dataNum == nullptr) {
    Message(msg::kDataNumNull);
    return TROV_ERR_PARAM_NOT_SUPPORT;
  }
  return store_.EnumPrintModes(indexes, dataNum);
}

TrovResult PipelineInstance::EnumPmInfoID(int32_t* ids, int32_t* dataNum) {
  ClearText();
  if (TrovResult refused = order_.Check(kEventEnumPmInfoId, 0); refused != TROV_OK) return refused;
  if (dataNum == nullptr) {
    Message(msg::kDataNumKxNull);
    return TROV_ERR_PARAM_NOT_SUPPORT;
  }
  if (*dataNum < 0) return TROV_ERR_PARAM_OUTRANGE;
  // `*dataNum` is the capacity on entry and the id count on return, so the capacity is saved
  // before the call overwrites it.
  const int32_t capacity = *dataNum;
  const TrovResult result = TdffCodeToResult(resource_.Primary().GetPmInfoIdList(ids, capacity, dataNum));
  // With null `ids` the caller gets just the count, and there is nothing to map.
  if (result != TROV_OK || ids == nullptr) return result;
  // Only the ids the resource filled are mapped.
  const int32_t filled = std::min(capacity, *dataNum);
  // The resource delivers internal ids, which are replaced in place by their public ones.
  for (int32_t i = 0; i < filled; ++i) {
    const ParamEntry* entry = table_.FindEntry(ids[i]);
    // One id without a public counterpart fails the whole list. The count goes back as 0, though
    // ids before it have already been replaced in the buffer.
    if (entry == nullptr || entry->internal_id == 0 || entry->public_id < 0) {
      *dataNum = 0;
      return TROV_ERR_INTERNAL;
    }
    ids[i] = entry->public_id;
  }
  return TROV_OK;
}

TrovResult PipelineInstance::GetPmInfoValue(int32_t pmIndex, int32_t publicId, int32_t* value, int32_t* dataNum) {
  ClearText();
  if (TrovResult refused = order_.Check(kEventPmInfoValue, 0); refused != TROV_OK) return refused;
  if (dataNum == nullptr) {
    Message(msg::kDataNumKxNull);
    return TROV_ERR_PARAM_NOT_SUPPORT;
  }
  int32_t internal = 0;
  if (TrovResult result = store_.ConvertParamID(publicId, &internal); result != TROV_OK) {
    Message(msg::kPmInfoWrongId);
    return result;
  }
  TrovResult result;
  if (IsInkList(internal)) {
    // Read as at most 20 codes: a longer list fails as its read does.
    int32_t codes[TROV_INK_NUM_MAX] = {};
    int32_t count = 0;
    result = resource_.ReadPmValue(pmIndex, internal, codes, TROV_INK_NUM_MAX, &count);
    if (result == TROV_OK) {
      int32_t n = 0;
      // Negative codes are unused places and are not counted: {0, -1, 3} gives n = 2, and the
      // caller receives {0, 3}.
      for (int32_t i = 0; i < std::min(count, TROV_INK_NUM_MAX); ++i) n += codes[i] >= 0 ? 1 : 0;
      // A null `value` serves as a size query: it gets the same buffer-size error as a short
      // buffer, with the needed count in `*dataNum`.
      if (value == nullptr || *dataNum < n) {
        *dataNum = n;
        result = TROV_ERR_BUFFER_SIZE;
      } else {
        int32_t k = 0;
        for (int32_t i = 0; i < std::min(count, TROV_INK_NUM_MAX); ++i)
          if (codes[i] >= 0) value[k++] = codes[i];
        *dataNum = n;
      }
    }
  } else {
    result = resource_.ReadPmValue(pmIndex, internal, value, *dataNum, dataNum);
  }
  if (result == TROV_OK && spoolType_ == kSpoolTypeCommandLanguage && internal == paramid::kGeoEdgeAvailable &&
      value != nullptr)
    value[0] = 0;
  // The low 16 bits alone are compared, so the upper bits of the result do not matter.
  if ((result & 0xFFFFu) == kNotSupportDetail && result != TROV_OK) Message(msg::kPmInfoWrongModeOrId);
  return result;
}

TrovResult PipelineInstance::PrvGetValue(int32_t id, void* value, int32_t* valueNum) {
  ClearText();
  if (TrovResult refused = order_.Check(kEventGet, 0); refused != TROV_OK) return refused;
  if (valueNum == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  // The id is already internal, so unlike GetValue there is no conversion, and the store's last
  // argument is false instead of true.
  return store_.GetValues(id, value, valueNum, false);
}

TrovResult PipelineInstance::PrvSetValue(int32_t id, const void* value, int32_t valueNum) {
  ClearText();
  if (TrovResult refused = order_.Check(kEventSet, 0); refused != TROV_OK) return refused;
  if (value == nullptr) {
    Message(msg::kPrvValueNull);
    return TROV_ERR_PARAM_NOT_SUPPORT;
  }
  if (valueNum <= 0) {
    MessageF(msg::kPrvValueNum, valueNum);
    return TROV_ERR_PARAM_OUTRANGE;
  }
  return store_.SetValue(id, value, valueNum, false);
}

TrovResult PipelineInstance::IdfData1(BandBmpInfo* out, const BandBmpInfo* in, IdfData1Run* run) {
  if (run == nullptr) return TROV_ERR_PARAM;
  *run = IdfData1Run{};
  // `run` has been reset by now, so a refused call leaves no values of an earlier one in it.
  if (TrovResult refused = order_.Check(kEventIdfData, 0); refused != TROV_OK) return refused;
  const CPRTInfoSet& page = CurrentPage();
  int32_t source = -1;
  // There is no early exit: if several images have a matching type, the last one is the source.
  for (int32_t i = 0; i < page.imageNum; ++i) {
    const int32_t type = page.images[static_cast<size_t>(i)].data_type;
    if (type == 1 || type == 2 || type == -1 || type == -2) source = i;
  }
  const int32_t inSize = source >= 0 ? page.images[static_cast<size_t>(source)].bytes_for_next_pixel : 0;
  int32_t outSize = -1;
  for (int32_t c = 0; c < page.convNum; ++c)
    if (page.convs[static_cast<size_t>(c)].image_index == source) outSize = page.convs[static_cast<size_t>(c)].out_ink_num;
  // No conversion of the page names the source image, so D is taken as the number of source inks.
  if (outSize < 0) {
    std::vector<int32_t> inks;
    ReadInts(paramid::kInksetAllSrc, inks);
    outSize = static_cast<int32_t>(inks.size());
  }
  trace_.IdfData1Input(out, in, outSize);
  if (inSize <= 0) return TROV_ERR_INTERNAL;
  // The sizes are recorded before the buffers and D are checked, so the caller has them even when
  // those checks fail.
  run->record = true;
  run->inSize = inSize;
  run->outSize = outSize;
  if (out->p_bits == nullptr || in->p_bits == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  // The upper bound keeps the copies of D bytes within `scratch`.
  if (outSize < 1 || outSize > TROV_INK_NUM_MAX) return TROV_ERR_PARAM_OUTRANGE;
  const int32_t pixels = in->bytes_for_next_line / inSize;
  run->pixels = pixels;
  TrovResult result = TROV_OK;
  // The module writes one byte per source ink, which can be more than D: each pixel is converted
  // into scratch and only its D bytes are copied out.
  // The conversion is a table lookup of the pixel alone, so a run of equal pixels takes the first
  // one's bytes: a chart canvas is long runs of one colour. A run is found ahead of the output only
  // where writing the output cannot reach input not yet read; otherwise pixel by pixel, the last
  // pixel kept aside as the output may overwrite the input.
  const size_t inBytes = static_cast<size_t>(inSize);
  const size_t outBytes = static_cast<size_t>(outSize);
  const size_t count = pixels > 0 ? static_cast<size_t>(pixels) : 0;
  const auto inStart = reinterpret_cast<uintptr_t>(in->p_bits);
  const auto outStart = reinterpret_cast<uintptr_t>(out->p_bits);
  const bool apart = outStart + count * outBytes <= inStart || inStart + count * inBytes <= outStart;
  // When the output starts no later than the input and its pixels are no wider, the output of the
  // first k pixels ends at or before input pixel k. Converting 4 bytes to 3 in place therefore
  // never touches unread input.
  const bool runsAhead = apart || (outStart <= inStart && outBytes <= inBytes);
  uint8_t scratch[TROV_INK_NUM_MAX];
  std::vector<uint8_t> previous;
  for (size_t p = 0; p < count && result == TROV_OK;) {
    const uint8_t* pixel = in->p_bits + p * inBytes;
    if (previous.empty() || std::memcmp(previous.data(), pixel, inBytes) != 0) {
      // Bytes the module leaves unwritten come out as 0 rather than as those of the previous
      // pixel.
      std::memset(scratch, 0, sizeof scratch);
      result = GetIDFData1(scratch, pixel);
      if (result != TROV_OK) break;
      previous.assign(pixel, pixel + inBytes);
    }
    // This `run` is a pixel count of at least 1, so the loop always advances. It hides the
    // parameter of the same name within the loop.
    const size_t run = runsAhead ? EqualPixelsFrom(pixel, count - p, inBytes) : 1;
    FillWithPixel(out->p_bits + p * outBytes, scratch, outBytes, run);
    p += run;
  }
  return result;
}

TrovResult PipelineInstance::IdfData2(int32_t* lut0, int32_t* lut255, int32_t* sml0, int32_t* sml255) {
  if (TrovResult refused = order_.Check(kEventIdfData, 0); refused != TROV_OK) return refused;
  int32_t count = 0;
  int32_t internal = 0;
  // The read with a null value asks for the element count alone. If the id does not convert, the
  // count passed on stays 0.
  if (store_.ConvertParamID(kIdfPublicCount, &internal) == TROV_OK) store_.GetValues(internal, nullptr, &count, true);
  const TrovResult result = GetIDFData2(lut0, lut255, sml0, sml255, count);
  // After a failure the trace is given a count of 0, as the tables may not have been filled.
  trace_.IdfData2(lut0, lut255, sml0, sml255, result == TROV_OK ? count : 0);
  return result;
}

} // namespace pipeline
