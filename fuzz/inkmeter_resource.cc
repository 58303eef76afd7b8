// The ink consumption resource reader on arbitrary bytes. The first byte chooses the mode: odd
// values make the file pass its digest check (its size field becomes its length and its last 16
// bytes the MD5 of the rest), so that mutations reach the records, the version check and the
// dictionary; even values leave the bytes as they are.
#include <cstdint>
#include <exception>
#include <vector>

#include "ParamDict.h"
#include "ResetDictionary.h"
#include "ResourceReader.h"
#include "testkit/InkResourceWriter.h"

namespace {

constexpr size_t kDigestSize = 16;

void Seal(std::vector<uint8_t>& file) {
  const bool big = file[testkit::kInkResourceMarkOffset] == 'M' && file[testkit::kInkResourceMarkOffset + 1] == 'M';
  const uint32_t size = static_cast<uint32_t>(file.size());
  for (size_t i = 0; i < 4; ++i)
    file[testkit::kInkResourceSizeOffset + i] = static_cast<uint8_t>(size >> (big ? 8 * (3 - i) : 8 * i));
  testkit::ResealInkResource(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint8_t> file(data + 1, data + size);
  if ((data[0] & 1) != 0 && file.size() >= testkit::kInkResourceHeaderSize + kDigestSize) Seal(file);
  try {
    sorvel::ResourceReader reader;
    reader.Parse(file);
    sorvel::ParamDict dictionary;
    sorvel::StoreRecords(reader, dictionary);
  } catch (const std::exception&) {
    // Refusals are the expected answer to most inputs; faults show up as crashes.
  }
  return 0;
}
