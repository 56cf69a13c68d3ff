// One sync job: a read (doc.get) or a write (doc.set) of a machine's document.
#include <algorithm>

#include "src/mirror_sync/mirror_sync.h"
#include "src/mrc/core.h"
#include "src/mrc/rpc_error.h"

namespace mirvo_app::mirror_sync {

namespace {

using support::json::Value;

// Both calls share these parameters. The local machine, whose name is empty, is sent as a default
// value rather than as an empty string.
Value round_params(std::string_view machine) {
  Value params = Value::object();
  params.set("name", document_name);
  params.set("on", machine.empty() ? Value() : Value(machine));
  return params;
}

// The `kind` the core put in a refusal's `data`, when the failure is such a refusal.
std::optional<std::string> round_refusal_kind(const support::Error& error) {
  // Each step may find nothing: a failure of another type carries no `RpcError`, and a refusal may
  // lack `data` or a textual `kind`. The empty result equals no kind name, so callers can compare
  // it directly.
  const mrc::RpcError* rpc = error.find<mrc::RpcError>();
  if (!rpc) return std::nullopt;
  const Value* data = rpc->value.find("data");
  const Value* kind = data ? data->find("kind") : nullptr;
  const std::string* text = kind ? kind->as_string() : nullptr;
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace

// The split decides what the slot does next: `apply` holds a Blocked slot until a fresh read is
// asked for, while a Failed one is tried again at the next pass. A conflict has to be picked out
// before this call, since here it would end as Failed.
Outcome rpc_error(const support::Error& error) {
  const std::optional<std::string> kind = round_refusal_kind(error);
  const bool blocked = kind == "needs_login" || kind == "needs_update";
  return Outcome::failure(blocked ? Outcome::Kind::Blocked : Outcome::Kind::Failed, error.detailed());
}

std::expected<Copy, Outcome> read(const mrc::Core& core, std::string_view machine, int64_t budget_ms) {
  auto reply = core.call_timeout("doc.get", round_params(machine), budget_ms);
  if (!reply) return std::unexpected(rpc_error(reply.error()));
  Copy copy;
  // A machine without a document yet answers without a value.
  if (const Value* value = reply->find("value"); value && !value->is_null()) {
    auto document = mirror::Document::deserialize(*value);
    if (!document)
      return std::unexpected(Outcome::failure(Outcome::Kind::Invalid,
                                              "Cannot read this machine's layout: " + document.error().to_string()));
    copy.document = std::move(*document);
  }
  // The version is required even when no document came, because the next write has to name it as
  // its base.
  const Value* version = reply->find("version");
  std::optional<uint64_t> number = version ? version->as_u64() : std::nullopt;
  if (!number) return std::unexpected(Outcome::failure(Outcome::Kind::Invalid, "Layout document has no version"));
  copy.version = *number;
  return copy;
}

Finished round_timeout(const mrc::Core& core, Work work, int64_t budget_ms) {
  // Taken before the first call so that both calls of a conflict share one budget: if the write
  // uses 7'500 of 10'000 ms, the read after it gets 2'500.
  const int64_t deadline_ns = support::monotonic_ns() + budget_ms * 1'000'000;
  Finished out{std::move(work.machine), {}};

  if (!work.document) {
    auto copy = read(core, out.machine, budget_ms);
    out.outcome = copy ? Outcome::with_copy(Outcome::Kind::Loaded, std::move(*copy)) : std::move(copy.error());
    return out;
  }

  Value params = round_params(out.machine);
  params.set("version", static_cast<unsigned long long>(work.version));
  // The document itself stays in `work`, to be handed back with its new version once the write is
  // accepted.
  params.set("value", work.document->serialize());
  auto reply = core.call_timeout("doc.set", std::move(params), budget_ms);
  if (reply) {
    const Value* version = reply->find("version");
    if (std::optional<uint64_t> number = version ? version->as_u64() : std::nullopt)
      out.outcome = Outcome::with_copy(Outcome::Kind::Saved, Copy{std::move(*work.document), *number});
    else
      out.outcome = Outcome::failure(Outcome::Kind::Invalid, "Layout write returned no version");
    return out;
  }
  if (round_refusal_kind(reply.error()) == "conflict") {
    // Another screen wrote first: show the core's copy, read with what is left of the budget.
    const int64_t left_ms = std::max<int64_t>(0, (deadline_ns - support::monotonic_ns()) / 1'000'000);
    auto copy = read(core, out.machine, left_ms);
    // If this read fails, its own failure replaces the conflict; the slot then counts as not
    // loaded and must read before it may write again.
    out.outcome = copy ? Outcome::with_copy(Outcome::Kind::Conflict, std::move(*copy)) : std::move(copy.error());
    return out;
  }
  out.outcome = rpc_error(reply.error());
  return out;
}

}  // namespace mirvo_app::mirror_sync
