// One operation recorded on a description node: a style, a behaviour, a handler, an action, a
// state style or a named slot. Names are interned texts (`intern`), so equal names share one
// address and hash by it.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <variant>

#include "kit/shell/value.h"
#include "zoda/base/shared_string.h"
#include "zoda/base/small_vec.h"

namespace rizi_vivuz::spec {

// The one address for a text, kept for the life of the process. Names of operations come from a
// small vocabulary, so the set stays small.
std::string_view intern(std::string_view name);

using OpArguments = zoda::SmallVec<value::Bridged, 2>;

// The callback index of a handler recorded in a template body before it is bound.
inline constexpr uint64_t UNBOUND_CALLBACK = std::numeric_limits<uint64_t>::max();

struct NullaryStyle {
  uint16_t style = 0;
};
struct ParamStyle {
  std::string_view name;
  OpArguments args;
};
struct BehaviorCall {
  std::string_view name;
  OpArguments args;
};
struct RegisteredCallback {
  std::string_view name;
  // The host-registered component's callback object, shared by copies.
  std::shared_ptr<void> callback;
};
struct Handler {
  uint64_t callback = UNBOUND_CALLBACK;
  std::string_view name;
};
struct ActionHandler {
  uint64_t callback = 0;
  zoda::SharedString action;
};
struct StateStyle {
  uint32_t target = 0;
  std::string_view state;
};
struct Slot {
  uint32_t target = 0;
  std::string_view name;
};

enum class OpKind : uint16_t { NullaryStyle, ParamStyle, BehaviorCall, RegisteredCallback, Handler, ActionHandler, StateStyle, Slot };

struct SpecOp {
  // The alternative's index is the operation's tag.
  std::variant<NullaryStyle, ParamStyle, BehaviorCall, RegisteredCallback, Handler, ActionHandler, StateStyle, Slot> op;

  OpKind kind() const { return static_cast<OpKind>(op.index()); }
  // The argument list of a ParamStyle or BehaviorCall; null for the others.
  OpArguments* arguments();
  // The node a StateStyle or Slot targets; null for the others.
  uint32_t* target();
};

}  // namespace rizi_vivuz::spec
