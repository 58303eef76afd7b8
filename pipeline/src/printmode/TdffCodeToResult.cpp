/*
 * Converts a resource library code into a pipeline result by choosing a class from the code's
 * upper byte and keeping the code itself in the low bits.
 */
#include "TdffCodeToResult.h"

namespace pipeline {

namespace {

// TROV_ERR_FILE_WRITE has no name of its own among the pipeline's classes.
constexpr TrovResult kFileWriteClass = 0x08000000;

TrovResult ClassOfFamily(TdffResult family) {
  switch (family) {
    case TDFF_ERR_FILE: return TROV_ERR_PMI;
    case TDFF_ERR_FILE_OPEN: return TROV_ERR_FILE_OPEN;
    case TDFF_ERR_FILE_READ: return TROV_ERR_FILE_FORMAT;
    case TDFF_ERR_FILE_WRITE: return kFileWriteClass;
    case TDFF_ERR_ALLOC_MEM: return TROV_ERR_MEMORY; // and TDFF_ERR_MEMORY_ACCESS
    case TDFF_ERR_PARAM: return TROV_ERR_PARAM;
    case TDFF_ERR_INSUFFICENT_BUFFER: return TROV_ERR_BUFFER_SIZE;
    case TDFF_ERR_NOTSUPPORT: return TROV_ERR_PARAM_OUTRANGE;
    // An unlisted family still carries its code, so the detail is not lost.
    default: return TROV_ERR_INTERNAL;
  }
}

} // namespace

TrovResult TdffCodeToResult(TdffResult code) {
  if (code == TDFF_OK) return TROV_OK;
  // A code 0x0203, for example, belongs to family 0x0200 and gives that family's class with
  // 0x00600203 below it.
  return ClassOfFamily(code & 0xFF00) | kTdffModuleNibble | (code & 0xFFFF);
}

} // namespace pipeline
