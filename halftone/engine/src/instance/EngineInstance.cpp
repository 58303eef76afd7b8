/*
 * Builds and destroys engine instances. Creation validates the records and callbacks, opens a
 * pool, and copies the settings and the option's variable blocks into it, so the instance does not
 * depend on the caller's memory for them. The ink set made on the way only proves that the output
 * type is supported and tells the settings check which kind it is; it is freed before success.
 * Since the instance itself lives in the pool, destroying the pool is both the cleanup after a
 * failure and the normal deletion.
 */
#include "EngineInstance.h"

#include <cstring>
#include <initializer_list>

#include "EngineCodes.h"
#include "EngineError.h"

namespace halftone {
namespace {

// Sixteen characters without a terminator fill exactly the first four integers of a duty block,
// which puts the scale at index 4 and the -1 filler from index 5.
constexpr char kDutySignature[16] = {'D', 'U', 'T', 'Y', '_', 'F', 'A', 'C', 'T', 'O', 'R', '_', 'M', 'O', 'D', 'E'};
constexpr int32_t kDefaultMonoGamma = 220;

bool HasAllStringCallbacks(const EngineCallbackSet& c) {
  return c.memcpyFn && c.memsetFn && c.memcmpFn && c.strcpyFn && c.strcmpFn && c.strncmpFn && c.strlenFn && c.atoiFn;
}

// A pool copy of `size` bytes, or null.
uint8_t* CopyBlock(EnginePool* pool, const EngineCallbackSet& c, const uint8_t* from, uint32_t size) {
  auto* to = static_cast<uint8_t*>(PoolAlloc(pool, size));
  if (to != nullptr) c.memcpyFn(to, from, static_cast<int32_t>(size));
  return to;
}

// The block states its own length: one count byte after ' ', or a low and a high byte after '0'.
// For '0', 4, 1 the result is 256 + 4 + 3 = 263, header included. The caller must supply that many
// readable bytes.
int32_t PrinterIdLength(const uint8_t* id) {
  if (id[0] == ' ') return id[1] + 2;
  if (id[0] == '0') return id[2] * 256 + id[1] + 3;
  return -1;
}

// The user colour table's byte count, -1 when its header is out of range (it is checked before
// it sizes the copy).
int64_t UserSpecColorLength(const uint8_t* block) {
  const int32_t n = block[0];
  const int32_t format = block[1];
  const int32_t m = block[2] | block[3] << 8;
  if (n < 1 || n > 32 || format > 2 || m < 1 || m > 256) return -1;
  // The first four bytes are the header. With n = 4, m = 256 and format 2, whose entries take two
  // bytes, the block is 4 x 256 x 2 + 4 = 2052 bytes.
  return int64_t{n} * m * (format == 2 ? 2 : 1) + 4;
}

// Copies the option record and its variable blocks into the pool; 0 or the copy's code.
int32_t CopyOption(EnginePool* pool, const EngineCallbackSet& c, const EngineOptionRecord& from, EngineOptionRecord& to) {
  to = from;
  // The record copy also took the caller's pointers. Clearing them first means the cleanup below
  // can only free copies made here.
  to.printer_id = to.calib_table = to.user_spec_color = nullptr;
  int32_t code = 0;
  if (from.printer_id != nullptr) {
    const int32_t length = PrinterIdLength(from.printer_id);
    to.printer_id = length < 0 ? nullptr : CopyBlock(pool, c, from.printer_id, static_cast<uint32_t>(length));
    if (to.printer_id == nullptr) code = kCopyPrinterId;
  }
  if (code == 0 && from.calib_table != nullptr) {
    uint32_t length = 0;
    // The table begins with its total size in bytes, these four included, so a smaller value is
    // refused. Copying it out avoids an unaligned read.
    std::memcpy(&length, from.calib_table, sizeof length);
    to.calib_table = length < sizeof length ? nullptr : CopyBlock(pool, c, from.calib_table, length);
    if (to.calib_table == nullptr) code = kCopyCalibTable;
  }
  if (code == 0 && from.user_spec_color != nullptr) {
    const int64_t length = UserSpecColorLength(from.user_spec_color);
    to.user_spec_color = length < 0 ? nullptr : CopyBlock(pool, c, from.user_spec_color, static_cast<uint32_t>(length));
    if (to.user_spec_color == nullptr) code = kCopyUserSpecColor;
  }
  // Copying stops at the first failure, so code names the block that failed, unless a free fails
  // too and its code is returned instead.
  if (code != 0) {
    for (const uint8_t* copy : {to.printer_id, to.calib_table, to.user_spec_color}) {
      const int32_t freed = PoolFree(pool, const_cast<uint8_t*>(copy));
      if (freed != 0) return freed;
    }
  }
  return code;
}

int32_t CheckAndCopySettings(EngineInstance& instance, const InkSet& inkSet, const EngineImageRecord& image,
                             const EngineHalftoneRecord* halftone, const EngineOptionRecord* option,
                             const EngineCallbackSet& callbacks, int32_t outputKind, int32_t classCount) {
  if (halftone == nullptr || option == nullptr) return kSettingsNullRecord;
  // A fixed ink set takes no printer identification or calibration table, and two intent types are
  // refused with it.
  if (inkSet.sourceKind == kInkSetFixed) {
    if (halftone->intent_type == 7 || halftone->intent_type == 24) return kSettingsFixedIntent;
    if (option->printer_id != nullptr || option->calib_table != nullptr) return kSettingsFixedIdentity;
  }
  if (outputKind == kOutputHostHalftone && classCount > 2) return kSettingsClassCount;
  instance.image = image;
  instance.halftone = *halftone;
  instance.callbacks = callbacks;
  // The copies go into instance.pool, so the caller must set the pool before calling this.
  const int32_t code = CopyOption(instance.pool, callbacks, *option, instance.option);
  if (code != 0) return code;
  instance.outputKind = outputKind;
  instance.classCount = classCount;
  return 0;
}

int32_t FillJobValues(EnginePool* pool, const EngineOptionRecord& option, int32_t classCount, EngineJobValues& values) {
  const auto classes = static_cast<uint32_t>(classCount);
  values.dutyBlocks = static_cast<int32_t*>(PoolAllocRecord(pool, classes * kDutyEntries * sizeof(int32_t)));
  values.dataRecords = static_cast<EngineDataRecord*>(PoolAllocRecord(pool, classes * sizeof(EngineDataRecord)));
  values.wprintValues = static_cast<int32_t*>(PoolAllocRecord(pool, classes * sizeof(int32_t)));
  // Blocks that were allocated are left alone here; the caller destroys the whole pool on failure.
  if (!values.dutyBlocks || !values.dataRecords || !values.wprintValues) return kCreateJobValues;
  // Every class starts from the same duty entries but owns a separate block, so one can change
  // without the other.
  for (uint32_t k = 0; k < classes; ++k)
    std::memcpy(values.dutyBlocks + k * kDutyEntries, option.multi_duty, sizeof option.multi_duty);
  ResetSpecialInkSettings(values.special);
  std::memset(values.thresholds, 0, sizeof values.thresholds);
  values.blankMode = 0;
  values.halfWidthEdge = -1;
  values.halfWidthBlackEdge = 0;
  return 0;
}

} // namespace

// The filler is tested before the scale, so a block wrong in both gives 1. The scale may run from
// 128 to 8192, which is 0.125 to 8 times when 1024 is 1.0.
int32_t CheckDutyFactorModeBlock(const int32_t* block) {
  if (block == nullptr) return 0;
  if (std::memcmp(block, kDutySignature, sizeof kDutySignature) != 0) return 1;
  for (int i = 5; i < kDutyEntries; ++i)
    if (block[i] != -1) return 1;
  if (block[4] < kDutyScaleMin || block[4] > kDutyScaleMax) return 2;
  return 0;
}

int32_t VEX_GetDefaultValue(EngineOptionRecord* option) {
  if (option == nullptr) return 0;
  *option = EngineOptionRecord{};
  // The record is zeroed above, so only defaults other than zero are set from here on.
  option->color_adj.gamma = -1;
  option->abwp_adj.mono_gamma = kDefaultMonoGamma;
  for (int32_t& duty : option->multi_duty) duty = kDutyScaleOne;
  return 0;
}

int32_t VEX_CreateInstanceEx(EngineInstance** out, const EngineImageRecord* image,
                             const EngineHalftoneRecord* halftone, const EngineOptionRecord* option,
                             const EngineCallbackSet* callbacks, int32_t outputKind, int32_t classCount,
                             EngineJobValues* scratch) {
  // Cleared before any check, so a caller that passed a valid out sees null after every failure.
  if (out != nullptr) *out = nullptr;
  if (image == nullptr || halftone == nullptr || callbacks == nullptr || out == nullptr) return kCreateNullRecord;
  if (!HasAllStringCallbacks(*callbacks)) {
    RecordEngineError(kRecordNullCallback);
    return kCreateNullCallback;
  }
  // This record can live on the stack because CopyOption copies it into the instance before the
  // function returns.
  EngineOptionRecord defaults;
  if (option == nullptr) {
    VEX_GetDefaultValue(&defaults);
    option = &defaults;
  }
  EnginePool* pool = CreatePool(callbacks->alloc, callbacks->free, reinterpret_cast<void*>(callbacks->memsetFn));
  if (pool == nullptr) {
    RecordEngineError(kRecordPoolFailed);
    return kCreatePoolFailed;
  }
  // Every failure from here on destroys the pool, which takes every block made so far with it.
  auto fail = [pool](int32_t code) {
    DestroyPool(pool);
    return code;
  };
  InkSet* inkSet = GetInkSet(halftone->output_type, halftone->bit_per_color, 0, pool);
  if (inkSet == nullptr) return fail(kCreateNoInkSet);
  auto* instance = PoolAllocRecord<EngineInstance>(pool);
  if (instance == nullptr) return fail(kCreateNoInstance);
  instance->pool = pool;
  int32_t settings =
      CheckAndCopySettings(*instance, *inkSet, *image, halftone, option, *callbacks, outputKind, classCount);
  // The engine API passes 1 or 2; anything else has no per-class tables to size.
  if (settings == 0 && (classCount < 1 || classCount > kClassesMax)) settings = kSettingsClassCount;
  if (settings != 0) {
    RecordEngineError(settings);
    return fail(kCreateSettings);
  }
  EngineJobValues local{};
  // A caller's scratch record receives the same pointers as the instance. They refer to pool
  // blocks, so they are valid only while the pool exists.
  EngineJobValues& values = scratch != nullptr ? *scratch : local;
  values = EngineJobValues{};
  if (FillJobValues(pool, instance->option, classCount, values) != 0) return fail(kCreateJobValues);
  instance->jobValues = values;
  instance->bandProcessing = PoolAllocRecord(pool, 64);
  if (instance->bandProcessing == nullptr) return fail(kCreatePlaceholder);
  // instance->inkSet was never pointed at this set, so freeing it leaves no dangling pointer.
  PoolFree(pool, inkSet);
  *out = instance;
  return 0;
}

int32_t VEX_DeleteInstance(EngineInstance* instance) {
  if (instance == nullptr) return kPoolMissing;
  // The instance is inside the pool it names, so the pointer is dead afterwards and must not be
  // passed here again.
  return DestroyPool(instance->pool);
}

} // namespace halftone
