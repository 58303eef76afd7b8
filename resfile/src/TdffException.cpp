/*
 * Carries a result code as an exception, with TdffErrorName supplying the text by default.
 */
#include "resfile/TdffException.h"

TdffException::TdffException(TdffResult code) : std::domain_error(TdffErrorName(code)), code_(code) {}

TdffException::TdffException(TdffResult code, const char* text) : std::domain_error(text), code_(code) {}

void TdffThrow(TdffResult code) { throw TdffException(code); }
