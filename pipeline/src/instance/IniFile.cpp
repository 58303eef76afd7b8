#include "IniFile.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/WholeFile.h"

namespace pipeline {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Settings are written on Windows; both separators name a folder boundary.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The next line of text from at, ending after its first LF or CR. Empty at the end of the text;
// false when the line reaches the length cap without an end, which stops the parse.
bool NextLine(std::string_view text, size_t& at, std::string& line) {
  line.clear();
  while (at < text.size()) {
    const char c = text[at++];
    line.push_back(c);
    if (c == '\n' || c == '\r') return true;
    if (line.size() >= kIniMaxLine) return false;
  }
  return true;
}

} // namespace

bool IniFile::Parse(const char* path) {
  sections_.clear();
  keys_.clear();
  if (path == nullptr) return false;
  std::string text;
  if (platform::ReadWholeText(path, platform::kMostTextFileBytes, text) != platform::ReadFileResult::kOk) return false;
  sections_.push_back({""});
  std::string line;
  size_t at = 0;
  while (NextLine(text, at, line) && !line.empty()) ParseLine(line);
  return true;
}

void IniFile::ParseLine(std::string line) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() < 2) return;

  size_t comment = line.find("//");
  if (comment != std::string::npos) line.resize(comment);

  std::string_view text = Trim(line);
  if (text.size() < 2) return;

  size_t open = text.find('[');
  size_t close = open == std::string_view::npos ? open : text.find(']', open + 1);
  if (close != std::string_view::npos) {
    size_t nameStart = text.rfind('[', close) + 1;
    sections_.push_back({std::string(text.substr(nameStart, close - nameStart))});
    return;
  }

  size_t equals = text.find('=');
  if (equals == std::string_view::npos) return;
  std::string_view name = Trim(text.substr(0, equals));
  if (name.empty()) return;
  keys_.push_back({sections_.size() - 1, std::string(name), std::string(Trim(text.substr(equals + 1)))});
}

const std::string* IniFile::Find(const char* key) const {
  if (key == nullptr) return nullptr;
  // Keys are kept in file order and sections in file order, so one pass visits them in the
  // order sections-then-keys.
  for (const Key& k : keys_) {
    if (sections_[k.section].name.empty() && k.name == key) return &k.value;
  }
  return nullptr;
}

int32_t GetIniString(const char* path, const char* key, char* buffer, size_t capacity) {
  if (key == nullptr || buffer == nullptr || capacity == 0) return 0;
  buffer[0] = '\0';
  try {
    IniFile ini;
    if (!ini.Parse(path)) return 0;
    const std::string* value = ini.Find(key);
    if (value == nullptr) return 0;
    size_t length = strnlen(value->c_str(), value->size());
    if (length > capacity - 1) length = capacity - 1;
    std::memcpy(buffer, value->data(), length);
    buffer[length] = '\0';
    return static_cast<int32_t>(length);
  } catch (const std::bad_alloc&) {
    buffer[0] = '\0';
    return 0;
  }
}

int32_t GetIniInt(const char* path, const char* key, int32_t defaultValue) {
  if (key == nullptr) return defaultValue;
  char text[kIniPathCapacity];
  if (GetIniString(path, key, text, sizeof text) == 0) return defaultValue;
  return static_cast<int32_t>(std::atoi(text));
}

std::string ResolveIniPathValue(std::string_view settingsPath, std::string value) {
  if (!value.empty() && value.front() == '"') std::erase(value, '"');
  if (value.empty() || value.front() != '.') return value;

  // The settings file's folder with its trailing separator; a bare file name lives in the
  // current folder.
  size_t lastSep = settingsPath.find_last_of("\\/");
  std::string_view folder = lastSep == std::string_view::npos ? std::string_view{} : settingsPath.substr(0, lastSep + 1);
  std::string_view b(value);
  if (b.size() >= 2 && IsSeparator(b[1])) return std::string(folder) + std::string(b.substr(2));
  if (!(b.size() >= 3 && b[1] == '.' && IsSeparator(b[2]))) return value.substr(1);

  size_t ups = 0;
  size_t lastDotSep = 0;
  for (size_t i = 0; i + 1 < b.size(); ++i) {
    if (b[i] == '.' && IsSeparator(b[i + 1])) {
      lastDotSep = i;
      if (i > 0 && b[i - 1] == '.') ++ups;
    }
  }
  std::string_view rest = b.substr(lastDotSep + 2);
  // Cut the folder after its (ups+1)-th separator from the end; the first character is never
  // examined, and with too few separators the earliest one found is the cut.
  size_t seen = 0;
  size_t cut = std::string_view::npos;
  for (size_t i = folder.size(); i-- > 1;) {
    if (IsSeparator(folder[i])) {
      cut = i;
      if (++seen == ups + 1) break;
    }
  }
  if (cut == std::string_view::npos) return std::string(rest);
  return std::string(folder.substr(0, cut + 1)) + std::string(rest);
}

int32_t GetIniPath(const char* path, const char* /*section*/, const char* key, char* out) {
  if (out == nullptr) return 0;
  out[0] = '\0';
  if (path == nullptr || strnlen(path, kIniPathCapacity - 1) >= kIniPathCapacity - 1) return 0;

  char raw[kIniPathCapacity];
  if (GetIniString(path, key, raw, sizeof raw) == 0) return 0;
  std::string result = ResolveIniPathValue(path, raw);
  // A cut path would name another file: a result that does not fit is no result.
  if (result.size() >= kIniPathCapacity) return 0;
  std::memcpy(out, result.c_str(), result.size() + 1);
  return static_cast<int32_t>(result.size());
}

} // namespace pipeline
