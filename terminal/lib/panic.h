#pragma once
// The library's last resort for states it cannot repair: writes "panic: <message>" to
// standard error and traps. Nothing is unwound and no stack trace is printed.
#include <string_view>

namespace terminal::lib {

[[noreturn]] void panic(std::string_view message);

}  // namespace terminal::lib
