#pragma once
// Codes, flag words and caller records shared by every part of dotscreen64's colour-management
// module, with the small pure functions that translate between the code families.
#include <cstdint>

namespace icc {

// Result codes of every operation (0 success).
inline constexpr int32_t kIccOk = 0;
inline constexpr int32_t kIccNotUsable = -1000;
inline constexpr int32_t kIccNotSupported = -1200;
inline constexpr int32_t kIccNotSupportedQuiet = -1201;
inline constexpr int32_t kIccCannotOpen = -1400;
inline constexpr int32_t kIccBadStage = -1600;
inline constexpr int32_t kIccEngine1601 = -1601;
inline constexpr int32_t kIccEngine1800 = -1800;
inline constexpr int32_t kIccNoMemory = -2000;
inline constexpr int32_t kIccNullObject = -2200;
inline constexpr int32_t kIccBadArgument = -2400;
inline constexpr int32_t kIccApiOnly2500 = -2500;
inline constexpr int32_t kIccFormatMismatch = -2600;
inline constexpr int32_t kIccEngineArgument = -2800;
inline constexpr int32_t kIccLineFormat = -2900;
inline constexpr int32_t kIccOther = -3000;
// Readers and stream operations that fail locally.
inline constexpr int32_t kIccReadFailed = -1;

// Option flags of `IccTransformOptions::flags`.
inline constexpr uint32_t kIccOptBlackPoint = 0x1;
inline constexpr uint32_t kIccOptBlackHandling = 0x2;
inline constexpr uint32_t kIccOptEngineParams = 0x4;
inline constexpr uint32_t kIccOptNoGrayCorrection = 0x8;
inline constexpr uint32_t kIccOptCyanPure = 0x10;
inline constexpr uint32_t kIccOptMagentaPure = 0x20;
inline constexpr uint32_t kIccOptYellowPure = 0x40;
inline constexpr uint32_t kIccOptMarkOutput = 0x100;
inline constexpr uint32_t kIccOptInputCurves = 0x200;
inline constexpr uint32_t kIccOptOutputCurves = 0x400;
inline constexpr uint32_t kIccOptLabPcs = 0x1000;
inline constexpr uint32_t kIccOptDeviceToPcs = 0x1000000;
inline constexpr uint32_t kIccOptPcsToDevice = 0x2000000;

// Context flags (argument of `IccCreateContext`).
inline constexpr int32_t kIccContextEngine1 = 0x1;
inline constexpr int32_t kIccContextEngine2 = 0x2;
inline constexpr int32_t kIccContextInputCurves = 0x200;
inline constexpr int32_t kIccContextOutputCurves = 0x400;
inline constexpr int32_t kIccContextCmykFromLab = 0x1000;
inline constexpr int32_t kIccContextAllowed = 0x1 | 0x2 | 0x200 | 0x400 | 0x1000;

// `IccProfileSource::kind`.
inline constexpr uint32_t kIccSourceMemory = 0;
inline constexpr uint32_t kIccSourceFile = 1;
inline constexpr uint32_t kIccSourceMemoryAlt = 2;

struct IccProfileSource {
  uint32_t kind;
  const void* pointer; // the block (memory) or the path (file)
  int32_t size;        // block length; not read for a file
};

struct IccProfile;

struct IccProfileEntry {
  IccProfile* profile;
  int32_t intent; // 0 perceptual, 1 relative, 2 saturation, 3 absolute colorimetric
};

struct IccWhitePoint {
  int32_t x, xDen, y, yDen, z, zDen;
};

// L (0..1) and X, Y, Z, each {numerator, 0x10000}.
struct IccBlackPoint {
  int32_t l, lDen, x, xDen, y, yDen, z, zDen;
};
static_assert(sizeof(IccBlackPoint) == 32);

struct IccTransformOptions {
  uint32_t flags;
  int32_t engineParams[5];
  int32_t combineMode;
  int32_t markValue;
  int32_t reserved;
};

struct IccLineFormat {
  int32_t width, lines, inputStride, outputStride;
  int32_t inputFormat, inputChannels, outputFormat, outputChannels;
};

// What a pixel-format code describes.
struct IccFormatInfo {
  int32_t bits;
  int32_t layout;     // `IccPixelLayout` code
  int32_t sampleKind; // 0 8-bit, 1 16-bit big-endian, 2 16-bit machine order
};

inline constexpr int32_t kIccFormatCodeCount = 70;

// `IccSignatureCode`s (colour-space signatures).
inline constexpr int32_t kIccSigUnknown = 0;
inline constexpr int32_t kIccSigRgb = 1;
inline constexpr int32_t kIccSigGray = 2;
inline constexpr int32_t kIccSigLab = 3;
inline constexpr int32_t kIccSigCmyk = 4;
inline constexpr int32_t kIccSigXyz = 5;
inline constexpr int32_t kIccSig2Clr = 6;
inline constexpr int32_t kIccSig3Channel = 7;
inline constexpr int32_t kIccSig4Clr = 8;
inline constexpr int32_t kIccSigFClr = 19;

// `IccElementSpace` codes.
inline constexpr int32_t kIccSpaceGray = 0;
inline constexpr int32_t kIccSpaceRgb = 1;
inline constexpr int32_t kIccSpaceLab = 2;
inline constexpr int32_t kIccSpaceXyz = 3;
inline constexpr int32_t kIccSpaceCmyk = 4;

// Device-class codes.
inline constexpr int32_t kIccClassInput = 0;
inline constexpr int32_t kIccClassDisplay = 1;
inline constexpr int32_t kIccClassOutput = 2;
inline constexpr int32_t kIccClassLink = 3;
inline constexpr int32_t kIccClassColorSpace = 4;
inline constexpr int32_t kIccClassAbstract = 5;
inline constexpr int32_t kIccClassNamedColor = 6;

// Fills *out for codes 0..69; any other code leaves it untouched.
void IccDescribeFormat(int32_t code, IccFormatInfo* out);
int32_t IccChannelsOfLayout(int32_t layout);
int32_t IccSpaceCode(const char signature[4]);
int32_t IccElementSpaceOfCode(int32_t signatureCode);
int32_t IccMinChannelsOfSpace(int32_t elementSpace);
int32_t IccChannelsOfSpaceCode(int32_t signatureCode);
int32_t IccLayoutOfSpace(int32_t elementSpace);
int32_t IccCheckFormatSpace(int32_t formatCode, int32_t elementSpace);
int32_t IccNormalizeError(int32_t code);
int32_t IccMapApiError(int32_t engineCode);
bool IccSigEquals(const char signature[4], const char* text);
// The device-class code of a class signature, or -1000.
int32_t IccClassCode(const char signature[4]);

} // namespace icc
