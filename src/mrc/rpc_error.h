// A failure the core reported for a call: its whole JSON-RPC `error` value.
#pragma once

#include <string>
#include <string_view>

#include "support/error.h"
#include "support/json.h"

namespace mirvo_app::mrc {

struct RpcError {
  support::json::Value value;

  // The `message` member when it is a string, else "core call failed"; then " (<hint>)" when
  // `data` is an object with a string `hint`.
  std::string text() const;
  // "RpcError(<value as compact JSON>)".
  std::string debug() const;
};

// The error a call returns for a core failure: the method name as message, the RpcError as its
// cause, so the detailed form reads "<method>: <text>" and callers find<RpcError>() in it.
support::Error call_error(std::string_view method, RpcError error);

}  // namespace mirvo_app::mrc
