#pragma once
// The linker's pieces: parsed tags, side records and their readers, the element chain of a side,
// and the black points of black point compensation.
#include <cstdint>
#include <vector>

#include "icc/IccCodes.h"
#include "icc/IccElement.h"
#include "icc/IccProfile.h"
#include "icc/IccStages.h"
#include "icc/IccTagTypes.h"
#include "icc/transform/PipelineSampling.h"

namespace icc {

// One tag parsed by the profile reader into a buffer of its own.
struct IccParsedTag {
  std::vector<uint64_t> bytes;
  const IccTagRecord* Record() const {
    return bytes.empty() ? nullptr : reinterpret_cast<const IccTagRecord*>(bytes.data());
  }
  const IccTypeHead* Type() const { return bytes.empty() ? nullptr : IccTypeRecordOf(Record()); }
};

// Side entry types.
inline constexpr int32_t kIccEntryColorants = 1;
inline constexpr int32_t kIccEntryRgbCurves = 2;
inline constexpr int32_t kIccEntryGrayCurve = 3;
inline constexpr int32_t kIccEntryLut = 4;
inline constexpr int32_t kIccEntryWhite = 5;
inline constexpr int32_t kIccEntryBlackPoints = 6;
inline constexpr int32_t kIccEntryGrdi = 7;

// Side kinds.
inline constexpr int32_t kIccSideLut = 1;
inline constexpr int32_t kIccSideMatrixTrc = 2;
inline constexpr int32_t kIccSideGray = 3;

struct IccSideEntry {
  int32_t type = 0;
  IccParsedTag tags[3];
  int32_t invert = 0;
  IccWhitePoint white{};
  IccBlackPoint black[2]{}; // source, destination
};

struct IccSideRecord {
  int32_t majorVersion = 0;
  int32_t inputCode = 0, outputCode = 0;
  int32_t sideKind = 0;
  std::vector<IccSideEntry> entries;
};

inline constexpr IccWhitePoint kIccD50White{63190, 65536, 65536, 65536, 54061, 65536};

int32_t IccReadTagByName(const IccProfile* profile, const char name[4], IccParsedTag* out);
bool IccHasTag(const IccProfile* profile, const char name[4]);
void IccReadWhitePoint(const IccProfile* profile, IccWhitePoint* out);
int32_t IccProfileSideKind(const IccProfile* profile, int32_t direction);
void IccIntentTagNames(int32_t intent, char a2b[5], char b2a[5]);
int32_t IccReadPipeline(const IccProfileEntry& previous, const IccProfileEntry& current, int32_t direction,
                        uint32_t options, IccSideRecord* out);
int32_t IccFreePipeline(IccSideRecord* record);

// One element tree per side; the chains own their pieces until IccFreeChains.
int32_t IccBuildElementChain(const IccSideRecord* sides, int32_t n, IccElementChain* chains);
void IccFreeChains(IccElementChain* chains, int32_t n);

// Black points (L 0..1 in 16.16 and X, Y, Z).
int32_t IccReadBlackPointTag(const IccProfileEntry& entry, int32_t pcsCode, int32_t dataCode, IccBlackPoint* out);
int32_t IccDetectOutputBlackPoint(const IccProfileEntry& entry, int32_t pcsCode, int32_t dataCode,
                                  IccBlackPoint* out);
int32_t IccBuildProbeTransform(const IccProfileEntry& first, const IccProfileEntry& second, SampledClut* out);
int32_t IccTransformPoint(const SampledClut* probe, int32_t majorVersion, const double in[3], double out[3]);
double IccFitBlackPointCurve(int32_t n, const double* x, const double* y);
void IccXyzToLab(const double xyz[3], double lab[3]);
void IccLabToXyz(const double lab[3], double xyz[3]);

} // namespace icc
