#pragma once
// What the halftone module's resource loader and resource access classes throw inside an
// operation; each operation catches it at its boundary and returns the code. Its text is the
// code's name ("TROV_ERR_PARAM", "TROV_ERR_RESOURCE", "TROV_ERR_MEMORY").
#include <new>
#include <stdexcept>

#include "TrovErrors.h"

namespace halftone {

class TrovException : public std::runtime_error {
public:
  explicit TrovException(TrovResult code);
  TrovResult Code() const noexcept { return code_; }

private:
  TrovResult code_;
};

const char* TrovExceptionName(TrovResult code);

// Runs body (returning a code or throwing) and gives its code: a TrovException's own,
// TROV_ERR_MEMORY for a failed allocation, TROV_ERR_INTERNAL for any other exception.
template <class Body>
TrovResult CatchTrov(Body&& body) noexcept {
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

} // namespace halftone
