// TCP connections to a host name and port within one deadline. Names are resolved on a small
// pool shared by the whole process (two threads, at most 64 waiting jobs), the caller waiting no
// longer than its deadline; the resolved addresses are then tried in order.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/policy/owned_fd.h"
#include "support/error.h"
#include "zoda/async/time.h"

namespace rizi_vivuz::connect {

struct Address {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// Host and port to socket addresses; the error text is the resolver's reason. Runs on a
// resolver thread.
using Resolver = std::expected<std::vector<Address>, std::string> (*)(const std::string& host, uint16_t port);

// The operating system's resolver (getaddrinfo), in the order it answers.
std::expected<std::vector<Address>, std::string> system_resolver(const std::string& host, uint16_t port);

struct Connected {
  capability::OwnedFd socket;  // blocking, close-on-exec
  zoda::Instant deadline;      // the call's start plus its time-out
};

// Connects to `host`:`port` within `timeout`. `label` names the target in the failure texts
// ("resolving {label} timed out", "connecting to {label} failed: ..."). Blocking: call it from a
// background thread. Tests pass their own resolver.
std::expected<Connected, support::Error> connect_tcp(std::string_view host, uint16_t port, zoda::Duration timeout,
                                                     std::string_view label, Resolver resolver = system_resolver);

}  // namespace rizi_vivuz::connect
