/*
 * Gives scripts plain TCP sockets by putting blocking system calls on background threads and
 * turning their results into script values afterwards. net_connect checks the host against the
 * caller's capabilities, connect opens the connection and splits it into three handles, and
 * socket_object ties each script method to the handle it needs. Reads and writes each take the
 * lock of their own side, while close takes none, so it can end a transfer that is still blocked.
 * The background part never touches the script context; it returns a maker that is run later with
 * one.
 */
#include "kit/shell/host/net_module.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include <fmt/core.h>

#include "kit/shell/engine/quickjs/conversions.h"
#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/host/background.h"
#include "kit/shell/host/host_natives.h"
#include "kit/shell/host/script_json.h"

namespace rizi_vivuz::net {

namespace {

namespace qjs = engine::quickjs;

std::string os_text(int code) { return std::strerror(code); }
// A blocking socket answers "try again" only when its time-out ran out: said as such.
std::string transfer_error(int code) { return os_text(code == EAGAIN || code == EWOULDBLOCK ? ETIMEDOUT : code); }

void set_timeouts(int fd, zoda::Duration timeout) {
  // For 1.5 seconds, 1,500,000,000 nanoseconds become 1,500,000 microseconds, split into 1 second
  // and 500,000 microseconds. The system reads an all-zero timeval as no time-out, so a duration
  // below 1,000 nanoseconds would set none.
  const int64_t micros = timeout.nanos / 1'000;
  timeval tv{static_cast<time_t>(micros / 1'000'000), static_cast<suseconds_t>(micros % 1'000'000)};
  // A failure only leaves the stream without its time-out.
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// What each socket function holds: its half, or the control handle.
struct HandleBox {
  std::shared_ptr<Half> half;
  std::shared_ptr<capability::OwnedFd> control;
};

// The reference depends on the holder object inside the function's data. Work that outlives the
// call must therefore copy the shared pointer out of the box, as read and write do.
HandleBox& box_of(JSValueConst data) { return *static_cast<HandleBox*>(qjs::host::held(data).get()); }

JSValue throw_type(JSContext* ctx, std::string_view text) {
  qjs::throw_type_error(ctx, text);
  return JS_EXCEPTION;
}

JSValue socket_read(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int, JSValue* data) {
  qjs::ServeApplication serve(ctx);
  uint64_t size = default_read_size;
  if (argc > 0 && !JS_IsUndefined(argv[0])) {
    auto n = qjs::whole_argument(ctx, argv[0], qjs::MAX_EXACT_WHOLE);
    if (!n) return JS_EXCEPTION;
    size = *n;
  }
  // Checked before any work starts, because read allocates a buffer of the full requested size.
  if (size > transfer_limit) {
    qjs::throw_range_error(ctx, fmt::format("socket read exceeded the {} byte limit", transfer_limit));
    return JS_EXCEPTION;
  }
  // The captured half keeps the handle open while the read runs, even if the script lets go of the
  // socket object meanwhile.
  return qjs::host::start_blocking(ctx, "socket.read(size)", [half = box_of(data[0]).half, size]() -> qjs::host::Outcome {
    auto chunk = read(*half, size);
    if (!chunk) return std::unexpected(std::move(chunk.error()));
    return qjs::host::ToScript([chunk = std::move(*chunk)](JSContext* c) mutable {
      // The end of the stream reaches the script as null, and received bytes as a Uint8Array.
      return chunk ? qjs::host::uint8_array(c, std::move(*chunk)) : JS_NULL;
    });
  });
}

JSValue socket_write(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int, JSValue* data) {
  qjs::ServeApplication serve(ctx);
  auto text = qjs::string_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
  if (!text) return JS_EXCEPTION;
  // The limit counts the bytes of the converted text, not its characters.
  if (text->size() > transfer_limit) {
    qjs::throw_range_error(ctx, fmt::format("socket write exceeded the {} byte limit", transfer_limit));
    return JS_EXCEPTION;
  }
  return qjs::host::start_blocking(ctx, "socket.write(data)",
                                   [half = box_of(data[0]).half, bytes = std::move(*text)]() -> qjs::host::Outcome {
                                     auto written = write(*half, bytes);
                                     if (!written) return std::unexpected(std::move(written.error()));
                                     return qjs::host::ToScript([](JSContext*) { return JS_UNDEFINED; });
                                   });
}

// Runs at once on the calling thread and takes no lock. Shutting down acts on the connection
// behind all three handles, so a receive blocked on the reader's duplicate returns. The handles
// themselves are not closed here; they stay with their owners.
JSValue socket_close(JSContext*, JSValueConst, int, JSValueConst*, int, JSValue* data) {
  ::shutdown(box_of(data[0]).control->get(), SHUT_RDWR);  // errors change nothing for the script
  return JS_UNDEFINED;
}

JSValue socket_object(JSContext* ctx, Socket socket) {
  JSValue object = JS_NewObject(ctx);
  if (JS_IsException(object)) return object;
  struct Member {
    const char* name;
    JSCFunctionData* function;
    int length;
    HandleBox box;
  } members[] = {
      {"write", &socket_write, 1, {std::move(socket.writer), nullptr}},
      {"read", &socket_read, 1, {std::move(socket.reader), nullptr}},
      {"close", &socket_close, 0, {nullptr, std::move(socket.control)}},
  };
  for (Member& m : members) {
    // Each function gets a holder of its own, so it keeps just the handle it works on.
    JSValue holder = qjs::host::holder_object(ctx, std::make_shared<HandleBox>(std::move(m.box)));
    if (JS_IsException(holder)) {
      JS_FreeValue(ctx, object);
      return holder;
    }
    // The new function takes its own reference to the holder, so the local one is released right
    // after, whether or not this succeeded.
    JSValue fn = JS_NewCFunctionData(ctx, m.function, m.length, 0, 1, &holder);
    JS_FreeValue(ctx, holder);
    if (JS_IsException(fn) || JS_SetPropertyStr(ctx, object, m.name, fn) < 0) {
      JS_FreeValue(ctx, object);
      return JS_EXCEPTION;
    }
  }
  return object;
}

JSValue net_connect(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  qjs::ServeApplication serve(ctx);
  auto host = qjs::string_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
  if (!host) return JS_EXCEPTION;
  auto port = qjs::u16_argument(ctx, argc > 1 ? argv[1] : JS_UNDEFINED);
  if (!port) return JS_EXCEPTION;
  // Grants are matched in lower case, so Example.COM is looked up as example.com. Only ASCII
  // letters are folded, and the connection itself uses the host as it was given.
  std::string lowered = *host;
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (!qjs::host::capabilities().host_allowed(lowered))
    return throw_type(ctx, fmt::format("network access to `{}` is not granted; add it to capabilities.network.hosts", lowered));
  return qjs::host::start_blocking(ctx, "net.connect(host, port)",
                                   [h = std::move(*host), p = *port]() -> qjs::host::Outcome {
                                     auto socket = connect(h, p);
                                     if (!socket) return std::unexpected(std::move(socket.error()));
                                     // The script object can only be made with a context, so the
                                     // connected socket travels inside the maker until then.
                                     return qjs::host::ToScript([s = std::move(*socket)](JSContext* c) mutable {
                                       return socket_object(c, std::move(s));
                                     });
                                   });
}

int evaluate_net(JSContext* ctx, JSModuleDef* module) {
  JSValue object = JS_NewObject(ctx);
  if (JS_IsException(object)) return -1;
  JSValue connect_fn = JS_NewCFunction(ctx, &net_connect, "connect", 2);
  // Setting a property and setting an export each consume one reference, hence the duplicate: the
  // same function is both the named export and a member of the default object.
  if (JS_IsException(connect_fn) || JS_SetPropertyStr(ctx, object, "connect", JS_DupValue(ctx, connect_fn)) < 0 ||
      JS_SetModuleExport(ctx, module, "connect", connect_fn) < 0) {
    JS_FreeValue(ctx, object);
    return -1;
  }
  return JS_SetModuleExport(ctx, module, "default", object);
}

}  // namespace

std::expected<Socket, std::string> connect(std::string_view host, uint16_t port, connect::Resolver resolver,
                                           const Timeouts& timeouts) {
  std::string label = fmt::format("{}:{}", host, port);
  auto connected = connect::connect_tcp(host, port, timeouts.connect, label, resolver);
  if (!connected) return std::unexpected(connected.error().message());
  // Only borrowed: the connection result owns this descriptor until it moves into the control
  // handle at the end.
  int fd = connected->socket.get();
  // Time-outs belong to the socket and not to the descriptor, so setting them once, before
  // duplicating, covers both halves.
  set_timeouts(fd, timeouts.io);
  Socket socket;
  socket.reader = std::make_shared<Half>();
  // The duplicate takes the lowest free number and is closed when the process executes another
  // program. A failed call gives -1, which the next line detects while errno still holds the
  // reason.
  socket.reader->fd.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!socket.reader->fd) return std::unexpected(fmt::format("cloning {} for reads failed: {}", label, os_text(errno)));
  socket.writer = std::make_shared<Half>();
  socket.writer->fd.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!socket.writer->fd) return std::unexpected(fmt::format("cloning {} for writes failed: {}", label, os_text(errno)));
  socket.control = std::make_shared<capability::OwnedFd>(std::move(connected->socket));
  return socket;
}

std::expected<std::optional<std::string>, std::string> read(Half& reader, uint64_t size) {
  // A receive of nothing would wait for data it cannot take: nothing reads as the end at once.
  if (size == 0) return std::optional<std::string>();
  std::string buffer(static_cast<size_t>(size), '\0');
  // Held across the blocking receive, so a second read on this socket waits for its turn and takes
  // the bytes that follow.
  std::lock_guard lock(reader.lock);
  ssize_t n = 0;
  // A signal can interrupt the receive before any data has arrived; that is no failure, so it is
  // tried again.
  do {
    n = ::recv(reader.fd.get(), buffer.data(), buffer.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return std::unexpected("socket read failed: " + transfer_error(errno));
  if (n == 0) return std::optional<std::string>();
  buffer.resize(static_cast<size_t>(n));
  // With 65,536 bytes asked for and 1,000 received, 1,000 is below 32,768 and the spare memory is
  // given back.
  if (buffer.size() < size / 2) buffer.shrink_to_fit();  // the answer keeps only what arrived
  return std::optional<std::string>(std::move(buffer));
}

std::expected<void, std::string> write(Half& writer, std::string_view bytes) {
  // Held for the whole loop, so the bytes of two writes cannot mix even when one needs several
  // sends.
  std::lock_guard lock(writer.lock);
  while (!bytes.empty()) {
    // Without this flag, sending to a closed connection would raise SIGPIPE, which ends the
    // process by default; with it the send fails with an error. The time-out applies to each send,
    // not to the whole write.
    ssize_t n = ::send(writer.fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected("socket write failed: " + transfer_error(errno));
    }
    // A send may take only a part: if 60,000 of 100,000 bytes go out, the loop continues with the
    // last 40,000. An error after that leaves the first part already sent.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

JSModuleDef* load_module(JSContext* ctx, const char* name) {
  JSModuleDef* module = JS_NewCModule(ctx, name, &evaluate_net);
  // QuickJS needs the export names declared before the module is evaluated, and evaluate_net later
  // sets exactly these two.
  if (!module || JS_AddModuleExport(ctx, module, "connect") < 0 || JS_AddModuleExport(ctx, module, "default") < 0)
    return nullptr;
  return module;
}

}  // namespace rizi_vivuz::net
