#pragma once
// The settings file: lines "key=value" with no sections. A line belongs to a key when it begins
// with the key's characters; the value runs from the first '=' after the key, less leading
// spaces, up to a "//" comment and less trailing blanks. The last matching line wins.
#include <cstddef>
#include <cstdint>

#include "IniInfo.h"

namespace chartgen {

inline constexpr size_t kSettingsLineCapacity = 1024;

// Copies the key's value into destination[capacity] when it fits (NUL included) and gives its
// length, also when it did not fit; 0 when no line has a value for the key, -1 when the file
// cannot be opened. Prints the open or the format message.
int32_t ReadSettingValue(const char* path, const char* key, char* destination, size_t capacity);
// An integer key: the default when the key has no value (true), else the value, which must be a
// whole decimal integer (false when it is not).
bool ReadSettingInt(const char* path, const char* key, int32_t& destination, int32_t defaultValue);
// Every key in turn: 0, or the code of the first key that failed.
int32_t ReadSettings(const char* path, IniInfo& iniInfo);

} // namespace chartgen
