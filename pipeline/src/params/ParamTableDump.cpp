// The "[ParamID]" dump of the parameter table into the table-information log.
#include <cstring>
#include <mutex>
#include <string>

#include "ParamTable.h"
#include "common/FormatText.h"
#include "common/TraceFile.h"
#include "common/TraceValues.h"

namespace pipeline {

namespace {

// DumpTable takes the null for an unlisted type as its signal to stop, so a type added here needs
// a case in WriteValue as well, or its line would carry a tag and no value.
const char* TypeTag(int32_t type) {
  switch (type) {
    case kParamSint32: return "[SINT32  ] ";
    case kParamBool: return "[BOOL    ] ";
    case kParamSint16: return "[SINT16  ] ";
    case kParamSint64: return "[SINT64  ] ";
    case kParamDouble: return "[DOUBLE  ] ";
    case kParamSint32Array: return "[SINT32* ] ";
    case kParamUint8Array: return "[UINT08* ] ";
    case kParamString: return "[STR*    ] ";
    case kParamSint16Array: return "[SINT16* ] ";
    case kParamSint64Array: return "[SINT64* ] ";
    case kParamDoubleArray: return "[DOUBLE* ] ";
    default: return nullptr;
  }
}

// Ids line up in one column whatever their number of hexadecimal digits.
const char* IdIndent(int32_t id) {
  // Together with the "%x " in DumpTable this fills four columns and a space: 0x42 gets two spaces
  // before "42 ", 0x412 gets one before "412 ". Ids of five or more digits push the tag to the
  // right.
  if (id < 0x10) return "   ";
  if (id < 0x100) return "  ";
  if (id < 0x1000) return " ";
  return "";
}

void WriteValue(const ParamEntry& entry, TraceFile* file) {
  // A negative count is treated as zero, and a zero count leaves the pointer null, so an empty
  // array is traced as zero elements and an empty string prints as NULL.
  const int32_t count = entry.count > 0 ? entry.count : 0;
  const void* array = count > 0 ? entry.ValuePointer() : nullptr;
  switch (entry.type) {
    case kParamSint32: TraceInts(&entry.scalar.i32, 1, file); break;
    case kParamSint16: TraceShorts(&entry.scalar.i16, 1, file); break;
    case kParamSint64: TraceInt64s(&entry.scalar.i64, 1, file); break;
    case kParamDouble: TraceDoubles(&entry.scalar.f64, 1, file); break;
    // Only a stored 1 prints as KX_TRUE; another non-zero value such as 2 prints as KX_FALSE.
    case kParamBool: WriteTraceLine(entry.scalar.i32 == 1 ? "KX_TRUE" : "KX_FALSE", file, 0); break;
    case kParamSint32Array: TraceInts(static_cast<const int32_t*>(array), count, file); break;
    case kParamUint8Array: TraceBytes(static_cast<const uint8_t*>(array), count, file); break;
    case kParamSint16Array: TraceShorts(static_cast<const int16_t*>(array), count, file); break;
    case kParamSint64Array: TraceInt64s(static_cast<const int64_t*>(array), count, file); break;
    case kParamDoubleArray: TraceDoubles(static_cast<const double*>(array), count, file); break;
    case kParamString:
      if (array == nullptr) {
        WriteTraceLine("NULL", file, 0);
      } else {
        // Bounded by the count: a reader may have overwritten the terminator in place.
        const char* text = static_cast<const char*>(array);
        WriteTraceLine(std::string(text, strnlen(text, static_cast<size_t>(count))).c_str(), file, 0);
      }
      break;
    default: break;
  }
}

} // namespace

// The file is opened before the lock is taken, so a slow or failing open does not hold up writers
// of the table. The shared lock then covers the whole walk, and as it is declared after the file
// it is released before the file is closed.
TrovResult ParamTable::DumpTable(const char* tableLogPath) const {
  if (tableLogPath == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  if (tableLogPath[0] == '\0') return TROV_ERR_FILE_OPEN;
  std::unique_ptr<TraceFile> file = OpenTraceFile(tableLogPath);
  if (!file) return TROV_ERR_FILE_OPEN;
  std::shared_lock<ReadMostlyLock> guard(lock_);
  WriteTraceLine("[ParamID]", file.get(), 0);
  WriteTraceLine("\n", file.get(), 0);
  char id[16];
  for (int32_t g = 0; g < kParamGroupCount; ++g) {
    for (int32_t i = 0; i < counts_[g]; ++i) {
      const ParamEntry& entry = groups_[g][i];
      // Entries with internal id 0 get no line in the dump.
      if (entry.internal_id == 0) continue;
      const char* tag = TypeTag(entry.type);
      // The tag is looked up before anything of the entry is written, so an unknown type ends the
      // dump at a line boundary. The lines written up to then stay in the log.
      if (tag == nullptr) return TROV_ERR_INTERNAL;
      WriteTraceLine(IdIndent(entry.internal_id), file.get(), 0);
      FormatTextCut(id, sizeof id, "%x ", static_cast<unsigned>(entry.internal_id));
      WriteTraceLine(id, file.get(), 0);
      WriteTraceLine(tag, file.get(), 0);
      WriteValue(entry, file.get());
      WriteTraceLine("\n", file.get(), 0);
    }
  }
  return TROV_OK;
}

} // namespace pipeline
