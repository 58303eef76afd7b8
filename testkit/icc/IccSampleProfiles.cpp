// Sample profiles of every class and tag type that the Debian profiles lack.
#include "testkit/IccWriter.h"

namespace testkit::icc {
namespace {

int Channels(const std::string& space) {
  if (space == "GRAY") return 1;
  if (space == "CMYK") return 4;
  return 3;
}

std::vector<std::vector<uint16_t>> Curves(int channels, int entries) {
  std::vector<std::vector<uint16_t>> out;
  for (int c = 0; c < channels; ++c) out.push_back(SampleCurve(entries, c));
  return out;
}

std::vector<Bytes> CurveTags(int channels, int entries) {
  std::vector<Bytes> out;
  for (int c = 0; c < channels; ++c) out.push_back(CurvTag(SampleCurve(entries, c)));
  return out;
}

Bytes LutTag(int version, int inputs, int outputs, bool aToB) {
  if (version >= 4) return LutAbTag(SampleLutAb(inputs, outputs, aToB, 2), aToB);
  return Mft2Tag(SampleLut(inputs, outputs, inputs == 4 ? 5 : 9, 64));
}

} // namespace

std::vector<uint16_t> SampleCurve(int entries, int channel) {
  std::vector<uint16_t> out;
  for (int i = 0; i < entries; ++i) {
    // A rising ramp, bent a little per channel so that channels differ; the bends repeat after
    // ten channels, as a deeper one would dip below 0.
    const double x = entries > 1 ? static_cast<double>(i) / (entries - 1) : 0.0;
    const double y = x * (1.0 - 0.1 * (channel % 10) * (1.0 - x));
    out.push_back(static_cast<uint16_t>(y * 65535.0 + 0.5));
  }
  return out;
}

std::vector<uint16_t> SampleClut(int inputs, int gridPoints, int outputs) {
  size_t nodes = 1;
  for (int i = 0; i < inputs; ++i) nodes *= static_cast<size_t>(gridPoints);
  std::vector<uint16_t> out;
  for (size_t n = 0; n < nodes; ++n)
    for (int o = 0; o < outputs; ++o) out.push_back(static_cast<uint16_t>((n * 7919 + static_cast<size_t>(o) * 104729) % 65536));
  return out;
}

LutTables SampleLut(int inputs, int outputs, int gridPoints, int entries) {
  LutTables lut;
  lut.inputs = inputs;
  lut.outputs = outputs;
  lut.gridPoints = gridPoints;
  lut.inputTables = Curves(inputs, entries);
  lut.clut = SampleClut(inputs, gridPoints, outputs);
  lut.outputTables = Curves(outputs, entries);
  return lut;
}

LutAb SampleLutAb(int inputs, int outputs, bool aToB, int precision) {
  LutAb lut;
  lut.inputs = inputs;
  lut.outputs = outputs;
  const int clutIn = inputs, clutOut = outputs;
  const int aChannels = aToB ? inputs : outputs;
  const int mbChannels = aToB ? outputs : inputs;
  lut.a = CurveTags(aChannels, 33);
  // M curves: one parametric function of each type, each with exactly its parameters.
  lut.m = std::vector<Bytes>(static_cast<size_t>(mbChannels));
  for (int c = 0; c < mbChannels; ++c) {
    static const int kCounts[] = {1, 3, 4, 5, 7};
    const int type = c % 5;
    std::vector<double> p = {2.2, 1.0, 0.0, 0.5, 0.04, 0.0, 0.0};
    p.resize(static_cast<size_t>(kCounts[type]));
    (*lut.m)[static_cast<size_t>(c)] = ParaTag(static_cast<uint16_t>(type), p);
  }
  lut.b = std::vector<Bytes>{};
  for (int c = 0; c < mbChannels; ++c) lut.b->push_back(ParaTag(0, {1.0}));
  lut.matrix = std::array<double, 12>{0.9, 0.05, 0.05, 0.1, 0.8, 0.1, 0.0, 0.1, 0.9, 0.0, 0.0, 0.0};
  LutClut clut;
  const int grid = clutIn == 4 ? 5 : 9;
  for (int i = 0; i < clutIn; ++i) clut.grid.push_back(static_cast<uint8_t>(grid - (i % 2))); // per-input grids
  clut.precision = precision;
  size_t nodes = 1;
  for (uint8_t g : clut.grid) nodes *= g;
  for (size_t n = 0; n < nodes * static_cast<size_t>(clutOut); ++n)
    clut.values.push_back(static_cast<uint16_t>(precision == 2 ? (n * 4099) % 65536 : (n * 37) % 256));
  lut.clut = clut;
  return lut;
}

Bytes LinkProfile(int version, const std::string& from, const std::string& to) {
  return IccProfileWriter(version, "link", from, to)
      .Tag("desc", version >= 4 ? MlucTag("link " + from + to) : DescTag("link " + from + to))
      .Tag("A2B0", LutTag(version, Channels(from), Channels(to), true))
      .Build();
}

Bytes PrinterProfile(int version, const std::string& space, const std::string& pcs) {
  const int n = Channels(space);
  IccProfileWriter w(version, "prtr", space, pcs);
  w.Tag("desc", version >= 4 ? MlucTag("printer") : DescTag("printer"))
      .Tag("wtpt", XyzTag({{0.9642, 1.0, 0.8249}}))
      .Tag("A2B0", LutTag(version, n, 3, true))
      .Tag("B2A0", LutTag(version, 3, n, false))
      .Tag("A2B1", version >= 4 ? Mft2Tag(SampleLut(n, 3, 3, 16)) : Mft1Tag(SampleLut(n, 3, 3, 256)))
      .Tag("B2A1", Mft1Tag(SampleLut(3, n, 3, 256)))
      .Tag("gamt", Mft1Tag(SampleLut(3, 1, 3, 256)));
  return w.Build();
}

Bytes AbstractProfile(int version) {
  return IccProfileWriter(version, "abst", "Lab ", "Lab ")
      .Tag("desc", DescTag("abstract"))
      .Tag("A2B0", LutTag(version, 3, 3, true))
      .Build();
}

Bytes GrayProfile(int version) {
  return IccProfileWriter(version, "mntr", "GRAY", "XYZ ")
      .Tag("desc", DescTag("gray"))
      .Tag("wtpt", XyzTag({{0.9642, 1.0, 0.8249}}))
      .Tag("kTRC", CurvTag(SampleCurve(256, 0)))
      .Tag("grdi", GrdiTag(1, 2, {0, 64, 128, 192, 255}))
      .Build();
}

Bytes MatrixTrcProfile(int version, const Bytes& curve) {
  return IccProfileWriter(version, "mntr", "RGB ", "XYZ ")
      .Tag("desc", DescTag("display"))
      .Tag("wtpt", XyzTag({{0.9642, 1.0, 0.8249}}))
      .Tag("rXYZ", XyzTag({{0.4361, 0.2225, 0.0139}}))
      .Tag("gXYZ", XyzTag({{0.3851, 0.7169, 0.0971}}))
      .Tag("bXYZ", XyzTag({{0.1431, 0.0606, 0.7141}}))
      .Tag("rTRC", curve)
      .SharedTag("gTRC", "rTRC")
      .SharedTag("bTRC", "rTRC")
      .Build();
}

} // namespace testkit::icc
