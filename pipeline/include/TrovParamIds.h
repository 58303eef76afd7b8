#pragma once
// Internal parameter ids that the code of bandpipe64, dotscreen64 and passweave64 uses by number.
// An id is group << 8 | index. The print-mode resource declares each of them (name, type, access,
// checks, default); these constants only fix the numbers. Where the system's messages name a
// value, the constant carries that name.
#include <array>
#include <cstdint>

namespace paramid {

// Group 1 (256-315): store, settings file, print-mode limits.
inline constexpr int32_t kReinitialize = 257;       // command, never stored
inline constexpr int32_t kPrintModeIndex = 258;     // storing it selects the mode
inline constexpr int32_t kPrintModeCount = 259;
inline constexpr int32_t kIdBound = 260;            // holds 2366
inline constexpr int32_t kSettingsFolder = 261;     // folder of the settings file, always stored
inline constexpr int32_t kPrimaryPmiPath = 262;     // settings key PM
inline constexpr int32_t kHalftoneModulePath = 263; // HT
inline constexpr int32_t kHalftoneResourcePath = 264; // HR
inline constexpr int32_t kMicroweaveModulePath = 265; // MW
inline constexpr int32_t kMicroweaveResourcePath = 266; // MR
inline constexpr int32_t kSettingsPathUC = 267;
inline constexpr int32_t kCommandResourcePath = 268; // CR (C3, CD, CU for spool types 5, 6, 7)
inline constexpr int32_t kLogFolder = 269;          // OR
inline constexpr int32_t kLogLevel = 270;
inline constexpr int32_t kLayerCountCheck = 277;
inline constexpr int32_t support_image_info_max = 278;
inline constexpr int32_t support_conv_info_max = 279;
inline constexpr int32_t out_group_info_max = 280;
inline constexpr int32_t support_color_convert_channel_info_max = 281;
inline constexpr int32_t support_area_info_max = 282;
inline constexpr int32_t kBandBmpInfoMax = 283;     // band bitmap count of TROV_BandOut2
inline constexpr int32_t support_ink_code = 284;
inline constexpr int32_t support_input_data_type = 285;
inline constexpr int32_t kSupportInputDataChNum = 286; // count of support_input_data_ch
inline constexpr int32_t support_input_data_ch = 287;
inline constexpr int32_t kRepeatSupported = 288;
inline constexpr int32_t kHtThreadNum = 289;        // HT_ThreadNum
inline constexpr int32_t kSettingsPathYS = 290;
inline constexpr int32_t kSettingsPathYR = 291;
inline constexpr int32_t kSettingsPathSL = 292;
inline constexpr int32_t kSettingsPathSR = 293;
inline constexpr int32_t kSettingsPathTM = 294;
inline constexpr int32_t kSettingsPathTR = 295;
inline constexpr int32_t kSupportImageResolutions = 297; // {x, y} pairs
inline constexpr int32_t kSupportInputDataType2 = 298;
inline constexpr int32_t kImageDumpFolder = 299;    // IB
inline constexpr int32_t kMwSpoolBufferSize = 300;  // MW_SpoolBufferSize
inline constexpr int32_t kCreationValue301 = 301;   // stored with 300 at creation
inline constexpr int32_t kModuleVersion = 302;      // "2.0.1.17788"
inline constexpr int32_t kAllowedSpoolTypes = 303;
inline constexpr int32_t kDefSpoolType = 308;       // DefSpoolType: the spool type in force
inline constexpr int32_t kInkMeterModulePath = 312; // AM
inline constexpr int32_t kInkMeterResourcePath = 313; // AR
inline constexpr int32_t kSingleWeaveInstance = 314; // 1: one microweave instance
inline constexpr int32_t kOutGroupCountCheck = 315;

// Group 2 (512-532): resolutions and page geometry.
inline constexpr int32_t kResolutionX = 512;
inline constexpr int32_t kResolutionY = 513;
inline constexpr int32_t kPaperMarginTop = 515;
inline constexpr int32_t CMYKSET_ALL = 516;         // inks of channel code 51
inline constexpr int32_t RGBSET_ALL = 517;          // channel code 50
inline constexpr int32_t kInksetAllSrc = 518;       // "INKSET_ALL(src)", channel code 100
inline constexpr int32_t kInksetColorSrc = 519;     // "INKSET_COLOR(src)", channel code 101
inline constexpr int32_t kInksetTintedWhiteSrc = 520; // channel code 102
inline constexpr int32_t kInksetCmykPlusOne = 523;  // channel code 52
inline constexpr int32_t kPaperMarginBottom = 528;
inline constexpr int32_t kPaperMargin529 = 529;
inline constexpr int32_t kPaperMargin530 = 530;
inline constexpr int32_t kStackedInkSet = 531;
inline constexpr int32_t kImageCarriesAllInks = 532;

// Group 3 (768-868): printer, paper, inks.
inline constexpr int32_t KXIDS32_PRT_RES_X = 770;
inline constexpr int32_t IDS32_PRT_RES_Y = 771;
inline constexpr int32_t kBidirectional = 774;
inline constexpr int32_t kPaperSource775 = 775;
inline constexpr int32_t kPageMode = 777;           // 0 cut sheet, 1 banner, 2 colour base
inline constexpr int32_t kPaperSizeId = 783;
inline constexpr int32_t kPaperWidth = 784;
inline constexpr int32_t kPaperHeight = 785;
inline constexpr int32_t KXIDS32_PRT_INKSET_ALL = 786; // "INKSET_ALL(prt)"; public 528
inline constexpr int32_t kInksetColor = 787;        // "INKSET_COLOR"
inline constexpr int32_t kInksetTintedWhite = 789;  // "INKSET_TINTED_WHITE"
inline constexpr int32_t kHeadSplitNum = 791;
inline constexpr int32_t kRepeatMode = 795;
inline constexpr int32_t kBuiltInPublic322 = 796;
inline constexpr int32_t kSettingsPathJM = 811;
inline constexpr int32_t kEscIForm = 814;
inline constexpr int32_t IDS32_PRT_INK_DROPLET_SIZE = 815;
inline constexpr int32_t kPrintUnit = 816;
inline constexpr int32_t kModeSpoolTypes = 833;
inline constexpr int32_t kGeoEdgeAvailable = 835;
inline constexpr int32_t kControllerVariant = 836;
inline constexpr int32_t kEngineSampleSize = 837;
inline constexpr int32_t kWeaveResourceKey = 838;
inline constexpr int32_t kPaperSource = 849;
inline constexpr int32_t kLayerInkCodes = 855;      // extra inks kept in the output set
inline constexpr int32_t kLayerTypes = 864;
inline constexpr int32_t kOutGroupInkSet0 = 865;    // 865-868: ink set of out-group 0-3

// Group 4 (1024-1102): page set-up, geometric edge, secondary file.
inline constexpr int32_t kSecondaryPmiFolder = 1042;
inline constexpr int32_t kLayerWeaveSelect = 1044;
inline constexpr int32_t kConversionSetupList = 1046;
inline constexpr int32_t kGeoEdgeOn = 1079;
inline constexpr int32_t IDS32_E_GEOMETRIC_BLUR_SIZE = 1083;
inline constexpr int32_t IDS32_E_GEOMETRIC_BLUR_SIGMA = 1084;
inline constexpr int32_t kColorEdgeOn = 1101;
inline constexpr int32_t kMultiLayerPage = 1102;

// Group 5 (1280-1318): job texts and ink amount.
inline constexpr int32_t kJobTextFirst = 1280;      // 1280-1285, cut to their permitted length
inline constexpr int32_t kPrinterModelName = 1282;
inline constexpr int32_t kJobTextLast = 1285;
inline constexpr int32_t kInkAmountModeCopy = 1295;
inline constexpr int32_t IDU08_J_DOT_COUNT_VALUE = 1296;
inline constexpr int32_t kPageSetupList1297 = 1297;
inline constexpr int32_t KXIDS32_J_INKAMOUNT_CALC_MODE = 1299;
inline constexpr int32_t KXIDS32_J_INKAMOUNT_SKIP_PIXEL = 1300;
inline constexpr int32_t KXIDS32_J_INKAMOUNT_DATA = 1301;
inline constexpr int32_t kMeasuredText = 1302;      // its length is kept in 2344
inline constexpr int32_t kInkMeterInkOrder = 1311;
inline constexpr int32_t kInkMeterChannelMap1 = 1317;
inline constexpr int32_t kInkMeterChannelMap2 = 1318;

// Group 6 (1536-1669): ink factors, halftone, calibration.
inline constexpr int32_t kHtType = 1536;            // ht_type
inline constexpr int32_t kColorAdjustFirst = 1537;  // 1537-1543
inline constexpr int32_t kColorAdjustLast = 1543;
inline constexpr int32_t kColorControlBytes = 1549;
inline constexpr int32_t kPageDataFile1 = 1550;     // file whose bytes become 1585
inline constexpr int32_t kPageDataBytes1 = 1551;
inline constexpr int32_t kPageDataFile2 = 1552;     // file whose bytes become 1586
inline constexpr int32_t kPageDataBytes2 = 1553;
inline constexpr int32_t kInkFactor1024 = 1555;     // per printer ink, 1/1024
inline constexpr int32_t kMediaType = 1559;         // media_type
inline constexpr int32_t kHalftoneResX = 1566;
inline constexpr int32_t kHalftoneResY = 1567;
inline constexpr int32_t IDS32_H_PRT_BIT_P_COLOR = 1568; // bit_per_color
inline constexpr int32_t kOutputType = 1569;        // output_type
inline constexpr int32_t kPageData1 = 1585;
inline constexpr int32_t kPageData2 = 1586;
inline constexpr int32_t kInkFactorPercent = 1591;
inline constexpr int32_t kColorInkFactor = 1592;
inline constexpr int32_t kWhiteInkFactor = 1593;
inline constexpr int32_t kMetallicInkFactor = 1594;
inline constexpr int32_t kInksetAllHtIn = 1595;     // "INKSET_ALL(ht in)"
inline constexpr int32_t IDS32_H_OUT_INKSET_ALL = 1596; // "INKSET_ALL(ht out)"
inline constexpr int32_t kStackedSubInstances = 1610;
inline constexpr int32_t kCalibResource = 1612;
inline constexpr int32_t kMediaProfile = 1622;
inline constexpr int32_t kCalibMatchesProfile = 1623;
inline constexpr int32_t kOutputInkOrder = 1626;    // written by the halftone module
inline constexpr int32_t kConvertCacheRecord = 1627;
inline constexpr int32_t kInkLimitPercent = 1628;
inline constexpr int32_t kMediaType2 = 1641;
inline constexpr int32_t kLayerCount = 1645;
inline constexpr int32_t kEngineSampleSize2 = 1646;
inline constexpr int32_t kPlaneMaskTuples = 1655;   // bytes holding i32 values
inline constexpr int32_t kInstanceValue1660 = 1660;
inline constexpr int32_t kForcedFactorInks = 1661;
inline constexpr int32_t kHtWorkTable1662 = 1662;   // ink-limit and layer tables of the halftone module
inline constexpr int32_t kHtWorkTable1663 = 1663;
inline constexpr int32_t kHtWorkTable1664 = 1664;
inline constexpr int32_t kMaxTotalInk = 1665;
inline constexpr int32_t kMultiLayerList = 1668;
inline constexpr int32_t kInkFactor1024Double = 1669;

// Group 9 (2304-2364): weave and output.
inline constexpr int32_t kWeaveValue2305 = 2305;
inline constexpr int32_t kLayerWeaveParams = 2314;
inline constexpr int32_t kEscISent = 2323;          // 1 once a chunk starting 0x1B 0x69 was sent
inline constexpr int32_t kMergedHtPackage = 2340;
inline constexpr int32_t kPageSetupValue2341 = 2341;
inline constexpr int32_t kPageSetupValue2342 = 2342;
inline constexpr int32_t kMeasuredTextLength = 2344;
inline constexpr int32_t kConversionSetupValue = 2357;
inline constexpr int32_t kDotSizeMode = 2361;

// Values of the stages that have no single name.
inline constexpr auto kStackedStageValueIds =
    std::to_array<int32_t>({820, 828, 837, 845, 846, 847, 851, 852, 853, 854, 856, 857, 864});
inline constexpr auto kGeometricEdgeValueIds = std::to_array<int32_t>({829, 830, 1080, 1081});
inline constexpr auto kPageHeightIds = std::to_array<int32_t>({839, 840, 843, 844});
inline constexpr auto kPageSetupIds = std::to_array<int32_t>({1072, 1076, 1077, 1078});
inline constexpr auto kConversionValueIds = std::to_array<int32_t>({1560, 1571, 1583, 1584});

// Values the halftone module reads through the value callback.
inline constexpr auto HalftoneValueIds = std::to_array<int32_t>({
    258,  264,  516,  517,  518,  519,  531,  786,  837,  1646, 820,  845,  846,  847,  851,  852,  853,  854,
    856,  857,  855,  864,  1042, 1046, 2357, 1536, 1537, 1538, 1539, 1540, 1541, 1542, 1543, 1549, 1555, 1585,
    1631, 1633, 1669, 1559, 1641, 1566, 1567, 1568, 1569, 1572, 1573, 1574, 1575, 1577, 1587, 1595, 1596, 1597,
    1598, 1599, 1600, 1601, 1602, 1603, 1604, 1605, 1606, 1607, 1628, 1635, 1643, 1644, 1655, 1662, 1663, 1664,
    1665, 1666, 1667});
// Values it stores through the store callback (1627 holds its colour-conversion cache record).
inline constexpr auto HalftoneStoreIds = std::to_array<int32_t>({1626, 1627, 1662, 1663, 1664});

// Values the microweave module reads through the value callback.
inline constexpr auto MicroweaveValueIds = std::to_array<int32_t>(
    {314, 838, 266, 264, 770, 771, 512, 513, 515, 528, 1568, 816, 849, 775, 814, 1645, 1610, 774, 2305, 777});
// Values it writes back through the pointer the value callback gives.
inline constexpr auto MicroweaveResultIds = std::to_array<int32_t>(
    {2318, 2319, 2320, 2339, 2329, 2330, 2331, 2332, 2333, 2334, 2335, 2336, 2327, 2324, 2325});

} // namespace paramid
