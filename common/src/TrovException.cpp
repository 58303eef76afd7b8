#include "common/TrovException.h"

namespace trov {

const char* TrovErrorName(TrovResult code) {
  switch (TrovErrorClass(code)) {
    case TROV_OK: return "TROV_OK";
    case TROV_ERR_SEQUENCE: return "TROV_ERR_SEQUENCE";
    case TROV_ERR_BUFFER_SIZE: return "TROV_ERR_BUFFER_SIZE";
    case TROV_ERR_PARAM_OUTRANGE: return "TROV_ERR_PARAM_OUTRANGE";
    case TROV_ERR_PARAM_NOT_SUPPORT: return "TROV_ERR_PARAM_NOT_SUPPORT";
    case TROV_ERR_PMI: return "TROV_ERR_PMI";
    case TROV_ERR_FILE_OPEN: return "TROV_ERR_FILE_OPEN";
    case TROV_ERR_FILE_FORMAT: return "TROV_ERR_FILE_FORMAT";
    case TROV_ERR_MEMORY: return "TROV_ERR_MEMORY";
    case TROV_ERR_PARAM: return "TROV_ERR_PARAM";
    case TROV_ERR_RESOURCE: return "TROV_ERR_RESOURCE";
    case TROV_ERR_SPOOL: return "TROV_ERR_SPOOL";
    default: return "TROV_ERR_INTERNAL";
  }
}

TrovException::TrovException(TrovResult code) : std::domain_error(TrovErrorName(code)), code_(code) {}

} // namespace trov
