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
  ProfileStages(std::vector<uint8_t> bytes, const char* tag) : bytes_(std::move(bytes)) {
    const IccProfileSource source{kIccSourceMemory, bytes_.data(), int32_t(bytes_.size())};
    if (IccOpenProfile(&source, &profile_) != 0) return;
    IccHeaderRecord header;
    IccReadHeader(profile_->stream, &header);
    // An A2B tag runs from the data space to the PCS, a B2A tag back.
    const bool toPcs = tag[0] != 'B';
    const int32_t dataCode = IccSpaceCode(header.colorSpace), pcsCode = IccSpaceCode(header.pcs);
    const int32_t inCode = toPcs ? dataCode : pcsCode, outCode = toPcs ? pcsCode : dataCode;
    IccTagSlot* slot = IccLoadTag(profile_->tagTable, tag);
    if (!slot) return;
    std::vector<uint8_t> raw(slot->data, slot->data + slot->size);
    IccReleaseTag(slot);
    int32_t size = 0;
    if (IccParseTag(profile_, int32_t(raw.size()), raw.data(), &size, nullptr) != 0 || size <= 0) return;
    record_.assign((size_t(size) + 7) / 8, 0);
    if (IccParseTag(profile_, int32_t(raw.size()), raw.data(), &size, record_.data()) != 0) return;
    if (IccElementListInit(&chain_.list) != 0) return;
    listMade_ = true;
    IccGetMajorVersion(profile_, &chain_.majorVersion);
    IccElement* input = IccAddElement(&chain_.list, kIccNodeJoin, 0, IccChannelsOfSpaceCode(inCode), inCode, outCode);
    chain_.output = IccElementsFromLutTag(input, reinterpret_cast<const IccTagRecord*>(record_.data()), &chain_.list,
                                          inCode, outCode);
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
  std::vector<uint8_t> bytes_;
  IccProfile* profile_ = nullptr;
  std::vector<uint64_t> record_;
  IccElementChain chain_{};
  IccStageList stages_{};
  bool listMade_ = false;
  bool ok_ = false;
};

} // namespace icc::test
