#include "testkit/BuiltPath.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace fs = std::filesystem;

const char* TrovBuiltPath(const char* relativeToProgram) {
  // Callers keep the pointer for the whole run (the macros stand where string literals stood), so
  // each path is kept once, in a node container whose elements never move.
  static std::mutex mutex;
  static std::set<std::string> paths;
  static const fs::path programDir = fs::read_symlink("/proc/self/exe").parent_path();
  const std::string path = (programDir / relativeToProgram).lexically_normal().string();
  std::lock_guard lock(mutex);
  return paths.insert(path).first->c_str();
}
