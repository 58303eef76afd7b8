#pragma once
// Result codes of the halftone engine. Engine codes are decimal; their leading digits name the
// unit that failed.
#include <cstdint>

namespace halftone {

inline constexpr int32_t kEngineOk = 0;

// Memory pool.
inline constexpr int32_t kPoolMissing = 300001;
inline constexpr int32_t kPoolBlockNotFound = 300002;

// Instance creation.
inline constexpr int32_t kCreateNullRecord = 20001;
inline constexpr int32_t kCreateNullCallback = 20002;
inline constexpr int32_t kCreatePoolFailed = 20003;
inline constexpr int32_t kCreateNoInstance = 20004;
inline constexpr int32_t kCreateSettings = 20005;
inline constexpr int32_t kCreateJobValues = 20006;
inline constexpr int32_t kCreatePlaceholder = 20007;
inline constexpr int32_t kCreateNoInkSet = 20008;
inline constexpr int32_t kSettingsNullRecord = 21000;
inline constexpr int32_t kSettingsFixedIntent = 21001;
inline constexpr int32_t kSettingsFixedIdentity = 21002;
inline constexpr int32_t kSettingsClassCount = 21003;
inline constexpr int32_t kRecordNullCallback = 2030001;
inline constexpr int32_t kRecordPoolFailed = 2030002;
inline constexpr int32_t kRecordCacheFailed = 2030003;
inline constexpr int32_t kRecordJobInkSet = 2020002;
inline constexpr int32_t kCopyPrinterId = 2060001;
inline constexpr int32_t kCopyCalibTable = 2060002;
inline constexpr int32_t kCopyUserSpecColor = 2060003;

// Set value.
inline constexpr int32_t kSetNullInstance = 50001;
inline constexpr int32_t kSetNullValues = 50002;
inline constexpr int32_t kSetNoClass = 50003;
inline constexpr int32_t kSetNoInkSet = 50004;
inline constexpr int32_t kSetUnknownKind = 50005;
inline constexpr int32_t kSetWPrintFixed = 50006;
inline constexpr int32_t kSetSpecialModeFixed = 50007;
inline constexpr int32_t kSetSpecialModeRange = 50008;
inline constexpr int32_t kSetDutyAlreadySet = 50010; // kind 768
inline constexpr int32_t kSetLimitsFixed = 50010;    // kind 4112
inline constexpr int32_t kSetLimitsRefused = 50011;
inline constexpr int32_t kSetCurvesFixed = 50012;
inline constexpr int32_t kSetCurvesRefused = 50013;
inline constexpr int32_t kSetThresholdsFixed = 50014;
inline constexpr int32_t kSetThresholdsRefused = 50016;
inline constexpr int32_t kSetBlankFixed = 50017;
inline constexpr int32_t kSetBlankRefused = 50018;
inline constexpr int32_t kSetHalfEdgeRefused = 50019;
inline constexpr int32_t kSetBlackEdgeRefused = 50020;
inline constexpr int32_t kSetDataNotKind4 = 50020;
inline constexpr int32_t kSetDataNoDutyMode = 50022;
inline constexpr int32_t kSetDataElementSize = 50023;
inline constexpr int32_t kSetDataNoMemory = 50025;
inline constexpr int32_t kSetWPrintNoInk10 = 50031;

// Job start.
inline constexpr int32_t kStartNullInstance = 60001;
inline constexpr int32_t kStartSettingRefused = 60002;
inline constexpr int32_t kStartResourceSet = 60003;
inline constexpr int32_t kStartBandStages = 60004;
inline constexpr int32_t kStartBandProcessing = 60005;
inline constexpr int32_t kStartHostHalftone = 60006;
inline constexpr int32_t kStartSlut = 60007;
inline constexpr int32_t kStartKind4 = 60008;
inline constexpr int32_t kStartOutputKind = 60009;
inline constexpr int32_t kStartCloseSet = 60010;
inline constexpr int32_t kStartFreePrinterId = 60011;
inline constexpr int32_t kStartFreeCalib = 60012;

// Print-mode resource set.
inline constexpr int32_t kModeTableNullSet = 410001;
inline constexpr int32_t kModeTableMissing = 410002;
inline constexpr int32_t kModeTableParse = 410003;
inline constexpr int32_t kModeTableNoRow = 410033;
inline constexpr int32_t kLoadNullArgument = 410011;
inline constexpr int32_t kLoadNoRow = 410012;
inline constexpr int32_t kLoadLutList = 410013;
inline constexpr int32_t kLoadLutSets = 410014;
inline constexpr int32_t kLoadLutKindMix = 410016;
inline constexpr int32_t kLoadLutListFree = 410017;
inline constexpr int32_t kLoadInkList = 410018;
inline constexpr int32_t kLoadInkTables = 410019;
inline constexpr int32_t kLoadInkListFree = 410020;
inline constexpr int32_t kLoadInkList2 = 410021;
inline constexpr int32_t kLoadInkTables2 = 410022;
inline constexpr int32_t kLoadInkList2Free = 410023;
inline constexpr int32_t kLoadCorrectionList = 410024;
inline constexpr int32_t kLoadCorrectionFlags = 410025;
inline constexpr int32_t kLoadCorrectionTables = 410026;
inline constexpr int32_t kLoadCorrectionFree = 410027;
inline constexpr int32_t kLoadDitherList = 410028;
inline constexpr int32_t kLoadVinfoList = 410029;
inline constexpr int32_t kLoadDitherSets = 410030;
inline constexpr int32_t kLoadDitherListFree = 410031;
inline constexpr int32_t kLoadVinfoListFree = 410032;
inline constexpr int32_t kLoadSelection = 410034;
inline constexpr int32_t kLoadToningMismatch = 410035;
inline constexpr int32_t kCloseNoWorkArea = 310002;
inline constexpr int32_t kCloseNoCache = 310003;
inline constexpr int32_t kCloseNoModeTable = 420001;
inline constexpr int32_t kCloseDitherNoTable = 500001;

// Mode table and selection table.
inline constexpr int32_t kModeTableNoMemory = 300000;
inline constexpr int32_t kModeTooManyLines = 420051;
inline constexpr int32_t kModeTooManyWords = 420052;
inline constexpr int32_t kModeListBWords = 420053;
inline constexpr int32_t kModeListCDWords = 420054;
inline constexpr int32_t kModeBothCorrections = 420055;
inline constexpr int32_t kModeNoRowMatches = 410051;
inline constexpr int32_t kModeManyRowsMatch = 410052;
inline constexpr int32_t kSelectionSignature = 470051;
inline constexpr int32_t kSelectionFormat = 470052;
inline constexpr int32_t kSelectionDuplicateA = 470053;
inline constexpr int32_t kSelectionDuplicateB = 470054;
inline constexpr int32_t kSelectionDuplicateRow = 470055;
inline constexpr int32_t kSelectionEntriesPerLevel = 470056;
inline constexpr int32_t kSelectionShortBlock = 470057;

// Engine resources. A resource shorter than a field it names fails with its kind's first code
// (the cache keeps each resource's length).
inline constexpr int32_t kLutSignature = 440051;
inline constexpr int32_t kLutVersion = 440052;
inline constexpr int32_t kLutGammaMismatch = 440053;
inline constexpr int32_t kLutDimension = 440054;
inline constexpr int32_t kLutGridCounts = 440055;
inline constexpr int32_t kLutGridTables = 440056;
inline constexpr int32_t kLutGridTableRange = 440057;
inline constexpr int32_t kLutCurveRange = 440058;
inline constexpr int32_t kLutFullScale = 440059;
inline constexpr int32_t kLutLevelTable = 440060;
inline constexpr int32_t kInkSignature = 450051;
inline constexpr int32_t kInkFormat = 450052;
inline constexpr int32_t kInkItem = 450053;
inline constexpr int32_t kInkKindCount = 450054;
inline constexpr int32_t kInkNoDotItem = 450055;
inline constexpr int32_t kInkNoKindItem = 450056;
inline constexpr int32_t kInkNoValueItem = 450057;
inline constexpr int32_t kCorrectionSignature = 460051;
inline constexpr int32_t kCorrectionFormat = 460052;
inline constexpr int32_t kCorrectionByte20 = 460053;
inline constexpr int32_t kCorrectionColumn = 460054;
inline constexpr int32_t kCorrectionSegment = 460055;
inline constexpr int32_t kDitherSignature = 490051;
inline constexpr int32_t kDitherSubFormat = 490052;
inline constexpr int32_t kDitherFullScale = 490053;
inline constexpr int32_t kDitherSize = 490054;
inline constexpr int32_t kDitherDirection = 490055;
inline constexpr int32_t kDitherCellFormat = 490056;
inline constexpr int32_t kDitherByte27 = 490057;
inline constexpr int32_t kTiledCellOffset = 490080;
inline constexpr int32_t kTiledFullScale = 490081;
inline constexpr int32_t kTiledSize = 490082;
inline constexpr int32_t kTiledTileShape = 490083;
inline constexpr int32_t kTiledCellsPerTile = 490084;
inline constexpr int32_t kTiledWidthMultiple = 490085;
inline constexpr int32_t kTiledHeightMultiple = 490086;
inline constexpr int32_t kTiledTileCount = 490087;
inline constexpr int32_t kTiledBothShifts = 490088;
inline constexpr int32_t kTiledColumnShift = 490089;
inline constexpr int32_t kTiledRowShift = 490090;
inline constexpr int32_t kTiledReserved = 490091;
inline constexpr int32_t kVinfoSignature = 500051;
inline constexpr int32_t kVinfoType = 500052;
inline constexpr int32_t kVinfoInkIndex = 500053;
inline constexpr int32_t kVinfoZeroDivisor = 500054;
inline constexpr int32_t kAssignSignature = 510051;
inline constexpr int32_t kAssignLayout = 510052;
inline constexpr int32_t kAssignTooFewEntries = 510053;
inline constexpr int32_t kAssignCount = 510055;
inline constexpr int32_t kAssignType = 510056;

// Resource block decoding (returned to the cache, not recorded).
inline constexpr int32_t kDecodeFailed = -200;
inline constexpr int32_t kDecodeBadContainer = -300;
inline constexpr int32_t kDecodeNoMemory = 310001;

// Colour chain (the chain itself returns null; these are recorded).
inline constexpr int32_t kChainGamma0Missing = 720001;
inline constexpr int32_t kChainGamma255Missing = 720002;
inline constexpr int32_t kChainInkGamma0Missing = 720003;
inline constexpr int32_t kChainInkGamma255Missing = 720004;
inline constexpr int32_t kChainDimension = 720005;
inline constexpr int32_t kPackDimension = 720010;
inline constexpr int32_t kPackGrid = 720011;

// Colour adjustment checks.
inline constexpr int32_t kColorAdjustRange = 2040001;
inline constexpr int32_t kColorAdjustGamma = 2040002;
inline constexpr int32_t kColorAdjustMonochrome = 2040003;

} // namespace halftone
