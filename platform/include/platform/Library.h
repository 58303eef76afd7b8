#pragma once
// A shared library loaded by path at run time.
//
// Contract:
// - Open() loads with every symbol resolved at once and kept local to the library; it gives an
//   empty Library (IsLoaded() false) when the file is missing or cannot be loaded, and the loader's
//   text is kept for messages. Only a regular file is loaded: a folder, a FIFO or a device is
//   refused at once, before the loader would wait on it or read it without end.
// - A configured name ending in ".dll" (any case) loads the ".so" of the same stem beside it;
//   backslashes in the path are taken as folder separators.
// - Loading the same file twice gives two references to one image; the image goes away when the
//   last Library that refers to it is destroyed.
// - Find() gives null for a missing name, never throws.
#include <string>
#include <string_view>

namespace platform {

class Library {
public:
  Library() = default;
  ~Library();
  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  static Library Open(std::string_view path);

  bool IsLoaded() const { return handle_ != nullptr; }
  void* Find(const char* name) const;
  template <typename Fn> Fn FindAs(const char* name) const {
    return reinterpret_cast<Fn>(Find(name));
  }
  const std::string& Error() const { return error_; }
  void Close();

  // The file that Open() would load for a configured name.
  static std::string ResolvePath(std::string_view configured);

private:
  void* handle_ = nullptr;
  std::string error_;
};

} // namespace platform
