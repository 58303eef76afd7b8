#include "ModeTable.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ChartgenMessages.h"
#include "Numbers.h"
#include "Report.h"
#include "platform/TextLines.h"

namespace chartgen {

namespace {

constexpr char kFieldSeparator = ',';
constexpr char kItemSeparator = ';';

template <size_t N>
bool ReadText(FieldCursor& cursor, char (&destination)[N]) {
  std::string_view field;
  if (!cursor.NextField(kFieldSeparator, field) || field.size() >= N) return false;
  std::memcpy(destination, field.data(), field.size());
  destination[field.size()] = '\0';
  return true;
}

bool ReadNumber(FieldCursor& cursor, int32_t& destination) {
  std::string_view field;
  if (!cursor.NextField(kFieldSeparator, field) || field.size() >= kNumberCapacity) return false;
  destination = ParseLeadingInt(field);
  return true;
}

// Items up to the capacity; the entries after the last item are end marks.
template <size_t N>
bool ReadList(FieldCursor& cursor, int32_t (&destination)[N]) {
  std::string_view field;
  if (!cursor.NextField(kFieldSeparator, field)) return false;
  std::fill(std::begin(destination), std::end(destination), kListEnd);
  FieldCursor items(field);
  std::string_view item;
  for (size_t count = 0; count < N && !items.Ended() && !field.empty(); ++count) {
    items.NextField(kItemSeparator, item);
    if (item.empty() && items.Ended() && count > 0) break; // a trailing ';' adds no item
    if (item.size() >= kNumberCapacity) return false;
    destination[count] = ParseLeadingInt(item);
  }
  return true;
}

} // namespace

bool FieldCursor::NextField(char separator, std::string_view& field) {
  if (ended_) return false;
  const size_t end = rest_.find(separator);
  if (end == std::string_view::npos) {
    field = rest_;
    rest_ = {};
    ended_ = true;
  } else {
    field = rest_.substr(0, end);
    rest_.remove_prefix(end + 1);
  }
  return true;
}

int32_t ParseChartRecord(FieldCursor& cursor, ChartRecord& chart) {
  chart.fluorescentFlag = 0;
  chart.whMsFlag = 0;
  const bool ok = ReadText(cursor, chart.imageName) && ReadText(cursor, chart.whMsImageName) &&
                  ReadList(cursor, chart.listA) && ReadList(cursor, chart.listB) && ReadNumber(cursor, chart.layout);
  return ok ? 0 : kModeLineMalformed;
}

int32_t ParseModeLine(std::string_view line, ModeRecord& record) {
  record = ModeRecord{};
  FieldCursor cursor(line);
  ModeInts& m = record.ints;
  bool ok = ReadText(cursor, record.headerText1) && ReadText(cursor, record.headerText2) &&
            ReadText(cursor, record.headerText3) && ReadText(cursor, record.headerText4) &&
            ReadText(cursor, record.headerText5) && ReadNumber(cursor, record.modeNumber) &&
            ReadNumber(cursor, m.channelCount) && ReadNumber(cursor, m.whiteFlag) &&
            ReadNumber(cursor, m.metallicFlag) && ReadNumber(cursor, m.layerCount) && ReadList(cursor, m.colorLayers) &&
            ReadList(cursor, m.whiteLayers) && ReadList(cursor, m.metallicLayers) &&
            ReadNumber(cursor, m.recommendedIdfMax);
  for (ChartRecord& chart : record.charts) ok = ok && ParseChartRecord(cursor, chart) == 0;
  if (!ok) return kModeLineMalformed;

  // The optional default /RL: the field after the last chart, when it holds anything.
  std::string_view field;
  if (cursor.NextField(kFieldSeparator, field) && !field.empty()) {
    if (field.size() >= kNumberCapacity) return kModeLineMalformed;
    record.defaultRl = ParseLeadingInt(field);
  }
  return 0;
}

int32_t ReadModeTable(const char* path, int32_t modeNumber, ModeRecord& record) {
  std::vector<std::string> lines;
  if (!platform::ReadTextLines(path, lines)) {
    Report(kMsgCfgOpen, path);
    return kModeTableOpenError;
  }
  ModeRecord candidate;
  int32_t lineNumber = 0;
  for (const std::string& line : lines) {
    ++lineNumber;
    if (line.empty() || line.starts_with("//")) continue;
    if (line.size() >= kModeLineCapacity || ParseModeLine(line, candidate) != 0) {
      Report(kMsgCfgFormat, path, lineNumber);
      return kModeTableFormatError;
    }
    if (candidate.modeNumber == modeNumber) {
      record = candidate;
      return kModeTableOk;
    }
  }
  Report(kMsgModeNotSupported, modeNumber);
  return kModeNotFound;
}

} // namespace chartgen
