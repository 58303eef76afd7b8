// The engine API over this module's engine.
#include "EngineApi.h"

#include "EngineApiTrace.h"

#include <algorithm>
#include <cstring>

#include "BandRuns.h"
#include "BandStages.h"
#include "HalftoneStage.h"
#include "HostHalftone.h"
#include "InkSet.h"
#include "JobStart.h"
#include "SeparationStage.h"
#include "SlutPackage.h"

namespace halftone {

// Copies ink planes without converting them. Both row lists are flat, inks entries per row: with 4
// inks, i = 6 is ink 2 of row 1, and if the map sends ink 2 to plane 0 the source is inRows[4]. An
// output row is cleared over width first, so an ink with no source plane comes out blank.
int32_t EngineApi::CopyMappedPlanes(uint8_t* const* outRows, int32_t* outOffset, int32_t* outSize,
                                    const uint8_t* const* inRows, int32_t width, int32_t n, int32_t offset,
                                    int32_t rows, int32_t inks, int32_t step) {
  if (outRows != nullptr && inRows != nullptr && inks > 0 && inks <= kEngineApiMaxInks) {
    for (int32_t i = 0; i < rows * inks; ++i) {
      uint8_t* out = outRows[i];
      if (out != nullptr && width > 0) std::memset(out, 0, static_cast<size_t>(width));
      // The row checked is the row read: the mapped plane of this ink in this row.
      const int32_t mapped = inkIndexMap_[i % inks];
      if (mapped < 0 || mapped >= inks) continue;
      const uint8_t* in = inRows[inks * (i / inks) + mapped];
      // The clearing above has already run, so a stretch that would end beyond width leaves a
      // blank row and not a partly copied one.
      if (out == nullptr || in == nullptr || n <= 0 || offset < 0 || offset + n > width) continue;
      if (step == 1) {
        std::memcpy(out + offset, in, static_cast<size_t>(n));
      } else {
        // Picks one ink out of interleaved pixels: with step 4 the output takes bytes 0, 4, 8 and
        // so on of the row.
        for (int32_t k = 0; k < n; ++k) out[offset + k] = in[static_cast<size_t>(k) * step];
      }
    }
  }
  // The span is reported from the arguments alone, also when nothing was copied; the result is 0
  // in either case.
  if (outOffset != nullptr) *outOffset = offset;
  if (outSize != nullptr) *outSize = n * rows * inks;
  return 0;
}

// An unusable map leaves the previous one in force, and a short map replaces just its first count
// entries. The values are not checked here: CopyMappedPlanes tests the range of each one as it
// uses it.
void EngineApi::SetInkIndexMap(const int32_t* map, int32_t count) {
  if (map == nullptr || count <= 0 || count > kEngineApiMaxInks) return;
  std::copy(map, map + count, inkIndexMap_);
}

namespace {

// Starts from the engine's defaults and lays the caller's settings over them; a null option means
// the defaults alone. Negative duties become 0. The printer id and user colour data are handed on
// as pointers, so the caller's memory must stay valid while they are read.
EngineOptionRecord EngineOption(const OptionSetting* option) {
  EngineOptionRecord o{};
  VEX_GetDefaultValue(&o);
  if (option == nullptr) return o;
  o.color_adj = option->color_adj;
  o.abwp_adj = option->abwp_adj;
  o.printer_id = option->printer_id;
  o.calib_table = option->calib_table;
  for (int32_t i = 0; i < kOptionDutyEntries; ++i) o.multi_duty[i] = std::max(option->multi_duty[i], 0);
  o.user_spec_color = option->user_spec_color;
  return o;
}

// Accepts a null instance, so callers can fetch the stages first and still report their own code
// for a missing instance afterwards.
BandStages* StagesOf(const EngineInstance* instance) {
  return instance != nullptr ? static_cast<BandStages*>(instance->bandStages) : nullptr;
}

} // namespace

// The defaults are read into a local record first, so a null option still returns the engine's
// code. The user colour pointer is set to null and not taken from the record.
int32_t VexEngineApi::VEX_CPR_GetDefaultValue(OptionSetting* option) {
  EngineCall call(logger_, "VEX_CPR_GetDefaultValue");
  EngineOptionRecord o{};
  const int32_t e = VEX_GetDefaultValue(&o);
  if (option == nullptr) return call.Return(e, *this);
  option->color_adj = o.color_adj;
  option->abwp_adj = o.abwp_adj;
  option->printer_id = o.printer_id;
  option->calib_table = o.calib_table;
  std::copy(o.multi_duty, o.multi_duty + kOptionDutyEntries, option->multi_duty);
  option->user_spec_color = nullptr;
  return call.Return(e, *this);
}

int32_t VexEngineApi::VEX_CPR_GetOutputColorOrderRough(int32_t id, uint8_t* out, const EngineCallbackSet* callbacks) {
  EngineCall call(logger_, "VEX_CPR_GetOutputColorOrderRough");
  return call.Return(VEX_GetOutputColorOrderRough(id, out, callbacks), *this);
}

// Translates the controller's records into the engine's own, creates the instance and prepares the
// job setting that VEX_CPR_StartJob sends later. The option is resolved against the defaults
// before tracing, so the trace shows the values the engine gets.
int32_t VexEngineApi::VEX_CPR_CreateInstanceEx(const ControllerImageRecord* image,
                                               const EngineHalftoneRecord* halftone, const OptionSetting* option,
                                               const EngineCallbackSet* callbacks, int32_t outputKind) {
  EngineCall call(logger_, "VEX_CPR_CreateInstanceEx");
  if (image == nullptr || halftone == nullptr) return call.Return(kEngineRefused, *this);
  const EngineImageRecord engineImage{image->input_type,    image->element_size, image->pixel_offset,
                                      image->intent_offset, image->h_size_max,   VEX_CPR_IMAGE_NOT_NORMALIZE};
  const EngineHalftoneRecord engineHalftone = *halftone;
  const EngineOptionRecord engineOption = EngineOption(option);
  EngineJobValues scratch{};
  // Image data with an intent plane, shown by a non-zero offset, is run with two classes, and data
  // without one with a single class.
  const int32_t classes = image->intent_offset != 0 ? 2 : 1;
  if (call.Trace() != nullptr) {
    const uint8_t* user = engineOption.user_spec_color;
    int64_t userBytes = 0;
    if (user != nullptr) {
      // Works out how many bytes of the user colour data to trace from its 4-byte header, where m
      // is stored low byte first. With n = 3, format 2 and bytes 16 and 1 for m, m is 272 and the
      // length is 3 * 272 * 2 + 4 = 1636. A header with other values is traced alone.
      const int64_t n = user[0], format = user[1], m = user[2] | user[3] << 8;
      userBytes = n >= 1 && m >= 1 && format <= 2 ? n * m * (format == 2 ? 2 : 1) + 4 : 4;
    }
    TraceCreateRecords(*call.Trace(), &engineImage, &engineHalftone, &engineOption, userBytes, outputKind, classes);
  }
  if (logger_ != nullptr && logger_->Category(kTraceColorDumpBit) && engineOption.printer_id != nullptr) {
    const uint8_t* id = engineOption.printer_id;
    // The first character tells how the length is stored. After a space it is one byte, so 10
    // gives 12 bytes in all; after '0' it is two bytes, low byte first, so 4 and 1 give 260 + 3 =
    // 263. Another first character gives 0.
    const int64_t length = id[0] == ' ' ? id[1] + 2 : id[0] == '0' ? (id[1] | id[2] << 8) + 3 : 0;
    logger_->DumpPrinterId(id, length);
  }
  const int32_t e = VEX_CreateInstanceEx(&instance_, &engineImage, &engineHalftone, &engineOption, callbacks,
                                         outputKind, classes, &scratch);
  // Only the engine with index 0 takes its ink element from the image here; another engine keeps
  // the value it already had and puts that into its job setting.
  if (engineIndex_ == 0) inkElement_ = image->element_size == 1 ? 1 : 2;
  jobSetting_ = VEX_CPR_JOB_SETTING{inkElement_, 0, 2, 3, 0, 0, 12, 1, 1, 3, 0};
  return call.Return(e, *this);
}

// The pointer is cleared after the delete, so a second call deletes nothing and later calls that
// need an instance answer with their no-instance codes.
int32_t VexEngineApi::VEX_CPR_DeleteInstance() {
  EngineCall call(logger_, "VEX_CPR_DeleteInstance");
  if (instance_ != nullptr) VEX_DeleteInstance(instance_);
  instance_ = nullptr;
  return call.Return(0, *this, true);
}

// Sends the setting built by VEX_CPR_CreateInstanceEx, which therefore has to run first. The
// engine with index 1 goes on to read its SLUT header values under a trace entry of their own.
int32_t VexEngineApi::VEX_CPR_StartJob() {
  EngineCall call(logger_, "VEX_CPR_StartJob");
  if (call.Trace() != nullptr) TraceJobSetting(*call.Trace(), jobSetting_);
  const int32_t e = VEX_StartJob(instance_, &jobSetting_);
  call.Return(e, *this);
  if (engineIndex_ != 1) return e;
  // The second engine follows the job for its SLUT package: its header values are kept here.
  EngineCall general(logger_, "VEX_CPR_GetSlutGeneralValue");
  // Reset before the read, so values from an earlier job do not remain when this one has no
  // instance.
  slutGeneral_ = SlutGeneralValue{};
  const int32_t code = instance_ == nullptr ? apicode::kSlutGeneralNoInstance : FillSlutGeneralValue(instance_, &slutGeneral_);
  if (ApiTrace* t = general.Trace(); t != nullptr) TraceSlutGeneral(*t, code == 0 ? &slutGeneral_ : nullptr);
  return general.Return(code, *this);
}

// Ends nothing in the engine: it reports whether an instance exists, as VEX_CPR_EndPage does, and
// leaves the instance to VEX_CPR_DeleteInstance.
int32_t VexEngineApi::VEX_CPR_EndJob() {
  EngineCall call(logger_, "VEX_CPR_EndJob");
  return call.Return(instance_ == nullptr ? apicode::kEndJobNoInstance : 0, *this);
}

int32_t VexEngineApi::VEX_CPR_EndPage() {
  EngineCall call(logger_, "VEX_CPR_EndPage");
  return call.Return(instance_ == nullptr ? apicode::kEndPageNoInstance : 0, *this);
}

// Succeeds only for a host-halftone instance and a record whose first pointer is null; a record
// that carries a function is refused.
int32_t VexEngineApi::VEX_CPR_SetBRSFunc(const void* record) {
  // Traced only when a callback record is given.
  if (record == nullptr) return kEngineRefused;
  EngineCall call(logger_, "VEX_CPR_SetBRSFunc");
  if (instance_ == nullptr) return call.Return(apicode::kBrsNoInstance, *this);
  void* function = nullptr;
  // The record arrives untyped, so its first pointer is copied out bytewise, which asks nothing of
  // its alignment.
  std::memcpy(&function, record, sizeof function);
  if (instance_->outputKind != kOutputHostHalftone || function != nullptr)
    return call.Return(apicode::kBrsRefused, *this);
  return call.Return(0, *this);
}

// Needs an instance whose halftone stage has a dither with data-shift state; when one link of that
// chain is missing the call is refused. The record must be readable for the full size of
// DataShiftCallbacks, since that much is copied before the state is set up.
int32_t VexEngineApi::VEX_CPR_SetDataShiftFunc(const void* record) {
  if (record == nullptr) return kEngineRefused;
  EngineCall call(logger_, "VEX_CPR_SetDataShiftFunc");
  BandStages* stages = StagesOf(instance_);
  if (instance_ == nullptr) return call.Return(apicode::kDataShiftNoInstance, *this);
  if (stages == nullptr || stages->halftone == nullptr || stages->halftone->dither == nullptr ||
      stages->halftone->dither->dataShift == nullptr)
    return call.Return(apicode::kDataShiftRefused, *this);
  DataShiftCallbacks copy{};
  std::memcpy(&copy, record, sizeof copy);
  DitherObject* dither = stages->halftone->dither;
  return call.Return(InitDataShiftState(dither->dataShift, &copy, dither->inkSet) == 0 ? 0 : apicode::kDataShiftRefused,
                     *this);
}

// Prepares the halftone stage and its generator for the page. An instance without stages gets the
// same code as a stage that fails to start.
int32_t VexEngineApi::VEX_CPR_StartPage() {
  EngineCall call(logger_, "VEX_CPR_StartPage");
  BandStages* stages = StagesOf(instance_);
  if (instance_ == nullptr) return call.Return(apicode::kStartPageNoInstance, *this);
  if (stages == nullptr || StartPageHalftone(stages->halftone, stages->generator) != 0)
    return call.Return(apicode::kStartPageFailed, *this);
  return call.Return(0, *this);
}

// Arguments are traced before the instance is checked, so a call without an instance shows them
// too. Whatever the band run reports as failure is reduced to one code, and GetDetailError adds
// nothing to it.
int32_t VexEngineApi::VEX_CPR_Halftone(uint8_t* const* outRows, int32_t* table, const uint8_t* const* inRows,
                                       const uint8_t* const* intentRows, int32_t hSize, int32_t hOffset,
                                       int32_t vSize, int32_t vPosition) {
  EngineCall call(logger_, "VEX_CPR_Halftone");
  if (call.Trace() != nullptr)
    TraceHalftoneArgs(*call.Trace(), inRows, intentRows, outRows, table, hSize, hOffset, vSize, vPosition);
  if (instance_ == nullptr) return call.Return(apicode::kHalftoneNoInstance, *this);
  return call.Return(RunHalftoneBand(StagesOf(instance_), outRows, table, inRows, intentRows, hSize, hOffset, vSize,
                                     vPosition) == 0
                         ? 0
                         : apicode::kHalftoneFailed,
                     *this);
}

// The pair of -1 stands for no column limits, so the whole row is converted.
int32_t VexEngineApi::VEX_CPR_ConvertColor(void* const* outRows, int32_t* out1, int32_t* out2,
                                           const uint8_t* const* inRows, const uint8_t* const* intentRows,
                                           int32_t hSize, int32_t hOffset, int32_t vSize, int32_t vPosition) {
  return ConvertColorPart(outRows, out1, out2, inRows, intentRows, hSize, hOffset, -1, -1, vSize, vPosition);
}

// Does the work for VEX_CPR_ConvertColor as well and is traced under that name. The wanted columns
// from and to are not among the traced arguments, so in a trace a partial conversion looks like a
// full one.
int32_t VexEngineApi::ConvertColorPart(void* const* outRows, int32_t* out1, int32_t* out2,
                                       const uint8_t* const* inRows, const uint8_t* const* intentRows, int32_t hSize,
                                       int32_t hOffset, int32_t from, int32_t to, int32_t vSize, int32_t vPosition) {
  EngineCall call(logger_, "VEX_CPR_ConvertColor");
  if (call.Trace() != nullptr)
    TraceConvertArgs(*call.Trace(), outRows, out1, out2, inRows, intentRows, hSize, hOffset, vSize, vPosition);
  if (instance_ == nullptr) return call.Return(apicode::kConvertNoInstance, *this);
  return call.Return(RunConvertBand(StagesOf(instance_), outRows, out1, out2, inRows, intentRows, hSize, hOffset,
                                    vSize, vPosition, from, to) == 0
                         ? 0
                         : apicode::kConvertFailed,
                     *this);
}

// Asks the separation stage which columns it must read to produce from up to to. Nothing is
// converted, so the row pointers are null and just the geometry counts. Both result pointers must
// be valid, because they are written unconditionally.
void VexEngineApi::ConvertReach(int32_t hSize, int32_t hOffset, int32_t from, int32_t to, int32_t* first,
                                int32_t* end) {
  const BandStages* stages = StagesOf(instance_);
  const BandInput in{nullptr, nullptr, hSize, hOffset, 2, 0, from, to};
  const PixelSpan reach = SeparationReach(stages != nullptr ? stages->separation : nullptr, in);
  *first = reach.first;
  *end = reach.end;
}

// Returns the number of inks and not an error code; a missing instance, ink set or output array
// gives 0.
int32_t VexEngineApi::VEX_CPR_GetOutputColorOrder(uint8_t* out) {
  EngineCall call(logger_, "VEX_CPR_GetOutputColorOrder");
  int32_t count = 0;
  if (instance_ != nullptr && out != nullptr && instance_->inkSet != nullptr) {
    const InkSet* set = instance_->inkSet;
    count = std::min(set->outputOrderCount, kMaxInks);
    for (int32_t i = 0; i < count; ++i) {
      // One entry of 255 makes the whole order count as unset. Entries before it have already been
      // copied: for 0, 1, 255 the first two bytes of out are written and 0 is returned, so callers
      // must go by the count.
      if (set->outputOrder[i] == 255) {
        count = 0;
        break;
      }
      out[i] = static_cast<uint8_t>(set->outputOrder[i]);
    }
  }
  if (call.Trace() != nullptr && out != nullptr)
    call.Trace()->Write(call.Trace()->List("buffer", out, count, count, call.Trace()->depth, ListForm::kByte));
  return call.Return(count, *this, true);
}

// Writes one line size per output ink. The count argument sets how many sizes are traced and not
// how many are written, so sizes needs room for all output inks up to kMaxInks.
int32_t VexEngineApi::VEX_CPR_GetOutputBufferSize(uint32_t* sizes, int32_t count) {
  EngineCall call(logger_, "VEX_CPR_GetOutputBufferSize");
  // The result list follows every call: the caller's count of sizes, or "buffer = NULL".
  auto done = [&](int32_t code) {
    if (ApiTrace* t = call.Trace(); t != nullptr) {
      const int32_t n = std::max(count, 0);
      t->Write(t->List("buffer", sizes, n, n, t->depth, ListForm::kInt32));
    }
    return call.Return(code, *this);
  };
  BandStages* stages = StagesOf(instance_);
  if (instance_ == nullptr || sizes == nullptr) return done(apicode::kOutBufNoInstance);
  const InkSet* set = instance_->inkSet;
  if (set == nullptr || set->outputOrderCount == 0 || stages == nullptr || stages->halftone == nullptr)
    return done(apicode::kOutBufNoInks);
  const int32_t bits = stages->halftone->bitsPerColor;
  for (int32_t i = 0; i < std::min(set->outputOrderCount, kMaxInks); ++i) {
    // Whole pixels per byte, with the line rounded up: at 2 bits a byte holds 4 pixels, so a width
    // of 1001 needs 1004 / 4 = 251 bytes. A depth outside 1 to 8 gives 0 and ends in the zero-size
    // code.
    const int64_t perByte = bits > 0 && bits <= 8 ? 8 / bits : 0;
    const int64_t size = perByte > 0 ? (stages->halftone->width + perByte - 1) / perByte : 0;
    if (size == 0) return done(apicode::kOutBufZero);
    sizes[i] = static_cast<uint32_t>(size);
  }
  return done(0);
}

// The size is output inks times the separation's sample size, with no width in it: 4 inks with
// 2-byte samples give 8. A product of 0 is reported as an error and size is left alone.
int32_t VexEngineApi::VEX_CPR_GetInkBufferSize(uint32_t* size) {
  EngineCall call(logger_, "VEX_CPR_GetInkBufferSize");
  BandStages* stages = StagesOf(instance_);
  if (instance_ == nullptr || size == nullptr) return call.Return(apicode::kInkBufNoInstance, *this);
  const int32_t inks = instance_->inkSet != nullptr ? instance_->inkSet->outputOrderCount : 0;
  const int32_t sample = stages != nullptr ? GetSeparationSampleSize(stages->separation) : 0;
  if (inks * sample == 0) return call.Return(apicode::kInkBufZero, *this);
  *size = static_cast<uint32_t>(inks * sample);
  return call.Return(0, *this);
}

// Dot counting is not supported: the first value is set to 0 and the code says so. The trace lists
// three values per count, multiplied in 64 bits so that a large count does not overflow.
int32_t VexEngineApi::VEX_CPR_GetDotCount(uint32_t* out, int32_t unit, int32_t count) {
  EngineCall call(logger_, "VEX_CPR_GetDotCount");
  if (out != nullptr) out[0] = 0;
  if (ApiTrace* t = call.Trace(); t != nullptr) {
    const int64_t n = 3LL * std::max(count, 0);
    t->Write(t->Printf("\t unit = %d\n", unit) + t->List("dot_count", out, n, n, t->depth, ListForm::kInt32));
  }
  return call.Return(apicode::kDotCountNotSupported, *this);
}

// Unlike the 32-bit call, this one leaves the caller's array untouched.
int32_t VexEngineApi::VEX_CPR_GetDotCount64(uint64_t* out, int32_t count) {
  EngineCall call(logger_, "VEX_CPR_GetDotCount64");
  const int64_t n = 3LL * std::max(count, 0);
  if (ApiTrace* t = call.Trace(); t != nullptr) t->Write(t->List("dot_count", out, n, n, t->depth, ListForm::kInt64));
  return call.Return(apicode::kDotCountNotSupported, *this);
}

// Computes the values from the instance's band processing and ink set. The two sml arrays are
// optional and receive up to kMaxInks entries, whatever code the computation returns; the dec
// values go to the trace alone. Without a processing class the call ends before anything is
// computed.
int32_t VexEngineApi::VEX_CPR_GetDoubleGamma(int32_t* lut0, int32_t* lut255, int32_t* sml0, int32_t* sml255,
                                             int32_t count) {
  EngineCall call(logger_, "VEX_CPR_GetDoubleGamma");
  if (ApiTrace* t = call.Trace(); t != nullptr) t->Write(t->Piece("\t area_no = 0\n") + t->Piece("\t ink_code = -1\n"));
  if (instance_ == nullptr) return call.Return(apicode::kDoubleGammaNoInstance, *this);
  const auto* processing = static_cast<const BandProcessing*>(instance_->bandProcessing);
  if (processing == nullptr || processing->classCount == 0) return call.Return(apicode::kDoubleGammaNoClass, *this);
  InkDoubleGammas values{};
  const int32_t e = ComputeDoubleGamma(processing, StagesOf(instance_), instance_->inkSet, 255, lut0, lut255, values);
  const int32_t n = std::clamp(count, 0, kMaxInks);
  if (sml0 != nullptr) std::copy(values.sml0, values.sml0 + n, sml0);
  if (sml255 != nullptr) std::copy(values.sml255, values.sml255 + n, sml255);
  if (ApiTrace* t = call.Trace(); t != nullptr) {
    const int32_t d = t->depth;
    t->Write(t->List("dg_lut0", lut0, 1, 1, d, ListForm::kInt32) + t->List("dg_lut255", lut255, 1, 1, d, ListForm::kInt32) +
             t->List("dg_sml0", sml0, n, n, d, ListForm::kInt32) + t->List("dg_sml255", sml255, n, n, d, ListForm::kInt32) +
             t->List("dg_dec0", values.dec0, n, n, d, ListForm::kInt32) +
             t->List("dg_dec255", values.dec255, n, n, d, ListForm::kInt32));
  }
  return call.Return(e, *this);
}

int32_t VexEngineApi::VEX_CPR_SetValue(int32_t kind, const void* data) {
  EngineCall call(logger_, "VEX_CPR_SetValue");
  if (call.Trace() != nullptr) TraceSetValue(*call.Trace(), kind, data);
  return call.Return(VEX_SetValue(instance_, kind, data), *this);
}

// No detail is kept in this engine, so the failure paths in DualEngineController report a detail
// of 0.
int32_t VexEngineApi::GetDetailError(int32_t* out) {
  if (out != nullptr) *out = 0;
  return 0;
}

// Hands out the instance's own package pointer and not a copy, so the caller must not treat it as
// memory of its own. The size is optional, and on failure both outputs stay as they were.
int32_t VexEngineApi::VEX_CPR_GetSlut(void** package, int32_t* size) {
  EngineCall call(logger_, "VEX_CPR_GetSlut");
  if (instance_ == nullptr) return call.Return(apicode::kSlutNoInstance, *this);
  if (package == nullptr) return call.Return(apicode::kSlutNullPointer, *this);
  const auto* slut = static_cast<const SlutInstance*>(instance_->slutOutput);
  if (slut == nullptr || slut->package == nullptr) return call.Return(apicode::kSlutNoPackage, *this);
  *package = slut->package;
  if (size != nullptr) *size = slut->packageSize;
  return call.Return(0, *this);
}

// Converts single colour values without running a band. The checks run from the instance down to
// the separation stage, nearly all with a code of their own, so the code tells which precondition
// failed. A given image overrides the instance's input type and element size.
int32_t VexEngineApi::VEX_CPR_GetColorConvertData(uint8_t* out, const uint8_t* colour,
                                                  const ControllerImageRecord* image) {
  if (out == nullptr || colour == nullptr || instance_ == nullptr) return apicode::kColorDataNoInstance;
  if (instance_->outputKind != kOutputHostHalftone && instance_->outputKind != kOutputSlut)
    return apicode::kColorDataKind;
  const int32_t input = image != nullptr ? image->input_type : instance_->image.input_type;
  if (input != 3 && input != 4) return apicode::kColorDataInput;
  if (instance_->inkSet == nullptr || instance_->inkSet->outputOrderCount == 0) return apicode::kColorDataInkSet;
  if (instance_->classCount < 1) return apicode::kColorDataClass;
  const BandStages* stages = StagesOf(instance_);
  if (stages == nullptr || stages->separation == nullptr || stages->separation->set == nullptr)
    return apicode::kColorDataStages;
  // The separation's kernel set holds class 0's LUT, which the conversion reads as the band
  // kernels read it; RGB input needs the RGB separation, CMYK the CMYK one.
  const auto* set = static_cast<const SeparationKernelSet*>(stages->separation->set);
  const int32_t count = image != nullptr ? image->element_size : instance_->image.element_size;
  const int32_t inks = instance_->inkSet->outputOrderCount;
  // Starts as failed, so an input type that does not match the separation's kind, such as type 3
  // with a CMYK separation, ends in the stages code without converting.
  int32_t failed = 1;
  if (input == 3 && stages->separation->kind == kSeparationRgb)
    failed = ConvertColorValues3(set, out, colour, count, inks);
  else if (input == 4 && stages->separation->kind == kSeparationCmyk)
    failed = ConvertColorValues4(set, out, colour, count, inks, instance_->inkSet);
  return failed != 0 ? apicode::kColorDataStages : 0;
}

} // namespace halftone

namespace halftone {

// Refused whatever the state of the instance; the call still leaves its trace entry.
int32_t VexEngineApi::VEX_CPR_SetABRFunc() {
  EngineCall call(logger_, "VEX_SetABRFunc");
  return call.Return(kEngineRefused, *this);
}

// Refused in every case. The record is not read, and a null one is merely noted in the trace.
int32_t VexEngineApi::VEX_CPR_ResetSwitchingPos(const void* record) {
  EngineCall call(logger_, "VEX_CPR_ResetSwitchingPos");
  if (ApiTrace* t = call.Trace(); t != nullptr && record == nullptr) t->Write(t->Piece("\t ht_switch = NULL\n"));
  return call.Return(kEngineRefused, *this);
}

} // namespace halftone
