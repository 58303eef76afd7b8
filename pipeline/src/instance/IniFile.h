#pragma once
// bandpipe64's settings file: key=value lines, optional [section] headers and "//" comments.
// Every lookup parses the file again; nothing is cached, so a changed file is seen at once.
// Only keys outside named sections are found (before the first header or after an empty "[]").
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pipeline {

inline constexpr size_t kIniMaxLine = 1024;
inline constexpr size_t kIniPathCapacity = 260;

class IniFile {
public:
  struct Section {
    std::string name;
  };
  struct Key {
    size_t section;
    std::string name;
    std::string value;
  };

  // False when the file cannot be read whole (nothing found then): only a regular file within
  // the text bound of platform/WholeFile.h is read.
  bool Parse(const char* path);
  // The value of the first key of that name in an unnamed section, or null.
  const std::string* Find(const char* key) const;

  const std::vector<Section>& Sections() const { return sections_; }
  const std::vector<Key>& Keys() const { return keys_; }

private:
  void ParseLine(std::string line);
  std::vector<Section> sections_;
  std::vector<Key> keys_;
};

// Copies the key's value into buffer[capacity], always terminated, at most capacity-1 characters.
// Gives the number of characters copied; 0 when the key is absent or empty, the file unreadable,
// or an argument missing.
int32_t GetIniString(const char* path, const char* key, char* buffer, size_t capacity);
// The decimal value of the key (leading blanks, sign, digits up to the first other character),
// or the default when the key is missing or empty.
int32_t GetIniInt(const char* path, const char* key, int32_t defaultValue);
// The key's value as a usable path in out[kIniPathCapacity]: quotes removed, and a value starting
// with ".\" or "..\" taken relative to the settings file's folder. Gives the length, 0 for none.
// The section argument is not used: callers pass "".
int32_t GetIniPath(const char* path, const char* section, const char* key, char* out);
// The path rules of GetIniPath applied to one value read from the settings file at settingsPath.
std::string ResolveIniPathValue(std::string_view settingsPath, std::string value);

} // namespace pipeline
