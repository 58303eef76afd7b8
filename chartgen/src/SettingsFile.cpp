#include "SettingsFile.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ChartgenMessages.h"
#include "Numbers.h"
#include "Report.h"
#include "platform/TextLines.h"

namespace chartgen {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The value of one line for the key, or false when the line has none.
bool ValueOfLine(std::string_view line, std::string_view key, std::string_view& value) {
  if (!line.starts_with(key)) return false;
  const size_t equals = line.find('=', key.size());
  if (equals == std::string_view::npos) return false;
  value = line.substr(equals + 1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  value = value.substr(0, value.find("//"));
  // A value written before a comment keeps no blank of its own.
  while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
  return true;
}

} // namespace

int32_t ReadSettingValue(const char* path, const char* key, char* destination, size_t capacity) {
  std::vector<std::string> lines;
  if (!platform::ReadTextLines(path, lines)) {
    Report(kMsgIniOpen, path);
    return kSettingsOpenError;
  }
  const std::string_view keyText = key;
  constexpr size_t kPiece = kSettingsLineCapacity - 1;
  size_t found = 0;
  for (const std::string& line : lines) {
    // A line longer than the read buffer comes in pieces, each taken as a line of its own.
    for (size_t start = 0; start == 0 || start < line.size(); start += kPiece) {
      std::string_view value;
      if (!ValueOfLine(std::string_view(line).substr(start, kPiece), keyText, value)) continue;
      if (value.size() < capacity) {
        std::memcpy(destination, value.data(), value.size());
        destination[value.size()] = '\0';
      }
      found = value.size();
    }
  }
  if (found == 0) Report(kMsgIniFormat, path);
  return static_cast<int32_t>(found);
}

bool ReadSettingInt(const char* path, const char* key, int32_t& destination, int32_t defaultValue) {
  char text[kSettingsLineCapacity] = "";
  if (ReadSettingValue(path, key, text, sizeof text) < 1) {
    destination = defaultValue;
    return true;
  }
  return ParseWholeInt(text, destination);
}

int32_t ReadSettings(const char* path, IniInfo& iniInfo) {
  struct TextKey {
    const char* key;
    char* destination;
    int32_t failure;
  };
  const TextKey texts[] = {
      {"config_path", iniInfo.config_path, kSettingsConfigPath},
      {"htm2_mdl_path", iniInfo.htm2_mdl_path, kSettingsModulePath},
      {"htm2_ini_path", iniInfo.htm2_ini_path, kSettingsPipelineSettings},
      {"image_path", iniInfo.image_path, kSettingsImagePath},
      {"additional_image_path", iniInfo.additional_image_path, kSettingsAdditionalImagePath},
  };
  for (const TextKey& t : texts) {
    if (ReadSettingValue(path, t.key, t.destination, kPathCapacity) <= 0) return t.failure;
  }
  struct IntKey {
    const char* key;
    int32_t* destination;
    int32_t defaultValue;
    int32_t failure;
  };
  const IntKey ints[] = {
      {"htm2_control_type", &iniInfo.htm2_control_type, kHtm2ControlTypeMdf, kSettingsControlType},
      {"base_res_x", &iniInfo.base_res_x, 360, kSettingsBaseResX},
      {"base_res_y", &iniInfo.base_res_y, 360, kSettingsBaseResY},
      {"min_paper_size_y", &iniInfo.min_paper_size_y, 0, kSettingsMinPaperY},
      {"min_print_area_y", &iniInfo.min_print_area_y, 0, kSettingsMinPrintAreaY},
  };
  for (const IntKey& k : ints) {
    if (!ReadSettingInt(path, k.key, *k.destination, k.defaultValue)) return k.failure;
  }
  return 0;
}

} // namespace chartgen
