#include "kit/shell/host/websocket.h"

#include <algorithm>

#include <fmt/core.h>

#include "kit/shell/engine/quickjs/conversions.h"
#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/host/background.h"
#include "kit/shell/host/directory_listing.h"
#include "kit/shell/host/host_natives.h"
#include "kit/shell/host/script_json.h"
#include "kit/shell/host/websocket_actor.h"
#include "kit/shell/url/url.h"

namespace rizi_vivuz::engine::quickjs::standard::websocket {

namespace {

namespace actor = rizi_vivuz::websocket;

constexpr std::string_view refused_names[] = {"host", "cookie", "upgrade", "connection", "authorization",
                                              "proxy-authorization"};

JSValue throw_type(JSContext* ctx, std::string_view text) {
  throw_type_error(ctx, text);
  return JS_EXCEPTION;
}

std::unexpected<EngineError> refuse(JSContext* ctx, std::string_view text) {
  return std::unexpected(throw_type_error(ctx, text));
}

actor::Connection& connection_of(JSValueConst data) { return *static_cast<actor::Connection*>(host::held(data).get()); }

// Hands the command to the actor; a refused one is answered at once with the refusal.
void enqueue(actor::Connection& connection, actor::Command command) {
  std::optional<std::string> refused = connection.queue->offer(command);
  if (!refused) return;
  if (command.kind == actor::Command::Kind::Read) connection.read_flag->store(false);
  command.completion->settle(std::unexpected(std::move(*refused)));
}

JSValue socket_write(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int, JSValue* data) {
  ServeApplication serve(ctx);
  JSValueConst value = argc > 0 ? argv[0] : JS_UNDEFINED;
  actor::IncomingMessage message;
  if (JS_IsString(value)) {
    auto text = string_argument(ctx, value);
    if (!text) return JS_EXCEPTION;
    message.bytes = std::move(*text);
  } else {
    message.binary = true;
    switch (host::uint8_array_bytes(ctx, value, message.bytes)) {
      case host::BytesOf::Bytes: break;
      case host::BytesOf::Failed: return JS_EXCEPTION;
      case host::BytesOf::Detached: return throw_type(ctx, "WebSocket.write(data) received a detached Uint8Array");
      case host::BytesOf::NotUint8Array: return throw_type(ctx, "WebSocket.write(data) expects a string or Uint8Array");
    }
  }
  if (message.bytes.size() > actor::message_limit) {
    throw_range_error(ctx, fmt::format("WebSocket write exceeded the {} byte limit", actor::message_limit));
    return JS_EXCEPTION;
  }
  host::ActorCompletion completion;
  JSValue promise = host::start_actor(ctx, "WebSocket.write(data)", completion);
  if (JS_IsException(promise)) return promise;
  enqueue(connection_of(data[0]), {actor::Command::Kind::Send, std::move(message), std::move(completion)});
  return promise;
}

JSValue socket_read(JSContext* ctx, JSValueConst, int, JSValueConst*, int, JSValue* data) {
  ServeApplication serve(ctx);
  actor::Connection& connection = connection_of(data[0]);
  bool expected = false;
  if (!connection.read_flag->compare_exchange_strong(expected, true))
    return throw_type(ctx, "WebSocket.read() already has an outstanding read");
  host::ActorCompletion completion;
  JSValue promise = host::start_actor(ctx, "WebSocket.read()", completion);
  if (JS_IsException(promise)) {
    connection.read_flag->store(false);
    return promise;
  }
  enqueue(connection, {actor::Command::Kind::Read, {}, std::move(completion)});
  return promise;
}

JSValue socket_close(JSContext* ctx, JSValueConst, int, JSValueConst*, int, JSValue* data) {
  ServeApplication serve(ctx);
  host::ActorCompletion completion;
  JSValue promise = host::start_actor(ctx, "WebSocket.close()", completion);
  if (JS_IsException(promise)) return promise;
  enqueue(connection_of(data[0]), {actor::Command::Kind::Close, {}, std::move(completion)});
  return promise;
}

JSValue connection_object(JSContext* ctx, std::shared_ptr<actor::Connection> connection) {
  JSValue holder = host::holder_object(ctx, std::move(connection));
  if (JS_IsException(holder)) return holder;
  JSValue object = JS_NewObject(ctx);
  struct Member {
    const char* name;
    JSCFunctionData* function;
    int length;
  } members[] = {{"write", &socket_write, 1}, {"read", &socket_read, 0}, {"close", &socket_close, 0}};
  bool ok = !JS_IsException(object);
  for (const Member& m : members) {
    if (!ok) break;
    JSValue fn = JS_NewCFunctionData(ctx, m.function, m.length, 0, 1, &holder);
    ok = !JS_IsException(fn) && JS_SetPropertyStr(ctx, object, m.name, fn) >= 0;
  }
  JS_FreeValue(ctx, holder);
  if (!ok) {
    JS_FreeValue(ctx, object);
    return JS_EXCEPTION;
  }
  return object;
}

JSValue websocket_connect(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  auto text = string_argument(ctx, argc > 0 ? argv[0] : JS_UNDEFINED);
  if (!text) return JS_EXCEPTION;
  auto options = ConnectOptions::from_js(ctx, argc > 1 ? argv[1] : JS_UNDEFINED);
  if (!options) return JS_EXCEPTION;
  std::optional<url::Url> parsed = url::parse(*text);
  if (!parsed) return throw_type(ctx, fmt::format("invalid WebSocket URL: `{}` is not an absolute URL", *text));
  if (parsed->scheme() != "ws" && parsed->scheme() != "wss")
    return throw_type(ctx, "WebSocket.connect(url) expects a ws:// or wss:// URL");
  bool secure = parsed->scheme() == "wss";
  std::string host = parsed->host().value_or("");
  uint16_t port = parsed->port().value_or(secure ? 443 : 80);
  if (!host::capabilities().host_allowed(host))
    return throw_type(ctx, fmt::format("network access to `{}` is not granted; add it to capabilities.network.hosts", host));
  std::string target(parsed->path());
  if (target.empty()) target = "/";
  if (parsed->query()) target += "?" + *parsed->query();
  actor::OpenRequest request{std::move(host), port, secure, std::move(target), std::move(options->headers)};
  return host::start_blocking(ctx, "WebSocket.connect(url)", [request = std::move(request)]() mutable -> host::Outcome {
    auto connection = actor::open(std::move(request));
    if (!connection) return std::unexpected(std::move(connection.error()));
    return host::ToScript([connection = std::move(*connection)](JSContext* c) mutable {
      return connection_object(c, std::move(connection));
    });
  });
}

int evaluate_websocket(JSContext* ctx, JSModuleDef* module) {
  JSValue object = JS_NewObject(ctx);
  if (JS_IsException(object)) return -1;
  if (JS_SetPropertyStr(ctx, object, "connect", JS_NewCFunction(ctx, &websocket_connect, "connect", 2)) < 0) {
    JS_FreeValue(ctx, object);
    return -1;
  }
  return JS_SetModuleExport(ctx, module, "WebSocket", object);
}

}  // namespace

EngineResult<ConnectOptions> ConnectOptions::from_js(JSContext* ctx, JSValueConst value) {
  ConnectOptions out;
  if (JS_IsUndefined(value) || JS_IsNull(value)) return out;
  if (!JS_IsObject(value)) return refuse(ctx, "WebSocket.connect(url, options) expects an object with headers");
  std::string unknown;
  if (!host::only_key(ctx, value, "headers", unknown)) return std::unexpected(EngineError::exception());
  if (!unknown.empty())
    return refuse(ctx, fmt::format("unknown option `{}` for WebSocket.connect(url, options); expected headers", unknown));
  static constexpr fetch::HeaderRules rules{
      "WebSocket.connect(url, options)",
      [](std::string_view lowered) {
        return std::ranges::find(refused_names, lowered) != std::end(refused_names) ||
               (lowered.size() >= 14 && lowered.starts_with("sec-websocket-"));
      },
      "WebSocket.connect(url, options).headers may not set handshake-control or credential header `{}`",
      "WebSocket.connect(url, options).headers expects a plain object of string values",
      "WebSocket.connect received an invalid header name",
      "WebSocket.connect(url, options).headers expects string header values",
      "WebSocket.connect received an invalid header value"};
  JSValue headers = JS_GetPropertyStr(ctx, value, "headers");
  if (JS_IsException(headers)) return std::unexpected(EngineError::exception());
  auto map = fetch::parse_header_object(ctx, headers, rules);
  JS_FreeValue(ctx, headers);
  if (!map) return std::unexpected(map.error());
  out.headers = std::move(*map);
  return out;
}

JSModuleDef* load_module(JSContext* ctx, const char* name) {
  JSModuleDef* module = JS_NewCModule(ctx, name, &evaluate_websocket);
  if (!module || JS_AddModuleExport(ctx, module, "WebSocket") < 0) return nullptr;
  return module;
}

}  // namespace rizi_vivuz::engine::quickjs::standard::websocket
