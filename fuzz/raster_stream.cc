// The raster stream decoder on arbitrary bytes: every decode ends with its commands or a
// refusal, never a fault; a stream that decodes is replayed onto small planes, one per ink met.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "testkit/RasterStreamDecoder.h"
#include "testkit/RasterStreamReplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const testkit::RasterStreamDecoder decoder({{0x1B, 0x40}, {0x1B, 0x28, 0x47, 0x01, 0x00, 0x01}});
  const auto decoded = decoder.Decode(std::span(data, size));
  if (!decoded.Ok()) return 0;
  testkit::RasterReplaySetup setup;
  setup.columnUnit = 10;
  setup.fallbackUnitH = 20;
  setup.planeWidth = 64;
  setup.planeHeight = 64;
  for (const auto& c : decoded.commands) {
    if (c.kind != testkit::RasterCommandKind::kRasterData || setup.routes.size() == 8) continue;
    const uint8_t ink = c.block.ink;
    if (std::none_of(setup.routes.begin(), setup.routes.end(), [&](const auto& r) { return r.ink == ink; }))
      setup.routes.push_back({ink, -1, setup.routes.size(), static_cast<int32_t>(setup.routes.size()), 2});
  }
  setup.planeCount = setup.routes.size();
  (void)testkit::ReplayRasterStream(decoded.commands, setup);
  return 0;
}
