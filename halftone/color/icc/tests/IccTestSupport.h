#pragma once
// What the ICC tests share: the Debian profile folder, whole-file reads, opening from memory and
// parsing a tag the way the colour code does (size pass, zeroed record, fill pass).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "icc/IccProfile.h"
#include "icc/IccTagTypes.h"
#include "testkit/ColordProfiles.h"

namespace icctest {

inline std::filesystem::path DebianProfiles() { return testkit::icc::ColordProfileFolder(); }

// Skips the test when no profile folder was configured, fails it when the folder is empty.
inline bool HaveDebianProfiles() { return testkit::icc::HaveColordProfiles(); }

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ProfileCloser {
  void operator()(icc::IccProfile* p) const { icc::IccFreeProfile(p); }
};
using ProfilePtr = std::unique_ptr<icc::IccProfile, ProfileCloser>;

inline icc::IccProfileSource MemorySource(const std::vector<uint8_t>& bytes) {
  return {icc::kIccSourceMemory, bytes.data(), static_cast<int32_t>(bytes.size())};
}

// The block must outlive the profile: its stream reads the caller's bytes.
int32_t ReadFromMemory(std::vector<uint8_t>&& bytes, ProfilePtr& out) = delete;
inline int32_t ReadFromMemory(const std::vector<uint8_t>& bytes, ProfilePtr& out) {
  const icc::IccProfileSource source = MemorySource(bytes);
  icc::IccProfile* p = nullptr;
  const int32_t r = icc::IccReadProfile(&source, &p);
  out.reset(p);
  return r;
}

// A parsed tag record in its own buffer (8-byte aligned).
struct ParsedTag {
  std::vector<uint64_t> storage;
  int32_t size = 0;
  const icc::IccTagRecord* Record() const { return reinterpret_cast<const icc::IccTagRecord*>(storage.data()); }
  template <class T> const T* As() const { return reinterpret_cast<const T*>(icc::IccTypeRecordOf(Record())); }
};

// Parses raw tag bytes against a profile's header: size pass, then the fill.
inline bool ParseRaw(const icc::IccProfile* profile, const std::vector<uint8_t>& raw, ParsedTag& out) {
  int32_t size = 0;
  if (icc::IccParseTag(profile, static_cast<int32_t>(raw.size()), raw.data(), &size, nullptr) != 0 || size <= 0)
    return false;
  out.size = size;
  out.storage.assign((static_cast<size_t>(size) + 7) / 8, 0);
  return icc::IccParseTag(profile, static_cast<int32_t>(raw.size()), raw.data(), &size, out.storage.data()) == 0;
}

// Loads and parses the first tag with this signature.
inline bool ParseTag(icc::IccProfile* profile, const char* sig, ParsedTag& out) {
  icc::IccTagSlot* slot = icc::IccLoadTag(profile->tagTable, sig);
  if (slot == nullptr) return false;
  std::vector<uint8_t> raw(slot->data, slot->data + slot->size);
  icc::IccReleaseTag(slot);
  return ParseRaw(profile, raw, out);
}

} // namespace icctest
