/*
 * Prints a message to standard error and then traps, using a stack buffer and raw `write` calls so
 * that it needs neither the heap nor stdio.
 */
#include "terminal/lib/panic.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace terminal::lib {
namespace {

void panic_write_all(const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = ::write(STDERR_FILENO, data, len);
    if (n < 0) {
      // A signal only interrupted the write, so it is retried; other errors give up on the output,
      // and `panic` still reaches its trap.
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
}

}  // namespace

void panic(std::string_view message) {
  static constexpr std::string_view prefix = "panic: ";
  char buf[256];
  // With 7 prefix bytes and the newline, messages up to 248 bytes fit.
  if (prefix.size() + message.size() + 1 <= sizeof buf) {
    // One write, so the line is not torn apart by other threads' output.
    std::memcpy(buf, prefix.data(), prefix.size());
    std::memcpy(buf + prefix.size(), message.data(), message.size());
    buf[prefix.size() + message.size()] = '\n';
    panic_write_all(buf, prefix.size() + message.size() + 1);
  } else {
    panic_write_all(prefix.data(), prefix.size());
    panic_write_all(message.data(), message.size());
    panic_write_all("\n", 1);
  }
  __builtin_trap();
}

}  // namespace terminal::lib
