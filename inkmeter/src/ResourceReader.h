#pragma once
// Reads and checks one ink consumption resource file: a 16-byte signature, a byte-order mark
// ("MM" big-endian, anything else little-endian), a header with the file size and the offset of
// the section table, an index table, typed records and the MD5 digest of everything before it.
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "inkmeter/SvParamId.h"

namespace sorvel {

using RecordElements =
    std::variant<std::vector<int32_t>, std::vector<uint8_t>, std::vector<char>, std::vector<float>, std::vector<double>>;

struct ResourceRecord {
  SvParamId id = 0;
  uint8_t type = 0;
  uint8_t count = 0;
  RecordElements elements;
};

class ResourceReader {
public:
  // Throws InvalidArgument when the path names no regular file, InvalidResource when the file is
  // unreadable or unusable.
  void Read(const std::string& path);
  // The same checks on a whole file's bytes already in memory.
  void Parse(std::span<const uint8_t> bytes);

  const std::vector<ResourceRecord>& Records() const { return records_; }

private:
  void CheckLowestVersion() const;
  std::vector<ResourceRecord> records_;
};

} // namespace sorvel
