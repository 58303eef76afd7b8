#pragma once
// The module's exceptions. Each carries the code that an export returns for it; every one is
// written to the log when it is made.
#include <fmt/format.h>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "inkmeter/SvResults.h"

namespace sorvel {

class Except : public std::exception {
public:
  Except(uint32_t code, std::string message);
  const char* what() const noexcept override { return message_.c_str(); }
  uint32_t Code() const noexcept { return code_; }

private:
  std::string message_;
  uint32_t code_;
};

// A finished text, or a format text with at least one argument.
template <SvResult kCode>
class CodedExcept : public Except {
public:
  explicit CodedExcept(std::string message) : Except(kCode, std::move(message)) {}
  template <typename First, typename... Rest>
  CodedExcept(std::string_view format, const First& first, const Rest&... rest)
      : Except(kCode, fmt::format(fmt::runtime(format), first, rest...)) {}
};

class InvalidArgument : public CodedExcept<SV_ERR_ARGUMENT> {
public:
  using CodedExcept::CodedExcept;
};

class InvalidResource : public CodedExcept<SV_ERR_RESOURCE> {
public:
  using CodedExcept::CodedExcept;
};

} // namespace sorvel
