// Two-pass tag parsing: the first accepting reader (rows in table order) sizes the record, the
// second pass fills it with the same reader.
#include <cstring>

#include "IccTagReaders.h"
#include "icc/IccTagTypes.h"

namespace icc {
namespace {

using namespace detail;

constexpr IccTagTypeReader kReaders[kIccTagTypeCount] = {
    ReadChrm, ReadClro, ReadClrt, ReadCrdi, ReadCurv, ReadData, ReadDtim, ReadDevs, ReadMft2,
    ReadMft1, ReadMab,  ReadMba,  ReadMeas, ReadMluc, ReadNcol, ReadNcl2, ReadPara, ReadPseq,
    ReadRcs2, ReadSf32, ReadScrn, ReadSig,  ReadText, ReadUf32, ReadBfd,  ReadUi08, ReadUi16,
    ReadUi32, ReadUi64, ReadView, ReadXyz,  ReadDesc, ReadGrdi, ReadWqbk};

constexpr int32_t kLead = static_cast<int32_t>(sizeof(IccTagRecord));

} // namespace

IccTagTypeReader IccTagTypeReaderAt(int32_t row) {
  return row >= 0 && row < kIccTagTypeCount ? kReaders[row] : nullptr;
}

int32_t IccTagRecordSize(const IccHeaderRecord& header, const uint8_t* raw, uint32_t size) {
  for (IccTagTypeReader reader : kReaders) {
    const int32_t n = reader(header, raw, size, nullptr, nullptr);
    if (n > 0) return n > INT32_MAX - kLead ? 0 : n + kLead;
  }
  return 0;
}

int32_t IccFillTagRecord(const IccHeaderRecord& header, const uint8_t* raw, uint32_t size, IccTagRecord* out,
                         int32_t outSize) {
  if (out == nullptr || outSize < kLead) return kIccBadArgument;
  out->hintCount = 0;
  std::memset(out->hints, 0, sizeof out->hints);
  IccHintList hints{&out->hintCount, out->hints};
  for (int32_t row = 0; row < kIccTagTypeCount; ++row) {
    const int32_t n = kReaders[row](header, raw, size, nullptr, nullptr);
    if (n <= 0) continue;
    // The caller's record must hold what the first pass reported.
    if (n > outSize - kLead) return kIccBadArgument;
    out->typeIndex = row;
    kReaders[row](header, raw, size, IccTypeRecordOf(out), &hints);
    return kIccOk;
  }
  return kIccBadArgument;
}

int32_t IccParseTag(const IccProfile* profile, int32_t tagSize, const void* raw, int32_t* size, void* out) {
  if (profile == nullptr || raw == nullptr || size == nullptr || tagSize < 1) return kIccBadArgument;
  if (out != nullptr && *size < 1) return kIccBadArgument;
  IccHeaderRecord header;
  if (IccReadHeader(profile->stream, &header) != 0) return kIccNotSupported;
  const auto* bytes = static_cast<const uint8_t*>(raw);
  const auto length = static_cast<uint32_t>(tagSize);
  if (out == nullptr) {
    *size = IccTagRecordSize(header, bytes, length);
    return kIccOk;
  }
  return IccFillTagRecord(header, bytes, length, static_cast<IccTagRecord*>(out), *size);
}

} // namespace icc
