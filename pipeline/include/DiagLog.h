#pragma once
// The diagnostic log record that bandpipe64 hands by address to dotscreen64 and passweave64
// (`log` of their initialisation records). Those modules read and write its fields directly, so
// the field order and widths are binding for all three libraries; the asserts below pin them for
// both the 64-bit and the 32-bit build. The operations on it live in bandpipe64
// (pipeline::DiagnosticLog); any lock that guards it lives beside it, never inside it.
#include <cstddef>
#include <cstdint>
#include <type_traits>

class TraceFile;

inline constexpr size_t kDiagPathCapacity = 260;
inline constexpr size_t kDiagErrorCapacity = 2048;

extern "C" {

struct DiagLog {
  // Trace folder, separator and dated name ("HTM2_MMDD_HHh_n_"); every trace file name is this
  // prefix and the file's own name. Empty while tracing is off.
  char trace_prefix[kDiagPathCapacity];
  // Prefix of the image dumps ("HTM2_..." in the dump folder).
  char dump_prefix[kDiagPathCapacity];
  // trace_prefix + "ErrStrInfo.log"; empty = no error log.
  char error_log_path[kDiagPathCapacity];
  // Message of the current call's failure; cleared by every export at entry.
  char last_error[kDiagErrorCapacity];
  // The trace folder as accepted; "trovlog.ini" is looked for here.
  char log_folder[kDiagPathCapacity];
  // 1 once the API trace logger has named its files; the modules also dump records when set.
  uint8_t trace_on;
  // Kept for the layout; this build hands trace files to their writers and leaves it null.
  TraceFile* trace_file;
  // Which diagnostics are on (DiagCategory bits).
  uint32_t category_bits;
  // The dump prefix with "Img_" and with "Hto_" in place of "HTM2_".
  char img_prefix[kDiagPathCapacity];
  char hto_prefix[kDiagPathCapacity];
  // The n of the prefixes.
  int32_t sequence_no;
};

} // extern "C"

// Category bits; the names are the keys of "trovlog.ini" (the API trace bit has no key).
enum DiagCategory : uint32_t {
  kDiagApiTrace = 0x1,
  kDiagInputImage = 0x2,
  kDiagInternalApi = 0x4,
  kDiagInternalImage = 0x8,
  kDiagInternalData = 0x10,
  kDiagColorConvDump = 0x20,
  kDiagGeoEdgeData = 0x40,
  kDiagInkMeterApi = 0x80,
  kDiagPrivateApi = 0x100,
  kDiagColorEdgeData = 0x200,
  kDiagWhiteMultiLayerParam = 0x400,
  kDiagWhiteMultiLayerCcc = 0x800,
};

static_assert(std::is_standard_layout_v<DiagLog> && std::is_trivially_copyable_v<DiagLog>);
static_assert(offsetof(DiagLog, trace_prefix) == 0);
static_assert(offsetof(DiagLog, dump_prefix) == 260);
static_assert(offsetof(DiagLog, error_log_path) == 520);
static_assert(offsetof(DiagLog, last_error) == 780);
static_assert(offsetof(DiagLog, log_folder) == 2828);
static_assert(offsetof(DiagLog, trace_on) == 3088);
#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(offsetof(DiagLog, trace_file) == 3096);
static_assert(offsetof(DiagLog, category_bits) == 3104);
static_assert(offsetof(DiagLog, img_prefix) == 3108);
static_assert(offsetof(DiagLog, hto_prefix) == 3368);
static_assert(offsetof(DiagLog, sequence_no) == 3628);
static_assert(sizeof(DiagLog) == 3632);
#else
static_assert(offsetof(DiagLog, trace_file) == 3092);
static_assert(offsetof(DiagLog, category_bits) == 3096);
static_assert(offsetof(DiagLog, img_prefix) == 3100);
static_assert(offsetof(DiagLog, hto_prefix) == 3360);
static_assert(offsetof(DiagLog, sequence_no) == 3620);
static_assert(sizeof(DiagLog) == 3624);
#endif
