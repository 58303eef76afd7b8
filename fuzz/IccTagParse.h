#pragma once
// One tag of a fuzzed profile read in both passes, which must agree on the size and on what the
// tag's reader says; a disagreement aborts. Shared by the ICC harnesses.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "icc/IccProfile.h"
#include "icc/IccStages.h"

namespace icc_fuzz {

using namespace icc;

struct Parsed {
  std::vector<uint64_t> storage;
  const IccTagRecord* Record() const { return reinterpret_cast<const IccTagRecord*>(storage.data()); }
};

inline bool Parse(IccProfile* profile, const char* sig, Parsed& out) {
  IccTagSlot* slot = IccLoadTag(profile->tagTable, sig);
  if (slot == nullptr) return false;
  // Exact bounds, so that the sanitizers see any read past the tag.
  std::vector<uint8_t> raw(slot->data, slot->data + slot->size);
  IccReleaseTag(slot);
  if (raw.empty()) return false;
  int32_t size = 0;
  if (IccParseTag(profile, static_cast<int32_t>(raw.size()), raw.data(), &size, nullptr) != 0 || size <= 0) return false;
  out.storage.assign((static_cast<size_t>(size) + 7) / 8, 0);
  if (IccParseTag(profile, static_cast<int32_t>(raw.size()), raw.data(), &size, out.storage.data()) != 0) std::abort();
  IccHeaderRecord header;
  if (IccReadHeader(profile->stream, &header) != 0) std::abort();
  const IccTagTypeReader reader = IccTagTypeReaderAt(out.Record()->typeIndex);
  if (reader == nullptr || reader(header, raw.data(), static_cast<uint32_t>(raw.size()), nullptr, nullptr) + 40 != size)
    std::abort();
  if (out.Record()->hintCount < 0 || out.Record()->hintCount > kIccMaxHints) std::abort();
  return true;
}

} // namespace icc_fuzz
