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
