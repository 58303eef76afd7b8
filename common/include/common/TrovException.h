#pragma once
// The exception that resource loaders and resource access classes (pipeline and halftone module)
// throw inside an operation and catch at its boundary, which returns the code. Its text is the
// name of its code.
#include <new>
#include <stdexcept>

#include "TrovErrors.h"

namespace trov {

class TrovException : public std::domain_error {
public:
  explicit TrovException(TrovResult code);
  TrovResult Code() const noexcept { return code_; }

private:
  TrovResult code_;
};

// "TROV_ERR_PARAM" for TROV_ERR_PARAM; the class name for a code with lower bytes.
const char* TrovErrorName(TrovResult code);

// Runs body, which returns a result code or throws, and gives its code: a TrovException's own,
// TROV_ERR_MEMORY for a failed allocation, TROV_ERR_INTERNAL for anything else.
template <class Body>
TrovResult TrovGuard(Body&& body) noexcept {
  try {
    return body();
  } catch (const TrovException& e) {
    return e.Code();
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  } catch (...) {
    return TROV_ERR_INTERNAL;
  }
}

} // namespace trov
