#pragma once
// The ink-direct controller: a second pipeline instance converts the colour canvas to ink values
// and reports each ink's double-gamma pair; per-ink tables scale the ink values of every patch
// by its IDF, and the ink images go band by band to the main instance.
#include <string>
#include <vector>

#include "ControllerCodes.h"
#include "DovricController.h"
#include "InkLut.h"
#include "common/ZeroedBytes.h"

namespace chartgen {

class CInkDovricController : public IDovricController {
public:
  uint32_t Open(const char* modulePath, const char* settingsPath, const char* outputName) override;
  uint32_t SetParameters(const ParameterRequest& parameters) override;
  uint32_t StartPage(const PageRequest& page) override;
  uint32_t OutputBands(const PageRequest& page) override;

  // The 256-entry table of one ink for an IDF ratio in percent and the ink's pair (a, b): 0, or
  // 9000 for a pair whose curve cannot be evaluated.
  virtual uint32_t BuildInkLut(int32_t ratio, double a, double b, uint8_t* table);
  uint32_t QueryValue(int32_t id, void* buffer, int32_t* count);

  const std::string& AbsoluteSettingsPath() const { return settingsPath_; }

private:
  enum class SetKind { Color, White, FluorescentYellow, FluorescentPink };
  struct LayerInkSet {
    SetKind kind;
    int32_t count;
    int32_t* codes;
    int32_t bytesPerPixel;
  };

  uint32_t ReadInkLists();
  uint32_t BuildLayerInkSets(const PageRequest& page);
  uint32_t PipeCreateInstance2(TROV_HANDLE* second);
  // The second instance's page: one image per layer ink set.
  uint32_t StartSecondPage(TROV_HANDLE second, const PageRequest& page);
  uint32_t CollectInkImages(TROV_HANDLE second, const PageRequest& page, std::vector<InkImage>& images,
                            std::vector<common::Bytes>& buffers);
  uint32_t ApplyTables(const PageRequest& page, const std::vector<InkImage>& images, const std::vector<int32_t>& small0,
                       const std::vector<int32_t>& small255);
  uint32_t SendBands(const PageRequest& page, const std::vector<InkImage>& images);

  std::string settingsPath_;
  std::vector<int32_t> outputInks_; // value 315
  std::vector<int32_t> m_inInkSets;  // value 206: the inks of the converted image, in order
  int32_t colorCode_ = kInkClassColor;
  std::vector<int32_t> conversionIndices_;
  BASE_INFO base_{};
  std::vector<OUTGROUP> outGroups_;
  std::vector<IMAGE_INFO> images_;
  std::vector<TROV_CONVERT_INFO> conversions_;
  int32_t modeNumber_ = 0;
  std::vector<LayerInkSet> layerSets_;
  int32_t fluorescentYellow_ = kInkClassFluorescentYellow;
  int32_t fluorescentPink_ = kInkClassFluorescentPink;
  int32_t white_ = kInkClassWhite;
};

} // namespace chartgen
