#pragma once
// Double-precision evaluation of ICC.1 tags read straight from a profile's bytes: curv, para,
// lut8/lut16, lutAtoB/lutBtoA, matrix/TRC, with CLUTs interpolated tetrahedrally for RGB input
// and multilinearly otherwise. Values are normalised to 0..1.
#include <cstdint>
#include <string>
#include <vector>

namespace testkit::iccref {

class Profile {
 public:
  explicit Profile(std::vector<uint8_t> bytes);
  bool Ok() const { return ok_; }
  std::string ColorSpace() const;
  // The tag's pipeline on one colour: false when the tag is missing or not a lut type.
  bool EvalLut(const std::string& signature, const std::vector<double>& in, std::vector<double>* out) const;
  // RGB to XYZ through rTRC/gTRC/bTRC and the colorant tags (XYZ relative to Y = 1).
  bool EvalMatrixTrc(const double rgb[3], double xyz[3]) const;

 private:
  bool Find(const std::string& signature, size_t* offset, size_t* size) const;
  std::vector<uint8_t> bytes_;
  bool ok_ = false;
};

// CIE Lab from XYZ relative to the D50 white (ICC.1 PCS white 0.9642, 1, 0.8249).
void LabFromXyz(const double xyz[3], double lab[3]);

} // namespace testkit::iccref
