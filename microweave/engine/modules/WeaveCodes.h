/*
 * Gives names to the numbers the engine modules answer with, in one namespace per module, except
 * that module 8 has two, rescode and itemcode. The digits can be taken apart by shifting: 0x61914
 * is module 6, source part 1, kind 9, number 0x14, so a code passed up unchanged still tells where
 * it arose. IsErrorCode separates the two plain answers, 0 and 1, from the rest. The namespaces
 * reuse short names such as kCallIndex and kContextMemory with different values, so a use has to
 * be qualified. The values are plain uint32_t constants, and the compiler does not notice when two
 * names get the same number.
 */
#pragma once
// Result codes of the weave engine: 0x00MMSKNN, MM the module, S its source part, K the kind
// (1 argument, 3 output refused, 4/5 order or state, 7 memory, 9 resource data), NN a number.
#include <cstdint>

namespace weave {

// DispatchPart also answers 0 for an empty table slot, so 0 says that nothing went wrong, not that
// an operation ran. A test for failure needs IsErrorCode and not a comparison with 0, because the
// answer 1 differs from 0 and is still no error.
inline constexpr uint32_t kOk = 0;
// The job API's "nobody took the call".
inline constexpr uint32_t kNotHandled = 1;

// 0 and 1 are answers; anything above is an error code.
inline constexpr bool IsErrorCode(uint32_t code) { return code > kNotHandled; }

namespace jobcode {
// Equals ModuleCode(kModuleJobApi, 0x0193): 4 << 16 is 0x40000, and the low half holds part 0,
// kind 1 and number 0x93. Numbers are labels, not an order of checks, so a higher one does not
// mean a later test.
inline constexpr uint32_t kCreateNoIn = 0x40193;
// The low half 0x0102 is also what DispatchPart answers for a null engine record, but the job API
// does not share that dispatcher, so this value stands by itself and does not follow the template.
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
// The six codes from 0x40128 to 0x4012D each name a single function, while kNoCommonFunctions and
// kNoCallbackFunctions name a whole table. A table has to be there before its entries can be
// looked at, so the two levels need separate codes.
inline constexpr uint32_t kNoMalloc = 0x40128;
inline constexpr uint32_t kNoFree = 0x40129;
inline constexpr uint32_t kNoMemcpy = 0x4012A;
inline constexpr uint32_t kNoMemset = 0x4012B;
inline constexpr uint32_t kNoSendValue = 0x4012C;
inline constexpr uint32_t kNoRequestValue = 0x4012D;
inline constexpr uint32_t kSetValueNoRecord = 0x4012E;
inline constexpr uint32_t kGetValueNoRecord = 0x40154;
inline constexpr uint32_t kBadWeftMode = 0x40173;
// Indexed from 0 to 3 in step with the option being checked: index 2 gives 0x40196. The values run
// on directly from kCreateNoIn, so a fifth option cannot simply take 0x40198, which is
// kBitLenNoInstance.
inline constexpr uint32_t kNoOption[4] = {0x40194, 0x40195, 0x40196, 0x40197};
inline constexpr uint32_t kNoExparams = 0x40909;
inline constexpr uint32_t kUnknownCall = 0x40973;
inline constexpr uint32_t kNoInstances = 0x40974;
inline constexpr uint32_t kBadJobMode = 0x40975;
// This is kRefusedBase + 50, the same value the formula of the next constant gives for state 5 and
// call 0. Changing the base, or the numbering of states or calls, shifts which refusal shares this
// number.
inline constexpr uint32_t kJobFailed = 0x40534;
// The step per state is decimal 10, not 0x10: state 2 with call 3 adds 23 and gives 0x40519. The
// call number must stay below 10, or two pairs meet, as state 1 with call 10 equals state 2 with
// call 0. The sum keeps kind digit 5 as long as the added part is at most 253, which gives
// 0x405FF.
inline constexpr uint32_t kRefusedBase = 0x40502; // + 10 x state + call
// This code and the next carry kind digit 9, while the refusals built on kRefusedBase carry 5.
// Code that sorts by the kind digit alone therefore puts the two groups in different classes.
inline constexpr uint32_t kGetValueState = 0x40911;
inline constexpr uint32_t kSetValueState = 0x40912;
// Kind 7 marks a failed allocation. The job API's other memory codes in this kind are the arrays
// kInkTableMemory and kUseMemory, whereas kHeadMemory reports memory under kind 9.
inline constexpr uint32_t kNoJobMemory = 0x40701;
inline constexpr uint32_t kNoInstanceMemory = 0x4071B;

// The start codes run from 0x4010A to 0x4010F without 0x4010D, so the position in the list cannot
// be used to work out a value. Add new names with a number that is free in the whole 0x401NN
// series, because create, start, page, draw and job values all draw from it.
inline constexpr uint32_t kStartNoIn = 0x4010A;
inline constexpr uint32_t kStartNoParam = 0x4010B;
inline constexpr uint32_t kStartNoOption = 0x4010C;
inline constexpr uint32_t kStartWidth = 0x4010E;
inline constexpr uint32_t kStartLength = 0x4010F;
// The page codes fill 0x40112 to 0x40117 without a gap and move from the missing record to its
// members. kPageNoInks and kPageNoInkCodes are kept apart because a count of inks and the pointer
// to their codes can be wrong independently.
inline constexpr uint32_t kPageNoIn = 0x40112;
inline constexpr uint32_t kPageNoParam = 0x40113;
inline constexpr uint32_t kPageNoOption = 0x40114;
inline constexpr uint32_t kPageLeftOffset = 0x40115;
inline constexpr uint32_t kPageNoInks = 0x40116;
inline constexpr uint32_t kPageNoInkCodes = 0x40117;
// The draw codes take 0x4011D to 0x40123. Missing pointers come first, and the position, size,
// buffer and ink offset follow, since those values can be read only through a pointer that is
// there.
inline constexpr uint32_t kDrawNoIn = 0x4011D;
inline constexpr uint32_t kDrawNoData = 0x4011E;
inline constexpr uint32_t kDrawNoOption = 0x4011F;
inline constexpr uint32_t kDrawPosition = 0x40120;
inline constexpr uint32_t kDrawSize = 0x40121;
inline constexpr uint32_t kDrawNoBuffers = 0x40122;
inline constexpr uint32_t kDrawInkOffset = 0x40123;
// From here to kBadMarkValue the kind digit is 9 and no longer 1. The split lets a caller tell a
// wrong argument of its own from a value met later inside the engine.
inline constexpr uint32_t kNoOffsetItem = 0x40904;
inline constexpr uint32_t kBadStepCode = 0x4093F;
inline constexpr uint32_t kNoMarkPayload = 0x40985;
inline constexpr uint32_t kBadMarkValue = 0x40986;

// Job values.
inline constexpr uint32_t kApplyNoInstance = 0x40913;
inline constexpr uint32_t kApplyNoList = 0x40914;
// Several constants share one declaration where they belong to one job value. Each still needs its
// own number, because a missing instance and a missing value are reported separately.
inline constexpr uint32_t kBlankNoInstance = 0x40170, kBlankNoValue = 0x40171;
// A range code exists where a value can be present and still be unacceptable. For this value the
// three numbers are consecutive, 0x4017B to 0x4017D, which does not hold for the next group.
inline constexpr uint32_t kTiltNoInstance = 0x4017B, kTiltNoValue = 0x4017C, kTiltRange = 0x4017D;
// The range code 0x4019F does not follow its two companions 0x40198 and 0x40199, so it must be
// used by name and never computed as the instance code plus 2.
inline constexpr uint32_t kBitLenNoInstance = 0x40198, kBitLenNoValue = 0x40199, kBitLenRange = 0x4019F;
inline constexpr uint32_t kFormNoInstance = 0x401A0, kFormNoValue = 0x401A1, kFormRange = 0x401A2;
// Six consecutive codes, 0x401A3 to 0x401A8. The kHead prefix appears again further down for
// kHeadNoTable and its neighbours, which have kind digit 9, so the prefix alone does not tell
// which group a name belongs to.
inline constexpr uint32_t kHeadNoRecord = 0x401A3, kHeadNoCount = 0x401A4, kHeadNoInks = 0x401A5,
                          kHeadNoNumbers = 0x401A6, kHeadNoInstance = 0x401A7, kHeadNoValue = 0x401A8;
inline constexpr uint32_t kNoOutNoInstance = 0x401AD, kNoOutNoValue = 0x401AE;
inline constexpr uint32_t kModeNoPrintMode = 0x40923, kModeNoLineBuffer = 0x40924, kModeNoOffsets = 0x40925;

// Tables and checks made from the resource.
inline constexpr uint32_t kFlagsNoPayload = 0x4091F, kFlagsEmpty = 0x40920;
// These codes and the kCheck codes below describe similar conditions under different numbers: an
// empty map is 0x40981 here and 0x40919 there. Keeping them distinct shows which of the two pieces
// of work stopped.
inline constexpr uint32_t kInk2Lists = 0x4097F, kInkLists = 0x40980, kInkMapEmpty = 0x40981,
                          kInkCodeIndex = 0x40982, kInkChannelIndex = 0x40983;
// One entry per allocation, index 0 to 2, so that the code tells which of the three failed: index
// 1 is 0x40723. The array has to grow together with the number of allocations, because an index
// past the end is not caught at run time.
inline constexpr uint32_t kInkTableMemory[3] = {0x40722, 0x40723, 0x40724};
// The six values run from 0x40916 to 0x4091B. The code index and the channel index have one number
// each, so a bad entry can be traced to the list it pointed into.
inline constexpr uint32_t kCheckNoInkMap = 0x40916, kCheckNoMapped = 0x40917, kCheckNoChannels = 0x40918,
                          kCheckInkMapEmpty = 0x40919, kCheckCodeIndex = 0x4091A, kCheckChannelIndex = 0x4091B;
// Nozzle-use record: the checks in order.
inline constexpr uint32_t kUseNoChannels = 0x4095A, kUseChannelsEmpty = 0x4095B, kUseNoPositions = 0x4095C,
                          kUsePositionsEmpty = 0x4095D, kUseNoFlags = 0x4095E, kUseFlagsOff = 0x4095F,
                          kUseFlagsEmpty = 0x40960, kUseNoChannelTable = 0x40961, kUseNoneSelected = 0x40962,
                          kUseNoFlagPayload = 0x4096C;
// Five consecutive kind 7 codes, index 0 to 4, with index 4 giving 0x40718. They stand apart from
// the kind 9 checks above, so running out of memory is not mistaken for a record with bad
// contents.
inline constexpr uint32_t kUseMemory[5] = {0x40714, 0x40715, 0x40716, 0x40717, 0x40718};
inline constexpr uint32_t kTileFlag = 0x40906;
// Nine of these ten codes lie between 0x40929 and 0x40932, with 0x4092B left out, while
// kSetNoGroup is 0x40971. A test for the whole group by numeric range would miss that one.
inline constexpr uint32_t kSetNoPatterns = 0x40929, kSetNoGroup = 0x40971, kSetPlanes = 0x4092A,
                          kSetCount = 0x4092C, kSetLength = 0x4092D, kSetPlaneRecords = 0x4092E,
                          kSetPatternIndex = 0x4092F, kSetNoType = 0x40930, kSetType = 0x40931,
                          kSetNoData = 0x40932;
// The numbers do not form one block: 0x4094A to 0x4094F is followed by single values up to
// 0x40959, and kHeadNoParams is 0x4096F. The holes at 0x40950 to 0x40953 belong to kHeadMemory.
inline constexpr uint32_t kHeadNoTable = 0x4094A, kHeadChannels = 0x4094B, kHeadColumns = 0x4094C,
                          kHeadNoRows = 0x4094D, kHeadNoChannelTable = 0x4094E, kHeadNoRowRefs = 0x4094F,
                          kHeadNoRow = 0x40954, kHeadMatrixOffset = 0x40955, kHeadNoPrintMode = 0x40957,
                          kHeadResolution = 0x40958, kHeadNoParams = 0x4096F,
                          kHeadIndex = 0x40959; // an index of the tables that points outside them
// Index 0 is 0x40970 and indexes 1 to 4 are 0x40950 to 0x40953, so the code has to be read from
// the array and cannot be built as a base plus the index. The kind digit is 9, so a search for
// kind 7 does not find these memory failures.
inline constexpr uint32_t kHeadMemory[5] = {0x40970, 0x40950, 0x40951, 0x40952, 0x40953};
} // namespace jobcode

namespace rescode {
// Dispatch computes these two answers itself: ModuleCode(8, 0) is 0x80000, and DispatchPart joins
// it with 0x0101 or 0x0102. The template does not use the names, so a change on either side has to
// be made on both.
inline constexpr uint32_t kCallIndex = 0x80101, kNoRecord = 0x80102;
// Two codes speak of memory at creation, and the kind digit separates them. 0x80104 has kind 1, a
// refused argument, while 0x80701 has kind 7, a failed allocation.
inline constexpr uint32_t kCreateNoSlot = 0x80103, kCreateNoMemory = 0x80104, kContextMemory = 0x80701;
inline constexpr uint32_t kDestroyNoSlot = 0x80105;
// The first three are argument codes, but a missing context is 0x80501, kind 5, because it means
// the call came in the wrong order or state. kGetNoContext, 0x80502, follows the same rule, while
// the codec files its missing contexts under kind 1.
inline constexpr uint32_t kLoadNoSlot = 0x80106, kLoadNoRequest = 0x80107, kLoadNoBlob = 0x80108,
                          kLoadNoContext = 0x80501;
inline constexpr uint32_t kGetNoSlot = 0x80109, kGetNoKey = 0x8010A, kGetNoOut = 0x8010B,
                          kGetNoContext = 0x80502, kGetKind = 0x8010C;
inline constexpr uint32_t kDefaultsNoSlot = 0x8010D, kDefaultsNoRecord = 0x8010E;
// kNoUnit and kNoPaperSource are bare numbers, 0x83 and 0x82, without module, part or kind digits.
// Shifting them right by 16 gives 0, so they cannot be traced to module 8 that way, yet
// IsErrorCode still counts them as errors because they are above 1.
inline constexpr uint32_t kMajor = 0x80903, kMinor = 0x80904, kDeclaredSize = 0x80907, kSignature = 0x80908,
                          kCodec = 0x80909, kUnpackedSize = 0x8090E, kPlainSizes = 0x8090F,
                          kItemsPastBlock = 0x80910, kBlocksPastSize = 0x80911,
                          kBlobTruncated = 0x80912, // the blob is shorter than its header or blocks claim
                          kUnknownKind = 0x80914, kKindVersion = 0x80919, kSelectionEmptyList = 0x809BA,
                          kNoUnit = 0x83, kNoPaperSource = 0x82, kNoId = 0x80901, kIdDiffers = 0x80902;
// Both lie below 0x80710, where ItemMemory starts counting, so no item kind from 0 upwards can
// collide with them. Kind 14 gives 0x8071E; from kind 240 on the sum would reach 0x80800 and no
// longer read as kind 7.
inline constexpr uint32_t kDecodeMemory = 0x80702, kMaskDataMemory = 0x80703;
// One allocation code per item kind: 0x80710 + kind.
inline constexpr uint32_t ItemMemory(int32_t kind) { return 0x80710u + static_cast<uint32_t>(kind); }
// The kind digit A is absent from the list of kinds at the top. In module 8 it carries on the kind
// 9 numbers after 0x809FF, so a test for bad resource data has to accept both 9 and A there.
inline constexpr uint32_t kTableOverflow = 0x80A68; // an older pattern appends past 65535 entries
inline constexpr uint32_t kDerivedChannel = 0x80A55; // derivation names a channel item 4 lacks
// This value and kDerivedChannel sit directly after itemcode::kDerivedColumnWithoutRow, 0x80A54.
// The two namespaces of module 8 share one run of numbers, so a free number must be looked for in
// both.
inline constexpr uint32_t kRowIndex = 0x80A56;       // a nozzle row or channel indexes past a table
inline constexpr uint32_t kPatternRef = 0x80A69;     // a slot refers past its pattern's shared table
// Follows itemcode::kMaskTileTileRows, 0x80A0E, in the shared run. Only a negative count is meant,
// so a count of zero tiles has no code here.
inline constexpr uint32_t kTileCount = 0x80A0F;      // a negative number of mask tiles
} // namespace rescode

namespace itemcode {
// The checks of the item fields; each name says which value broke its rule.
inline constexpr uint32_t kChannelsNoInkMap = 0x8010F;
// Many items come with two codes, one for no ink map and one for an empty ink map, and some add a
// third for missing codes. The argument numbers here continue from 0x8010F because rescode ends
// its own at 0x8010E.
inline constexpr uint32_t kChannelsEmptyInkMap = 0x80110;
inline constexpr uint32_t kLineSlotsNoInkMap = 0x80111;
inline constexpr uint32_t kLineSlotsEmptyInkMap = 0x80112;
inline constexpr uint32_t kNozzleRowsNoInkMap = 0x80113;
inline constexpr uint32_t kNozzleRowsEmptyInkMap = 0x80114;
inline constexpr uint32_t kMappedCodesNoInkMap = 0x80115;
// Has no item prefix, but its number stands between kMappedCodesNoInkMap, 0x80115, and
// kMappedCodesNoCodes, 0x80117, the place the empty-map code has in the neighbouring triplets.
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
// The print mode codes run from 0x8091C to 0x80923, but kPrintModeResolution3 is 0x80A20 and
// kPrintModeStepValue is 0x80A47. One item's codes can thus be spread over distant numbers, and a
// range test does not cover them.
inline constexpr uint32_t kPrintModeResolution1 = 0x8091C;
inline constexpr uint32_t kPrintModeResolution2 = 0x8091D;
inline constexpr uint32_t kPrintModeXResolution = 0x8091E;
inline constexpr uint32_t kPrintModeYResolution = 0x8091F;
inline constexpr uint32_t kPrintModeResolution6 = 0x80920;
inline constexpr uint32_t kPrintModePassValue = 0x80921;
inline constexpr uint32_t kPrintModeBitLength = 0x80922;
inline constexpr uint32_t kPrintModeModeValue = 0x80923;
// From here the codes follow the nesting of a pattern: the set, the pattern, its steps, then
// ranges, slot lists, groups and runs. Each level has its own count code, so a wrong count is
// reported at the level where it stands.
inline constexpr uint32_t kWeavePatternsPatternCount = 0x8092E;
inline constexpr uint32_t kPatternPatternKey = 0x8092F;
inline constexpr uint32_t kPatternPassCount = 0x80930;
inline constexpr uint32_t kPatternPassOrder = 0x80931;
inline constexpr uint32_t kStepCount = 0x80932;
inline constexpr uint32_t kRangeCount = 0x80933;
inline constexpr uint32_t kSlotListCount = 0x80934;
inline constexpr uint32_t kSlotGroupCount = 0x80935;
inline constexpr uint32_t kRunEntryCount = 0x80937;
// The positive and negative sides have separate codes for period and count, and the matching mode
// codes are 0x80A45 and 0x80A46. The sign of the side can therefore be read from the code alone.
inline constexpr uint32_t kPeriodicPeriodPositive = 0x8093C;
inline constexpr uint32_t kPeriodicCountPositive = 0x8093D;
inline constexpr uint32_t kPeriodicPeriodNegative = 0x8093E;
inline constexpr uint32_t kPeriodicCountNegative = 0x8093F;
inline constexpr uint32_t kStepType = 0x80940;
inline constexpr uint32_t kLayerEntryPartCount = 0x80941;
inline constexpr uint32_t kLayerPartCount = 0x80942;
inline constexpr uint32_t kPatternGroupsCount = 0x8094A;
inline constexpr uint32_t kPatternGroupEntryCount = 0x8094B;
// Other codes for the same prefix are kChannelsPitch, 0x809F7, kChannelsChannelNozzles, 0x809F8,
// and kChannelsRowCount, 0x80A29. Search by name when looking for all the rules that apply to it.
inline constexpr uint32_t kChannelsCount = 0x8094F;
inline constexpr uint32_t kLineSlotsCount = 0x8095C;
inline constexpr uint32_t kNozzleRowsRowCount = 0x80960;
inline constexpr uint32_t kNozzleRowsChannelEntryCount = 0x80961;
inline constexpr uint32_t kNozzleRowBlockCount = 0x80962;
// The four Empty codes from here are spaced by 4, at 0x80966, 0x8096A, 0x8096E and 0x80972. The
// numbers between them have no name in this header, so check before giving one of them a new
// meaning.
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
// The data codes start at 0x80998, apart from the mask pattern codes, which end at 0x8098F. That
// separates an error in the description of a mask from one in the data it is built from.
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
// jobcode has a constant with this same name and the value 0x40981. Opening both namespaces in one
// scope would make the plain name ambiguous, so keep the qualifier.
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
// The line before is 0x809FF, and the count simply carries over: adding 1 gives 0x80A00. This is
// where the digit A comes from; the codes after it are still item checks and not a new kind with
// its own meaning.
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
// Its partner kIndexEntrySecond is 0x80A21, not the next number. The two halves of an index entry
// are checked under separate codes, so the failing half is known.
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
// The mode codes complete the periodic group at 0x8093C to 0x8093F, again with the positive side
// one number below the negative side.
inline constexpr uint32_t kPeriodicModePositive = 0x80A45;
inline constexpr uint32_t kPeriodicModeNegative = 0x80A46;
inline constexpr uint32_t kPrintModeStepValue = 0x80A47;
inline constexpr uint32_t kHeadPositionsChannelCount = 0x80A4D;
inline constexpr uint32_t kHeadPositionsHeadPositionCount = 0x80A4E;
inline constexpr uint32_t kHeadPositionsPositionResolution1 = 0x80A4F;
inline constexpr uint32_t kHeadPositionsPositionResolution2 = 0x80A50;
inline constexpr uint32_t kHeadPositionsMatrixRows = 0x80A51;
// The run leaves this namespace after 0x80A54: 0x80A55 and 0x80A56 are rescode::kDerivedChannel
// and rescode::kRowIndex. Do not take them as free because they are not listed here.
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
// The next two numbers, 0x80A68 and 0x80A69, are rescode::kTableOverflow and rescode::kPatternRef,
// so this group cannot be extended by counting on from here.
inline constexpr uint32_t kTransformOptionTransformSize = 0x80A67;
inline constexpr uint32_t kMarkTagKind = 0x80A9B;
// The names with a 2 have their own codes, as kInkMap2Empty is 0x80A9E and kInkMapEmpty is
// 0x809CB. A check copied from one to the other has to change its code too, or the report points
// at the wrong item.
inline constexpr uint32_t kInkMap2Empty = 0x80A9E;
inline constexpr uint32_t kMappedCodes2Empty = 0x80AA2;
inline constexpr uint32_t kChannelCodes2Empty = 0x80AA6;
inline constexpr uint32_t kCommandInkSelectionCount = 0x80AAE;
} // namespace itemcode

namespace codeccode {
// Module 10 is the hexadecimal digit A, so 10 << 16 is 0xA0000. That A is the module digit and has
// nothing to do with the A in the kind place of module 8.
inline constexpr uint32_t kCallIndex = 0xA0101, kNoRecord = 0xA0102;
inline constexpr uint32_t kCreateNoSlot = 0xA0103, kCreateNoMemory = 0xA0104, kDestroyNoSlot = 0xA0105;
// Encode and decode have mirrored lists of five, always 5 apart: a missing slot is 0xA0106 here
// and 0xA010B below, an unaccepted method 0xA010A and 0xA010F. The direction can be read from the
// code.
inline constexpr uint32_t kEncodeNoSlot = 0xA0106, kEncodeNoRequest = 0xA0107, kEncodeNoOut = 0xA0108,
                          kEncodeNoContext = 0xA0109, kEncodeMethod = 0xA010A;
inline constexpr uint32_t kDecodeNoSlot = 0xA010B, kDecodeNoRequest = 0xA010C, kDecodeNoOut = 0xA010D,
                          kDecodeNoContext = 0xA010E, kDecodeMethod = 0xA010F;
inline constexpr uint32_t kContextMemory = 0xA0701, kWorkMemory = 0xA0702;
// These have kind 9 because they concern the data being worked on and not the arguments of the
// call. kOutputOverrun and kNothingProduced mark the two opposite ends, too much output and none.
inline constexpr uint32_t kNoOutputSize = 0xA0901, kEndSymbol = 0xA0902, kOutputOverrun = 0xA0903,
                          kNothingProduced = 0xA0904, kBadNode = 0xA0905,
                          kBadChild = 0xA0906;
} // namespace codeccode

namespace cmdcode {
// The first two equal what Dispatch builds for module 3, 0x30000 joined with 0x0101 or 0x0102, and
// have to stay equal. kNoContext is not a dispatcher answer; the template does not produce 0x0103.
inline constexpr uint32_t kCallIndex = 0x30101, kNoRecord = 0x30102, kNoContext = 0x30103;
inline constexpr uint32_t kStartNoSlot = 0x30106, kStartNoArgs = 0x30107, kStartNoMemory = 0x30108;
inline constexpr uint32_t kPageNoSlot = 0x30109, kPageNoContext = 0x3010A, kNoCommandForm = 0x3010B;
inline constexpr uint32_t kEndNoSlot = 0x3010C;
inline constexpr uint32_t kSetupNoArgs = 0x30110, kSetupNoForm = 0x30111;
inline constexpr uint32_t kFeedNoDistance = 0x30112, kCarriageNoContext = 0x30113, kBlockNoRecord = 0x30114;
// kBadEsciForm, 0x30116, lies between two kBlock codes although it lacks their prefix, so the
// codes 0x30114 to 0x30118 are not all named alike.
inline constexpr uint32_t kBlockNoRaster = 0x30115, kBadEsciForm = 0x30116, kBlockNoForm = 0x30117;
inline constexpr uint32_t kBlockNoData = 0x30118;
inline constexpr uint32_t kBytesPerLine = 0x30143, kLineCount = 0x30144, kNegativePosition = 0x30145;
// The only codes in this header with kind 3, output refused. Each kind of output has its own
// number, so the code tells which piece was not taken. kSendFeedMark is 0x30313 and does not
// follow 0x30308, so test the kind digit and not the range.
inline constexpr uint32_t kSendRasterUnit = 0x30301, kSendEscM = 0x30302, kSendDotSize = 0x30303,
                          kSendFeed = 0x30304, kSendPosition = 0x30305, kSendEsciHeader = 0x30306,
                          kSendEsciData = 0x30307, kSendCarriageReturn = 0x30308, kSendFeedMark = 0x30313;
inline constexpr uint32_t kContextMemory = 0x30701, kSettingsMemory = 0x30702;
// kSelectionNoList and kSelectionNoRowCodes report an absent table, kSelectionIndex an entry that
// does not fit. The difference tells whether to look for a missing item or for a wrong number
// inside one.
inline constexpr uint32_t kZeroResolution = 0x30901, kSelectionNoList = 0x30902, kSelectionNoRowCodes = 0x30903,
                          kSelectionIndex = 0x30904;
} // namespace cmdcode

// Pass output (module 6): part 0 the controller, 1 the selection, 2 the emission.
namespace outcode {
// Part 0 has S digit 0. For the other parts DispatchPart is given a base with the part in it:
// 0x61000 joined with 0x0101 gives 0x61101, which is kSelCallIndex, and 0x62000 gives
// kEmitCallIndex.
inline constexpr uint32_t kCallIndex = 0x60101, kNoRecord = 0x60102;
inline constexpr uint32_t kStartNoSlot = 0x60103, kStartNoMemory = 0x60104, kStartNoArgs = 0x60105;
inline constexpr uint32_t kEndNoSlot = 0x60106;
inline constexpr uint32_t kPageNoSlot = 0x60107, kPageNoState = 0x60108, kPageNoArgs = 0x60109,
                          kPageNoInkCodes = 0x6010B;
inline constexpr uint32_t kEndPageNoSlot = 0x6010C, kEndPageNoState = 0x6010D;
// These belong to the controller, part 0. kEmitCallIndex and kEmitNoRecord share the prefix but
// are 0x62101 and 0x62102, part 2, so read the part from the S digit and not from the name.
inline constexpr uint32_t kEmitNoSlot = 0x6010E, kEmitNoState = 0x6010F, kEmitNoIn = 0x6011C, kEmitNoOut = 0x6011D;
inline constexpr uint32_t kRepositionNoSlot = 0x60112, kRepositionNoIn = 0x60113, kRepositionNoState = 0x60114,
                          kRepositionKind = 0x60115;
inline constexpr uint32_t kFlushNoSlot = 0x6011E, kFlushNoState = 0x6011F;
inline constexpr uint32_t kSwitchNoSlot = 0x60122, kSwitchNoState = 0x60123;
inline constexpr uint32_t kMarkNoSlot = 0x60125, kMarkNoState = 0x60126;
inline constexpr uint32_t kStateMemory = 0x60701;
// kNoPrintMode and kPageNoPrintMode describe the same absence under two numbers, 0x60901 and
// 0x60904, which keeps apart the points at which it was noticed.
inline constexpr uint32_t kNoPrintMode = 0x60901, kPrintModeRange = 0x60902, kNoPageFlags = 0x60903,
                          kPageNoPrintMode = 0x60904;

// Selection (source part 1).
inline constexpr uint32_t kSelCallIndex = 0x61101, kSelNoRecord = 0x61102;
// kSelStartNoArgs is 0x61112, beyond the row codes that end at 0x61111, although it belongs to the
// start call. New codes are safest added at the end of a series, since moving the others would
// change numbers already in use.
inline constexpr uint32_t kSelStartNoSlot = 0x61103, kSelStartNoState = 0x61104, kSelStartNoArgs = 0x61112;
inline constexpr uint32_t kSelEndNoSlot = 0x61105, kSelEndNoState = 0x61106;
// PassOutputPageArgs brings an ink count and a pointer to ink codes, and these checks tell apart a
// count that is too high, a null pointer, a code given twice and a code that is not known. The
// line buffer has its own versions, 0x50156 and 0x50157 among them, as LineBufferPageArgs carries
// the same two fields.
inline constexpr uint32_t kSelPageNoSlot = 0x61107, kSelPageNoState = 0x61108, kSelPageNoArgs = 0x61109,
                          kSelPageTooManyInks = 0x6110A, kSelPageNoInkCodes = 0x6110B, kSelPageRepeatedCode = 0x6110C,
                          kSelPageUnknownCode = 0x6110D;
inline constexpr uint32_t kSelRowNoSlot = 0x6110E, kSelRowNoState = 0x6110F, kSelRowNoIn = 0x61110,
                          kSelRowRange = 0x61111;
// One code per table, so the failed allocation can be found from the number. 0x6170A is skipped
// between kSelLayerMemory and kSelPointerMemory, so the values do not count evenly.
inline constexpr uint32_t kSelFlagsMemory = 0x61701, kSelRowTableMemory = 0x61702, kSelIndexMemory = 0x61703,
                          kSelResultMemory = 0x61704, kSelStateMemory = 0x61705, kSelMaskRefMemory = 0x61706,
                          kSelChannelMemory = 0x61707, kSelCodeMemory = 0x61708, kSelLayerMemory = 0x61709,
                          kSelPointerMemory = 0x6170B, kSelActiveMemory = 0x6170C, kSelOperationMemory = 0x6170D,
                          kSelSegmentMemory = 0x6170E, kSelNeighbourMemory = 0x6170F;
inline constexpr uint32_t kSelNoNozzleRows = 0x61901, kSelNoRowTypes = 0x61902, kSelNoRowCodes = 0x61903,
                          kSelNoRowParams = 0x61904, kSelNoChannelCodes = 0x61905, kSelNoMappedCodes = 0x61906,
                          kSelNozzleCount = 0x61907, kSelPageNoMapped = 0x61909;
// The pattern codes separate an index outside the set, 0x61911, from a width or row count that
// does not fit, 0x61912 and 0x61913. First and last nozzle are separate too, so the code names the
// end of the range that is wrong.
inline constexpr uint32_t kSelPrepareNoExtent = 0x6190A, kSelNoExtent = 0x6190B, kSelNoRowTable = 0x6190C,
                          kSelNoRow = 0x6190D, kSelNoSegments = 0x6190E, kSelNoPatternSet = 0x6190F,
                          kSelNoPatternBuffers = 0x61910, kSelPatternIndex = 0x61911, kSelPatternWidth = 0x61912,
                          kSelPatternRows = 0x61913, kSelFirstNozzle = 0x61915, kSelLastNozzle = 0x61916,
                          kSelChannelCodeIndex = 0x61917, kSelEmptySegments = 0x61930, kSelInkRef = 0x6193C;
// A segment step or row pitch below 1 would never end the walk or would divide by zero.
inline constexpr uint32_t kSelLineStep = 0x61914, kSelRowPitch = 0x61936;
// A layer nozzle whose pass record names no layer item.
inline constexpr uint32_t kSelLayerItem = 0x61937;
// The item indexes of a row (items 11, 12, 14) are checked too: a row type outside item 14
// would be read past its end.
inline constexpr uint32_t kSelRowCodeIndex = 0x61933, kSelRowParamIndex = 0x61934, kSelRowTypeIndex = 0x61935;
// Repeats the selection's pattern checks under its own numbers: a bad pattern index is 0x6191A
// here and kSelPatternIndex, 0x61911, there. Using the other group's code would send the reader to
// the wrong step.
inline constexpr uint32_t kJunctionNoRowTable = 0x61918, kJunctionNoPatternSet = 0x61919,
                          kJunctionPatternIndex = 0x6191A, kJunctionPatternRows = 0x6191D,
                          kJunctionPatternWidth = 0x6191E, kJunctionKind = 0x6191F, kJunctionCondition = 0x61932;
inline constexpr uint32_t kMaskStateWithoutBuffers = 0x61920, kRegisterNoOperations = 0x61921,
                          kRegisterNoRowTable = 0x61922;
inline constexpr uint32_t kSelNeighbourNoCodes = 0x61931, kSelNoLineSlots = 0x61943;

// Emission (source part 2).
inline constexpr uint32_t kEmitCallIndex = 0x62101, kEmitNoRecord = 0x62102;
// The start codes are not in one run, as kEmStartNoGeometry is 0x6210F and 0x62104 is skipped.
// PassOutputJobArgs holds the geometry pointer, so a null record and a null geometry inside it are
// two different failures.
inline constexpr uint32_t kEmStartNoSlot = 0x62103, kEmStartNoState = 0x62105, kEmStartNoArgs = 0x62106,
                          kEmStartLineBytes = 0x62107, kEmStartNoGeometry = 0x6210F;
inline constexpr uint32_t kEmEndNoSlot = 0x62108, kEmEndNoState = 0x62109;
inline constexpr uint32_t kEmPageNoArgs = 0x6210A, kEmPageNoState = 0x6210B, kEmPageNoSlot = 0x6210C;
inline constexpr uint32_t kEmRowNoSlot = 0x6210D, kEmRowNoState = 0x6210E;
// The numbers go from 0x62701 to 0x6270A and then jump to 0x6270E. Kind 7 stays readable in each
// of them, as in 0x6270E: module 6, part 2, kind 7.
inline constexpr uint32_t kEmBlockMemory = 0x62701, kEmExtentMemory = 0x62702, kEmLayoutMemory = 0x62703,
                          kEmTablePointerMemory = 0x62704, kEmDoubleMemory = 0x62705, kEmZeroLineMemory = 0x62706,
                          kEmWorkUnitMemory = 0x62707, kEmTableMemory = 0x62708, kEmPlainMemory = 0x62709,
                          kEmPackedMemory = 0x6270A, kEmChainMemory = 0x6270E;
// Start, page and row each have a print mode code, 0x62901, 0x62905 and 0x6290B, so the number
// also tells at which call the item was absent. The same holds for the layout at page and row,
// 0x62906 and 0x6290C.
inline constexpr uint32_t kEmNoPrintMode = 0x62901, kEmNoPositionOption = 0x62902, kEmRatio = 0x62903,
                          kEmTableSize = 0x62904, kEmPageNoPrintMode = 0x62905, kEmPageNoLayout = 0x62906,
                          kEmLineWidth = 0x62907, kEmPageColumns = 0x62908, kEmRowNoPrintMode = 0x6290B,
                          kEmRowNoLayout = 0x6290C, kEmRowNoExtent = 0x6290D, kEmRowNoBlock = 0x6290E,
                          kEmTakeEmpty = 0x6290F, kEmTotalEmpty = 0x62910, kEmNozzleRange = 0x62911,
                          kEmNoPatternRef = 0x62912, kEmNoPatternBuffers = 0x62913, kEmPrependTooLong = 0x62914,
                          kEmPatternWidth = 0x62915, kEmCompressNoOption = 0x62916, kEmNoChain = 0x6291B,
                          kEmChainWidth = 0x6291C;
// Bits per dot above 8 would make the dots per byte 0; sizes beyond what the job can hold.
inline constexpr uint32_t kEmBitLength = 0x62917, kEmSizeTooLarge = 0x62918, kEmMaskIndex = 0x62919,
                          kEmMaskRow = 0x6291A, kEmPhase = 0x6291D, kEmLineTooLong = 0x6291E;
} // namespace outcode

namespace maskcode {
// Module 9 has its digit in front, while the 9 of kind stands in the third place from the right.
// 0x90101 is module 9 with kind 1, and 0x90901 further down is module 9 with kind 9.
inline constexpr uint32_t kCallIndex = 0x90101, kNoRecord = 0x90102;
inline constexpr uint32_t kStartNoSlot = 0x90103, kPageNoSlot = 0x90104, kEndNoSlot = 0x90105;
// The identifier is tested apart from the pointers: ModuleQuery carries an id, and an unknown one
// is kQueryId, not a missing record.
inline constexpr uint32_t kQueryNoSlot = 0x90106, kQueryNoIn = 0x90107, kQueryNoOut = 0x90108,
                          kQueryId = 0x90109, kQueryNoRecord = 0x9010A, kQuerySource = 0x9010B,
                          kQueryGroup = 0x9010C;
inline constexpr uint32_t kBuildNoSlot = 0x9010D;
inline constexpr uint32_t kRowsNoSlot = 0x90110, kRowsNoIn = 0x90111, kRowsRange = 0x90112, kRowsNoBuffers = 0x90113;
// The fill codes go from 0x9011B straight to 0x90120, and the row codes below start at 0x90121.
// The numbers of two calls touch there, so fill has no room to grow upwards.
inline constexpr uint32_t kFillNoSlot = 0x90118, kFillNoIn = 0x90119, kFillNoOperations = 0x9011A,
                          kFillBuffer = 0x9011B, kFillOperation = 0x90120;
inline constexpr uint32_t kRowNoSlot = 0x90121, kRowNoIn = 0x90122, kRowBuffer = 0x90123, kRowRow = 0x90124,
                          kRowOperation = 0x90128;
// A reference can fail at several stages, and each has a number: its index, the work index and
// row, then group, variant and source. kRefEmpty, 0x90139, stands apart from these because nothing
// is out of range in that case.
inline constexpr uint32_t kRefIndex = 0x90129, kRefWorkIndex = 0x9012A, kRefWorkRow = 0x9012B,
                          kRefGroup = 0x90130, kRefVariant = 0x90131, kRefSource = 0x90132,
                          kRefEmpty = 0x90139;
inline constexpr uint32_t kStateMemory = 0x90701, kGroupMemory = 0x90702, kLayoutMemory = 0x90703,
                          kBufferMemory = 0x90704, kWorkMemory = 0x90705, kRowTableMemory = 0x90706;
// Width and height have their own codes, and so do the three missing data cases 0x90907, 0x9090B
// and 0x9090C, whose numbers are irregular. kSizeTooLarge differs from both dimension codes: two
// dimensions that pass singly can still give too large a product.
inline constexpr uint32_t kMaskLimitFlag = 0x90901, kBadType = 0x90902, kWidth = 0x90903, kHeight = 0x90905,
                          kNoData1 = 0x90907, kNoData2 = 0x9090B, kNoData3 = 0x9090C, kNoPrintMode = 0x9090D,
                          kDataType = 0x9090E, kSeedIndex = 0x9090F, kNoOffsets = 0x90910, kNoMatrix = 0x90911,
                          kNoRowData = 0x90912, kRunLength = 0x90913,
                          kNoTile = 0x90941, kNoTiles = 0x90942, kTileWidth = 0x90943, kTileRows = 0x90944,
                          kPhaseTable = 0x90946, kPhaseNotFound = 0x90947, kPhaseSum = 0x90948,
                          kGroupKind = 0x9094A, kNoComposite = 0x9094C, kEmptyComposite = 0x9094D,
                          kWidthDivides = 0x90954, kSizeTooLarge = 0x90955, kVariantsWithoutPattern = 0x90956;
} // namespace maskcode

namespace bufcode {
// Missing pointers and arguments out of range, one per check.
inline constexpr uint32_t kStartNoSlot = 0x50103, kStartNoGeometry = 0x50104, kStartNoMemory = 0x50105;
// There are no names here for 0x50101 and 0x50102, the answers Dispatch builds for module 5, so
// those numbers must not be reused for a check of this module.
inline constexpr uint32_t kPageNoSlot = 0x50106, kPageNoArgs = 0x50107, kPageNoGeometry = 0x50108,
                          kPageNoContext = 0x50109, kPageLayers = 0x5010A, kPageNoCodes = 0x5010B,
                          kPageLineBytes = 0x5010C, kPageNoChannel = 0x50110;
// A page with more inks than item 10, or a code named twice, would overrun the bitmap ring.
inline constexpr uint32_t kPageTooManyInks = 0x50156, kPageRepeatedCode = 0x50157;
inline constexpr uint32_t kEndNoSlot = 0x5010D;
// LineBufferBand supplies the first line, line count, line pointers and ink stride that these
// codes speak of. kStoreNotAfterStored and kStorePastPage concern the band's place relative to
// earlier bands and to the page, so a band can be well formed and still be refused.
inline constexpr uint32_t kStoreNoSlot = 0x50111, kStoreNoBand = 0x50112, kStoreNoOut = 0x50113,
                          kStoreNoContext = 0x50114, kStoreFirstLine = 0x5011D, kStoreNotAfterStored = 0x5011E,
                          kStoreLineCount = 0x5011F, kStorePastPage = 0x50120, kStoreNoLines = 0x50121,
                          kStoreInkStride = 0x50122;
inline constexpr uint32_t kQueryNoSlot = 0x50123, kQueryNoRecord = 0x50124, kQueryNoOut = 0x50125,
                          kQueryNoContext = 0x50126, kQueryId = 0x50127;
// The lowest number in the group, 0x50128, is the comparison of geometries and not a null check.
// It cannot be the first test made, as the record, the geometry and the context have to be there
// before anything can be compared.
inline constexpr uint32_t kUpdateGeometryChanged = 0x50128, kUpdateNoSlot = 0x50129, kUpdateNoRecord = 0x5012A,
                          kUpdateNoGeometry = 0x5012B, kUpdateNoContext = 0x5012C;
inline constexpr uint32_t kReleaseNoSlot = 0x5012D, kReleaseNoLine = 0x5012E, kReleaseNoContext = 0x5012F;
inline constexpr uint32_t kResetNoSlot = 0x50130, kResetNoContext = 0x50131;
// A requested line can fail in three ways with separate codes: outside the page, already released,
// or not received yet. Only the last can be cured by storing more lines, so a caller must not
// treat the three alike.
inline constexpr uint32_t kLinesNoRequest = 0x50132, kLinesNoResult = 0x50133, kLinesNoArrays = 0x50134,
                          kLinesFirstNozzle = 0x50135, kLinesLastNozzle = 0x50136, kLinesNoPointers = 0x50137,
                          kLinesOutsidePage = 0x50138, kLinesReleased = 0x50139, kLinesNotReceived = 0x5013A,
                          kLinesChannelIndex = 0x5013B;
// The page, released and not-received tests exist once for each end of the range, with the end
// always one number above the start: 0x50143 and 0x50144 for released lines. kFindOrder covers two
// ends that are fine singly but do not fit together.
inline constexpr uint32_t kFindNoRecord = 0x5013C, kFindNoResult = 0x5013D, kFindFromPage = 0x50141,
                          kFindToPage = 0x50142, kFindFromReleased = 0x50143, kFindToReleased = 0x50144,
                          kFindFromNotReceived = 0x50145, kFindToNotReceived = 0x50146, kFindOrder = 0x50147,
                          kFindMode = 0x50148,
                          kFindChannelIndex = 0x50149; // a listed channel beyond the channel map
// The range codes are those of the find group plus 10: kFindFromPage, 0x50141, matches
// kFlagsFromPage, 0x5014B, and kFindMode, 0x50148, matches kFlagsMode, 0x50152. The order and mode
// codes keep that distance too.
inline constexpr uint32_t kFlagsNoRecord = 0x5014A, kFlagsFromPage = 0x5014B, kFlagsToPage = 0x5014C,
                          kFlagsFromReleased = 0x5014D, kFlagsToReleased = 0x5014E, kFlagsFromNotReceived = 0x5014F,
                          kFlagsToNotReceived = 0x50150, kFlagsOrder = 0x50151, kFlagsMode = 0x50152;
// Eight allocations have names, with 0x50704 and 0x50709 left out. A code from this list says
// which buffer could not be made, not how large it was to be.
inline constexpr uint32_t kContextMemory = 0x50701, kChannelMapMemory = 0x50702, kBitmapMemory = 0x50703,
                          kLineRingMemory = 0x50705, kLeadingMemory = 0x50706, kTrailingMemory = 0x50707,
                          kBlankLineMemory = 0x50708, kFlagMemory = 0x5070A;
// kResetNotStarted, kStoreNotStarted and kReleaseState speak of order, yet they have kind 9 like
// the item checks beside them. Kind 5 does not occur in this module's codes.
inline constexpr uint32_t kNoLineSlots = 0x50901, kNoLineBufferItem = 0x50902, kNoMappedCodes = 0x50904,
                          kNoPrintMode = 0x50905, kLineSlotsEmpty = 0x50906, kRingHeight = 0x50907,
                          kPageNoMappedCodes = 0x50908,
                          kSizeTooLarge = 0x50909, // ring sizes beyond what the job can hold
                          kResetNotStarted = 0x5090A, kStoreNotStarted = 0x5090C, kBandBeforeWindow = 0x5090E,
                          kEmptyStoreRange = 0x50912, kReleaseState = 0x50919;
} // namespace bufcode

namespace logiccode {
// Codes past those named for each call (0x71930 on, 0x729B3 on, 0x11903) refuse resource
// values that would index past a table, overflow 32 bits or leave a probe unbounded.
// sequencer
inline constexpr uint32_t kStartNoSlot = 0x70103;
// The sequencer has S digit 0 and shares it with the switching codes below; the row table has 1
// and the planner 2. A code of the form 0x70NNN can thus come from either of the first two.
inline constexpr uint32_t kStartNoArgs = 0x70104;
inline constexpr uint32_t kStartNoMemory = 0x70105;
// Ending the job has a code for a missing slot but none for a missing state, unlike ending a page,
// which has 0x7010C and 0x7010D.
inline constexpr uint32_t kEndJobNoSlot = 0x70107;
inline constexpr uint32_t kPageNoSlot = 0x70109;
inline constexpr uint32_t kPageNoGeometry = 0x7010A;
inline constexpr uint32_t kPageNoState = 0x7010B;
inline constexpr uint32_t kEndPageNoSlot = 0x7010C;
inline constexpr uint32_t kEndPageNoState = 0x7010D;
inline constexpr uint32_t kStepNoSlot = 0x7010E;
inline constexpr uint32_t kStepNoOut = 0x7010F;
inline constexpr uint32_t kStepNoState = 0x70110;
inline constexpr uint32_t kUpdateNoSlot = 0x70111;
inline constexpr uint32_t kUpdateNoRecord = 0x70112;
inline constexpr uint32_t kUpdateNoState = 0x70113;
// Part of the update call, although its number comes after kInfoNoRow, 0x70122. The four update
// codes are therefore not consecutive.
inline constexpr uint32_t kUpdateNoOut = 0x70123;
inline constexpr uint32_t kInfoNoSlot = 0x70118;
inline constexpr uint32_t kInfoNoRecord = 0x70119;
inline constexpr uint32_t kInfoNoOut = 0x7011A;
inline constexpr uint32_t kInfoNoState = 0x7011B;
// kInfoId is about the id field of ModuleQuery, kInfoSelector about something chosen within a
// query, and kInfoNoArgument about its argument pointer. A caller that adds a new id meets the
// first of these until the module knows it.
inline constexpr uint32_t kInfoId = 0x7011C;
inline constexpr uint32_t kInfoSelector = 0x7011D;
inline constexpr uint32_t kInfoNoArgument = 0x7011E;
inline constexpr uint32_t kDoneNoSlot = 0x7011F;
inline constexpr uint32_t kDoneNoState = 0x70120;
inline constexpr uint32_t kInfoRow = 0x70121;
inline constexpr uint32_t kInfoNoRow = 0x70122;
inline constexpr uint32_t kStateMemory = 0x70701;
inline constexpr uint32_t kNoOptions = 0x70901;
inline constexpr uint32_t kStepState = 0x70902;
inline constexpr uint32_t kRingFullWaiting = 0x70903;
inline constexpr uint32_t kCompareNoOptions = 0x70904;
inline constexpr uint32_t kChangeOutsideRewind = 0x70907;
inline constexpr uint32_t kInfoNoHandler = 0x70908;
// The digit in these names does not give the number by a formula: states 0, 1 and 2 are 0x70909 to
// 0x7090B, state 4 is 0x7090C, state 6 is 0x7090D and state 5 is 0x7090F. Add a new one by name
// and do not compute it.
inline constexpr uint32_t kInfoState0 = 0x70909;
inline constexpr uint32_t kInfoState1 = 0x7090A;
inline constexpr uint32_t kInfoState2 = 0x7090B;
inline constexpr uint32_t kInfoState4 = 0x7090C;
inline constexpr uint32_t kInfoState6 = 0x7090D;
inline constexpr uint32_t kInfoState5 = 0x7090F;
inline constexpr uint32_t kStateBeyond = 0x70911;
inline constexpr uint32_t kInfoState11 = 0x70912;
inline constexpr uint32_t kInfoState12 = 0x70913;
inline constexpr uint32_t kInfoState13 = 0x70914;
// Comes right after kSwitchEmptyChannels, 0x70918, and just before kSwitchPlanState, 0x7091A. The
// sequencer and switching lists are interleaved, so both have to be searched for a free number.
inline constexpr uint32_t kSwitchingOff = 0x70919;
inline constexpr uint32_t kChangeKind = 0x70925;
inline constexpr uint32_t kNoLineBuffer = 0x7092D;
inline constexpr uint32_t kNoChannels = 0x7093B;
inline constexpr uint32_t kInfoState22 = 0x7093F;
inline constexpr uint32_t kNoLineBufferModule = 0x70940;
// switching
inline constexpr uint32_t kSwitchRulesMemory = 0x70706, kSwitchRuleConditionsMemory = 0x70707,
                          kSwitchRuleRecordsMemory = 0x70708, kSwitchCases1Memory = 0x7070A,
                          kSwitchCases1ConditionsMemory = 0x7070B, kSwitchCases1RecordsMemory = 0x7070C,
                          kSwitchCases2Memory = 0x7070E, kSwitchCases2ConditionsMemory = 0x7070F,
                          kSwitchCases2RecordsMemory = 0x70710, kSwitchScratchMemory = 0x70711,
                          kSwitchGapLinesMemory = 0x70715, kSwitchSlotsMemory = 0x70716,
                          kSwitchEndLinesMemory = 0x70717;
// Absent and empty are separate for line slots and for channels, giving four codes. An empty list
// has a valid pointer, so a null check alone would let it through to code that expects a first
// entry.
inline constexpr uint32_t kSwitchNoLineSlots = 0x70915, kSwitchEmptyLineSlots = 0x70916,
                          kSwitchNoChannels = 0x70917, kSwitchEmptyChannels = 0x70918;
// The first and second part of a range have their own kind codes, 0x7091F and 0x70920, as do the
// shifts further down, 0x70933 and 0x70934. Mixing up the two would report the wrong half.
inline constexpr uint32_t kSwitchPlanState = 0x7091A, kSwitchLookAheadType = 0x7091B,
                          kSwitchConditionType = 0x7091C, kSwitchMapIndex = 0x7091D,
                          kSwitchMapSelector = 0x7091E, kSwitchRangeFirstKind = 0x7091F,
                          kSwitchRangeSecondKind = 0x70920, kSwitchGapNoLines = 0x70922,
                          kSwitchGapScanKind = 0x70923, kSwitchFlagSelector = 0x70924;
inline constexpr uint32_t kSwitchRuleIndexFlag = 0x70927, kSwitchValueKind = 0x70928,
                          kSwitchRuleFlag = 0x70929, kSwitchFollowPresent = 0x7092A,
                          kSwitchFollowMode = 0x7092B, kSwitchIndexKind = 0x7092C,
                          kSwitchCaseNoSlot = 0x7092F, kSwitchFollowerCount = 0x70931,
                          kSwitchChannelCount = 0x70932, kSwitchShiftFirst = 0x70933,
                          kSwitchShiftSecond = 0x70934, kSwitchShiftNoValues = 0x70935,
                          kSwitchNoFreeSlot = 0x70936;
// Past those named: an evaluation whose rules and cases keep applying within one Step.
inline constexpr uint32_t kSwitchLoop = 0x70941;
// row table
inline constexpr uint32_t kRowStartNoSlot = 0x71103;
// The part digit is now 1, so this is not the sequencer's kStartNoState under another name: the
// same absence noticed in the row table and in the planner, kPlanStartNoState, gives 0x71104 and
// 0x72104.
inline constexpr uint32_t kRowStartNoState = 0x71104;
inline constexpr uint32_t kRowPageNoSlot = 0x71107;
inline constexpr uint32_t kRowPageNoState = 0x71108;
inline constexpr uint32_t kRegNoSlot = 0x71109;
inline constexpr uint32_t kRegNoRecord = 0x7110A;
inline constexpr uint32_t kRegNoState = 0x7110B;
inline constexpr uint32_t kRegKind = 0x7110C;
inline constexpr uint32_t kRowEndNoSlot = 0x7110D;
inline constexpr uint32_t kClearNoSlot = 0x71110;
inline constexpr uint32_t kClearNoState = 0x71111;
inline constexpr uint32_t kRetireNoSlot = 0x71112;
inline constexpr uint32_t kRetireNoState = 0x71113;
// A start code numbered after those of the retire call, 0x71112 and 0x71113, so it cannot be
// expected beside kRowStartNoState.
inline constexpr uint32_t kRowStartNoArgs = 0x71114;
// The allocations run from 0x71701 to 0x71708 without 0x71703, which is why the order code does
// not follow the slot code.
inline constexpr uint32_t kRowMemory = 0x71701;
inline constexpr uint32_t kSlotMemory = 0x71702;
inline constexpr uint32_t kOrderMemory = 0x71704;
inline constexpr uint32_t kFollowerMemory = 0x71705;
inline constexpr uint32_t kRowRefMemory = 0x71706;
inline constexpr uint32_t kRangeMemory = 0x71707;
inline constexpr uint32_t kShiftedRangeMemory = 0x71708;
inline constexpr uint32_t kRowNoPatterns = 0x71901;
inline constexpr uint32_t kRowNoGroups = 0x71902;
inline constexpr uint32_t kRowNoChannels = 0x71903;
inline constexpr uint32_t kRowPitch = 0x71904;
inline constexpr uint32_t kRowNozzles = 0x71905;
inline constexpr uint32_t kRowGroup = 0x71906;
inline constexpr uint32_t kRowNoSlots = 0x71907;
// Closing can be refused because something was not registered, not planned or not laid out, and
// kCloseNotUsed, 0x7191A, adds a fourth reason further down. All have kind 9, although they
// concern state.
inline constexpr uint32_t kCloseNotRegistered = 0x71908;
inline constexpr uint32_t kCloseNotPlanned = 0x71909;
inline constexpr uint32_t kCloseNotLaidOut = 0x7190A;
inline constexpr uint32_t kRegNoSlots = 0x7190B;
inline constexpr uint32_t kRowTiltNoPrintMode = 0x7190F;
inline constexpr uint32_t kRowNoPrintMode = 0x71914;
inline constexpr uint32_t kRegNoFirstLines = 0x71917;
inline constexpr uint32_t kRegNoEndLines = 0x71918;
inline constexpr uint32_t kRowNoOptions = 0x71919;
inline constexpr uint32_t kCloseNotUsed = 0x7191A;
inline constexpr uint32_t kRegOrderFull = 0x7191B;
inline constexpr uint32_t kRegSlotInUse = 0x7191C;
inline constexpr uint32_t kRegReplaceInUse = 0x7191D;
inline constexpr uint32_t kRowNoHeadPositions = 0x7191E;
inline constexpr uint32_t kRowNoNozzleRows = 0x7191F;
// The four codes cover both ends of the nozzle range against both limits: first too low, first too
// high, last too low, last too high. The number alone therefore shows which end broke which limit.
inline constexpr uint32_t kRowNozzleFirstLow = 0x71927;
inline constexpr uint32_t kRowNozzleFirstHigh = 0x71928;
inline constexpr uint32_t kRowNozzleLastLow = 0x71929;
inline constexpr uint32_t kRowNozzleLastHigh = 0x7192A;
inline constexpr uint32_t kRowVariant = 0x71930;
inline constexpr uint32_t kRowPatternIndex = 0x71931;
inline constexpr uint32_t kRowTiltIndex = 0x71932;
inline constexpr uint32_t kRowValueOverflow = 0x71933;
inline constexpr uint32_t kRegNoCurrent = 0x71934;
inline constexpr uint32_t kRegSlotIndex = 0x71935;
// These three lookup codes have module digit 1, which is not in ModuleNumber, where the modules
// start at 3. Code that maps the upper half back to a module must allow for it: 0x11901 >> 16 is
// 1, not 7.
inline constexpr uint32_t kLookupPeriod = 0x11901;
inline constexpr uint32_t kLookupMode = 0x11902;
inline constexpr uint32_t kLookupOverflow = 0x11903;
// planner
inline constexpr uint32_t kPlanStartNoSlot = 0x72103;
inline constexpr uint32_t kPlanStartNoState = 0x72104;
inline constexpr uint32_t kPlanEndNoSlot = 0x72105;
inline constexpr uint32_t kPlanPageNoSlot = 0x72106;
inline constexpr uint32_t kPlanPageNoState = 0x72107;
// Missing pointers are kind 1 here, while kPrepareNotRegistered and kPrepareNotActivated, 0x7294A
// and 0x7294B, are kind 9. The first group is about what the caller passed, the second about what
// was done before the call.
inline constexpr uint32_t kPrepareNoSlot = 0x72108;
inline constexpr uint32_t kPrepareNoArgs = 0x72109;
inline constexpr uint32_t kPrepareNoState = 0x7210A;
inline constexpr uint32_t kPlanQueryNoSlot = 0x7210B;
inline constexpr uint32_t kPlanQueryNoRecord = 0x7210C;
inline constexpr uint32_t kPlanQueryNoOut = 0x7210D;
inline constexpr uint32_t kPlanQueryKind = 0x7210E;
inline constexpr uint32_t kActivateNoSlot = 0x7210F;
inline constexpr uint32_t kActivateNoRequest = 0x72110;
inline constexpr uint32_t kPlanQueryNoState = 0x72111;
inline constexpr uint32_t kResetPassNoSlot = 0x72112;
inline constexpr uint32_t kResetPassNoState = 0x72113;
inline constexpr uint32_t kWindowNoSlot = 0x72114;
inline constexpr uint32_t kWindowNoArgs = 0x72115;
inline constexpr uint32_t kWindowNoOut = 0x72116;
inline constexpr uint32_t kWindowNoState = 0x72117;
inline constexpr uint32_t kActivateNoState = 0x7211B;
// Stands among argument codes but has kind digit 9, so it belongs by number to the mask codes that
// continue with kMaskNoEntry, 0x72928.
inline constexpr uint32_t kMaskNoRequest = 0x72927;
inline constexpr uint32_t kRecordMemory = 0x72701;
inline constexpr uint32_t kEntryMemory = 0x72702;
// Its number, 0x7271A, is far from its neighbours 0x72702 and 0x72703, so the planner's memory
// codes cannot be listed by counting upwards.
inline constexpr uint32_t kSummaryMemory = 0x7271A;
inline constexpr uint32_t kPhaseMemory = 0x72703;
inline constexpr uint32_t kMemberMemory = 0x72704;
inline constexpr uint32_t kPlanNoNozzles = 0x72903;
// Lists 1 and 2 are 0x72904 and 0x72905, but list 0 is 0x7296F, so subtracting 1 from the code of
// list 1 does not lead to list 0. Choose the name that matches the list.
inline constexpr uint32_t kNoSlotList1 = 0x72904;
inline constexpr uint32_t kNoSlotList2 = 0x72905;
inline constexpr uint32_t kActivateCloseKind = 0x7290E;
inline constexpr uint32_t kActivateNotRegistered = 0x7290F;
// A cycle has three codes: this one, kCycleZero, 0x7291D, and kCycleTooLong, 0x729B3. Zero needs
// special care because a remainder by zero is undefined in C++.
inline constexpr uint32_t kCycleLength = 0x72910;
inline constexpr uint32_t kPassOptionKind = 0x72911;
inline constexpr uint32_t kPassOptionPresent = 0x72912;
inline constexpr uint32_t kSequenceNoSteps = 0x72913;
inline constexpr uint32_t kSequenceFlag = 0x72914;
inline constexpr uint32_t kStepMode = 0x72915;
inline constexpr uint32_t kStepType = 0x72916;
inline constexpr uint32_t kMemberStartKind = 0x72919;
inline constexpr uint32_t kMemberStartPresent = 0x7291A;
inline constexpr uint32_t kMemberBaseKind = 0x7291B;
inline constexpr uint32_t kMemberBasePresent = 0x7291C;
inline constexpr uint32_t kCycleZero = 0x7291D;
inline constexpr uint32_t kPlanQueryNoHandler = 0x7291E;
inline constexpr uint32_t kGeometryKind = 0x72920;
inline constexpr uint32_t kListEmpty = 0x72921;
inline constexpr uint32_t kMarkPassKind = 0x72923;
// Runs can be empty or negative, and both are refused under separate numbers. kWalkUnbounded,
// 0x729BD, is the more general case of a walk that has no end.
inline constexpr uint32_t kWalkRunsEmpty = 0x72924;
inline constexpr uint32_t kWalkRunsNegative = 0x72925;
inline constexpr uint32_t kMarkKind = 0x72926;
inline constexpr uint32_t kMaskNoEntry = 0x72928;
inline constexpr uint32_t kMaskKind = 0x72929;
inline constexpr uint32_t kMaskNoPayload = 0x7292A;
inline constexpr uint32_t kMaskNoList = 0x7292B;
inline constexpr uint32_t kMaskCount = 0x7292D;
inline constexpr uint32_t kMaskSecond = 0x7292E;
inline constexpr uint32_t kRunsEmpty = 0x7292F;
inline constexpr uint32_t kMarkNozzles = 0x72935;
inline constexpr uint32_t kMarkLineKind = 0x72936;
inline constexpr uint32_t kPlanNoActive = 0x72937;
inline constexpr uint32_t kPlanFreeSlot = 0x7293A;
inline constexpr uint32_t kPlanEmptyRange = 0x7293B;
inline constexpr uint32_t kPlanNozzleBeyond = 0x7293C;
inline constexpr uint32_t kCompleteNoActive = 0x7293D;
inline constexpr uint32_t kPlanPitch = 0x7293E;
inline constexpr uint32_t kPlanEmptyIndex = 0x72940;
inline constexpr uint32_t kPlanEmptyMemberRange = 0x72941;
inline constexpr uint32_t kRewindNoOptions = 0x72948;
inline constexpr uint32_t kPrepareNotRegistered = 0x7294A;
inline constexpr uint32_t kPrepareNotActivated = 0x7294B;
inline constexpr uint32_t kPassValue = 0x7295D;
inline constexpr uint32_t kValuePitch = 0x7295E;
inline constexpr uint32_t kValueChannel = 0x7295F;
inline constexpr uint32_t kRepeatNoActive = 0x72960;
inline constexpr uint32_t kRepeatFreeSlot = 0x72961;
inline constexpr uint32_t kRepeatNoEntries = 0x72962;
inline constexpr uint32_t kRepeatTableKind = 0x72964;
inline constexpr uint32_t kRepeatRecordType = 0x72965;
inline constexpr uint32_t kRepeatNoPayload = 0x72968;
inline constexpr uint32_t kRepeatIndex = 0x72969;
inline constexpr uint32_t kRepeatType = 0x7296A;
inline constexpr uint32_t kNoSlotList0 = 0x7296F;
inline constexpr uint32_t kPhaseShort = 0x72971;
inline constexpr uint32_t kPlanPatternPass = 0x72974;
inline constexpr uint32_t kPlanValueCount = 0x72976;
// The array itself and its contents are separate: 0x7299F for no array, 0x7297A for no sequences.
// The array code was given the higher number although an array has to exist before it can be
// empty.
inline constexpr uint32_t kNoSequenceArray = 0x7299F;
inline constexpr uint32_t kNoSequences = 0x7297A;
inline constexpr uint32_t kNoSequenceKind = 0x7297B;
inline constexpr uint32_t kStepNoSummaries = 0x7297C;
inline constexpr uint32_t kCaseKind = 0x72984;
inline constexpr uint32_t kCaseNoSummaries = 0x72985;
// Three different kinds are checked within a case, each with its own number from 0x72986 to
// 0x72988. kCaseKind, 0x72984, is for the case as a whole.
inline constexpr uint32_t kCaseSummarySubKind = 0x72986, kCasePositionKind = 0x72987, kCaseRangeSubKind = 0x72988;
inline constexpr uint32_t kSelector = 0x7298A;
inline constexpr uint32_t kTagSubKind = 0x7298C;
inline constexpr uint32_t kTagKind = 0x7298D;
inline constexpr uint32_t kCaseSideKind = 0x7299E;
// An index outside the table is not the same as the table being absent, which is kNoTable1,
// 0x729A2. The code for table 2 is 0x729AB, so the table number cannot be used as an offset.
inline constexpr uint32_t kTable1Index = 0x729A1;
inline constexpr uint32_t kNoTable2 = 0x729AB;
inline constexpr uint32_t kNoTable1 = 0x729A2;
inline constexpr uint32_t kStepNoRuns = 0x729A8;
inline constexpr uint32_t kMemberNoRuns = 0x729AA;
inline constexpr uint32_t kStepNoMarks = 0x72989;
inline constexpr uint32_t kMemberChannel = 0x729B1;
inline constexpr uint32_t kPlanChannel = 0x729B2;
// kCycleTooLong starts the stretch that the comment at the head of this namespace sets apart. The
// codes up to 0x729BF refuse values from the resource that would be out of range in later
// arithmetic or indexing.
inline constexpr uint32_t kCycleTooLong = 0x729B3;
inline constexpr uint32_t kPlanTooLarge = 0x729B4;
inline constexpr uint32_t kMapIndex = 0x729B5;
inline constexpr uint32_t kListIndexRange = 0x729B6;
inline constexpr uint32_t kPassRangeTooLong = 0x729B7;
inline constexpr uint32_t kPhaseNoMark = 0x729B8;
inline constexpr uint32_t kTableIndex = 0x729BA;
inline constexpr uint32_t kTableIndexPlan = 0x729BB;
// Signed overflow is undefined in C++, so such a case has to be found before the sum or product is
// formed in 32 bits, and not from its result afterwards.
inline constexpr uint32_t kValueOverflow = 0x729BC;
inline constexpr uint32_t kWalkUnbounded = 0x729BD;
inline constexpr uint32_t kMemberChannelsEmpty = 0x729BE;
inline constexpr uint32_t kPositionSource = 0x729BF;
// The layer codes fill 0x72930 to 0x72934, just after kRunsEmpty, 0x7292F, and just before
// kMarkNozzles, 0x72935, so the group has no free number at either end.
inline constexpr uint32_t kLayerNoEntry = 0x72930;
inline constexpr uint32_t kLayerNoParts = 0x72931;
inline constexpr uint32_t kLayerElement = 0x72932;
inline constexpr uint32_t kLayerFollower = 0x72933;
inline constexpr uint32_t kLayerFull = 0x72934;
inline constexpr uint32_t kLimitSearchMode = 0x72973;
inline constexpr uint32_t kStepPositionKind = 0x7297E;
inline constexpr uint32_t kStepFullHeight = 0x7297F;
inline constexpr uint32_t kStepTailFlag = 0x72980;
inline constexpr uint32_t kCaseConditionValue = 0x72982;
inline constexpr uint32_t kCaseConditionType = 0x72983;
inline constexpr uint32_t kClosePhaseShort = 0x7299D;
// Eleven codes for one position request, of two kinds: kPositionNoRequest and kPositionRow are
// 0x72118 and 0x72119, argument errors, and the other nine have kind 9. The three selector codes
// are consecutive from 0x7298E, so the selector number does match the offset here.
inline constexpr uint32_t kPositionSelector0 = 0x7298E, kPositionSelector1 = 0x7298F, kPositionSelector2 = 0x72990,
                          kPositionKind = 0x72991, kPositionSearchKind = 0x72992, kPositionSpec = 0x72993,
                          kPositionPresent = 0x72994, kPositionMode = 0x72995, kPositionScratch = 0x7299A,
                          kPositionNoRequest = 0x72118, kPositionRow = 0x72119;
// Again one code for each end, 0x72998 and 0x72999, so a refused kind can be matched to the start
// or the end of the stretch between two positions.
inline constexpr uint32_t kPositionFromKind = 0x72998, kPositionToKind = 0x72999;
inline constexpr uint32_t kCaseLink = 0x72918;
} // namespace logiccode

} // namespace weave
