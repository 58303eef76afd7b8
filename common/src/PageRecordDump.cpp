#include "common/PageRecordDump.h"

#include <cstdarg>
#include <string>

#include "common/FormatText.h"
#include "common/TraceFile.h"

namespace {

constexpr size_t kLineCapacity = 2048;
constexpr int32_t kValuesPerRow = 16;
constexpr int32_t kMaxRows = 10;

class DumpWriter {
public:
  DumpWriter(const char* path, int depth) : path_(path), depth_(depth) {}

  void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[kLineCapacity];
    va_list args;
    va_start(args, format);
    int written = FormatTextV(text, sizeof text, format, args);
    va_end(args);
    if (written >= 0) WriteTraceOnce(path_, text, depth_);
  }

  // The label, "%d " per value ("(NULL) " per value for a missing array) and a line break.
  void IntList(const char* label, const int32_t* values, int32_t count) {
    std::string text(label);
    char value[16];
    for (int32_t i = 0; i < count; ++i) {
      if (values == nullptr) {
        text += "(NULL) ";
      } else {
        FormatText(value, sizeof value, "%d ", static_cast<int>(values[i]));
        text += value;
      }
    }
    text += '\n';
    WriteTraceOnce(path_, text.c_str(), depth_);
  }

  void Raw(const std::string& text) { WriteTraceOnce(path_, text.c_str(), depth_); }

private:
  const char* path_;
  int depth_;
};

void DumpOutGroups(DumpWriter& out, const BASE_INFO& base) {
  out.Line("\t\t out_group_info_num = %d\n", base.out_group_info_num);
  if (base.p_out_group_info == nullptr) {
    out.Line("\t\t p_out_group_info = NULL\n");
    return;
  }
  out.Line("\t\t p_out_group_info\n");
  for (int32_t i = 0; i < base.out_group_info_num; ++i) {
    const OUTGROUP& group = base.p_out_group_info[i];
    out.Line("\t\t\t [%d]\n", i);
    out.Line("\t\t\t\t out_ink_num = %d\n", group.out_ink_num);
    out.IntList("\t\t\t\t p_out_ink_code = ", group.p_out_ink_code, group.out_ink_num);
    out.Line("\t\t\t\t use_conv_num = %d\n", group.use_conv_num);
    out.IntList("\t\t\t\t p_use_conv_index = ", group.p_use_conv_index, group.use_conv_num);
  }
}

void DumpColorConvChannels(DumpWriter& out, const BASE_INFO& base) {
  out.Line("\t\t color_conv_ch_info_num = %d\n", base.color_conv_ch_info_num);
  if (base.p_color_conv_ch_info == nullptr) {
    out.Line("\t\t p_color_conv_ch_info = NULL\n");
    return;
  }
  for (int32_t i = 0; i < base.color_conv_ch_info_num; ++i) {
    const CCC& entry = base.p_color_conv_ch_info[i];
    out.Line("\t\t p_color_conv_ch_info[%d]\n", i);
    out.Line("\t\t\t image_index = %d\n", entry.image_index);
    out.Line("\t\t\t color_conv_index_value_num = %d\n", entry.color_conv_index_value_num);
    out.IntList("\t\t\t p_conv_info_index = ", entry.p_conv_info_index, entry.color_conv_index_value_num);
    out.IntList("\t\t\t p_color_conv_ch_value = ", entry.p_color_conv_ch_value, entry.color_conv_index_value_num);
  }
}

// At most 10 rows of 16 values, the first row after the label, each later row on its own
// continuation line; a note when values were left out.
void DumpCustomValues(DumpWriter& out, const TROV_CUSTOM_PARAM& param) {
  if (param.the_value == nullptr) {
    out.Line("\t\t\t\t the_value = NULL\n");
    return;
  }
  const bool doubles = param.param_id == kCustomParamDutyF64;
  const int32_t shown = param.num < kValuesPerRow * kMaxRows ? param.num : kValuesPerRow * kMaxRows;
  std::string row = "\t\t\t\t the_value = ";
  char value[64];
  for (int32_t i = 0; i < shown; ++i) {
    if (i > 0 && i % kValuesPerRow == 0) {
      out.Raw(row + '\n');
      row = "\t\t\t\t\t\t ";
    }
    if (doubles)
      FormatText(value, sizeof value, "%f ", static_cast<const double*>(param.the_value)[i]);
    else
      FormatText(value, sizeof value, "%d ", static_cast<int>(static_cast<const int32_t*>(param.the_value)[i]));
    row += value;
  }
  out.Raw(row + '\n');
  if (param.num > kValuesPerRow * kMaxRows) out.Line("\t\t\t\t\t\t ...(more data exist)\n");
}

} // namespace

void DumpBaseInfo(const char* path, const BASE_INFO* baseInfo, int depth) {
  DumpWriter out(path, depth);
  if (baseInfo == nullptr) {
    out.Line("\t p_base_info == NULL\n");
    return;
  }
  out.Line("\t p_base_info\n");
  out.Line("\t\t paper_size_id = %d\n", baseInfo->paper_size_id);
  out.Line("\t\t paper_size_x = %d\n", baseInfo->paper_size_x);
  out.Line("\t\t paper_size_y = %d\n", baseInfo->paper_size_y);
  DumpOutGroups(out, *baseInfo);
  DumpColorConvChannels(out, *baseInfo);
}

void DumpImageInfo(const char* path, int32_t imageInfoNum, const IMAGE_INFO* imageInfo, int depth) {
  DumpWriter out(path, depth);
  if (imageInfo == nullptr) {
    out.Line("\t p_image_info = NULL\n");
    return;
  }
  out.Line("\t image_info_num = %d\n", imageInfoNum);
  out.Line("\t p_image_info\n");
  for (int32_t i = 0; i < imageInfoNum; ++i) {
    const IMAGE_INFO& image = imageInfo[i];
    out.Line("\t\t [%d]\n", i);
    out.Line("\t\t\t image_res_x = %d\n", image.image_res_x);
    out.Line("\t\t\t image_res_y = %d\n", image.image_res_y);
    out.Line("\t\t\t image_size_x = %d\n", image.image_size_x);
    out.Line("\t\t\t image_size_y = %d\n", image.image_size_y);
    out.Line("\t\t\t data_type = %d\n", image.data_type);
    out.Line("\t\t\t data_ch_num = %d\n", image.data_ch_num);
    if (image.p_data_ch_code == nullptr)
      out.Line("\t\t\t data_ch_code = NULL\n");
    else
      out.IntList("\t\t\t data_ch_code = ", image.p_data_ch_code, image.data_ch_num);
    out.Line("\t\t\t bytes_for_next_pixel = %d\n", image.bytes_for_next_pixel);
  }
}

void DumpConvInfo(const char* path, int32_t convInfoNum, const TROV_CONVERT_INFO* convInfo, int depth) {
  DumpWriter out(path, depth);
  if (convInfo == nullptr) {
    out.Line("\t p_conv_info == NULL\n");
    return;
  }
  out.Line("\t conv_info_num = %d\n", convInfoNum);
  out.Line("\t p_conv_info\n");
  for (int32_t i = 0; i < convInfoNum; ++i) {
    const TROV_CONVERT_INFO& conv = convInfo[i];
    out.Line("\t\t [%d]\n", i);
    out.Line("\t\t\t image_index = %d\n", conv.image_index);
    out.Line("\t\t\t out_ink_num = %d\n", conv.out_ink_num);
    if (conv.p_out_ink_code == nullptr)
      out.Line("\t\t\t p_out_ink_code = NULL\n");
    else
      out.IntList("\t\t\t p_out_ink_code = ", conv.p_out_ink_code, conv.out_ink_num);
    out.Line("\t\t\t color_reproduction = %d\n", conv.color_reproduction);
    if (conv.custom_param_num == 0) {
      out.Line("\t\t\t custom_param_num = 0\n");
      continue;
    }
    out.Line("\t\t\t custom_param_num =  %d\n", conv.custom_param_num);
    for (int32_t k = 0; k < conv.custom_param_num; ++k) {
      out.Line("\t\t\t p_custom_param[%d]\n", k);
      if (conv.p_custom_param == nullptr) break;
      const TROV_CUSTOM_PARAM& param = conv.p_custom_param[k];
      out.Line("\t\t\t\t id =  %d\n", param.param_id);
      out.Line("\t\t\t\t num = %d\n", param.num);
      DumpCustomValues(out, param);
    }
  }
}
