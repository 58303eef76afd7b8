/*
 * Builds an instance in dependency order: the log first, so that load failures can be recorded,
 * then the dictionary, which supplies the calculator type.
 */
#include "InstanceImpl.h"

#include "Except.h"
#include "Logger.h"
#include "ResetDictionary.h"

namespace sorvel {

InstanceImpl::InstanceImpl(std::string path) : resourcePath(std::move(path)) {
  Logger::Global().Init();
  ResetDictionary(resourcePath, dictionary);
  calculator = CreateCalculator(dictionary);
  if (calculator == nullptr) throw Except(SV_ERR_OTHER, msg::kCalculatorCreateFailed);
}

} // namespace sorvel
