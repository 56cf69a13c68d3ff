/*
 * Formats a core failure as readable text and wraps it in an error whose outer message is the
 * method name.
 */
#include "src/mrc/rpc_error.h"

namespace mirvo_app::mrc {

std::string RpcError::text() const {
  const support::json::Value* message = value.find("message");
  std::string out = message && message->is_string() ? *message->as_string() : "core call failed";
  const support::json::Value* data = value.find("data");
  const support::json::Value* hint = data ? data->find("hint") : nullptr;
  if (hint && hint->is_string()) {
    out += " (";
    out += *hint->as_string();
    out += ")";
  }
  return out;
}

std::string RpcError::debug() const { return "RpcError(" + support::json::to_string(value) + ")"; }

support::Error call_error(std::string_view method, RpcError error) {
  // Built in its own statement because the order of evaluating function arguments is not fixed,
  // and `error` is moved in the next one.
  std::string text = error.text();
  return support::Error(std::string(method), support::Error::with(std::move(text), std::move(error)));
}

}  // namespace mirvo_app::mrc
