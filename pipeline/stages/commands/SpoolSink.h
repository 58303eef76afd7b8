#pragma once
// The one call of the spool channel that the command resource needs, in the form of
// Spooler::Send: the bytes of one printer command, answering non-zero when the channel accepted
// them and 0 when it refused them. The spool channel implements it.
#include <cstdint>

namespace pipeline {

class SpoolSink {
public:
  virtual ~SpoolSink() = default;
  virtual int32_t Send(const uint8_t* data, int32_t size) = 0;
};

} // namespace pipeline
