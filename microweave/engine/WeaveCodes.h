#pragma once
// Result codes of the weave engine: 0x00MMSKNN, MM the module, S its source part, K the kind
// (1 argument, 3 output refused, 4/5 order or state, 7 memory, 9 resource data), NN a number.
#include <cstdint>

namespace weave {

inline constexpr uint32_t kOk = 0;
// The job API's "nobody took the call".
inline constexpr uint32_t kNotHandled = 1;

// 0 and 1 are answers; anything above is an error code.
inline constexpr bool IsErrorCode(uint32_t code) { return code > kNotHandled; }

namespace jobcode {
inline constexpr uint32_t kCreateNoIn = 0x40193;
inline constexpr uint32_t kNoJob = 0x40102;
inline constexpr uint32_t kInstanceNoIn = 0x40103;
inline constexpr uint32_t kNoJobSlot = 0x40104;
inline constexpr uint32_t kNoCreateParam = 0x40105;
inline constexpr uint32_t kNoCreateOption = 0x40106;
inline constexpr uint32_t kNoCommonFunctions = 0x40107;
inline constexpr uint32_t kNoCallbackFunctions = 0x40108;
inline constexpr uint32_t kBadVersion = 0x40125;
inline constexpr uint32_t kResourceKind = 0x40126;
inline constexpr uint32_t kNoResourceData = 0x40127;
inline constexpr uint32_t kNoMalloc = 0x40128;
inline constexpr uint32_t kNoFree = 0x40129;
inline constexpr uint32_t kNoMemcpy = 0x4012A;
inline constexpr uint32_t kNoMemset = 0x4012B;
inline constexpr uint32_t kNoSendValue = 0x4012C;
inline constexpr uint32_t kNoRequestValue = 0x4012D;
inline constexpr uint32_t kSetValueNoRecord = 0x4012E;
inline constexpr uint32_t kGetValueNoRecord = 0x40154;
inline constexpr uint32_t kBadWeftMode = 0x40173;
inline constexpr uint32_t kNoOption[4] = {0x40194, 0x40195, 0x40196, 0x40197};
inline constexpr uint32_t kNoExparams = 0x40909;
inline constexpr uint32_t kUnknownCall = 0x40973;
inline constexpr uint32_t kNoInstances = 0x40974;
inline constexpr uint32_t kBadJobMode = 0x40975;
inline constexpr uint32_t kJobFailed = 0x40534;
inline constexpr uint32_t kRefusedBase = 0x40502; // + 10 x state + call
inline constexpr uint32_t kGetValueState = 0x40911;
inline constexpr uint32_t kSetValueState = 0x40912;
inline constexpr uint32_t kNoJobMemory = 0x40701;
inline constexpr uint32_t kNoInstanceMemory = 0x4071B;

inline constexpr uint32_t kStartNoIn = 0x4010A;
inline constexpr uint32_t kStartNoParam = 0x4010B;
inline constexpr uint32_t kStartNoOption = 0x4010C;
inline constexpr uint32_t kStartWidth = 0x4010E;
inline constexpr uint32_t kStartLength = 0x4010F;
inline constexpr uint32_t kPageNoIn = 0x40112;
inline constexpr uint32_t kPageNoParam = 0x40113;
inline constexpr uint32_t kPageNoOption = 0x40114;
inline constexpr uint32_t kPageLeftOffset = 0x40115;
inline constexpr uint32_t kPageNoInks = 0x40116;
inline constexpr uint32_t kPageNoInkCodes = 0x40117;
inline constexpr uint32_t kDrawNoIn = 0x4011D;
inline constexpr uint32_t kDrawNoData = 0x4011E;
inline constexpr uint32_t kDrawNoOption = 0x4011F;
inline constexpr uint32_t kDrawPosition = 0x40120;
inline constexpr uint32_t kDrawSize = 0x40121;
inline constexpr uint32_t kDrawNoBuffers = 0x40122;
inline constexpr uint32_t kDrawInkOffset = 0x40123;
inline constexpr uint32_t kNoOffsetItem = 0x40904;
inline constexpr uint32_t kBadStepCode = 0x4093F;
inline constexpr uint32_t kNoMarkPayload = 0x40985;
inline constexpr uint32_t kBadMarkValue = 0x40986;

// Job values.
inline constexpr uint32_t kApplyNoInstance = 0x40913;
inline constexpr uint32_t kApplyNoList = 0x40914;
inline constexpr uint32_t kBlankNoInstance = 0x40170, kBlankNoValue = 0x40171;
inline constexpr uint32_t kTiltNoInstance = 0x4017B, kTiltNoValue = 0x4017C, kTiltRange = 0x4017D;
inline constexpr uint32_t kBitLenNoInstance = 0x40198, kBitLenNoValue = 0x40199, kBitLenRange = 0x4019F;
inline constexpr uint32_t kFormNoInstance = 0x401A0, kFormNoValue = 0x401A1, kFormRange = 0x401A2;
inline constexpr uint32_t kHeadNoRecord = 0x401A3, kHeadNoCount = 0x401A4, kHeadNoInks = 0x401A5,
                          kHeadNoNumbers = 0x401A6, kHeadNoInstance = 0x401A7, kHeadNoValue = 0x401A8;
inline constexpr uint32_t kNoOutNoInstance = 0x401AD, kNoOutNoValue = 0x401AE;
inline constexpr uint32_t kModeNoPrintMode = 0x40923, kModeNoLineBuffer = 0x40924, kModeNoOffsets = 0x40925;

// Tables and checks made from the resource.
inline constexpr uint32_t kFlagsNoPayload = 0x4091F, kFlagsEmpty = 0x40920;
inline constexpr uint32_t kInk2Lists = 0x4097F, kInkLists = 0x40980, kInkMapEmpty = 0x40981,
                          kInkCodeIndex = 0x40982, kInkChannelIndex = 0x40983;
inline constexpr uint32_t kInkTableMemory[3] = {0x40722, 0x40723, 0x40724};
inline constexpr uint32_t kCheckNoInkMap = 0x40916, kCheckNoMapped = 0x40917, kCheckNoChannels = 0x40918,
                          kCheckInkMapEmpty = 0x40919, kCheckCodeIndex = 0x4091A, kCheckChannelIndex = 0x4091B;
// Nozzle-use record: the checks in order.
inline constexpr uint32_t kUseNoChannels = 0x4095A, kUseChannelsEmpty = 0x4095B, kUseNoPositions = 0x4095C,
                          kUsePositionsEmpty = 0x4095D, kUseNoFlags = 0x4095E, kUseFlagsOff = 0x4095F,
                          kUseFlagsEmpty = 0x40960, kUseNoChannelTable = 0x40961, kUseNoneSelected = 0x40962,
                          kUseNoFlagPayload = 0x4096C;
inline constexpr uint32_t kUseMemory[5] = {0x40714, 0x40715, 0x40716, 0x40717, 0x40718};
inline constexpr uint32_t kTileFlag = 0x40906;
inline constexpr uint32_t kSetNoPatterns = 0x40929, kSetNoGroup = 0x40971, kSetPlanes = 0x4092A,
                          kSetCount = 0x4092C, kSetLength = 0x4092D, kSetPlaneRecords = 0x4092E,
                          kSetPatternIndex = 0x4092F, kSetNoType = 0x40930, kSetType = 0x40931,
                          kSetNoData = 0x40932;
inline constexpr uint32_t kHeadNoTable = 0x4094A, kHeadChannels = 0x4094B, kHeadColumns = 0x4094C,
                          kHeadNoRows = 0x4094D, kHeadNoChannelTable = 0x4094E, kHeadNoRowRefs = 0x4094F,
                          kHeadNoRow = 0x40954, kHeadMatrixOffset = 0x40955, kHeadNoPrintMode = 0x40957,
                          kHeadResolution = 0x40958, kHeadNoParams = 0x4096F,
                          kHeadIndex = 0x40959; // an index of the tables that points outside them
inline constexpr uint32_t kHeadMemory[5] = {0x40970, 0x40950, 0x40951, 0x40952, 0x40953};
} // namespace jobcode

namespace rescode {
inline constexpr uint32_t kCallIndex = 0x80101, kNoRecord = 0x80102;
inline constexpr uint32_t kCreateNoSlot = 0x80103, kCreateNoMemory = 0x80104, kContextMemory = 0x80701;
inline constexpr uint32_t kDestroyNoSlot = 0x80105;
inline constexpr uint32_t kLoadNoSlot = 0x80106, kLoadNoRequest = 0x80107, kLoadNoBlob = 0x80108,
                          kLoadNoContext = 0x80501;
inline constexpr uint32_t kGetNoSlot = 0x80109, kGetNoKey = 0x8010A, kGetNoOut = 0x8010B,
                          kGetNoContext = 0x80502, kGetKind = 0x8010C;
inline constexpr uint32_t kDefaultsNoSlot = 0x8010D, kDefaultsNoRecord = 0x8010E;
inline constexpr uint32_t kMajor = 0x80903, kMinor = 0x80904, kDeclaredSize = 0x80907, kSignature = 0x80908,
                          kCodec = 0x80909, kUnpackedSize = 0x8090E, kPlainSizes = 0x8090F,
                          kItemsPastBlock = 0x80910, kBlocksPastSize = 0x80911,
                          kBlobTruncated = 0x80912, // the blob is shorter than its header or blocks claim
                          kUnknownKind = 0x80914, kKindVersion = 0x80919, kSelectionEmptyList = 0x809BA,
                          kNoUnit = 0x83, kNoPaperSource = 0x82, kNoId = 0x80901, kIdDiffers = 0x80902;
inline constexpr uint32_t kDecodeMemory = 0x80702, kMaskDataMemory = 0x80703;
// One allocation code per item kind: 0x80710 + kind.
inline constexpr uint32_t ItemMemory(int32_t kind) { return 0x80710u + static_cast<uint32_t>(kind); }
inline constexpr uint32_t kTableOverflow = 0x80A68; // an older pattern appends past 65535 entries
inline constexpr uint32_t kDerivedChannel = 0x80A55; // derivation names a channel item 4 lacks
inline constexpr uint32_t kRowIndex = 0x80A56;       // a nozzle row or channel indexes past a table
inline constexpr uint32_t kPatternRef = 0x80A69;     // a slot refers past its pattern's shared table
inline constexpr uint32_t kTileCount = 0x80A0F;      // a negative number of mask tiles
} // namespace rescode

namespace itemcode {
// The checks of the item fields; each name says which value broke its rule.
inline constexpr uint32_t kChannelsNoInkMap = 0x8010F;
inline constexpr uint32_t kChannelsEmptyInkMap = 0x80110;
inline constexpr uint32_t kLineSlotsNoInkMap = 0x80111;
inline constexpr uint32_t kLineSlotsEmptyInkMap = 0x80112;
inline constexpr uint32_t kNozzleRowsNoInkMap = 0x80113;
inline constexpr uint32_t kNozzleRowsEmptyInkMap = 0x80114;
inline constexpr uint32_t kMappedCodesNoInkMap = 0x80115;
inline constexpr uint32_t kEmptyInkMap = 0x80116;
inline constexpr uint32_t kMappedCodesNoCodes = 0x80117;
inline constexpr uint32_t kRowCodesNoInkMap = 0x80118;
inline constexpr uint32_t kRowCodesEmptyInkMap = 0x80119;
inline constexpr uint32_t kRowCodesNoCodes = 0x8011A;
inline constexpr uint32_t kRowParamsNoInkMap = 0x8011B;
inline constexpr uint32_t kRowParamsEmptyInkMap = 0x8011C;
inline constexpr uint32_t kRowParamsNoCodes = 0x8011D;
inline constexpr uint32_t kChannelCodesNoInkMap = 0x8011E;
inline constexpr uint32_t kChannelCodesEmptyInkMap = 0x8011F;
inline constexpr uint32_t kChannelCodesNoCodes = 0x80120;
inline constexpr uint32_t kDefaultForm = 0x80121;
inline constexpr uint32_t kHeadPositionsNoInkMap = 0x80122;
inline constexpr uint32_t kHeadPositionsEmptyInkMap = 0x80123;
inline constexpr uint32_t kHeadPositionsNoCodes = 0x80124;
inline constexpr uint32_t kDefaultBitLength = 0x80125;
inline constexpr uint32_t kInkMapNoInkMap = 0x80126;
inline constexpr uint32_t kPrintModeResolution1 = 0x8091C;
inline constexpr uint32_t kPrintModeResolution2 = 0x8091D;
inline constexpr uint32_t kPrintModeXResolution = 0x8091E;
inline constexpr uint32_t kPrintModeYResolution = 0x8091F;
inline constexpr uint32_t kPrintModeResolution6 = 0x80920;
inline constexpr uint32_t kPrintModePassValue = 0x80921;
inline constexpr uint32_t kPrintModeBitLength = 0x80922;
inline constexpr uint32_t kPrintModeModeValue = 0x80923;
inline constexpr uint32_t kWeavePatternsPatternCount = 0x8092E;
inline constexpr uint32_t kPatternPatternKey = 0x8092F;
inline constexpr uint32_t kPatternPassCount = 0x80930;
inline constexpr uint32_t kPatternPassOrder = 0x80931;
inline constexpr uint32_t kStepCount = 0x80932;
inline constexpr uint32_t kRangeCount = 0x80933;
inline constexpr uint32_t kSlotListCount = 0x80934;
inline constexpr uint32_t kSlotGroupCount = 0x80935;
inline constexpr uint32_t kRunEntryCount = 0x80937;
inline constexpr uint32_t kPeriodicPeriodPositive = 0x8093C;
inline constexpr uint32_t kPeriodicCountPositive = 0x8093D;
inline constexpr uint32_t kPeriodicPeriodNegative = 0x8093E;
inline constexpr uint32_t kPeriodicCountNegative = 0x8093F;
inline constexpr uint32_t kStepType = 0x80940;
inline constexpr uint32_t kLayerEntryPartCount = 0x80941;
inline constexpr uint32_t kLayerPartCount = 0x80942;
inline constexpr uint32_t kPatternGroupsCount = 0x8094A;
inline constexpr uint32_t kPatternGroupEntryCount = 0x8094B;
inline constexpr uint32_t kChannelsCount = 0x8094F;
inline constexpr uint32_t kLineSlotsCount = 0x8095C;
inline constexpr uint32_t kNozzleRowsRowCount = 0x80960;
inline constexpr uint32_t kNozzleRowsChannelEntryCount = 0x80961;
inline constexpr uint32_t kNozzleRowBlockCount = 0x80962;
inline constexpr uint32_t kMappedCodesEmpty = 0x80966;
inline constexpr uint32_t kRowCodesEmpty = 0x8096A;
inline constexpr uint32_t kRowParamsEmpty = 0x8096E;
inline constexpr uint32_t kChannelCodesEmpty = 0x80972;
inline constexpr uint32_t kNozzleRowTypesCount = 0x80976;
inline constexpr uint32_t kMaskPatternMaskWidth = 0x80986;
inline constexpr uint32_t kMaskPatternMaskHeight = 0x80987;
inline constexpr uint32_t kMaskPatternType = 0x80988;
inline constexpr uint32_t kMaskDotSpanCount = 0x80989;
inline constexpr uint32_t kMaskDotModeA = 0x8098A;
inline constexpr uint32_t kMaskPairFirst = 0x8098B;
inline constexpr uint32_t kMaskPairSecond = 0x8098C;
inline constexpr uint32_t kMaskRunCount1 = 0x8098D;
inline constexpr uint32_t kMaskRunCount2 = 0x8098E;
inline constexpr uint32_t kMaskDotModeB = 0x8098F;
inline constexpr uint32_t kMaskDataType = 0x80998;
inline constexpr uint32_t kMaskDataListCount = 0x8099C;
inline constexpr uint32_t kMaskDataPairCount = 0x809A0;
inline constexpr uint32_t kMaskDataPairCount2 = 0x809A1;
inline constexpr uint32_t kMaskDataThresholdsPerRow = 0x809A5;
inline constexpr uint32_t kMaskDataMatrixRows = 0x809A6;
inline constexpr uint32_t kMaskDataRows = 0x809AA;
inline constexpr uint32_t kMaskDataColumns = 0x809AB;
inline constexpr uint32_t kPassRuleASetEmpty = 0x809C3;
inline constexpr uint32_t kPassRuleACount = 0x809C4;
inline constexpr uint32_t kPassRuleBFirstEmpty = 0x809C8;
inline constexpr uint32_t kPassRuleBSecondEmpty = 0x809C9;
inline constexpr uint32_t kInkMapEmpty = 0x809CB;
inline constexpr uint32_t kChannelFlagsLength = 0x809D4;
inline constexpr uint32_t kMaskSetsPlaneRows = 0x809D8;
inline constexpr uint32_t kMaskSetsPlaneCount = 0x809D9;
inline constexpr uint32_t kMaskSetsSetCount = 0x809DA;
inline constexpr uint32_t kMaskSetsSetLength = 0x809DE;
inline constexpr uint32_t kMaskSetsPlaneRecordCount = 0x809DF;
inline constexpr uint32_t kValueSupport1025Value = 0x809ED;
inline constexpr uint32_t kValueSupport1025Count = 0x809EE;
inline constexpr uint32_t kValueSupport1026Count = 0x809F2;
inline constexpr uint32_t kChannelsPitch = 0x809F7;
inline constexpr uint32_t kChannelsChannelNozzles = 0x809F8;
inline constexpr uint32_t kOffsetsOffset3 = 0x809F9;
inline constexpr uint32_t kOffsetsOffset4 = 0x809FA;
inline constexpr uint32_t kLineBufferBufferLines = 0x809FB;
inline constexpr uint32_t kLineBufferLineLimit = 0x809FC;
inline constexpr uint32_t kNozzleRowLineStep = 0x809FD;
inline constexpr uint32_t kJunctionRulePartStart = 0x809FE;
inline constexpr uint32_t kJunctionRulePartLength = 0x809FF;
inline constexpr uint32_t kNozzleRowHeadPosition = 0x80A00;
inline constexpr uint32_t kNozzleRowRowChannel = 0x80A01;
inline constexpr uint32_t kNozzleRowRowPitch = 0x80A02;
inline constexpr uint32_t kNozzleRowTypesNozzleCount = 0x80A03;
inline constexpr uint32_t kNozzleRowTypesNozzleDensity = 0x80A04;
inline constexpr uint32_t kNozzleRowTypesFirstNozzle = 0x80A05;
inline constexpr uint32_t kNozzleRowTypesLastNozzle = 0x80A06;
inline constexpr uint32_t kCommandFormBaseResolution = 0x80A07;
inline constexpr uint32_t kMaskDotSpan = 0x80A08;
inline constexpr uint32_t kMaskRunValue1 = 0x80A09;
inline constexpr uint32_t kMaskRunValue2 = 0x80A0A;
inline constexpr uint32_t kPassRuleCRuleValue1 = 0x80A0B;
inline constexpr uint32_t kPassRuleCRuleValue2 = 0x80A0C;
inline constexpr uint32_t kMaskTileTileWidth = 0x80A0D;
inline constexpr uint32_t kMaskTileTileRows = 0x80A0E;
inline constexpr uint32_t kIndexEntryFirst = 0x80A11;
inline constexpr uint32_t kValueInfo1027Value = 0x80A15;
inline constexpr uint32_t kValueInfo1027Count = 0x80A16;
inline constexpr uint32_t kPassRuleTableCount = 0x80A1C;
inline constexpr uint32_t kPassRuleTableRecordType = 0x80A1D;
inline constexpr uint32_t kPassRuleTableType = 0x80A1E;
inline constexpr uint32_t kPrintModeResolution3 = 0x80A20;
inline constexpr uint32_t kIndexEntrySecond = 0x80A21;
inline constexpr uint32_t kValueSupport1029Limit = 0x80A24;
inline constexpr uint32_t kPatternPatternWidth = 0x80A26;
inline constexpr uint32_t kStepSequencesSequenceCount = 0x80A27;
inline constexpr uint32_t kCaseEntryKind = 0x80A28;
inline constexpr uint32_t kChannelsRowCount = 0x80A29;
inline constexpr uint32_t kOptionRuleReserved = 0x80A2A;
inline constexpr uint32_t kOptionRuleRuleHasIndex = 0x80A2B;
inline constexpr uint32_t kOptionCaseCaseHasValues = 0x80A2C;
inline constexpr uint32_t kConditionRanges2Count = 0x80A2D;
inline constexpr uint32_t kConditionRecordSelector = 0x80A2E;
inline constexpr uint32_t kConditionRanges3Count = 0x80A2F;
inline constexpr uint32_t kConditionRecordType = 0x80A30;
inline constexpr uint32_t kConditionType = 0x80A31;
inline constexpr uint32_t kWeavePatternsPatternSetValue = 0x80A32;
inline constexpr uint32_t kTable1Empty = 0x80A37;
inline constexpr uint32_t kTable3Empty = 0x80A39;
inline constexpr uint32_t kTable4Empty = 0x80A3C;
inline constexpr uint32_t kTable5Empty = 0x80A40;
inline constexpr uint32_t kPeriodicModePositive = 0x80A45;
inline constexpr uint32_t kPeriodicModeNegative = 0x80A46;
inline constexpr uint32_t kPrintModeStepValue = 0x80A47;
inline constexpr uint32_t kHeadPositionsChannelCount = 0x80A4D;
inline constexpr uint32_t kHeadPositionsHeadPositionCount = 0x80A4E;
inline constexpr uint32_t kHeadPositionsPositionResolution1 = 0x80A4F;
inline constexpr uint32_t kHeadPositionsPositionResolution2 = 0x80A50;
inline constexpr uint32_t kHeadPositionsMatrixRows = 0x80A51;
inline constexpr uint32_t kDerivedColumnWithoutRow = 0x80A54;
inline constexpr uint32_t kTransformTableEntryCount = 0x80A59;
inline constexpr uint32_t kTransformSpecKind = 0x80A5C;
inline constexpr uint32_t kTransformTableTableWidth = 0x80A5D;
inline constexpr uint32_t kTransformTableEntryRows = 0x80A5E;
inline constexpr uint32_t kTransformTableNodeCount = 0x80A5F;
inline constexpr uint32_t kTransformTableCellCount = 0x80A60;
inline constexpr uint32_t kTransformTableTailCount = 0x80A61;
inline constexpr uint32_t kTransformTableGroupCount = 0x80A62;
inline constexpr uint32_t kTransformTableFlag = 0x80A63;
inline constexpr uint32_t kTransformGroupZero = 0x80A65;
inline constexpr uint32_t kTransformOptionHasTransformSize = 0x80A66;
inline constexpr uint32_t kTransformOptionTransformSize = 0x80A67;
inline constexpr uint32_t kMarkTagKind = 0x80A9B;
inline constexpr uint32_t kInkMap2Empty = 0x80A9E;
inline constexpr uint32_t kMappedCodes2Empty = 0x80AA2;
inline constexpr uint32_t kChannelCodes2Empty = 0x80AA6;
inline constexpr uint32_t kCommandInkSelectionCount = 0x80AAE;
} // namespace itemcode

namespace codeccode {
inline constexpr uint32_t kCallIndex = 0xA0101, kNoRecord = 0xA0102;
inline constexpr uint32_t kCreateNoSlot = 0xA0103, kCreateNoMemory = 0xA0104, kDestroyNoSlot = 0xA0105;
inline constexpr uint32_t kEncodeNoSlot = 0xA0106, kEncodeNoRequest = 0xA0107, kEncodeNoOut = 0xA0108,
                          kEncodeNoContext = 0xA0109, kEncodeMethod = 0xA010A;
inline constexpr uint32_t kDecodeNoSlot = 0xA010B, kDecodeNoRequest = 0xA010C, kDecodeNoOut = 0xA010D,
                          kDecodeNoContext = 0xA010E, kDecodeMethod = 0xA010F;
inline constexpr uint32_t kContextMemory = 0xA0701, kWorkMemory = 0xA0702;
inline constexpr uint32_t kNoOutputSize = 0xA0901, kEndSymbol = 0xA0902, kOutputOverrun = 0xA0903,
                          kNothingProduced = 0xA0904, kBadNode = 0xA0905;
} // namespace codeccode

} // namespace weave
