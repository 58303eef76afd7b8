#pragma once
// A test-only ICC profile writer: a header, a tag directory and tags assembled field by field in
// big-endian order, following the published profile format (ICC.1). Tag builders return the
// tag's bytes; the profile writer places them on 4-byte boundaries.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testkit::icc {

using Bytes = std::vector<uint8_t>;

// The s15Fixed16Number nearest to v.
int32_t ToS15(double v);

Bytes CurvTag(const std::vector<uint16_t>& entries);
// Function type 0..4 with its 1, 3, 4, 5 or 7 parameters (any other count is written as given).
Bytes ParaTag(uint16_t functionType, const std::vector<double>& params);
Bytes XyzTag(const std::vector<std::array<double, 3>>& values);
Bytes TextTag(const std::string& text);
// textDescriptionType (version 2): ASCII with its terminator, an empty Unicode and ScriptCode part.
Bytes DescTag(const std::string& text);
Bytes MlucTag(const std::string& text);
Bytes GrdiTag(uint16_t first, uint16_t second, const std::vector<uint16_t>& values);
// Eight XYZ triples: source black points for intents 0, 1, 3, 2, then destination ones.
Bytes WqbkTag(const std::array<std::array<double, 3>, 8>& triples);

// lut16Type / lut8Type. Tables are per channel (tables[c] holds n entries); the CLUT holds
// grid^inputs nodes, outputs per node, last input fastest. 8-bit luts keep the low byte of each.
struct LutTables {
  int inputs = 3, outputs = 3, gridPoints = 2;
  std::array<double, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<std::vector<uint16_t>> inputTables;
  std::vector<uint16_t> clut;
  std::vector<std::vector<uint16_t>> outputTables;
};
Bytes Mft2Tag(const LutTables& lut);
Bytes Mft1Tag(const LutTables& lut);

// lutAtoBType / lutBtoAType. Each curve set holds one curve tag (CurvTag or ParaTag) per channel.
struct LutClut {
  std::vector<uint8_t> grid; // one per CLUT input
  int precision = 2;         // 1 or 2 bytes per value
  std::vector<uint16_t> values;
};
struct LutAb {
  int inputs = 3, outputs = 3;
  std::optional<std::vector<Bytes>> a, m, b;
  std::optional<std::array<double, 12>> matrix; // nine entries, then three offsets
  std::optional<LutClut> clut;
};
Bytes LutAbTag(const LutAb& lut, bool aToB);

// A whole profile: header fields, then tags in the order added.
class IccProfileWriter {
public:
  // version 2 writes 2.1.0, version 4 writes 4.3.0.
  IccProfileWriter(int version, std::string deviceClass, std::string colorSpace, std::string pcs);
  IccProfileWriter& Tag(const std::string& signature, Bytes data);
  // A second directory entry that points at the bytes of an earlier tag.
  IccProfileWriter& SharedTag(const std::string& signature, const std::string& sameAs);
  IccProfileWriter& RenderingIntent(uint32_t intent);
  Bytes Build() const;

private:
  struct Entry {
    std::string signature;
    Bytes data;
    std::string sameAs;
  };
  int version_;
  std::string class_, space_, pcs_;
  uint32_t intent_ = 0;
  std::vector<Entry> entries_;
};

// Sample profiles for the cases the Debian set lacks. Curves are gentle ramps and CLUT values a
// fixed pattern, so a reader's result can be compared with what was written.
std::vector<uint16_t> SampleCurve(int entries, int channel);
std::vector<uint16_t> SampleClut(int inputs, int gridPoints, int outputs);
LutTables SampleLut(int inputs, int outputs, int gridPoints, int entries);
LutAb SampleLutAb(int inputs, int outputs, bool aToB, int precision);

// Links (RGB->RGB, CMYK->CMYK, RGB->CMYK): lut16 at version 2, mAB at version 4.
Bytes LinkProfile(int version, const std::string& from, const std::string& to);
// Printer profiles (RGB, CMYK, GRAY data; Lab or XYZ PCS) with A2B0/B2A0 and A2B1/B2A1.
Bytes PrinterProfile(int version, const std::string& space, const std::string& pcs);
Bytes AbstractProfile(int version);
Bytes GrayProfile(int version);
// A matrix/TRC display profile with the given curve tags.
Bytes MatrixTrcProfile(int version, const Bytes& curve);

} // namespace testkit::icc
