// `mirvo-core connect`: a bridge between this process's standard input and output and the
// server of this environment, which it starts when none answers. Clients (the application, the
// command line) talk to the server through it; bridges come and go, the server stays.
#pragma once

#include <expected>
#include <string>

namespace mirvo_core::bridge {

// Relays until either side ends; the exit status.
int run();

// A connected socket to the server, started first when needed. The error says why not.
[[nodiscard]] std::expected<int, std::string> connect_or_start();

}  // namespace mirvo_core::bridge
