#include "ResourceReader.h"

#include <openssl/evp.h>

#include <array>
#include <bit>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Except.h"
#include "inkmeter/SvResults.h"
#include "platform/FileSystem.h"
#include "platform/WholeFile.h"

namespace sorvel {

namespace {

constexpr std::array<uint8_t, 16> kSignature = {0x89, 'K', 'X', 'S', 'V', 'R', 'S', 'C',
                                                0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0};
constexpr size_t kDigestSize = 16;
// An ink consumption resource lists a few weights per ink and dot key (the sample's is under
// 1 KiB); its file-size field is 32-bit, but a file past this bound is no resource of ours.
constexpr uint64_t kMostResourceFileBytes = uint64_t{16} << 20;
constexpr uint8_t kLastRecordType = kSvRecordFloat64;

// Reads numbers in the file's byte order. Like a file stream, it fails for good once a read runs
// past the end: that read and every later one give zeros.
class Cursor {
public:
  explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool Failed() const { return failed_; }
  void SetBigEndian(bool big) { bigEndian_ = big; }
  void Seek(uint64_t offset) {
    if (!failed_) pos_ = offset;
  }

  void Raw(void* out, size_t size) {
    if (failed_ || pos_ > bytes_.size() || size > bytes_.size() - pos_) {
      failed_ = true;
      return;
    }
    std::memcpy(out, bytes_.data() + pos_, size);
    pos_ += size;
  }

  template <typename T>
  T Field() {
    std::array<uint8_t, sizeof(T)> raw{};
    Raw(raw.data(), raw.size());
    if (failed_) return T{};
    uint64_t value = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
      const size_t shift = bigEndian_ ? 8 * (raw.size() - 1 - i) : 8 * i;
      value |= static_cast<uint64_t>(raw[i]) << shift;
    }
    using Bits = std::conditional_t<sizeof(T) == 1, uint8_t,
                                    std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>;
    return std::bit_cast<T>(static_cast<Bits>(value));
  }

private:
  std::span<const uint8_t> bytes_;
  uint64_t pos_ = 0;
  bool failed_ = false;
  bool bigEndian_ = false;
};

template <typename T>
RecordElements ReadElements(Cursor& cursor, uint8_t count) {
  std::vector<T> values(count);
  for (T& value : values) value = cursor.Field<T>();
  return values;
}

RecordElements ReadRecordElements(Cursor& cursor, uint8_t type, uint8_t count) {
  switch (type) {
    case kSvRecordInt32:
    case kSvRecordInt32Alt: return ReadElements<int32_t>(cursor, count);
    case kSvRecordUInt8: return ReadElements<uint8_t>(cursor, count);
    case kSvRecordChar: return ReadElements<char>(cursor, count);
    case kSvRecordFloat32: return ReadElements<float>(cursor, count);
    default: return ReadElements<double>(cursor, count);
  }
}

std::array<uint8_t, kDigestSize> Md5(std::span<const uint8_t> data) {
  std::array<uint8_t, kDigestSize> digest{};
  unsigned int length = 0;
  static const uint8_t kNothing = 0;
  if (EVP_Digest(data.empty() ? &kNothing : data.data(), data.size(), digest.data(), &length, EVP_md5(), nullptr) !=
          1 ||
      length != kDigestSize)
    throw Except(SV_ERR_OTHER, msg::kDigestUnavailable);
  return digest;
}

} // namespace

void ResourceReader::Read(const std::string& path) {
  const std::filesystem::path native(platform::NormalizeSeparators(path));
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(native, ec);
  if (!std::filesystem::is_regular_file(status)) {
    // A query that failed for another reason than a missing path is no argument error.
    if (status.type() == std::filesystem::file_type::none && ec)
      throw std::filesystem::filesystem_error("resource file status", native, ec);
    throw InvalidArgument(msg::kResourceMissing, path);
  }
  std::vector<uint8_t> bytes;
  if (platform::ReadWholeFile(native.string(), kMostResourceFileBytes, bytes) != platform::ReadFileResult::kOk)
    throw InvalidResource(msg::kResourceUnreadable, path);
  Parse(bytes);
}

void ResourceReader::Parse(std::span<const uint8_t> bytes) {
  records_.clear();
  Cursor cursor(bytes);

  std::array<uint8_t, kSignature.size()> signature{};
  cursor.Raw(signature.data(), signature.size());
  if (signature != kSignature) throw InvalidResource(msg::kSignatureMismatch);
  std::array<char, 2> mark{};
  cursor.Raw(mark.data(), mark.size());
  cursor.SetBigEndian(mark[0] == 'M' && mark[1] == 'M');

  cursor.Field<uint8_t>();
  cursor.Field<uint8_t>();
  const uint32_t fileSize = cursor.Field<uint32_t>();
  cursor.Field<uint32_t>();
  const uint32_t sectionTable = cursor.Field<uint32_t>();
  cursor.Field<uint64_t>();
  cursor.Field<uint64_t>();

  cursor.Seek(sectionTable);
  cursor.Field<uint32_t>();
  const uint32_t indexTable = cursor.Field<uint32_t>();
  const uint32_t recordStart = cursor.Field<uint32_t>();
  cursor.Field<uint32_t>();

  // The index pairs are not used; they are only passed over. The loops stop once the data has
  // run out: the count comes from the file and nothing further can be read.
  cursor.Seek(indexTable);
  const uint32_t recordCount = cursor.Field<uint32_t>();
  cursor.Field<uint32_t>();
  for (uint32_t i = 0; i < recordCount && !cursor.Failed(); ++i) {
    cursor.Field<uint32_t>();
    cursor.Field<uint32_t>();
  }

  cursor.Seek(recordStart);
  for (uint32_t i = 0; i < recordCount && !cursor.Failed(); ++i) {
    ResourceRecord record;
    record.id = cursor.Field<uint32_t>();
    record.type = cursor.Field<uint8_t>();
    record.count = cursor.Field<uint8_t>();
    cursor.Field<uint8_t>();
    cursor.Field<uint8_t>();
    if (record.type > kLastRecordType) throw InvalidResource(msg::kUnknownDataType);
    record.elements = ReadRecordElements(cursor, record.type, record.count);
    if (!cursor.Failed()) records_.push_back(std::move(record));
  }

  std::array<uint8_t, kDigestSize> stored{};
  cursor.Raw(stored.data(), stored.size());
  // A file that ends early, or whose size field claims more bytes than it has, cannot match its
  // digest; the size is checked before the digested part is taken.
  if (cursor.Failed() || fileSize > bytes.size()) throw InvalidResource(msg::kChecksumMismatch);
  const size_t digested = fileSize > kDigestSize ? fileSize - kDigestSize : 0;
  if (Md5(bytes.first(digested)) != stored) throw InvalidResource(msg::kChecksumMismatch);

  CheckLowestVersion();
}

void ResourceReader::CheckLowestVersion() const {
  for (const ResourceRecord& record : records_) {
    if (record.id != SVIDS32_SV_RESOURCE_LOWEST_VERSION) continue;
    if (record.count == 0) return;
    const auto* versions = std::get_if<std::vector<int32_t>>(&record.elements);
    if (versions == nullptr) throw Except(SV_ERR_OTHER, msg::kVersionRecordType);
    if (versions->front() > kSvSdkVersion) throw InvalidResource(msg::kLowestVersion, versions->front(), kSvSdkVersion);
    return;
  }
}

} // namespace sorvel
