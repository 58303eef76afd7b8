#pragma once
// Result codes of the band path: band stages and processing, separation, halftone set-up, host
// output and the band runs. Builders record theirs; band runs only return them.
#include <cstdint>

namespace halftone {

// Duty kinds and their refusals.
inline constexpr int32_t kDutyPlain = 1;
inline constexpr int32_t kDutyFactorMode = 2;
inline constexpr int32_t kDutySignatureWrong = 710010;
inline constexpr int32_t kDutyScaleWrong = 710011;
inline constexpr int32_t kDutyMixed = 710012;

// Colour chains.
inline constexpr int32_t kChainOutputKind = 710021;
inline constexpr int32_t kChainNoMemory = 710031;
inline constexpr int32_t kChainBuildFailed = 710032;
inline constexpr int32_t kChainToningFailed = 710033;
inline constexpr int32_t kChainChannels = 710034;

// Dither sets.
inline constexpr int32_t kDitherSetArgs = 910000;
inline constexpr int32_t kDitherSetMissing = 910001;
inline constexpr int32_t kDitherSetTables = 910002;
inline constexpr int32_t kDitherSetSizes = 910003;
inline constexpr int32_t kDitherSetEntry = 910004;

// Separation stage creation.
inline constexpr int32_t kSeparationImageFields = 2010001;
inline constexpr int32_t kSeparationInputType = 2010002;

// Data-shift rows.
inline constexpr int32_t kDataShiftLine = 3010005;

// Double-gamma query.
inline constexpr int32_t kDoubleGammaArgs = 92503;
inline constexpr int32_t kDoubleGammaNoChain = 92504;
inline constexpr int32_t kDoubleGammaChannels = 92505;
inline constexpr int32_t kDoubleGammaNoEntry = 92506;
inline constexpr int32_t kDoubleGammaNoInk = 92507;
inline constexpr int32_t kDoubleGammaLutMismatch = 92508;
inline constexpr int32_t kDoubleGammaSmlMismatch = 92509;

// Error-diffusion set-up.
inline constexpr int32_t kDiffusionArgs = 1520000;
inline constexpr int32_t kDiffusionSampleSize = 1520001;
inline constexpr int32_t kDiffusionFailed = 1520002;

// Halftone band runs.
inline constexpr int32_t kHalftoneNoStages = 1520051;
inline constexpr int32_t kHalftoneBandRange = 1520052;
inline constexpr int32_t kHalftoneSeparation = 1520053;
inline constexpr int32_t kHalftoneLines = 1520054;
inline constexpr int32_t kHalftoneBlackEdge = 1520055;

// Conversion band runs.
inline constexpr int32_t kConvertNoStages = 1520061;
inline constexpr int32_t kConvertBandRange = 1520062;
inline constexpr int32_t kConvertNoChannels = 1520063;
inline constexpr int32_t kConvertSeparation = 1520064;
inline constexpr int32_t kConvertCopy = 1520065;

// Page start of the halftone stage (reported by the page wrapper).
inline constexpr int32_t kStartPageHalftone = 80002;

} // namespace halftone
