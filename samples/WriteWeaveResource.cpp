// The sample printer's weave resources in their resource file "weave.bin": item {0x40000016, key}
// holds one weave resource each, 256 for the 720 x 720 dpi modes, 257 for 1440 x 720 dpi, 258
// and 261 for the white multi-layer modes of two and three out-groups, 259 for the stacked mode's
// layers and 260 for the pass-image mode's heads (value 838 of each print mode names its key).
#include <exception>
#include <string>
#include <vector>

#include "SampleWriters.h"
#include "platform/FileSystem.h"
#include "testkit/SampleWhiteInk.h"
#include "testkit/SampleWeaveResource.h"
#include "testkit/TdffBuilder.h"
#include "resfile/PmiTags.h"

namespace samples {

bool WriteWeaveResource(const std::string& outDir, std::string& error) {
  try {
    testkit::SampleWeaveOptions wide;
    wide.xResolution = 1440;
    testkit::TdffBuilder builder;
    builder.Bytes({kWeaveResourceTag, kWeaveKey720}, testkit::SampleWeaveResource());
    builder.Bytes({kWeaveResourceTag, kWeaveKey1440}, testkit::SampleWeaveResource(wide));
    // The microweave stage hands a multi-layer page's out-groups one after the other as the
    // weave's layers, so each out-group needs its own line slots and nozzle rows.
    testkit::SampleWeaveOptions white;
    white.inkCodes = {1, 2, 3, 0, testkit::kSampleWhiteInk};
    white.stackedLayers = 2;
    builder.Bytes({kWeaveResourceTag, kWeaveKeyWhiteLayer}, testkit::SampleWeaveResource(white));
    white.stackedLayers = 3;
    builder.Bytes({kWeaveResourceTag, kWeaveKeyWhiteSandwich}, testkit::SampleWeaveResource(white));
    testkit::SampleWeaveOptions stacked;
    stacked.stackedLayers = kStackedLayers;
    builder.Bytes({kWeaveResourceTag, kWeaveKeyStacked}, testkit::SampleWeaveResource(stacked));
    // The pass-image printer's heads each take a line slot and print on their own 300 dpi
    // lattice; the long form's head byte tells the printer which of the cell's places it is.
    testkit::SampleWeaveOptions heads;
    heads.stackedLayers = kPassImageHeads;
    heads.xResolution = heads.yResolution = heads.positionResolution = kPassImageHeadRes;
    heads.baseResolution = kPassImageRes;
    heads.longForm = true;
    heads.headPerLayer = true;
    builder.Bytes({kWeaveResourceTag, kWeaveKeyPassImages}, testkit::SampleWeaveResource(heads));
    // The pipeline checks the file's kind before it hands the path to passweave64.
    builder.String({pmi::kKind}, "MWR");
    builder.Save(platform::JoinPath(outDir, "weave.bin"));
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

} // namespace samples
