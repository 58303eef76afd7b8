#pragma once
// The replay onto ink planes lives in prndecode beside the decoder; the tests keep naming it here.
#include "prndecode/RasterStreamReplay.h"
#include "testkit/RasterStreamDecoder.h"

namespace testkit {

using prndecode::InkRoute;
using prndecode::RasterExtent;
using prndecode::RasterPlane;
using prndecode::RasterReplayResult;
using prndecode::RasterReplaySetup;
using prndecode::MeasureRasterStream;
using prndecode::ReplayRasterStream;

} // namespace testkit
