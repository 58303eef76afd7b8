#pragma once
// Message texts of bandpipe64 that its failures leave for TROV_GetErrDetails and the error log.
// Texts with conversions are printf formats.

namespace msg {

// Parameter store initialisation.
inline constexpr char kInitSetupTable[] = "Initialize Parameter Error! : SetupParamIDTable() failed.\n";
inline constexpr char kInitEnumParamIdInfo[] = "Initialize Parameter Error! : EnumParamIDInfo() failed.\n";
inline constexpr char kInitSetPath[] = "Initialize Parameter Error! : SetValue(id=%Xh, path=%s) failed. id \n";
inline constexpr char kInitSetInteger[] = "Initialize Parameter Error! : SetValue(id=%Xh, value=%d) failed. id \n";
inline constexpr char kDeclareNotFound[] =
    "Initialize ParameterID Error! : Not found parameter id information in PMI resource. (id = %d) \n";
inline constexpr char kDeclareDefault[] = "Initialize ParameterID Error! : Set default value(id = %s) failed.\n";
inline constexpr char kDeclareValue[] = "Initialize ParameterID Error! : Set value(id = %s) failed.\n";

// Print-mode selection.
inline constexpr char kModeOverrideDefault[] =
    "Initialize Custom Parameter Error! : Set default value(id = %s) failed.\n";
inline constexpr char kModeOverrideValue[] = "Initialize Custom Parameter Error! : Set value(id = %s) failed. \n";
inline constexpr char kModeEnumValues[] = "PMI Error! : EnumPmInfoValue() failed.\n";
inline constexpr char kModeValue[] = "PMI Error! : Set value(id = %s) failed.\n";
inline constexpr char kModeValueById[] = "PMI Error! : Set value(id = %Xh) failed.\n";
inline constexpr char kModeDefault[] = "PMI Error! : Set default value(id = %s) failed.\n";
inline constexpr char kModeDefaultById[] = "PMI Error! : Set default value(id = %Xh) failed.\n";

// Media-profile check (the calibration check has its own texts).
inline constexpr char kMediaProfileIllegal[] = "CALIB:Media Profile is illegal data.!\n";
inline constexpr char kMediaProfileColorSpace[] = "CALIB:Media Profile is illegal data(color spase).!\n";

// Page records (the page record set's checks).
inline constexpr char kPageStoreMissing[] = "(HSCtrl)CPRTInfoSet is KX_NULL\n";
inline constexpr char kInksetTooMany[] = "GetValue(%s) inkcode_num (%d) > TROV_INK_NUM_MAX (need rebuild)\n";
inline constexpr char kInksetEmpty[] = "GetValue(%s) inkcode_num = 0\n";
inline constexpr char kInksetCantGet[] = "GetValue(%s) inkcode can't get\n";
inline constexpr char kOutGroupMaxCantGet[] = "GetValue(out_group_info_max num) can't get\n";
inline constexpr char kOutGroupMaxBelow1[] = "GetValue(out_group_info_max num) (%d) < 1\n";
inline constexpr char kSupportInkCodeCantGet[] = "GetValue(support_ink_code num) can't get\n";
inline constexpr char kSupportInkCodeBelow1[] = "GetValue(support_ink_code num) (%d) < 1\n";
inline constexpr char kSupportInkCodeNull[] = "GetValue(support_ink_code) = KX_NULL\n";
inline constexpr char kImageMaxCantGet[] = "GetValue(support_image_info_max num) can't get\n";
inline constexpr char kImageMaxBelow1[] = "GetValue(support_image_info_max) (%d) < 1\n";
inline constexpr char kCccMaxCantGet[] = "GetValue(support_color_convert_channel_info_max num) can't get\n";
inline constexpr char kCccMaxBelow0[] = "GetValue(support_color_convert_channel_info_max) (%d) < 0\n";
inline constexpr char kConvMaxCantGet[] = "GetValue(support_conv_info_max) can't get\n";
inline constexpr char kConvMaxBelow1[] = "GetValue(support_conv_info_max) (%d) < 1\n";
inline constexpr char kAreaMaxCantGet[] = "GetValue(support_area_info_max) can't get\n";
inline constexpr char kAreaMaxBelow1[] = "GetValue(support_area_info_max) (%d) < 1\n";
inline constexpr char kDataTypeNumBelow1[] = "GetValue(support_input_data_type num) (%d) < 1\n";
inline constexpr char kDataTypeNull[] = "GetValue(support_input_data_type) = NULL\n";
inline constexpr char kDataChNumBelow1[] = "GetValue(support_input_data_ch num) (%d) < 1\n";
inline constexpr char kDataChBelow1[] = "GetValue(support_input_data_ch) (%d) < 1\n";
inline constexpr char kDataChNull[] = "GetValue(support_input_data_ch) = NULL\n";
inline constexpr char kCalcModeCantGet[] = "GetValue(KXIDS32_J_INKAMOUNT_CALC_MODE) can't get.\n";
inline constexpr char kSkipPixelCantGet[] = "GetValue(KXIDS32_J_INKAMOUNT_SKIP_PIXEL) can't get.\n";
inline constexpr char kSkipPixelBelow0[] = "GetValue(KXIDS32_J_INKAMOUNT_SKIP_PIXEL) (%d) < 0\n";
inline constexpr char kInkListTooMany[] = "GetValue(%d) inkcode_num (%d) > TROV_INK_NUM_MAX\n";
inline constexpr char kImageNumBelow1[] = "image_info_num(%d) >= 1\n";
inline constexpr char kImageNumAboveMax[] = "image_info_num (%d) > support_image_index_max (%d)\n";
inline constexpr char kImageNotHalftoneDirect[] = "IMAGE_INFO[i] data_type is not TROV_HALFTONE_DIRECT\n";
inline constexpr char kBitPerColorCantGet[] = "Can't get IDS32_H_PRT_BIT_P_COLOR value\n";
inline constexpr char kNot1BitPerPixel[] = "IMAGE_INFO[0] bytes_for_next_pixel(%d) != TROV_HALFTONE_1BIT_PER_PIXEL\n";
inline constexpr char kNot2BitPerPixel[] = "IMAGE_INFO[0] bytes_for_next_pixel(%d) != TROV_HALFTONE_2BIT_PER_PIXEL\n";
inline constexpr char kHalftoneResXCantGet[] = "Can't get KXIDS32_PRT_RES_X value\n";
inline constexpr char kHalftoneResYCantGet[] = "Can't get KXIDS32_PRT_RES_y value\n";
inline constexpr char kImageResolution[] = "Resolution of IMAGE_INFO[%d] (%dx%d) is not supported\n";
inline constexpr char kImage0SizeX[] = "IMAGE_INFO[0] image_size_x (%d) <= 0\n";
inline constexpr char kImage0SizeY[] = "IMAGE_INFO[0] image_size_y (%d) <= 0\n";
inline constexpr char kImageChCodeNull[] = "IMAGE_INFO[%d].p_data_ch_code = KX_NULL\n";
inline constexpr char kImageCccNotAlone[] = "IMAGE_INFO[%d].data_ch_num of color_convert_channel_info > 1\n";
inline constexpr char kImageCccOnly[] = "(not support)image_info_num = 1, ccc only\n";
inline constexpr char kImageCccTooMany[] = "ccc_num (%d) > %d\n";
inline constexpr char kImageChNumAbove20[] = "IMAGE_INFO[%d] data_ch_num (%d) > TROV_INK_NUM_MAX  (need rebuild)\n";
inline constexpr char kImageChNumBelow1[] = "IMAGE_INFO[%d] data_ch_num (%d) < 1 \n";
inline constexpr char kImageChCodeUnsupported[] = "IMAGE_INFO[%d] p_data_ch_code (Not found support value)\n";
inline constexpr char kImageChCodeTwice[] = "IMAGE_INFO[%d] p_data_ch_code (%d). The same value is set.\n";
inline constexpr char kImageResX[] = "IMAGE_INFO[%d] image_res_x (%d) <= 0\n";
inline constexpr char kImageResY[] = "IMAGE_INFO[%d] image_res_y (%d) <= 0\n";
inline constexpr char kImageSizeX[] = "IMAGE_INFO[%d] image_size_x (%d) <= 0\n";
inline constexpr char kImageSizeY[] = "IMAGE_INFO[%d] image_size_y (%d) <= 0\n";
inline constexpr char kImagePixelZero[] = "IMAGE_INFO[%d] bytes_for_next_pixel (%d)\n";
inline constexpr char kImagePixelNegative[] = "IMAGE_INFO[%d] bytes_for_next_pixel (%d) < 0\n";
inline constexpr char kImagePixelBelow2Bit[] = "IMAGE_INFO[%d] bytes_for_next_pixel (%d) < TROV_HALFTONE_2BIT_PER_PIXEL\n";
inline constexpr char kImageTypeOrder[] = "IMAGE_INFO[%d] data_type ( order error )\n";
inline constexpr char kImageTypeUnsupported[] = "IMAGE_INFO[%d] data_type (Not found support value)\n";
inline constexpr char kImageChNumUnsupported[] = "IMAGE_INFO[%d] data_ch_num (Not found support value)\n";
inline constexpr char kPrinterResXCantGet[] = "Can't get KXIDS32_PRT_RES_X value\n";
inline constexpr char kPrinterResX[] = "KXIDS32_PRT_RES_X value (%d) != IMAGE_INFO[%d].image_res_x (%d)\n";
inline constexpr char kType7ResY[] = "IMAGE_INFO[%d].image_res_y (%d) != IMAGE_INFO[%d].image_res_y (%d)\n";
inline constexpr char kType7SizeX[] = "output image_size_x of IMAGE_INFO[%d] (%d) != IMAGE_INFO[%d].image_size_x (%d)\n";
inline constexpr char kSameResX[] = "IMAGE_INFO[%d].image_res_x  (%d) != IMAGE_INFO[%d].image_res_x (%d)\n";
inline constexpr char kSameResY[] = "IMAGE_INFO[%d].image_res_y  (%d) != IMAGE_INFO[%d].image_res_y (%d)\n";
inline constexpr char kSameSizeX[] = "IMAGE_INFO[%d].image_size_x (%d) != IMAGE_INFO[%d].image_size_x (%d)\n";
inline constexpr char kSameSizeY[] = "IMAGE_INFO[%d].image_size_y (%d) != IMAGE_INFO[%d].image_size_y (%d)\n";
inline constexpr char kStoreRgb[] = "(Not support) RGB IMAGE_INFO[%d] data_ch_num (%d), p_data_ch_code (%d)\n";
inline constexpr char kStoreCmyk[] = "(Not support) CMYK IMAGE_INFO[%d] data_ch_num (%d), p_data_ch_code (%d)\n";
inline constexpr char kStoreInkDirectNum[] = "(Not support)InkDirect IMAGE_INFO[%d] data_ch_num (%d)\n";
inline constexpr char kStoreInkDirectCode[] = "(Not support)InkDirect IMAGE_INFO[%d] p_data_ch_code (%d)\n";
inline constexpr char kStoreInkDirectExpanded[] = "IMAGE_INFO[%d] expanded ink codes (%d) > TROV_INK_NUM_MAX\n";
inline constexpr char kStoreMono16Group[] = "(Not support)Mono16 IMAGE_INFO[%d] data_ch_code (%d) <- Group Parameter)\n";
inline constexpr char kStoreMonoNum[] = "(Not support)Mono IMAGE_INFO[%d] data_ch_num (%d) = 1\n";
inline constexpr char kStoreMonoGroup[] = "(Not support)Mono IMAGE_INFO[%d] data_ch_code (%d) <- Group Parameter)\n";
inline constexpr char kStoreTypeUnknown[] = "IMAGE_INFO[%d] data_type (%d) (Unkown)\n";
inline constexpr char kStoreSizeTooLarge[] = "IMAGE_INFO[%d] bytes_for_next_pixel (%d) x skip (%d) does not fit\n";
inline constexpr char kPageHeightTooLarge[] = "page height (%lld) of IMAGE_INFO[0] does not fit\n";
inline constexpr char kConvNumAboveMax[] = "conv_info_num (%d) < support_conv_index_max(%d)\n";
inline constexpr char kConvNumBelow1[] = "conv_info_num (%d) < 1\n";
inline constexpr char kConvImageBelow0[] = "CONV_INFO image_index (%d) < 0\n";
inline constexpr char kConvImageAboveMax[] = "CONV_INFO image_index (%d) > support image index max (%d)\n";
inline constexpr char kConvImageAboveNum[] = "CONV_INFO image_index (%d) => image_info_num(%d)\n";
inline constexpr char kConvInkNum[] = "CONV_INFO out_ink_num (%d)  (not support)\n";
inline constexpr char kConvInkCodeNull[] = "CONV_INFO[%d] out_ink_code == NULL\n";
inline constexpr char kConvInkCode[] = "CONV_INFO[%d] out_ink_code (%d)\n";
inline constexpr char kConvColorReproduction[] = "CONV_INFO[%d] color_reproduction (%d) is not supported by current PMI.\n";
inline constexpr char kConvCustomNumBelow0[] = "CONV_INFO[%d] custom_pram_num < 0]\n";
inline constexpr char kConvCustomNull[] = "CONV_INFO[%d] p_custom_param = NULL\n";
inline constexpr char kConvCustomValueNum[] = "CONV_INFO[%d] p_custom_param[%d].num <= 0\n";
inline constexpr char kConvCustomValueNull[] = "CONV_INFO[%d] p_custom_param[%d].the_value = NULL\n";
inline constexpr char kConvCustomId[] = "CONV_INFO[%d] p_custom_param[%d].param_id is not supported \n";
inline constexpr char kConvCustomInvalid[] = "CONV_INFO[%d] p_custom_param[%d] is invalid \n";
inline constexpr char kConvCustomTooMany[] = "CONV_INFO[%d] p_custom_param[%d].num (%d) > TROV_INK_NUM_MAX\n";
inline constexpr char kConvCustomMemory[] = "Memory allocation error for TROV_CUSTOM_PARAM of conv_info[%d] (%dbytes)\n";
inline constexpr char kInkCodeUnsupported[] = "p_out_ink_code (%d)   (not support)\n";
inline constexpr char kInkCodesTooMany[] = "p_out_ink_code expanded (%d) > TROV_INK_NUM_MAX\n";
inline constexpr char kPaperId[] = "BASE_INFO paper_size_id (%d) < 0]\n";
inline constexpr char kPaperX[] = "BASE_INFO paper_size_x(%d) < 1\n";
inline constexpr char kPaperY[] = "BASE_INFO paper_size_y(%d) < 1\n";
inline constexpr char kOutGroupNumBelow0[] = "out_group_info_num (%d) < 0\n";
inline constexpr char kOutGroupNumAbove3[] = "out_group_info_num (%d) > max out_group_info num (need rebuild)\n";
inline constexpr char kOutGroupNumAboveMax[] = "out_group_info_num (%d) < %d\n";
inline constexpr char kOutGroupHeadSplit[] = "OUTGROUP num(%d) != head split num(%d)\n";
inline constexpr char kOutGroupNull[] = "BASE_INFO out_group_info_num(%d) = KX_NULL\n";
inline constexpr char kOutGroupInkNumBelow0[] = "OUTGROUP[%d].out_ink_num (%d) < 0\n";
inline constexpr char kOutGroupInkNumAbove20[] = "OUTGROUP[%d].out_ink_num (%d) > %d (need rebuild)\n";
inline constexpr char kOutGroupInkNumAboveAll[] = "OUTGROUP[%d] out_ink_num (%d) > ALL inkset num (%d)\n";
inline constexpr char kOutGroupInkCodeNull[] = "OUTGROUP[%d] p_out_ink_code = KX_NULL\n";
inline constexpr char kOutGroupInkCode[] = "OUTGROUP[%d] out_ink_code (%d) (Not found support value)\n";
inline constexpr char kOutGroupUseConvBelow1[] = "OUTGROUP[%d] use_conv_num (%d) < 1\n";
inline constexpr char kOutGroupUseConvAboveMax[] = "OUTGROUP[%d] use_conv_num (%d) > %d (need rebuild)\n";
inline constexpr char kOutGroupUseConvNull[] = "OUTGROUP[%d] p_use_conv_index = KX_NULL\n";
inline constexpr char kOutGroupConvIndexBelow0[] = "OUTGROUP[%d] p_use_conv_index[%d] (%d) < 0\n";
inline constexpr char kOutGroupConvIndexAboveNum[] = "OUTGROUP[%d].use_conv_index[%d] (%d) => conv_info num (%d)\n";
inline constexpr char kCccNumAboveMax[] = "ccc_info_num (%d) > support CCC max(%d)\n";
inline constexpr char kCccNumBelow0[] = "CCC num (%d) < 0\n";
inline constexpr char kCccNumAboveCapacity[] = "CCC num (%d) < %d (need rebuild)\n";
inline constexpr char kCccNull[] = "CCC num (%d) = KX_NULL\n";
inline constexpr char kCccImage[] = "CCC[%d] image_index (%d) is not include ccc data. ccc file index is (%d)\n";
inline constexpr char kCccValueNumBelow1[] = "CCC[%d] color_conv_index_value_num (%d) < 1\n";
inline constexpr char kCccValueNumAboveMax[] = "CCC[%d] color_conv_index_value_num (%d) < support conv index max(%d)\n";
inline constexpr char kCccConvIndexNull[] = "CCC[%d]  p_conv_info_index = KX_NULL\n";
inline constexpr char kCccValueNull[] = "CCC[%d] p_color_conv_ch_value = KX_NULL\n";
inline constexpr char kCccConvIndexBelow0[] = "CCC[%d]  p_conv_info_index[%d] (%d) < 0\n";
inline constexpr char kCccConvIndexAboveMax[] = "CCC[%d] p_color_conv_ch_info p_conv_info_index[%d] (%d) < support conv_index_max(%d)\n";
inline constexpr char kCccConvIndexAboveNum[] = "CCC[%d] p_color_conv_ch_info p_conv_info_index[%d] (%d) < max conv_index(%d)\n";
inline constexpr char kCccValueBelow0[] = "CCC[%d] p_color_conv_ch_value < 0\n";
inline constexpr char kCccValueAbove255[] = "CCC[%d] p_color_conv_ch_value > 255\n";
inline constexpr char kPaperFitTooLarge[] = "BASE_INFO fitted paper size (%lld x %lld) does not fit\n";

// Band records.
inline constexpr char kBandAreaNull[] = "AreaInfo = KX_NULL\n";
inline constexpr char kBandBmpNull[] = "BandBmpInfo = KX_NULL\n";
inline constexpr char kBandImageNull[] = "ImageInfo = KX_NULL\n";
inline constexpr char kBandBmpNum[] = "image_info_num(%d) != bandbmp_info_num(%d)\n";
inline constexpr char kBandBmpNumSupported[] = "image_info_num(%d) with support data type != bandbmp_info_num(%d)\n";
inline constexpr char kBandAreaNum[] = "image_info_num(%d) <  area_info_num(%d)\n";
inline constexpr char kBandLeft[] = "p_area_info[%d].band_rect.left(%d) < 0\n";
inline constexpr char kBandTop[] = "p_area_info[%d].band_rect.top(%d) < 0\n";
inline constexpr char kBandRight[] = "p_area_info[%d].band_rect.right(%d) < 1\n";
inline constexpr char kBandBottom[] = "p_area_info[%d].band_rect.bottom(%d) < 1\n";
inline constexpr char kBandImageLeft[] = "p_area_info[%d]: image_size_x(%d) < band_rect.left(%d)]\n";
inline constexpr char kBandImageTop[] = "p_area_info[%d]: image_size_y(%d) < band_rect.top(%d)\n";
inline constexpr char kBandImageRight[] = "p_area_info[%d]: image_size_x(%d) < band_rect.right(%d)\n";
inline constexpr char kBandImageBottom[] = "p_area_info[%d]: image_size_y(%d) < band_rect.bottom(%d)\n";
inline constexpr char kBandWidth[] = "p_area_info[%d]: band_rect.right(%d) > band_rect.left(%d)\n";
inline constexpr char kBandHeight[] = "p_area_info[%d]: band_rect.bottom(%d) > band_rect.top(%d)\n";
inline constexpr char kBandHeightDiffers[] = "p_area_info[%d].band_height(%d) != p_area_info[%d].band_height(%d)\n";
inline constexpr char kClipLeft[] = "p_area_info[%d].clip_rect.left(%d) < 0\n";
inline constexpr char kClipTop[] = "p_area_info[%d].clip_rect.top(%d) < 0\n";
inline constexpr char kClipRight[] = "p_area_info[%d].clip_rect.right(%d) < 1\n";
inline constexpr char kClipBottom[] = "p_area_info[%d].clip_rect.bottom(%d) < 1\n";
inline constexpr char kClipBandLeft[] = "p_area_info[%d]: band_width(%d) < clip_rect.left(%d)\n";
inline constexpr char kClipBandRight[] = "p_area_info[%d]: band_width(%d) < clip_rect.right(%d)\n";
inline constexpr char kClipBandTop[] = "p_area_info[%d]: band_height(%d) < clip_rect.top(%d)\n";
inline constexpr char kClipBandBottom[] = "p_area_info[%d]: band_height(%d) < clip_rect.bottom(%d)\n";
inline constexpr char kClipWidth[] = "p_area_info[%d].clip_rect.left(%d) > clip_rect.right(%d)\n";
inline constexpr char kClipHeight[] = "p_area_info[%d].clip_rect.top(%d) > clip_rect.bottom(%d)\n";
inline constexpr char kClipHeightDiffers[] = "p_area_info[%d].clip_height(%d) != p_area_info[%d].clip_height(%d)\n";
inline constexpr char kBandAreaIndexBelow0[] = "p_bandbmp_info[%d].area_info_index(%d) < 0\n";
inline constexpr char kBandAreaIndexAboveNum[] = "p_bandbmp_info[%d].area_info_index(%d) >= area_info_num(%d)\n";
inline constexpr char kBandBitsNull[] = "BandBmpInfo[%d].p_bits = KX_NULL\n";
inline constexpr char kBandLineBytes[] = "p_area_info[%d].bytes_for_next_line(%d) <= 0\n";
inline constexpr char kBandMemory[] = "Memory Allocation Error! for Area Info/Bnad Bmp Info.\n";
inline constexpr char kBandAreaNumBelow0[] = "area_info_num(%d) < 0\n";
inline constexpr char kBandShiftTooLarge[] = "p_area_info[%d].band_rect moved by extra lines (%d) does not fit\n";

} // namespace msg

namespace msg {

// Command resource loading, as the creating output stage reports it.
inline constexpr char kCommandResourcePathNull[] = "Command Resource path = KX_NULL\n";
inline constexpr char kCommandResourceNewFailed[] = "new fail(CommandResource)\n";
inline constexpr char kCommandResourcePathWrong[] = "Command resource path wrong [%s]\n";
inline constexpr char kCommandResourceFileWrong[] = "Command resource file wrong [%s]\n";

} // namespace msg

namespace msg {

// Pipeline instance and its exports.
inline constexpr char kIniPathNull[] = "ini file path is KX_NULL";
inline constexpr char kIniNotOpen[] = "inifile not open ->%s\n";
inline constexpr char kIniPathLength[] = "inifile path GetLength fail\n";
inline constexpr char kCurrentPathLength[] = "current path GetLength() fail\n";
inline constexpr char kPmiAnalysis[] = "PMI path or PMI file analysis error\n";
inline constexpr char kPmiPathMissing[] = "PMI path is not in the INI file\n";
inline constexpr char kSpoolTypeNotSupported[] = "spool_func_type(%d) is not support\n";
inline constexpr char kSpoolFuncNull[] = "spool func is KX_NULL";
inline constexpr char kJobCtrlNew[] = "new fail (Job Controler)\n";
inline constexpr char kJobCtrlNull[] = "JobCtrl is KX_NULL (Job Controler)\n";
inline constexpr char kJobCtrlInkNull[] = "JobCtrl(ink) is KX_NULL (Job Controler)\n";
inline constexpr char kBaseInfoNull[] = "base_info = NULL\n";
inline constexpr char kImageInfoNull[] = "image_info = NULL\n";
inline constexpr char kConvInfoNull[] = "conv_info = NULL\n";
inline constexpr char kOnePassLayer[] = "One pass layer print setting error(out_group_info_num=%d)\n";
inline constexpr char kMwParameters[] = "Internal parameter(Set MW Parameters) error\n";
inline constexpr char kPaperSizeId[] = "base_info paper_size_id(%d) is not support\n";
inline constexpr char kPaperSizeX[] = "base_info paper_size_x(%d) is not support\n";
inline constexpr char kPaperSizeY[] = "base_info paper_size_y(%d) is not support\n";
inline constexpr char kInternalParameters[] = "Internal parameter setting error\n";
inline constexpr char kPaperSizeRead[] = "Internal parameter(PaperSize) error\n";
inline constexpr char kEscIReset[] = "ESC i flag reset error\n";
inline constexpr char kImageResXZero[] = "IMAGE_INFO[0] image_res_x is ZERO.\n";
inline constexpr char kImageResYZero[] = "IMAGE_INFO[0] image_res_y is ZERO.\n";
inline constexpr char kConvImageIndexOver[] = "TROV_CONVERT_INFO[%d].image_index=%d(over image_info num(%d))\n";
inline constexpr char kJobCtrlStartPage[] = "(JOBCtrl StartPage error)\n";
inline constexpr char kRepeatNotSupported[] = "Repeatitive Print Mode is not supported in this model.\n";
inline constexpr char kGetValueNumNull[] = "pNum = KX_NULL\n";
inline constexpr char kParamIdConvert[] = "ParamID convert error -> ConvertParamID()\n";
inline constexpr char kSetValueNum[] = "SetValue num(%d) < 0\n";
inline constexpr char kDataNumNull[] = "p_data_num = NULL\n";
inline constexpr char kDataNumKxNull[] = "p_data_num = KX_NULL\n";
inline constexpr char kPmInfoWrongId[] = "TROV_GetPmInfoValue : specified wrong ParameterID.\n";
inline constexpr char kPmInfoWrongModeOrId[] = "TROV_GetPmInfoValue : specified wrong PrintModeIndex or ParameterID.\n";
inline constexpr char kPrvValueNull[] = "the_value = NULL\n";
inline constexpr char kPrvValueNum[] = "num(%d) < 0\n";
inline constexpr char kAreaNumAtLeast1[] = "area_info num(%d) >= 1\n";
inline constexpr char kAreaNumAtMost[] = "area_info num(%d) <= %d\n";
inline constexpr char kBandBmpNumAtLeast1[] = "bandbmp_info num(%d) >= 1\n";
inline constexpr char kBandBmpNumAtMost[] = "bandbmp_info num(%d) <= %d\n";
inline constexpr char kBandBmpLineBytes[] = "bandbmp_info[%d].bytes_for_next_line(%d) >= 1]\n";
inline constexpr char kBandOutBmpNull[] = "p_bandbmp_info = KX_NULL\n";
inline constexpr char kBandOutBitsNull[] = "p_bandbmp_info->p_bits = KX_NULL\n";
inline constexpr char kBandOutChannels[] = "bandbmp_info[%d] channel count (%d) outside 1..20 or below the stored count (%d)\n";
inline constexpr char kPageSetupList[] = "value 1297 record (kind %d, length %lld) exceeds the value (%lld bytes)\n";

} // namespace msg
