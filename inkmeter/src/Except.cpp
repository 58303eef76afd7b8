/*
 * Logs each exception during construction, using message_ because the parameter has been moved
 * from.
 */
#include "Except.h"

#include "Logger.h"

namespace sorvel {

Except::Except(uint32_t code, std::string message) : message_(std::move(message)), code_(code) {
  Logger::Global().Log(kLogError, msg::kExceptLogLine, code_, message_);
}

} // namespace sorvel
