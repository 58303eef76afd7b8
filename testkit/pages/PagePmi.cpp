#include "testkit/PagePmi.h"

#include <cstring>
#include <string>

namespace testkit {

namespace {

constexpr int32_t kDoubleArrayType = -7;

PmiDeclaration List(int32_t id, const char* name, const std::vector<int32_t>& values) {
  PmiDeclaration d = PmiDeclaration::Int32Array(id, name, values);
  d.allowEmpty = 1;
  return d;
}

PmiDeclaration WithPublicId(PmiDeclaration d, int32_t publicId) {
  d.publicId = publicId;
  return d;
}

} // namespace

void DeclarePageParameters(PmiBuilder& b, const PagePmiValues& v) {
  b.Declare(List(786, "INKSET_ALL(prt)", v.printerInks))
      .Declare(List(789, "INKSET_TINTED_WHITE", v.tintedWhiteInks))
      .Declare(List(518, "INKSET_ALL(src)", v.sourceInks))
      .Declare(List(519, "INKSET_COLOR(src)", v.sourceColorInks))
      .Declare(List(1595, "INKSET_ALL(ht in)", v.halftoneInInks))
      .Declare(List(1596, "INKSET_ALL(ht out)", v.halftoneOutInks))
      .Declare(List(855, "EXTRA_INKS", v.extraInks));
  if (v.declareColorInkSet) b.Declare(List(787, "INKSET_COLOR", v.colorInks));
  for (int32_t g = 0; g < 4; ++g)
    b.Declare(List(865 + g, ("OUT_GROUP_INKSET_" + std::to_string(g)).c_str(), v.groupInkSets[g]));
  b.Declare(PmiDeclaration::Int32(278, "support_image_info_max", v.imageMax))
      .Declare(PmiDeclaration::Int32(279, "support_conv_info_max", v.convMax))
      .Declare(PmiDeclaration::Int32(280, "out_group_info_max", v.outGroupMax))
      .Declare(PmiDeclaration::Int32(281, "support_color_convert_channel_info_max", v.cccMax))
      .Declare(PmiDeclaration::Int32(282, "support_area_info_max", v.areaMax))
      .Declare(PmiDeclaration::Int32(283, "bandbmp_info_max", v.bandBmpMax))
      .Declare(List(284, "support_ink_code", v.supportInkCodes))
      .Declare(List(285, "support_input_data_type", v.dataTypes))
      .Declare(List(286, "support_input_data_ch_num", v.dataChNums))
      .Declare(List(287, "support_input_data_ch", v.dataChCodes))
      .Declare(List(297, "support_image_resolution", v.resolutionPairs))
      .Declare(List(298, "support_input_data_type2", v.secondDataTypes))
      .Declare(PmiDeclaration::Int32(791, "HEAD_SPLIT_NUM", v.headSplit))
      .Declare(PmiDeclaration::Int32(315, "OUT_GROUP_FREE", v.outGroupCountFree))
      .Declare(PmiDeclaration::Int32(512, "RES_X", v.resX))
      .Declare(PmiDeclaration::Int32(513, "RES_Y", v.resY))
      .Declare(PmiDeclaration::Int32(1566, "HT_RES_X", v.halftoneResX))
      .Declare(PmiDeclaration::Int32(1567, "HT_RES_Y", v.halftoneResY))
      .Declare(PmiDeclaration::Int32(1568, "bit_per_color", v.bitPerColor))
      .Declare(PmiDeclaration::Int32(1299, "KXIDS32_J_INKAMOUNT_CALC_MODE", v.inkAmountMode))
      .Declare(PmiDeclaration::Int32(1300, "KXIDS32_J_INKAMOUNT_SKIP_PIXEL", v.skipPixel))
      .Declare(PmiDeclaration::Int32(532, "IMAGE_CARRIES_ALL_INKS", 0))
      .Declare(PmiDeclaration::Int32(2323, "ESC_I_SENT", 0));
  const int32_t heightIds[4] = {839, 840, 843, 844};
  for (int32_t k = 0; k < 4; ++k)
    b.Declare(PmiDeclaration::Int32(heightIds[k], ("PAGE_HEIGHT_" + std::to_string(heightIds[k])).c_str(),
                                    v.pageHeight[k]));
  const int32_t marginIds[4] = {515, 528, 529, 530};
  for (int32_t k = 0; k < 4 && k < static_cast<int32_t>(v.margins.size()); ++k)
    b.Declare(PmiDeclaration::Int32(marginIds[k], ("MARGIN_" + std::to_string(marginIds[k])).c_str(), v.margins[k]));
  if (v.declarePrinterResX) b.Declare(PmiDeclaration::Int32(770, "KXIDS32_PRT_RES_X", 720));

  if (!v.declareFactorTargets) return;
  // The targets of the custom parameters a conversion may carry, reached by their public ids.
  const size_t inks = v.printerInks.size();
  PmiDeclaration real;
  real.id = 1669;
  real.typeCode = kDoubleArrayType;
  real.name = "INK_FACTOR_REAL";
  real.allowEmpty = 1;
  real.publicId = 656;
  b.Declare(List(1555, "INK_FACTOR", std::vector<int32_t>(inks, 1024)))
      .Declare(WithPublicId(List(1591, "INK_FACTOR_PERCENT", std::vector<int32_t>(inks, 100)), 624))
      .Declare(WithPublicId(PmiDeclaration::Int32(1592, "COLOR_INK_FACTOR", 100), 625))
      .Declare(WithPublicId(PmiDeclaration::Int32(1593, "WHITE_INK_FACTOR", 100), 626))
      .Declare(WithPublicId(PmiDeclaration::Int32(1594, "METALLIC_INK_FACTOR", 100), 627))
      .Declare(real);
}

} // namespace testkit
