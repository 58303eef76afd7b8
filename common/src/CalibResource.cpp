#include "common/CalibResource.h"

#include <cstring>

#include "common/IccHeaderView.h"

namespace {

constexpr size_t kMinimumSize = 769;
constexpr char kKkccSignature[4] = {'K', 'K', 'C', 'C'};
// The first seven bytes of the block codec's signature.
constexpr uint8_t kBlockCodedPrefix[7] = {0x7A, 0xCF, 0x86, 0x5C, 0x7D, 0x90, 0x3C};
constexpr size_t kHeaderCopyOffset = 292;
constexpr size_t kProfileNameOffset = 420;
constexpr size_t kProfileNameCapacity = 256;

struct ProfileFields {
  uint8_t colorSpace[4] = {};
  uint32_t size = 0;
  uint16_t date[6] = {};
};

// Fields a view cannot give stay zero.
ProfileFields ReadFields(const IccHeaderView& view) {
  ProfileFields fields;
  int32_t length = 4;
  view.GetColorSpace(fields.colorSpace, &length);
  view.GetProfileSize(&fields.size);
  view.GetCreationDate(&fields.date[0], &fields.date[1], &fields.date[2], &fields.date[3], &fields.date[4],
                       &fields.date[5]);
  return fields;
}

} // namespace

bool CalibResource::HasMinimumSize() const { return data_ != nullptr && size_ >= kMinimumSize; }

bool CalibResource::StartsWith(const void* prefix, size_t length) const {
  return data_ != nullptr && size_ >= length && std::memcmp(data_, prefix, length) == 0;
}

void CalibResource::SetMessage(const char* text) {
  std::strncpy(message_, text, sizeof message_ - 1);
  message_[sizeof message_ - 1] = '\0';
}

int32_t CalibResource::IsValid() {
  if (!HasMinimumSize()) return 0;
  if (StartsWith(kKkccSignature, sizeof kKkccSignature) || StartsWith(kBlockCodedPrefix, sizeof kBlockCodedPrefix))
    return 1;
  SetMessage(kCalibMsgIllegalData);
  return 0;
}

int32_t CalibResource::MatchesProfile(const void* profile, size_t profileSize) {
  if (profile == nullptr || profileSize == 0) return 0;
  const bool kkcc = StartsWith(kKkccSignature, sizeof kKkccSignature);
  if (!kkcc && StartsWith(kBlockCodedPrefix, sizeof kBlockCodedPrefix)) return 1;

  const bool valid = HasMinimumSize() && kkcc;
  const IccHeaderView copy(valid ? data_ + kHeaderCopyOffset : nullptr, valid ? kIccHeaderSize : 0);
  const IccHeaderView view(profile, profileSize);
  const ProfileFields ours = ReadFields(copy);
  const ProfileFields theirs = ReadFields(view);

  if (std::memcmp(ours.colorSpace, theirs.colorSpace, 4) != 0) {
    SetMessage(kCalibMsgColorSpace);
    return 0;
  }
  if (ours.size != theirs.size) {
    SetMessage(kCalibMsgFileSize);
    return 0;
  }
  if (std::memcmp(ours.date, theirs.date, sizeof ours.date) != 0) {
    SetMessage(kCalibMsgCreateDate);
    return 0;
  }

  // A description longer than the buffer leaves it empty and reports its own length. One spare
  // byte lets a 257-byte name (256 characters without a NUL inside the field) be compared.
  char description[kProfileNameCapacity + 1] = {};
  int32_t descriptionLength = static_cast<int32_t>(kProfileNameCapacity);
  const TrovResult read = view.GetDescription(description, &descriptionLength);
  if (read == TROV_ERR_BUFFER_SIZE) std::memset(description, 0, sizeof description);

  uint8_t name[kProfileNameCapacity + 1] = {};
  size_t nameLength = kProfileNameCapacity; // an empty name stands for 256 zero bytes
  if (valid) {
    const char* stored = reinterpret_cast<const char*>(data_ + kProfileNameOffset);
    size_t length = strnlen(stored, kProfileNameCapacity);
    if (length > 0) {
      nameLength = length + 1;
      std::memcpy(name, stored, nameLength);
    }
  }
  // A profile whose tag table or text runs past its data names no file.
  const bool sameName = read != TROV_ERR_FILE_FORMAT && static_cast<size_t>(descriptionLength) == nameLength &&
                        nameLength <= sizeof description && std::memcmp(description, name, nameLength) == 0;
  if (!sameName) {
    SetMessage(kCalibMsgFileName);
    return 0;
  }
  return 1;
}

int32_t CalibResource::TakeMessage(char* storeMessage) {
  size_t length = strnlen(message_, sizeof message_);
  if (length == 0 || storeMessage == nullptr) return static_cast<int32_t>(length);
  std::memcpy(storeMessage, message_, length);
  storeMessage[length < kCalibMessageCapacity ? length : kCalibMessageCapacity - 1] = '\0';
  message_[0] = '\0';
  return static_cast<int32_t>(length);
}
