/*
 * Builds JSON-RPC replies as text and reads single members out of a request's params. The readers
 * share one lookup, so an absent member and a null one both come back as an empty optional, while
 * a wrong type comes back as a Failure that error_reply can send as it stands.
 */
#include "core/rpc.h"

namespace mirvo_core::rpc {

namespace {

Failure rpc_wrong_type(std::string_view name, std::string_view expected) {
  return invalid_params("`" + std::string(name) + "` must be " + std::string(expected));
}

const Json* rpc_given(const Json& params, std::string_view name) {
  const Json* value = params.find(name);
  return value && !value->is_null() ? value : nullptr;
}

}  // namespace

Json Failure::to_json() const {
  Json out = Json::object();
  out.set("code", code);
  out.set("message", message);
  Json data = Json::object();
  data.set("kind", kind);
  // The kind is sent with every failure, but an empty hint leaves its key out instead of sending
  // an empty text.
  if (!hint.empty()) data.set("hint", hint);
  out.set("data", std::move(data));
  return out;
}

Failure invalid_params(std::string message) {
  return Failure{std::move(message), "invalid_params", "", invalid_params_code};
}

std::string reply(const Json& id, Json result) {
  Json out = Json::object();
  out.set("jsonrpc", "2.0");
  out.set("id", id);
  out.set("result", std::move(result));
  return support::json::to_string(out);
}

std::string error_reply(const Json& id, const Failure& failure) {
  Json out = Json::object();
  out.set("jsonrpc", "2.0");
  out.set("id", id);
  out.set("error", failure.to_json());
  return support::json::to_string(out);
}

std::expected<std::optional<std::string>, Failure> text(const Json& params, std::string_view name) {
  const Json* value = rpc_given(params, name);
  if (!value) return std::optional<std::string>();
  if (!value->is_string()) return std::unexpected(rpc_wrong_type(name, "a text"));
  return *value->as_string();
}

std::expected<std::string, Failure> required_text(const Json& params, std::string_view name) {
  auto value = text(params, name);
  if (!value) return std::unexpected(value.error());
  // Two layers are checked: the outer one for a wrong type, the inner one for a member not given.
  // An empty text counts as given and passes.
  if (!*value) return std::unexpected(invalid_params("missing `" + std::string(name) + "`"));
  return std::move(**value);
}

std::expected<std::optional<uint64_t>, Failure> unsigned_number(const Json& params, std::string_view name) {
  const Json* value = rpc_given(params, name);
  if (!value) return std::optional<uint64_t>();
  if (std::optional<uint64_t> n = value->as_u64()) return n;
  return std::unexpected(rpc_wrong_type(name, "a whole number of at least 0"));
}

std::expected<std::optional<bool>, Failure> flag(const Json& params, std::string_view name) {
  const Json* value = rpc_given(params, name);
  if (!value) return std::optional<bool>();
  // The test is whether a value is there, not what it is, so a given false is returned as false.
  if (std::optional<bool> b = value->as_bool()) return b;
  return std::unexpected(rpc_wrong_type(name, "true or false"));
}

std::expected<std::optional<Json>, Failure> text_map(const Json& params, std::string_view name) {
  const Json* value = rpc_given(params, name);
  if (!value) return std::optional<Json>();
  const Json::Object* members = value->as_object();
  if (!members) return std::unexpected(rpc_wrong_type(name, "an object of texts"));
  // One member that is not a text refuses the whole map: for name env and {"A": 1} the failure
  // names env.A. An empty object passes.
  for (const support::json::Member& m : *members)
    if (!m.value.is_string())
      return std::unexpected(invalid_params("`" + std::string(name) + "." + m.key + "` must be a text"));
  return *value;
}

}  // namespace mirvo_core::rpc
