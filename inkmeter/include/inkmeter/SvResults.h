#pragma once
// Result codes of libinkmeter's exports and the texts of its messages.
#include <cstdint>

using SvResult = uint32_t;

inline constexpr SvResult SV_OK = 0;
inline constexpr SvResult SV_ERR_RESOURCE = 1;   // resource file or resource tables unusable
inline constexpr SvResult SV_ERR_ARGUMENT = 2;   // null handle, unknown id, missing file or condition
inline constexpr SvResult SV_ERR_SEQUENCE = 4;   // call not allowed in the current call-order state
inline constexpr SvResult SV_ERR_OTHER = 0xFFFFFFFF;

// The module's SDK version, answered for SVIDS32_SV_VERSION and checked against the resource's
// lowest version.
inline constexpr int32_t kSvSdkVersion = 10302;

namespace sorvel::msg {

// Format texts take their arguments through fmt ("{}" and "{0}" fields); ids print as unsigned
// decimal numbers.
inline constexpr const char* kExceptLogLine = "Error Code:{}, What:{}";
inline constexpr const char* kSetTraceLine = "id: {}, value: {}, num: {}";
inline constexpr const char* kLoggerInitFailed = "Faile to initialize logger.";

inline constexpr const char* kCalculatorCreateFailed = "Fail to create calculator.";
inline constexpr const char* kUnknownParamId = "unknown paramid {0}.";

inline constexpr const char* kResourceMissing = "Not exists resource file({0}).";
inline constexpr const char* kResourceUnreadable = "Cannot read resource file({0}).";
inline constexpr const char* kSignatureMismatch = "File signature mismatch.";
inline constexpr const char* kUnknownDataType = "resource conteins uknown data type.";
inline constexpr const char* kChecksumMismatch = "Resource checksum is mismuch.";
inline constexpr const char* kLowestVersion = "Resource lowest versionn is {0}, but SDK vesion is {1}.";
inline constexpr const char* kDigestUnavailable = "MD5 digest is not available.";
inline constexpr const char* kVersionRecordType = "Resource lowest version record is not an integer record.";

inline constexpr const char* kCalculatorType = "{0} is not support calculator type.";
inline constexpr const char* kEmpty = "{0} is empty.";
inline constexpr const char* kSizeMismatch2 = "size mismatch between {0} and {1}.";
inline constexpr const char* kSizeMismatch4 = "size mismatch between {0}, {1}, {2} and {3}.";
inline constexpr const char* kEmptyOrSizeMismatch = "{0} is empty or size mismatch to {1}.";
inline constexpr const char* kSourceResolutionY = "Source resolution y is not set.";
inline constexpr const char* kSourceResolutionX = "Source resolution x is not set.";
inline constexpr const char* kNotSetWarning = "{} is not set. consider as 0.";
inline constexpr const char* kInvalidRegardAs = "{}:{} is invalid. Regard as {}.";
inline constexpr const char* kDotSizeNotSupported = "Not support dotSize {}";
// Texts with braces of their own: passed as finished texts, never as format strings.
inline constexpr const char* kPagePartLength = "{148E4225-D4F0-4B6C-9D43-699EABA38C65}";
inline constexpr const char* kJobPartLength = "{D8CCAAD2-1857-43E9-BE81-8EB891F9F437}";

// Refusals of inputs whose result would have no meaning.
inline constexpr const char* kNullValueCount = "Value count is NULL.";
inline constexpr const char* kNegativeCapacity = "Value buffer capacity {0} is negative.";
inline constexpr const char* kNegativeChannelCount = "Dot count channel number {0} is negative.";
inline constexpr const char* kNullDotCounts = "Dot counts are NULL.";
inline constexpr const char* kResultOutOfRange = "Ink calculation value {0} is out of range.";
inline constexpr const char* kZeroScansPerInterval = "Scans per interval is 0.";

} // namespace sorvel::msg
