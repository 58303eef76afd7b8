#include "resource/TrovException.h"

namespace halftone {

const char* TrovExceptionName(TrovResult code) {
  switch (TrovErrorClass(code)) {
    case TROV_ERR_PARAM: return "TROV_ERR_PARAM";
    case TROV_ERR_RESOURCE: return "TROV_ERR_RESOURCE";
    case TROV_ERR_MEMORY: return "TROV_ERR_MEMORY";
    default: return "TROV_ERR_INTERNAL";
  }
}

TrovException::TrovException(TrovResult code) : std::runtime_error(TrovExceptionName(code)), code_(code) {}

} // namespace halftone
