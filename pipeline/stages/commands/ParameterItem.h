#pragma once
// The current value of a pipeline parameter, fetched through the value callback at every size
// query and every write, so a value stored after loading reaches the printer as it is at send
// time.
#include <cstdint>

#include "CommandItem.h"
#include "ParamTypes.h"

namespace pipeline {

struct ParameterItemFields {
  int32_t id = 0;
  int32_t length = 0; // byte strings: the fixed or maximum length, 0 = none
  uint8_t padFlag = 0;
  uint8_t padByte = 0;
};

class ParameterItem final : public CommandItem {
public:
  ParameterItem(const CommandItemHeader& header, const ParameterItemFields& fields, void* valueContext,
                GetValueCallback valueFunc)
      : CommandItem(header), fields_(fields), valueContext_(valueContext), valueFunc_(valueFunc) {}

  int32_t GetSize() const override;
  int32_t Write(uint8_t* out, int64_t room) const override;

private:
  struct Value {
    int32_t count = 0;
    void* data = nullptr;
    int32_t elementSize = 0;
    int32_t type = 0;
  };
  Value Query() const;
  int32_t SizeOf(const Value& v) const;
  // Bytes of the value a byte string takes: the element bytes, without a string's final NUL.
  int64_t StringBytes(const Value& v) const;
  bool PadsEmpty() const { return Optional() == 1 && fields_.padFlag == 1; }

  ParameterItemFields fields_;
  void* valueContext_;
  GetValueCallback valueFunc_;
};

} // namespace pipeline
