// The "websocket" module: `WebSocket.connect(url, options)` to a granted host over ws or wss,
// answering a connection object whose read(), write(data) and close() the connection's actor
// thread carries out.
#pragma once

#include <quickjs.h>

#include "kit/shell/engine/quickjs/engine_error.h"
#include "kit/shell/host/fetch.h"

namespace rizi_vivuz::engine::quickjs::standard::websocket {

struct ConnectOptions {
  fetch::HeaderMap headers;
  static EngineResult<ConnectOptions> from_js(JSContext* ctx, JSValueConst value);
};

// The module's definition, for the runtime's built-in module set.
JSModuleDef* load_module(JSContext* ctx, const char* name);

}  // namespace rizi_vivuz::engine::quickjs::standard::websocket
