#pragma once
// The weave engine's one entry and the records its callers pass. The engine allocates nothing
// by itself: every byte comes from the caller's memory functions, and every output byte leaves
// through the caller's SendValue on the calling thread.
#include <cstddef>
#include <cstdint>

namespace weave {

struct WeaveJob;

using MallocFunc = void* (*)(size_t size);
using FreeFunc = void (*)(void* block);
using MemcpyFunc = void* (*)(void* to, const void* from, size_t size);
using MemsetFunc = void* (*)(void* to, int value, size_t size);
// Non-zero means the value was taken.
using SendValueFunc = int32_t (*)(void* reference, int32_t kind, void* data);
using RequestValueFunc = int32_t (*)(void* reference, int32_t kind, void* data);

struct CommonFunctions {
  MallocFunc malloc;
  FreeFunc free;
  MemcpyFunc memcpy;
  MemsetFunc memset;
};

struct CallbackFunctions {
  void* p_reference_sv;
  SendValueFunc SendValue;
  void* p_reference_rv;
  RequestValueFunc RequestValue;
};

// One job value handed with a call; the engine writes `result` (1: nobody took it).
struct Exparam {
  int32_t kind;
  void* p_value;
  int32_t result;
};

struct OptionRecord {
  uint16_t exparams_num;
  Exparam* p_exparams;
};

// The weave resource: an 8-byte identifier and the blob. `data_size` is the blob's length in
// bytes, so that nothing in the blob can make the parser read past its end.
struct ResourceRecord {
  uint32_t kind;
  const uint8_t* p_ID;
  const uint8_t* p_data;
  uint32_t data_size;
};

struct CreateJobParam {
  uint16_t major_version;
  uint16_t minor_version;
  uint8_t weft_mode;
  uint32_t unit_no;
  uint32_t paper_source;
  ResourceRecord resource;
};

struct CreateJobIn {
  WeaveJob** p_job;
  const CreateJobParam* p_createjob_param;
  OptionRecord* p_option;
  const CommonFunctions* p_common_function;
  const CallbackFunctions* p_callback_function;
};

struct StartJobParam {
  int32_t width;
  int32_t length;
};

struct StartJobIn {
  const StartJobParam* p_startjob_param;
  OptionRecord* p_option;
};

struct StartPageParam {
  int32_t leftoffset;
  uint16_t ink_num;
  uint8_t layer_num;
  const uint8_t* p_ink_codes;
};

struct StartPageIn {
  const StartPageParam* p_startpage_param;
  OptionRecord* p_option;
};

// One band: `v_size` line pointers; the inks of a line follow each other `next_ink_offset` apart.
struct RasterData {
  int32_t v_position;
  int32_t v_size;
  uint8_t** p_buffers;
  int32_t next_ink_offset;
};

struct DrawDataIn {
  const RasterData* p_rasterdata;
  OptionRecord* p_option;
};

struct ValueIn {
  int32_t kind;
  void* p_value;
};

enum JobCall : uint32_t {
  kCallCreateJob = 0,
  kCallStartJob = 1,
  kCallStartPage = 2,
  kCallDrawData = 3,
  kCallEndPage = 4,
  kCallEndJob = 5,
  kCallDestroyJob = 6,
  kCallGetValue = 8,
  kCallSetValue = 9,
};

// Job value kinds.
inline constexpr int32_t kValuePrintMode = 1007;
inline constexpr int32_t kValueCommandBytes = 1013;
inline constexpr int32_t kValueBlankDataOut = 1028;   // WEFTD_VALUE_BLANKDATA_OUT
inline constexpr int32_t kValueEsciBitLength = 1033;  // WEFTD_VALUE_ESCi_BITLEN
inline constexpr int32_t kValueEsciForm = 1035;       // WEFTD_VALUE_ESCi_FORM
inline constexpr int32_t kValueEsciHeadNo = 1036;     // ESCi_HEADNO
inline constexpr int32_t kValueRxltNoOut = 1038;      // WEFTD_VALUE_RXLT_NO_OUT
inline constexpr int32_t kValueHeadTilt = 1039;       // WEFTD_VALUE_HEADTILT_CORRV

// What SendValue receives with kind 1013: printer bytes, valid only during the call. `flag` is 1
// for the carriage return and 0 for every other command.
struct CommandChunk {
  const uint8_t* data;
  uint32_t size;
  uint8_t flag;
};

// Job value 1036: which head prints each ink.
struct HeadNumberValue {
  uint16_t count;
  const uint8_t* ink_codes;
  const uint8_t* head_numbers;
};

// Answer of job value 1007; the caller zeroes it, a version fills the fields it knows.
struct HeadPositionDescriptor {
  uint16_t channels;
  uint16_t columns;
  const uint8_t* parameters;      // one per channel
  const int32_t* const* positions; // per channel, one per column
  const int32_t* const* spans;
};

struct PrintModeAnswer {
  int16_t resolution_1;
  int16_t resolution_2;
  int16_t resolution_6;
  int16_t x_resolution;
  int16_t y_resolution;
  int16_t pass_value;
  int16_t vertical_ratio;  // resolution_2 / y_resolution
  int32_t buffer_lines;
  int32_t extra_3;
  int32_t head_span;       // weave logic position summary: |high - low|
  int32_t mode_value;
  int32_t extra_1;
  int32_t offset_3;
  int32_t offset_4;
  int16_t step_value;      // from 2.3
  HeadPositionDescriptor head_positions; // from 2.4
  int32_t horizontal_offset;             // from 2.4
  int32_t vertical_offset_negated;       // from 2.4
};

// The job API: `in` is the call's record above (CreateJobIn, StartJobIn, ..., ValueIn for 8 and
// 9, none for 4 to 6). Returns 0, 1 (nobody took the call) or an error code 0x00MMSKNN.
uint32_t WeaveJobApi(uint32_t call, WeaveJob* job, void* in);

} // namespace weave
