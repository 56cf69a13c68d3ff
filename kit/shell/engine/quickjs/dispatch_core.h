// The one skeleton every event delivery to a script handler follows, shared by the dispatchers of
// dispatch.cpp and dispatch_registered.cpp: a frame of the handler's owner, one entry into the
// handler's own engine context, its payload and `cx`, the call, and the drain of the runtime's
// jobs while the frame is open. Private to the dispatchers.
#pragma once

#include <quickjs.h>

#include <optional>
#include <string>
#include <string_view>

#include "kit/shell/engine/quickjs/kept.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scope/scope.h"
#include "zoda/base/callback.h"
#include "zoda/base/small_vec.h"

namespace rizi_vivuz::engine::quickjs::dispatch {

inline constexpr std::string_view TARGET = "rizi_vivuz::engine::quickjs";

// A handler found and found current: what its frame speaks for.
struct Delivery {
  Kept function;
  std::optional<scope::ViewHandle> view;
  scope::PolicyRef policy;
  runtime::ApplicationGenerationRef application_generation;  // empty: none
};

// The arguments of one call; they go with it.
class CallArguments {
 public:
  explicit CallArguments(JSContext* ctx) : ctx_(ctx) {}
  ~CallArguments() {
    for (JSValue v : values_) JS_FreeValue(ctx_, v);
  }
  CallArguments(const CallArguments&) = delete;
  CallArguments& operator=(const CallArguments&) = delete;

  // Takes the value, or the failure of making it.
  EngineResult<void> push(EngineResult<JSValue> value) {
    if (!value) return std::unexpected(std::move(value.error()));
    values_.push_back(*value);
    return {};
  }
  int count() const { return static_cast<int>(values_.size()); }
  JSValue* data() { return values_.data(); }

 private:
  JSContext* ctx_;
  zoda::SmallVec<JSValue, 4> values_;
};

// Builds the payload arguments, in the handler's order, inside the engine.
using BuildPayload = zoda::FnRef<EngineResult<void>(JSContext*, CallArguments&)>;
// Reads the handler's result inside the engine (most handlers' is discarded).
using ReadResult = zoda::FnRef<EngineResult<void>(JSContext*, JSValueConst)>;

enum class Discard : uint8_t { Superseded, Retired, Released };

// Looks the callback up and checks its build and owner; `app` reads the owner view's policy.
std::expected<Delivery, Discard> find(ShellRuntime& runtime, uint64_t callback, zoda::App& app);
// "{label} callback {id} belongs to a superseded render pass" and its two siblings; the
// component texts say "render" for "render pass".
std::string discard_text(Discard discard, std::string_view label, uint64_t callback);

// The frame (an event's unless told otherwise), the call through the handler's own context, then (when `drain`) the
// drain inside the frame. The error is the engine's description of the failure, or the
// runtime's recorded failure.
Result<void> deliver(ShellRuntime& runtime, const Delivery& delivery, zoda::Window& window, zoda::App& app,
                     BuildPayload payload, std::optional<ReadResult> read = std::nullopt, bool drain = true,
                     scope::Phase phase = scope::Phase::Event);

// Logs a failed delivery as "error in {label} handler: {error}" and notes it as its
// application's fault.
void log_failure(ShellRuntime& runtime, const Delivery& delivery, std::string_view label, const Result<void>& outcome);

}  // namespace rizi_vivuz::engine::quickjs::dispatch
