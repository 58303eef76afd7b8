#pragma once
// The exceptions of the packet encoder (namespace htm2). Slicing a band outside its lines throws
// RuntimeError (code 4); an unknown format code throws LogicError (code 0). They never leave the
// pipeline: the spool-type-5 stage runs its sender calls through CatchPacketErrors, which turns
// them into result codes.
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "TrovErrors.h"

namespace htm2 {

inline constexpr int32_t kLogicErrorUnknownFormat = 0;
inline constexpr int32_t kRuntimeErrorOutsideBand = 4;

class Exception : public std::exception {
public:
  Exception(int32_t code, std::string what) : code_(code), what_(std::move(what)) {}
  int32_t Code() const noexcept { return code_; }
  const char* what() const noexcept override { return what_.c_str(); }

private:
  int32_t code_;
  std::string what_;
};

class RuntimeError : public Exception {
public:
  using Exception::Exception;
};

class LogicError : public Exception {
public:
  using Exception::Exception;
};

// The pipeline code an htm2 exception stands for: a caller's bad format is a bad argument, a
// slice outside its band is an internal fault.
inline TrovResult ResultOf(const Exception& e) {
  return dynamic_cast<const LogicError*>(&e) != nullptr ? TROV_ERR_PARAM : TROV_ERR_INTERNAL;
}

// Runs f (returning a TrovResult) and answers its result, or the code of what it threw.
template <typename F>
TrovResult CatchPacketErrors(F&& f) noexcept {
  try {
    return f();
  } catch (const Exception& e) {
    return ResultOf(e);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  } catch (...) {
    return TROV_ERR_INTERNAL;
  }
}

} // namespace htm2
