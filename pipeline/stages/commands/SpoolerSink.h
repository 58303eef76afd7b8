#pragma once
// The spool channel as the command resource's sink: each command goes to Spooler::Send.
#include <cstdint>

#include "SpoolSink.h"
#include "Spooler.h"

namespace pipeline {

class SpoolerSink final : public SpoolSink {
public:
  explicit SpoolerSink(Spooler& spooler) : spooler_(spooler) {}
  // A negative size is refused rather than sent as a huge unsigned length.
  int32_t Send(const uint8_t* data, int32_t size) override {
    return size < 0 ? 0 : spooler_.Send(data, static_cast<uint32_t>(size));
  }

private:
  Spooler& spooler_;
};

} // namespace pipeline
