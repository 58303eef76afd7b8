#pragma once
// The packet stream decoder lives in prndecode, where the picture tool links it too; the tests
// keep their names for it.
#include "prndecode/PacketStreamDecoder.h"

namespace testkit {

using prndecode::DecodedChunk;
using prndecode::DecodedPiece;
using prndecode::DecodedStream;
using prndecode::DecodePacketStream;
using prndecode::DecodePiece;
using prndecode::DecodePlaneLine;
using prndecode::PacketStreamEnd;

} // namespace testkit
