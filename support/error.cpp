/*
 * Turns operating-system codes into errors and joins a chain of causes into one text, outermost
 * message first.
 */
#include "support/error.h"

#include <cstring>

namespace support {

Error Error::os(int code) { return Error::with(std::strerror(code), OsErrorCode{code}); }

std::string Error::detailed() const {
  std::string out = message_;
  for (const Error* e = cause(); e; e = e->cause()) {
    out += ": ";
    out += e->message_;
  }
  return out;
}

}  // namespace support
