#pragma once
// The chart page's canvases.
#include "TiffImage.h"

namespace chartgen {

struct TiffInfo {
  TiffImage colorTiff; // labels and colour patches
  TiffImage whmsTiff;  // white or metallic patches, with labels
  TiffImage fyTiff;    // fluorescent yellow patches
  TiffImage fpTiff;    // fluorescent pink patches
};

} // namespace chartgen
