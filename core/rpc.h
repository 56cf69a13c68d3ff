// JSON-RPC answers of the core: a result, or an error object whose `message` a person can read
// and whose `data` says what kind of failure it was (`kind`) and what to do (`hint`).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.h"

namespace mirvo_core::rpc {

using Json = support::json::Value;

// The standard codes, and one for everything the core itself refuses.
inline constexpr int parse_error = -32700;
inline constexpr int invalid_request = -32600;
inline constexpr int method_not_found = -32601;
inline constexpr int invalid_params_code = -32602;
inline constexpr int refused = -32000;

struct Failure {
  std::string message;
  std::string kind;  // "not_found", "finished", "conflict", "invalid_params", ...
  std::string hint;  // empty: none
  int code = refused;

  // {"code", "message", "data": {"kind", "hint"}}
  Json to_json() const;
};

using Result = std::expected<Json, Failure>;

Failure invalid_params(std::string message);

// {"jsonrpc": "2.0", "id": id, "result": result}
std::string reply(const Json& id, Json result);
std::string error_reply(const Json& id, const Failure& failure);

// Readers of one member of a params object. A member that is absent or null is "not given";
// one of the wrong type is an invalid_params failure naming it.
std::expected<std::optional<std::string>, Failure> text(const Json& params, std::string_view name);
std::expected<std::string, Failure> required_text(const Json& params, std::string_view name);
std::expected<std::optional<uint64_t>, Failure> unsigned_number(const Json& params, std::string_view name);
std::expected<std::optional<bool>, Failure> flag(const Json& params, std::string_view name);
// An object whose members are all texts.
std::expected<std::optional<Json>, Failure> text_map(const Json& params, std::string_view name);

}  // namespace mirvo_core::rpc
