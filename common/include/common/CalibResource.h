#pragma once
// A calibration resource is valid only for the media profile it was made from. This view checks
// a resource and compares it with a profile; it does not own the data. Failures are reported by
// a 0 result and a message, never otherwise.
#include <cstddef>
#include <cstdint>

inline constexpr size_t kCalibMessageCapacity = 2048;

inline constexpr char kCalibMsgIllegalData[] = "CALIB:Calib Resource is illegal data.!\n";
inline constexpr char kCalibMsgColorSpace[] = "CALIB:Color Space of Profile is different in Calib Resouce and Profile!\n";
inline constexpr char kCalibMsgFileSize[] = "CALIB:File size of Profile is different in Calib Resouce and Profile!\n";
inline constexpr char kCalibMsgCreateDate[] = "CALIB:Create date of Profile is different in Calib Resouce and Profile!\n";
inline constexpr char kCalibMsgFileName[] = "CALIB:File name of Profile is different in Calib Resouce and Profile!\n";

class CalibResource {
public:
  CalibResource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}

  // 1 for a resource longer than 768 bytes that starts with "KKCC" or is block-coded. A resource
  // that is too short gives 0 silently; any other content gives 0 with a message.
  int32_t IsValid();
  // 1 when the resource was made from this profile (a block-coded resource matches every profile);
  // else 0, with a message naming the first field that differs.
  int32_t MatchesProfile(const void* profile, size_t profileSize);
  // Moves a non-empty message into the caller's buffer of kCalibMessageCapacity characters and
  // gives its length.
  int32_t TakeMessage(char* storeMessage);

  const char* Message() const { return message_; }

private:
  bool HasMinimumSize() const;
  bool StartsWith(const void* prefix, size_t length) const;
  void SetMessage(const char* text);

  const uint8_t* data_;
  size_t size_;
  char message_[kCalibMessageCapacity] = {};
};
