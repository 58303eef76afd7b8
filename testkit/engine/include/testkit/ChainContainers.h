#pragma once
// LUT containers for the colour and toning chains, with every record the chains read under the
// test's control: the grid LUT or grey curve, "egry" rows, double gammas, and the toning records.
#include <cstdint>
#include <functional>
#include <vector>

namespace testkit {

using ChainBytes = std::vector<uint8_t>;

struct ChainToningCurve {
  uint8_t code;
  int16_t points[4];
  int16_t values[6]; // values[2] must be 0 for curve types 1 and 2
};

struct ChainContainerSpec {
  int width = 1;           // 1: 8-bit container ("clut", "mlut"); 2: 16-bit ("wlut", "wmlt")
  bool monochrome = false; // a grey curve beside the grid LUT
  bool grid = true;        // false: no grid LUT / curve record (a toning container)
  int dimension = 3;
  std::vector<int> gridTable = {0, 128, 255}; // every axis; 16-bit containers use 0..65280
  std::vector<uint8_t> channelCodes = {1, 2, 3, 0};
  // Value of channel k at grid indices `at` (dimension entries); default: the grid value of
  // axis k mod dimension (16-bit containers too).
  std::function<int(const int* at, int k)> value;
  std::vector<int> curvePoints = {0, 128, 255}; // the grey curve: point table and values
  std::vector<int> curveValues = {0, 128, 255};
  int cdbg0 = 100, cdbg255 = 100, mdbg0 = 100, mdbg255 = 100, gama = 100; // -1: no record
  // "egry": none unless rows are given.
  int egryKind = 1, egryGamma = 100, egryFullScaleIndex = 3; // 2: 255, 3: 65280
  std::vector<uint8_t> egryCodes;
  std::vector<int> egryLevels;
  std::vector<std::vector<int>> egryRows;
  // Toning: "abwp" unless rows are empty; "inkd" for ink 20 unless -1; "ctcn" unless empty.
  std::vector<uint8_t> abwpCodes;
  int abwpGamma = 100, abwpFullScaleIndex = 3;
  std::vector<int> abwpLevels;
  std::vector<std::vector<int>> abwpRows;
  int inkd = -1;
  int ctcnCurveType = 1;
  std::vector<ChainToningCurve> ctcn;
};

ChainBytes ChainContainer(const ChainContainerSpec& spec);

} // namespace testkit
