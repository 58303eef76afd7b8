#pragma once
// chartgen's result codes and the texts it prints. Texts are printf formats ("%%" prints "%").
#include <cstdint>

namespace chartgen {

// Exit codes of the program.
inline constexpr int32_t kExitOk = 0;
inline constexpr int32_t kExitOptionError = -1; // command line, settings file, mode table or chart name
inline constexpr int32_t kExitChartError = -2;  // a chart image cannot be composed
inline constexpr int32_t kExitControllerError = -3;

// ChartOptions status: 0 valid, else the first failing rule.
inline constexpr int32_t kOptionsOk = 0;
inline constexpr int32_t kOptionsParseError = -1;
inline constexpr int32_t kOptionsNoMemory = -2;
inline constexpr int32_t kOptionsPaperWidth = -3;
inline constexpr int32_t kOptionsWhMsIdfRange = -4;
inline constexpr int32_t kOptionsRoughSPaper = -5;
inline constexpr int32_t kOptionsLowerLimit = -6;
inline constexpr int32_t kOptionsInterval = -7;
inline constexpr int32_t kOptionsWhMsIdfMissing = -8;
inline constexpr int32_t kOptionsUpperLimit = -9;

// ReadSettings: the key that failed.
inline constexpr int32_t kSettingsConfigPath = -1;
inline constexpr int32_t kSettingsModulePath = -2;
inline constexpr int32_t kSettingsPipelineSettings = -3;
inline constexpr int32_t kSettingsImagePath = -4;
inline constexpr int32_t kSettingsControlType = -5;
inline constexpr int32_t kSettingsBaseResX = -6;
inline constexpr int32_t kSettingsBaseResY = -7;
inline constexpr int32_t kSettingsMinPaperY = -8;
inline constexpr int32_t kSettingsMinPrintAreaY = -9;
inline constexpr int32_t kSettingsAdditionalImagePath = -10;
inline constexpr int32_t kSettingsOpenError = -1; // ReadSettingValue: the file cannot be opened

// ReadModeTable.
inline constexpr int32_t kModeTableOk = 0;
inline constexpr int32_t kModeLineMalformed = -1;
inline constexpr int32_t kModeTableOpenError = -3;
inline constexpr int32_t kModeTableFormatError = -4;
inline constexpr int32_t kModeNotFound = -5;

// LoadTiff and chart composition.
inline constexpr int32_t kTiffOk = 0;
inline constexpr int32_t kTiffError = -1;
inline constexpr int32_t kComposeOk = 0;
inline constexpr int32_t kComposeError = -7;

// Command line.
inline constexpr const char* kMsgMemoryError = " memory error\n";
inline constexpr const char* kMsgPaperWidth = "Please reset [Paper Width(25.0-50.0(inch))].\n";
inline constexpr const char* kMsgInterval = "Please reset [IDF Interval(2-25(%%))].\n";
inline constexpr const char* kMsgRoughSPaper =
    "In the case of \"RoughS\", the possible paper widths are over than 44.0 inch.\n";
inline constexpr const char* kMsgRoughSReset = "Please reset [Function Name] or [Paper Width(44.0-50.0(inch))].\n";
inline constexpr const char* kMsgWhMsIdf = "Please reset [Wh/Ms IDF(0-100(%%))].\n";
inline constexpr const char* kMsgUpperLimit = "Please reset [IDF Upper limit(32-400)].\n";
inline constexpr const char* kMsgLowerLimit = "Please reset [IDF Lower limit(0-%d(%%))].\n";
inline constexpr const char* kUsageLines[] = {
    "Parameter Error!!\n",
    "Usage :\n",
    ("chartgen.exe [/S <IniFilename>] /M <Mode No> /N <Chart> /W <Paper Width> /L <IDF Lower limit> /I <IDF "
     "Interval> [/F <Wh/Ms IDF>] /O <Output File Name> [/R [<IDF Upper limit>]] [/C <Comment>]\n"),
    "\t/N <Chart>            : \"WhMs\" or \"Rough\" or \"RoughS\" or \"Detail\" or \"TextLine\"\n",
    "\t/W <Paper Width>      : 25.0-50.0(inch)\n",
    "\t/L <IDF Lower limit>  : 0-<IDF Upper limit>(%%)\n",
    "\t                         * Default \"IDF Upper limit\" is 400(color patch) or 100(White/Metallic patch).\n",
    "\t                         * This value is invalid at \"RoughS\".\n",
    "\t/I <IDF Interval>     : 2-25(%%).\n",
    "\t                         * This value is invalid at \"RoughS\".\n",
    "\t/F <Wh/Ms IDF>        : 0-100(%%)\n",
    "\t                         * Set the pre-defined white/metallic IDF Value of needed.\n",
    "\t/R [<IDF Upper limit>]: <IDF Lower limit>-400(%%)\n",
    "\t                         * Omit \"IDF Upper limit\" : Use recommended IDF max value\n",
    "\t                         * Set \"IDF Upper limit\"  : Use specified \"IDF Upper limit\"\n",
    "\t                           \"IDF Upper limit\" should be 32 or more. \n",
    "\n",
};

// Settings file and mode table.
inline constexpr const char* kMsgIniOpen = "INI File Open Error!!   File Name : %s\n";
inline constexpr const char* kMsgIniFormat = "INI File Format Error!!  File name : %s\n";
inline constexpr const char* kMsgCheckIni = "Please check INI file\n";
inline constexpr const char* kMsgCfgOpen = "CFG File Open Error!!   File Name : %s\n";
inline constexpr const char* kMsgCfgFormat = "CFG File Format Error!!   %s(%d)\n";
inline constexpr const char* kMsgModeNotSupported = "Specified Mode No is NOT supported!!   Mode No : %d\n";
inline constexpr const char* kMsgCheckCfg = "Please check CFG file\n";
inline constexpr const char* kMsgResetFunctionName = "Please reset function name.\n";

// Chart images.
inline constexpr const char* kMsgTiffOpen = "File Open Error!!   File Name : %s\n";
inline constexpr const char* kMsgTiffFormat = "Not Supported Format!!   File Name : %s\n";
inline constexpr const char* kMsgTiffRead = "File Read Error!!   File Name : %s\n";
inline constexpr const char* kMsgCanvasTooLarge = "Chart canvas too large!!   File Name : %s\n";
inline constexpr const char* kMsgPatchesDoNotFit =
    "The chart's %d patches do not fit on the paper width!!   Paper Width : %.1f(inch)\n";
inline constexpr const char* kMsgFontError = "Font Error!!   %s\n";
inline constexpr const char* kMsgFontMissing = "IPA Gothic (fonts-ipafont-gothic) is not installed";

// Drawn on the chart.
inline constexpr const char* kDensityTitle = "Density(%)";
inline constexpr const char* kWhMsDensityTitle = "<Wh/MsDensity=%d%%>Density(%%)";
inline constexpr const char* kPatchLabel = "%3d";
inline constexpr const char* kFullHeaderCaption = "Print Mode/Comment";
inline constexpr const char* kCommentCaption = "Comment";

// The controller and the pipeline job.
inline constexpr const char* kMsgUseMdfController = "htm2_control_type = HTM2_CONTROL_TYPE_MDF. Use CDovricController.\n";
inline constexpr const char* kMsgUseInkController =
    "htm2_control_type = HTM2_CONTROL_TYPE_INKDIRECT. Use CInkDovricController.\n";
inline constexpr const char* kMsgUseInkAmountController =
    "htm2_control_type = HTM2_CONTROL_TYPE_INKAMOUNT. Use CInkAmountDovricController.\n";
inline constexpr const char* kMsgUnknownControlType = "Unknown htm2_control_type.\n";
inline constexpr const char* kMsgResetOutputName = "Please reset Output file name.\n";
inline constexpr const char* kMsgHalftoneModuleError = "Halftone module error.\n\n";

} // namespace chartgen
