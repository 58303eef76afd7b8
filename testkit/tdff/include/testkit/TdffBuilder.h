#pragma once
// Builds a TDFF file through the library's own tree and writer. Key paths are given without their
// closing -1; missing directories on the way are created. A failure throws std::runtime_error
// naming the path and the TDFF code, so a broken fixture cannot pass unnoticed.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "resfile/TdffFile.h"
#include "resfile/TdffFormat.h"

namespace testkit {

using TdffKey = std::vector<int32_t>;

class TdffBuilder {
public:
  TdffBuilder();

  // count elements of any element type, as the library's SetItemData takes them.
  TdffBuilder& Set(const TdffKey& key, int32_t elementType, int32_t count, const void* data);
  TdffBuilder& Int32s(const TdffKey& key, const std::vector<int32_t>& values, int32_t elementType = kTdffSInt32);
  TdffBuilder& Int32(const TdffKey& key, int32_t value, int32_t elementType = kTdffSInt32) {
    return Int32s(key, {value}, elementType);
  }
  TdffBuilder& Int16s(const TdffKey& key, const std::vector<int16_t>& values, int32_t elementType = kTdffSInt16);
  TdffBuilder& Int64s(const TdffKey& key, const std::vector<int64_t>& values, int32_t elementType = kTdffSInt64);
  TdffBuilder& Reals(const TdffKey& key, const std::vector<double>& values);
  TdffBuilder& Bytes(const TdffKey& key, const std::vector<uint8_t>& values, int32_t elementType = kTdffUInt8);
  TdffBuilder& String(const TdffKey& key, std::string_view text);
  // An empty directory at the key.
  TdffBuilder& Directory(const TdffKey& key);

  std::vector<uint8_t> Image(uint16_t byteOrderMark = kTdffLittleEndianMark);
  void Save(const std::string& path, uint16_t byteOrderMark = kTdffLittleEndianMark);
  TdffFile& File() { return *file_; }

private:
  std::unique_ptr<TdffFile> file_;
};

// The key with its closing -1, as the library takes key paths.
std::vector<int32_t> TdffPath(const TdffKey& key);

} // namespace testkit
