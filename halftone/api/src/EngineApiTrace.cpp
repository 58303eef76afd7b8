// The trace lines of the engine calls: record blocks, pointer and value lists, by operation.
#include "EngineApiTrace.h"

#include <algorithm>
#include <cstring>

namespace halftone {
namespace {

// Lists read at most the 40 row slots a controller hands over.
int64_t Slots(int64_t rows, int64_t perRow) { return std::clamp<int64_t>(rows * perRow, 0, 40); }

} // namespace

EngineCall::EngineCall(ApiTrace* trace, const char* name) : trace_(trace != nullptr && trace->On() ? trace : nullptr) {
  if (trace_ != nullptr) trace_->Header(name);
}

int32_t EngineCall::Return(int32_t code, EngineApi& api, bool plain) {
  if (trace_ == nullptr) return code;
  if (code == 0 || plain) {
    trace_->ReturnCode(static_cast<uint32_t>(code));
  } else {
    int32_t detail = 0;
    api.GetDetailError(&detail);
    trace_->ReturnCodeDetail(static_cast<uint32_t>(code), detail);
  }
  return code;
}

void TraceCreateRecords(ApiTrace& t, const EngineImageRecord* image, const EngineHalftoneRecord* h,
                        const EngineOptionRecord* o, int64_t userColorBytes, int32_t mode, int32_t areas) {
  const int32_t d = t.depth - 1;
  std::string s;
  if (image == nullptr) {
    s += t.Piece("\t\t image = NULL\n");
  } else {
    s += t.Piece("\t\t image\n") + t.Printf("\t\t\t input_type = %d", image->input_type);
    s += t.Printf(", element_size = %d", image->element_size) + t.Printf(", pixel_offset = %d", image->pixel_offset);
    s += t.Printf(", intent_offset = %d", image->intent_offset) + t.Printf(", h_size_max = %d", image->h_size_max);
    s += image->image_normalize == VEX_CPR_IMAGE_NOT_NORMALIZE ? std::string(", image_normalize = VEX_CPR_IMAGE_NOT_NORMALIZE\n")
         : image->image_normalize == VEX_CPR_IMAGE_NORMALIZE
             ? std::string(", image_normalize = VEX_CPR_IMAGE_NORMALIZE\n")
             : t.Printf(", image_normalize = Unknown(%d)\n", image->image_normalize);
  }
  if (h == nullptr) {
    s += t.Piece("\t\t halftone = NULL\n");
  } else {
    s += t.Piece("\t\t halftone\n") + t.Printf("\t\t\t output_type = %d", h->output_type);
    s += t.Printf(", media_type = %d", h->media_type) + t.Printf(", intent_type = %d", h->intent_type);
    s += t.Printf(", cm_sub_type = %d", h->cm_sub_type) + t.Printf(", ht_type = %d\n", h->ht_type);
    s += t.Printf("\t\t\t h_resolution = %d", h->h_resolution) + t.Printf(", v_resolution = %d", h->v_resolution);
    s += t.Printf(", bit_per_color = %d", h->bit_per_color) + t.Printf(", ht_sub_type = %d", h->ht_sub_type);
    s += t.Printf(", h_expansion = %d", h->h_expansion) + t.Printf(", v_expansion = %d\n", h->v_expansion);
  }
  if (o == nullptr) {
    s += t.Piece("\t\t option = NULL\n");
  } else {
    const ColorAdjust& c = o->color_adj;
    const AbwpAdjust& a = o->abwp_adj;
    s += t.Piece("\t\t option\n") + t.Piece("\t\t color_adj\n", 1);
    s += t.Piece("", 0) + std::string(static_cast<size_t>(d + 1), '\t') + "\t\t\t gamma = " + std::to_string(c.gamma);
    s += ", brightness = " + std::to_string(c.brightness) + ", contrast; = " + std::to_string(c.contrast);
    s += ", saturation = " + std::to_string(c.saturation) + ", r_strength = " + std::to_string(c.r_strength);
    s += ", g_strength = " + std::to_string(c.g_strength) + ", b_strength = " + std::to_string(c.b_strength) + "\n";
    s += t.Piece("\t\t abwp_adj\n", 1);
    s += std::string(static_cast<size_t>(d + 1), '\t') + "\t\t\t circle_x = " + std::to_string(a.circle_x);
    s += ", circle_y = " + std::to_string(a.circle_y) + ", mono_gamma = " + std::to_string(a.mono_gamma);
    s += ", mono_brightness = " + std::to_string(a.mono_brightness) + ", mono_contrast = " + std::to_string(a.mono_contrast);
    s += ", shadow_tonality = " + std::to_string(a.shadow_tonality);
    s += ", highlight_tonality = " + std::to_string(a.highlight_tonality) + ", max_od = " + std::to_string(a.max_od);
    s += ", highlight_point = " + std::to_string(a.highlight_point) + "\n";
    const uint8_t* id = o->printer_id;
    int64_t idBytes = 3, idShown = 4;
    if (id != nullptr && id[0] == ' ') idBytes = idShown = id[1] + 2;
    if (id != nullptr && id[0] == '0') idBytes = idShown = (id[1] | id[2] << 8) + 3;
    s += t.List("printer_id", id, idShown, idBytes, d + 3, ListForm::kByteHex);
    s += t.List("calib_table", o->calib_table, 5, 4, d + 3, ListForm::kByte);
    s += t.List("multi_duty", o->multi_duty, kDutyEntries, kDutyEntries, d + 3, ListForm::kInt32);
    // Five i32 of the user colour block, as far as the block holds them.
    int32_t user[5] = {};
    if (o->user_spec_color != nullptr)
      std::memcpy(user, o->user_spec_color, static_cast<size_t>(std::clamp<int64_t>(userColorBytes, 0, sizeof user)));
    s += t.List("user_spec_color", o->user_spec_color != nullptr ? user : nullptr, 5, 4, d + 3, ListForm::kInt32);
  }
  s += t.Printf("\t\t mode = %d\n", mode) + t.Printf("\t\t area_num = %d\n", areas);
  t.Write(s);
}

void TraceJobSetting(ApiTrace& t, const VEX_CPR_JOB_SETTING& j) {
  std::string s = t.Piece("\t\t VEX_CPR_JOB_SETTING");
  s += "InkElement : " + std::to_string(j.InkElement) + ", SlutTableType : " + std::to_string(j.SlutTableType);
  s += ", GridTableType : " + std::to_string(j.GridTableType) + ", DitherOrderType : " + std::to_string(j.DitherOrderType);
  s += ", DitherOutbit : " + std::to_string(j.DitherOutbit) + ", SmlDirectCalib : " + std::to_string(j.SmlDirectCalib);
  s += ", SmlOrderType : " + std::to_string(j.SmlOrderType) + ", SmlOutdot : " + std::to_string(j.SmlOutdot) + " \n";
  t.Write(s);
}

void TraceHalftoneArgs(ApiTrace& t, const uint8_t* const* in, const uint8_t* const* intent, uint8_t* const* out,
                       const int32_t* table, int32_t hSize, int32_t hOffset, int32_t vSize, int32_t vPosition) {
  const int32_t d = t.depth;
  std::string s;
  s += in != nullptr ? t.List("input_buffer", in, Slots(vSize, t.inChannelCount), 40, d, ListForm::kPointer)
                     : t.Piece("\t input_buffer = NULL\n");
  s += intent != nullptr ? t.List("intent_data", intent, Slots(vSize, 1), 2, d, ListForm::kPointer)
                         : t.Piece("\t intent_data = NULL\n");
  s += out != nullptr ? t.List("output_buffer", out, Slots(vSize, t.outInkCount), 40, d, ListForm::kPointer)
                      : t.Piece("\t output_buffer = NULL\n");
  s += table != nullptr ? t.Printf(", generate_flag = %d", *table) : t.Piece("\t generate_flag = NULL");
  s += t.Printf(", h_size = %d", hSize) + t.Printf(", h_offset = %d", hOffset) + t.Printf(", v_size = %d", vSize);
  s += t.Printf(", v_position = %d\n", vPosition);
  t.Write(s);
}

void TraceConvertArgs(ApiTrace& t, void* const* out, const int32_t* start, const int32_t* size,
                      const uint8_t* const* in, const uint8_t* const* intent, int32_t hSize, int32_t hOffset,
                      int32_t vSize, int32_t vPosition) {
  const int32_t d = t.depth;
  std::string s;
  s += out != nullptr ? t.List("ink_buffer", out, Slots(vSize, t.outInkCount), 40, d, ListForm::kPointer)
                      : t.Piece("\t ink_buffer = NULL\n");
  s += start != nullptr ? t.Printf(", start_offset = %d", *start) : t.Piece("\t start_offset = NULL\n");
  s += size != nullptr ? t.Printf(", data_size = %d", *size) : t.Piece("\t data_size = NULL\n");
  s += in != nullptr ? t.List("input_buffer", in, Slots(vSize, t.inChannelCount), 40, d, ListForm::kPointer)
                     : t.Piece("\t input_buffer = NULL\n");
  s += intent != nullptr ? t.List("intent_data", intent, Slots(vSize, 1), 2, d, ListForm::kPointer)
                         : t.Piece("\t intent_data = NULL\n");
  s += t.Printf(", h_size = %d", hSize) + t.Printf(", h_offset = %d", hOffset) + t.Printf(", v_size = %d", vSize);
  s += t.Printf(", v_position = %d\n", vPosition);
  t.Write(s);
}

void TraceSetValue(ApiTrace& t, int32_t kind, const void* data) {
  const int32_t d = t.depth;
  std::string s = t.Piece("\t area_no = 0\n");
  const auto* v = static_cast<const int32_t*>(data);
  switch (kind) {
  case VEX_CALIB_MDF:
  case VEX_CALIB_OTHER_MDF_1:
    s += t.Piece(kind == VEX_CALIB_MDF ? "\t kind = VEX_CALIB_MDF\n" : "\t kind = VEX_CALIB_OTHER_MDF_1\n");
    s += t.List("value", v, 16, 16, d, ListForm::kInt32);
    break;
  case VEX_LUT_ADJUST_W_PRINT_OUTPUT:
    s += t.Piece("\t kind = VEX_LUT_ADJUST_W_PRINT_OUTPUT\n");
    s += v != nullptr ? t.Piece("\t value\n") + t.Printf("\t\t type = %d\n", v[0]) : t.Piece("\t value = NULL\n");
    break;
  case VEX_LUT_ADJUST_W_PRINT_CALC_W:
    s += t.Piece("\t kind = VEX_LUT_ADJUST_W_PRINT_CALC_W\n");
    if (v == nullptr) {
      s += t.Piece("\t value = NULL\n");
      break;
    }
    s += t.Piece("\t value\n") + t.List("reduction_rate", v, 16, 16, d + 1, ListForm::kInt32);
    s += t.List("reduction_w_min", v + 16, 16, 16, d + 1, ListForm::kInt32);
    s += t.Printf("\t\t w_max = %d", v[32]) + t.Printf(", w_min = %d", v[33]) + t.Printf(", rate = %d\n", v[34]);
    break;
  case VEX_LUT_ADJUST_W_PRINT_REDUCTION_INK: {
    s += t.Piece("\t kind = VEX_LUT_ADJUST_W_PRINT_REDUCTION_INK\n");
    if (v == nullptr) {
      s += t.Piece("\t value = NULL\n");
      break;
    }
    // {dimension, target[4], range[4], colour index, white index, reserved, table pointer}
    const int32_t dimension = std::clamp(v[0], 0, 4);
    const uint8_t* table = nullptr;
    std::memcpy(&table, reinterpret_cast<const uint8_t*>(v) + 48, sizeof table);
    s += t.Piece("\t value\n") + t.List("target_color", v + 1, dimension, dimension, d + 1, ListForm::kInt32);
    s += t.List("range_color", v + 5, dimension, dimension, d + 1, ListForm::kInt32);
    s += t.Printf("\t\t dimension = %d", v[0]) + t.Printf(", reduction_color_idx = %d", v[9]);
    s += t.Printf(", reduction_white_idx = %d\n", v[10]);
    s += t.List("reduction_table", table, 9, 8, d + 1, ListForm::kByte);
    break;
  }
  default:
    s += t.Printf("\t kind = %d\n", kind);
    s += t.List("value", static_cast<const uint8_t*>(data), 5, 4, d, ListForm::kByte);
  }
  t.Write(s);
}

void TraceSlutGeneral(ApiTrace& t, const SlutGeneralValue* g) {
  if (g == nullptr) {
    t.Write(t.Piece("\t\t slut_general_value = NULL\n"));
    return;
  }
  std::string s = t.Piece("\t\t slut_general_value\n");
  s += t.Printf("\t\t\t SlutTotalSize = %d, ", g->SlutTotalSize) + "Dimension = " + std::to_string(g->Dimension) + "\n";
  s += t.Printf("\t\t\t LutKind = %d, ", g->LutKind) + "LutGrid = " + std::to_string(g->LutGrid) +
       ", LutGridOffset = " + std::to_string(g->LutGridOffset) + "\n";
  s += t.Printf("\t\t\t LutElementSize = %d, ", g->LutElementSize) + "LutSize = " + std::to_string(g->LutSize) +
       ", LutSizePerColor = " + std::to_string(g->LutSizePerColor) + "\n";
  s += t.Printf("\t\t\t GridInformationSize = %d, ", g->GridInformationSize) +
       "GridTableSize = " + std::to_string(g->GridTableSize) + ", PreTableSize = " + std::to_string(g->PreTableSize) + "\n";
  s += t.Printf("\t\t\t SmlSizePerColor = { %d", g->SmlSizePerColor[0]);
  for (int32_t i = 1; i < 32; ++i) s += ", " + std::to_string(g->SmlSizePerColor[i]) + " ";
  s += " }\n";
  // The record holds a pointer here; the line shows its low 32 bits.
  const auto ditherSize = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g->DitherSize.pointer)));
  s += t.Printf("\t\t\t DitherNum = %d, ", g->DitherNum) + "DitherSize = " + std::to_string(ditherSize) +
       ", DitherOffsetSizePerColor = " + std::to_string(g->DitherOffsetSizePerColor) +
       ", DitherIndexSizePerColor = " + std::to_string(g->DitherIndexSizePerColor) + "\n";
  t.Write(s);
}

} // namespace halftone
