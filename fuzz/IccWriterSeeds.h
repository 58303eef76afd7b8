#pragma once
// The ICC test writer's profiles of every class and lookup-table type, in both versions, as fuzz
// seeds: the ICC harnesses start from the same set.
#include <string>

#include "SeedFolder.h"
#include "testkit/IccWriter.h"

namespace fuzzseed {

inline bool WriteIccWriterSeeds(const std::string& folder) {
  namespace tw = testkit::icc;
  bool ok = true;
  for (int version : {2, 4}) {
    const std::string v = std::to_string(version);
    ok = ok && WriteSeed(folder, "link-rgb-rgb-" + v, tw::LinkProfile(version, "RGB ", "RGB "));
    ok = ok && WriteSeed(folder, "link-cmyk-cmyk-" + v, tw::LinkProfile(version, "CMYK", "CMYK"));
    ok = ok && WriteSeed(folder, "link-rgb-cmyk-" + v, tw::LinkProfile(version, "RGB ", "CMYK"));
    ok = ok && WriteSeed(folder, "printer-cmyk-lab-" + v, tw::PrinterProfile(version, "CMYK", "Lab "));
    ok = ok && WriteSeed(folder, "printer-rgb-xyz-" + v, tw::PrinterProfile(version, "RGB ", "XYZ "));
    ok = ok && WriteSeed(folder, "printer-gray-lab-" + v, tw::PrinterProfile(version, "GRAY", "Lab "));
    ok = ok && WriteSeed(folder, "abstract-" + v, tw::AbstractProfile(version));
    ok = ok && WriteSeed(folder, "gray-" + v, tw::GrayProfile(version));
    ok = ok && WriteSeed(folder, "display-para-" + v, tw::MatrixTrcProfile(version, tw::ParaTag(3, {2.4, 0.95, 0.05, 0.08, 0.04})));
    ok = ok && WriteSeed(folder, "display-curv-" + v, tw::MatrixTrcProfile(version, tw::CurvTag(tw::SampleCurve(64, 0))));
  }
  return ok;
}

} // namespace fuzzseed
