#pragma once
// The mode table: a text file with one comma-separated line per printing mode; empty lines and
// lines beginning with "//" are comments. List fields hold items separated by ';'.
#include <cstdint>
#include <string_view>

#include "ModeRecord.h"

namespace chartgen {

inline constexpr size_t kModeLineCapacity = 2048;
inline constexpr size_t kNumberCapacity = 64;

// Splits a line into its fields, one at a time. A field ends at the separator or at the end of
// the line; once the line has ended there are no more fields.
class FieldCursor {
public:
  explicit FieldCursor(std::string_view line) : rest_(line) {}
  // The next field up to the separator; false when the line has ended.
  bool NextField(char separator, std::string_view& field);
  bool Ended() const { return ended_; }

private:
  std::string_view rest_;
  bool ended_ = false;
};

// 0 when the line of the mode is found and parsed into record; else a negative code, after
// the message.
int32_t ReadModeTable(const char* path, int32_t modeNumber, ModeRecord& record);
// One mode line (without its line end) into a fresh record: 0, or -1 when it is malformed.
int32_t ParseModeLine(std::string_view line, ModeRecord& record);
int32_t ParseChartRecord(FieldCursor& cursor, ChartRecord& chart);

} // namespace chartgen
