#pragma once
// The printer stream decoder lives in prndecode, where the picture tool links it too; the tests
// keep naming it here.
#include "prndecode/RasterStreamDecoder.h"

namespace testkit {

using prndecode::RasterCommand;
using prndecode::RasterCommandKind;
using prndecode::RasterDataBlock;
using prndecode::RasterStreamDecoder;
using prndecode::RasterStreamDecodeResult;
using prndecode::RasterStreamError;
using prndecode::RasterStreamMessage;
using prndecode::OtherParenCommands;

} // namespace testkit
