#include "testkit/InkResourceWriter.h"

#include <openssl/evp.h>

#include <fstream>
#include <stdexcept>

namespace testkit {

namespace {

constexpr uint8_t kSignature[16] = {0x89, 'K', 'X', 'S', 'V', 'R', 'S', 'C', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0};
constexpr size_t kDigestSize = 16;
constexpr size_t kMaxElements = 255;

} // namespace

template <typename T, typename Put>
InkResourceWriter& InkResourceWriter::Typed(uint32_t id, uint8_t type, const std::vector<T>& values, Put put) {
  if (values.size() > kMaxElements) throw std::invalid_argument("a record holds at most 255 elements");
  ByteBuilder little(Endian::Little), big(Endian::Big);
  for (const T& v : values) {
    put(little, v);
    put(big, v);
  }
  records_.push_back({id, type, static_cast<uint8_t>(values.size()), little.Take(), big.Take()});
  return *this;
}

InkResourceWriter& InkResourceWriter::Int32(uint32_t id, const std::vector<int32_t>& values) {
  return Typed(id, 0, values, [](ByteBuilder& b, int32_t v) { b.I32(v); });
}

InkResourceWriter& InkResourceWriter::UInt8(uint32_t id, const std::vector<uint8_t>& values) {
  return Typed(id, 2, values, [](ByteBuilder& b, uint8_t v) { b.U8(v); });
}

InkResourceWriter& InkResourceWriter::Chars(uint32_t id, const std::string& values) {
  return Typed(id, 3, std::vector<char>(values.begin(), values.end()),
               [](ByteBuilder& b, char v) { b.U8(static_cast<uint8_t>(v)); });
}

InkResourceWriter& InkResourceWriter::Float32(uint32_t id, const std::vector<float>& values) {
  return Typed(id, 4, values, [](ByteBuilder& b, float v) { b.F32(v); });
}

InkResourceWriter& InkResourceWriter::Float64(uint32_t id, const std::vector<double>& values) {
  return Typed(id, 5, values, [](ByteBuilder& b, double v) { b.F64(v); });
}

InkResourceWriter& InkResourceWriter::Raw(uint32_t id, uint8_t type, uint8_t count,
                                          const std::vector<uint8_t>& elementBytes) {
  records_.push_back({id, type, count, elementBytes, elementBytes});
  return *this;
}

std::vector<uint8_t> InkResourceWriter::Build(Endian order) const {
  // Header at 0, section table at 48, index table at 64, the records right after the index.
  const uint32_t sectionTable = kInkResourceHeaderSize;
  const uint32_t indexTable = sectionTable + 16;
  const uint32_t recordStart = indexTable + 8 + 8 * static_cast<uint32_t>(records_.size());

  ByteBuilder out(order);
  out.Bytes(kSignature, sizeof kSignature);
  out.Text(order == Endian::Big ? "MM" : "II");
  out.U8(1).U8(0);
  out.U32(0); // the file size, known at the end
  out.U32(0).U32(sectionTable).U64(0).U64(0);
  out.U32(0).U32(indexTable).U32(recordStart).U32(0);

  out.U32(static_cast<uint32_t>(records_.size())).U32(0);
  uint32_t at = recordStart;
  for (const Record& r : records_) {
    out.U32(r.id).U32(at);
    at += 8 + static_cast<uint32_t>(r.little.size());
  }
  for (const Record& r : records_) {
    const std::vector<uint8_t>& elements = order == Endian::Big ? r.big : r.little;
    out.U32(r.id).U8(r.type).U8(r.count).U8(0).U8(0);
    out.Bytes(elements.data(), elements.size());
  }
  out.Zeros(kDigestSize);
  out.PatchU32(kInkResourceSizeOffset, static_cast<uint32_t>(out.Size()));
  std::vector<uint8_t> file = out.Take();
  ResealInkResource(file);
  return file;
}

bool InkResourceWriter::Write(const std::string& path, Endian order) const {
  const std::vector<uint8_t> file = Build(order);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out.flush());
}

std::array<uint8_t, 16> Md5Of(std::span<const uint8_t> bytes) {
  std::array<uint8_t, 16> digest{};
  unsigned int length = 0;
  static const uint8_t kNothing = 0;
  if (EVP_Digest(bytes.empty() ? &kNothing : bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(),
                 nullptr) != 1)
    throw std::runtime_error("MD5 failed");
  return digest;
}

void ResealInkResource(std::vector<uint8_t>& file) {
  if (file.size() < kDigestSize) throw std::invalid_argument("file shorter than its digest");
  const size_t body = file.size() - kDigestSize;
  const std::array<uint8_t, 16> digest = Md5Of(std::span<const uint8_t>(file).first(body));
  std::copy(digest.begin(), digest.end(), file.begin() + static_cast<ptrdiff_t>(body));
}

} // namespace testkit
