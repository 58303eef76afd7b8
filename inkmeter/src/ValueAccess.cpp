/*
 * Moves values between untyped caller buffers and the typed dictionary. The id's type byte selects
 * the element type, and WithElementType runs the matching instantiation of the caller's lambda.
 * The reset and version ids are handled before that step and never reach the typed path.
 */
#include "ValueAccess.h"

#include <algorithm>
#include <cstring>

#include "Except.h"
#include "ResetDictionary.h"

namespace sorvel {

namespace {

// Calls fn.template operator()<T>() with the element type of the id's type byte.
template <typename Fn>
SvResult WithElementType(SvParamId id, Fn&& fn) {
  switch (SvParamElementType(id)) {
    case SvElementType::Int32: return fn.template operator()<int32_t>();
    case SvElementType::Char: return fn.template operator()<char>();
    case SvElementType::Float32: return fn.template operator()<float>();
    case SvElementType::Float64: return fn.template operator()<double>();
    case SvElementType::Int64: return fn.template operator()<int64_t>();
    case SvElementType::None: break;
  }
  // None and unlisted type bytes both end here.
  throw InvalidArgument(msg::kUnknownParamId, id);
}

} // namespace

SvResult SetValue(InstanceImpl& instance, SvParamId id, const void* data, int32_t num) {
  if (id == SVIDS32_SV_PARAM_RESET) {
    // Values set earlier are dropped before the reload; data and num are ignored for this id.
    instance.dictionary.Clear();
    ResetDictionary(instance.resourcePath, instance.dictionary);
    return SV_OK;
  }
  return WithElementType(id, [&]<typename T>() {
    instance.dictionary.Set(id, static_cast<const T*>(data), static_cast<int64_t>(num));
    return SV_OK;
  });
}

SvResult GetValue(InstanceImpl& instance, SvParamId id, void* buf, int32_t* num) {
  if (id == SVIDS32_SV_VERSION) {
    // Without a buffer or room for one element, nothing is written and the result is still SV_OK.
    if (buf != nullptr && num != nullptr && *num >= 1) {
      const int32_t version = kSvSdkVersion;
      std::memcpy(buf, &version, sizeof version);
      *num = 1;
    }
    return SV_OK;
  }
  return WithElementType(id, [&]<typename T>() {
    // The count is both the capacity and the answer, so it must be there; a negative capacity
    // has no meaning for a buffer.
    if (num == nullptr) throw InvalidArgument(std::string(msg::kNullValueCount));
    if (buf != nullptr && *num < 0) throw InvalidArgument(msg::kNegativeCapacity, *num);
    const std::vector<T>* values = instance.dictionary.Get<T>(id);
    // An absent value is an answer of zero elements, not an error.
    if (values == nullptr) {
      *num = 0;
      return SV_OK;
    }
    if (buf != nullptr) {
      // The copy stops at the capacity but the count reports the full size: five values with room
      // for three copies three and answers 5. A null buffer therefore works as a size query.
      const size_t copied = std::min(values->size(), static_cast<size_t>(*num));
      std::memcpy(buf, values->data(), copied * sizeof(T));
    }
    *num = static_cast<int32_t>(values->size());
    return SV_OK;
  });
}

} // namespace sorvel
