#pragma once
// The per-instance dictionary of typed arrays keyed by parameter id. A stored array is never
// empty; its element type is the one it was stored with, whatever the id's type byte says.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

#include "Logger.h"
#include "inkmeter/SvParamId.h"
#include "inkmeter/SvResults.h"

namespace sorvel {

using ParamValue = std::variant<std::vector<int32_t>, std::vector<uint8_t>, std::vector<char>, std::vector<float>,
                                std::vector<double>, std::vector<int64_t>>;

template <typename T>
concept ParamElement = std::is_same_v<T, int32_t> || std::is_same_v<T, uint8_t> || std::is_same_v<T, char> ||
                       std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, int64_t>;

class ParamDict {
public:
  virtual ~ParamDict() = default;

  // Stores num elements copied from data under id, replacing any earlier entry; null data or num 0
  // erases the entry. A negative num throws std::length_error before anything changes.
  template <ParamElement T>
  void Set(SvParamId id, const T* data, int64_t num) {
    Logger::Global().Log(kLogTrace, msg::kSetTraceLine, id, static_cast<const void*>(data),
                         static_cast<uint64_t>(num));
    if (num < 0) throw std::length_error("negative element count");
    if (data == nullptr || num == 0) {
      values_.erase(id);
      return;
    }
    values_.insert_or_assign(id, ParamValue(std::vector<T>(data, data + num)));
  }

  // The id's array when it is stored with element type T, else null. Unsigned 8-bit entries are
  // stored but never read.
  template <ParamElement T>
    requires(!std::is_same_v<T, uint8_t>)
  const std::vector<T>* Get(SvParamId id) const {
    auto it = values_.find(id);
    return it == values_.end() ? nullptr : std::get_if<std::vector<T>>(&it->second);
  }

  // The first element of the id's array of type T, or fallback when there is none.
  template <ParamElement T>
  T FirstOr(SvParamId id, T fallback) const {
    const std::vector<T>* values = Get<T>(id);
    return values != nullptr ? values->front() : fallback;
  }

  void Clear() { values_.clear(); }
  size_t Size() const { return values_.size(); }
  bool operator==(const ParamDict& other) const { return values_ == other.values_; }

private:
  std::map<SvParamId, ParamValue> values_;
};

} // namespace sorvel
