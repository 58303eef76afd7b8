#pragma once
// A profile's lookup-table tag read by the profile reader, built into an element tree and
// flattened into stage records, as the linker does for one side.
#include <cstdint>
#include <string>
#include <vector>

#include "icc/IccElement.h"
#include "icc/IccProfile.h"
#include "icc/IccStages.h"

namespace icc::test {

class ProfileStages {
 public:
  // `tag` names a lookup-table tag, or is "TRC " for the rTRC/gTRC/bTRC curves and the colorant
  // matrix of a matrix/TRC profile (the colorants as the linker would put them).
  ProfileStages(std::vector<uint8_t> bytes, const char* tag) : bytes_(std::move(bytes)) {
    const IccProfileSource source{kIccSourceMemory, bytes_.data(), int32_t(bytes_.size())};
    if (IccOpenProfile(&source, &profile_) != 0) return;
    IccHeaderRecord header;
    IccReadHeader(profile_->stream, &header);
    // An A2B tag runs from the data space to the PCS, a B2A tag back.
    const bool toPcs = tag[0] != 'B';
    const int32_t dataCode = IccSpaceCode(header.colorSpace), pcsCode = IccSpaceCode(header.pcs);
    const int32_t inCode = toPcs ? dataCode : pcsCode, outCode = toPcs ? pcsCode : dataCode;
    if (IccElementListInit(&chain_.list) != 0) return;
    listMade_ = true;
    IccGetMajorVersion(profile_, &chain_.majorVersion);
    IccElement* input = IccAddElement(&chain_.list, kIccNodeJoin, 0, IccChannelsOfSpaceCode(inCode), inCode, outCode);
    if (std::string(tag) == "TRC ") {
      chain_.output = MatrixTrc(input, dataCode, pcsCode);
    } else {
      const IccTagRecord* record = Parse(tag);
      chain_.output = record ? IccElementsFromLutTag(input, record, &chain_.list, inCode, outCode) : nullptr;
    }
    if (!chain_.output) return;
    IccSetElementPrecision(chain_.output);
    ok_ = IccFlattenElements(&chain_, 1, &stages_) == 0;
  }
  ~ProfileStages() {
    if (ok_) IccFreeStages(&stages_);
    if (listMade_) IccFreeElementList(&chain_.list);
    IccFreeProfile(profile_);
  }
  ProfileStages(const ProfileStages&) = delete;
  ProfileStages& operator=(const ProfileStages&) = delete;
  bool Ok() const { return ok_; }
  IccStageList& Stages() { return stages_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  const IccTagRecord* Parse(const char* tag) {
    IccTagSlot* slot = IccLoadTag(profile_->tagTable, tag);
    if (!slot) return nullptr;
    std::vector<uint8_t> raw(slot->data, slot->data + slot->size);
    IccReleaseTag(slot);
    int32_t size = 0;
    if (IccParseTag(profile_, int32_t(raw.size()), raw.data(), &size, nullptr) != 0 || size <= 0) return nullptr;
    auto& record = records_.emplace_back((size_t(size) + 7) / 8, 0);
    if (IccParseTag(profile_, int32_t(raw.size()), raw.data(), &size, record.data()) != 0) return nullptr;
    return reinterpret_cast<const IccTagRecord*>(record.data());
  }
  IccElement* MatrixTrc(IccElement* input, int32_t dataCode, int32_t pcsCode) {
    const IccTagRecord* trc[3] = {Parse("rTRC"), Parse("gTRC"), Parse("bTRC")};
    const IccTagRecord* colorant[3] = {Parse("rXYZ"), Parse("gXYZ"), Parse("bXYZ")};
    for (int c = 0; c < 3; ++c)
      if (!trc[c] || !colorant[c]) return nullptr;
    IccElement* curves = IccMatrixShaperElements(input, &chain_.list, dataCode, pcsCode, trc, 0);
    IccElement* m = IccAddElement(&chain_.list, kIccNodeMatrix, 3, 3, dataCode, pcsCode);
    if (!curves || !m) return nullptr;
    for (int c = 0; c < 3; ++c) {
      const auto* xyz = reinterpret_cast<const IccXyzRecord*>(IccTypeRecordOf(colorant[c]));
      for (int r = 0; r < 3; ++r) m->matrix[r * 3 + c] = IccXyzValues(xyz)[r];
      m->children[c] = {curves, c};
    }
    return m;
  }
  std::vector<uint8_t> bytes_;
  IccProfile* profile_ = nullptr;
  std::vector<std::vector<uint64_t>> records_;
  IccElementChain chain_{};
  IccStageList stages_{};
  bool listMade_ = false;
  bool ok_ = false;
};

} // namespace icc::test
