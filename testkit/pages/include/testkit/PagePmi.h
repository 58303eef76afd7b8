#pragma once
// The declarations a print-mode file needs for the page record checks: ink sets, support limits,
// resolutions, ink-amount mode, paper fitting and the custom-parameter targets with their public
// ids. Each field is what the file declares as the value's default.
#include <cstdint>
#include <vector>

#include "testkit/PmiBuilder.h"

namespace testkit {

struct PagePmiValues {
  std::vector<int32_t> printerInks{200, 201, 202, 203}; // 786
  std::vector<int32_t> colorInks{200, 201, 202, 203};   // 787
  std::vector<int32_t> tintedWhiteInks;                 // 789
  std::vector<int32_t> sourceInks{200, 201, 202, 203};  // 518
  std::vector<int32_t> sourceColorInks{200, 201, 202, 203}; // 519
  std::vector<int32_t> halftoneInInks;                  // 1595
  std::vector<int32_t> halftoneOutInks;                 // 1596
  std::vector<int32_t> extraInks;                       // 855
  std::vector<int32_t> groupInkSets[4];                 // 865-868
  int32_t imageMax = 10, convMax = 10, outGroupMax = 3, cccMax = 10, areaMax = 10, bandBmpMax = 10; // 278-283
  std::vector<int32_t> supportInkCodes{100, 101, 102, 200, 201, 202, 203}; // 284
  std::vector<int32_t> dataTypes{1, 2, 3, 4};           // 285
  std::vector<int32_t> dataChNums{1, 2, 3, 4};          // 286
  std::vector<int32_t> dataChCodes{17, 18, 50, 51, 52, 100, 101, 102, 200, 201, 202, 203}; // 287
  std::vector<int32_t> resolutionPairs;                 // 297
  std::vector<int32_t> secondDataTypes;                 // 298
  int32_t headSplit = 1;                                // 791
  int32_t outGroupCountFree = 0;                        // 315
  int32_t resX = 720, resY = 720;                       // 512, 513
  int32_t halftoneResX = 720, halftoneResY = 720;       // 1566, 1567
  int32_t bitPerColor = 2;                              // 1568
  int32_t inkAmountMode = 0, skipPixel = 0;             // 1299, 1300
  int32_t pageHeight[4] = {0, 0, 0, 0};                 // 839, 840, 843, 844
  std::vector<int32_t> margins{71, 71, 71, 71};         // 515, 528, 529, 530
  bool declarePrinterResX = true;                       // 770 (720)
  // Off where the store's own declarations already hold 787 or the factor targets.
  bool declareColorInkSet = true;
  bool declareFactorTargets = true;
};

void DeclarePageParameters(PmiBuilder& builder, const PagePmiValues& values);

} // namespace testkit
