#pragma once
// The MDF controller: every patch and both margins become an image and a conversion of their own,
// each conversion carrying the patch's IDF; bands point into the chart canvases.
#include "DovricController.h"

namespace chartgen {

class CDovricController : public IDovricController {
public:
  uint32_t Open(const char* modulePath, const char* settingsPath, const char* outputName) override;
  uint32_t SetParameters(const ParameterRequest& parameters) override;
  uint32_t StartPage(const PageRequest& page) override;
  uint32_t OutputBands(const PageRequest& page) override;

  void SetFluorescentPlaneCount(int32_t count) { fluorescentPlanes_ = count; }

private:
  int32_t fluorescentPlanes_ = 0;
};

} // namespace chartgen
