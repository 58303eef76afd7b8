#pragma once
// A named shared-memory section that another process created: opened for writing, never created
// or resized here.
//
// Contract:
// - Open() takes the section's name as the host spells it: a leading "Local\" or "Global\" is
//   dropped, and any other "\" or "/" in the rest (or an empty rest) refuses the name.
// - Map(length) gives a writable view of the first length bytes, or an empty view when the section
//   is not open, is smaller than length, or cannot be mapped. The view is unmapped when destroyed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class SectionView {
public:
  SectionView() = default;
  SectionView(uint8_t* data, size_t length) : data_(data), length_(length) {}
  ~SectionView();
  SectionView(SectionView&& other) noexcept;
  SectionView& operator=(SectionView&& other) noexcept;
  SectionView(const SectionView&) = delete;
  SectionView& operator=(const SectionView&) = delete;

  bool IsMapped() const { return data_ != nullptr; }
  uint8_t* Data() const { return data_; }
  size_t Length() const { return length_; }

private:
  uint8_t* data_ = nullptr;
  size_t length_ = 0;
};

class SharedSection {
public:
  SharedSection() = default;
  ~SharedSection();
  SharedSection(const SharedSection&) = delete;
  SharedSection& operator=(const SharedSection&) = delete;

  bool Open(std::string_view name);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();
  SectionView Map(uint64_t length) const;

  // The POSIX object name ("/NAME") for a host's section name, or "" when the name is refused.
  static std::string ObjectName(std::string_view name);

private:
  int fd_ = -1;
};

} // namespace platform
