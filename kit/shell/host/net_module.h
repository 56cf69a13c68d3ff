// The "net" module: plain TCP connections to granted hosts, with socket objects whose read,
// write and close move raw bytes. The reading and the writing side are duplicate handles, each
// under a lock of its own, so one read and one write proceed at once; the connection's own
// handle belongs to close, which shuts both directions down.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "kit/shell/host/tcp_connect.h"
#include "kit/shell/policy/owned_fd.h"

namespace rizi_vivuz::net {

inline constexpr uint64_t default_read_size = 65'536;
inline constexpr uint64_t transfer_limit = 1'048'576;  // one read, one write

// The budget of connecting (resolution included), and the time-out of each read and each write.
struct Timeouts {
  zoda::Duration connect;
  zoda::Duration io;
};
// What `net.connect` uses; tests pass shorter ones.
inline constexpr Timeouts script_timeouts{zoda::Duration::seconds(30), zoda::Duration::seconds(30)};

// One side of a connection: a duplicate handle under its own lock.
struct Half {
  std::mutex lock;
  capability::OwnedFd fd;
};

struct Socket {
  std::shared_ptr<Half> reader;
  std::shared_ptr<Half> writer;
  std::shared_ptr<capability::OwnedFd> control;  // the handle the connection was opened with
};

// The work of the three operations; each blocks and runs on a background thread.
std::expected<Socket, std::string> connect(std::string_view host, uint16_t port,
                                           connect::Resolver resolver = connect::system_resolver,
                                           const Timeouts& timeouts = script_timeouts);
// The bytes of one receive of at most `size`; none at the end of the stream (and at once for a
// size of 0). A time-out running out fails with the system's time-out text.
std::expected<std::optional<std::string>, std::string> read(Half& reader, uint64_t size);
std::expected<void, std::string> write(Half& writer, std::string_view bytes);

// The module's definition, for the runtime's built-in module set.
JSModuleDef* load_module(JSContext* ctx, const char* name);

}  // namespace rizi_vivuz::net
