#pragma once
// The exception that carries a TDFF code inside the library and the classes built on it. It never
// leaves a public operation: TdffGuard turns it (and anything else thrown) into the code returned.
#include <new>
#include <stdexcept>

#include "resfile/TdffErrors.h"

class TdffException : public std::domain_error {
public:
  // The text is the name of the code.
  explicit TdffException(TdffResult code);
  TdffException(TdffResult code, const char* text);
  TdffResult Code() const noexcept { return code_; }

private:
  TdffResult code_;
};

[[noreturn]] void TdffThrow(TdffResult code);
inline void TdffCheck(TdffResult code) {
  if (code != TDFF_OK) TdffThrow(code);
}

// Runs body, which returns a TDFF code or throws, and gives its code: a TdffException's own code, a
// failed allocation TDFF_ERR_ALLOC_MEM, anything else TDFF_ERR_UNKNOWN.
template <class Body>
TdffResult TdffGuard(Body&& body) noexcept {
  try {
    return body();
  } catch (const TdffException& e) {
    return e.Code();
  } catch (const std::bad_alloc&) {
    return TDFF_ERR_ALLOC_MEM;
  } catch (...) {
    return TDFF_ERR_UNKNOWN;
  }
}
