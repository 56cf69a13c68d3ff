// Host modules: JavaScript modules the embedding application provides in native code, and the
// registry of them a policy offers. A registry is never changed once shared: adding a module
// makes a new registry with the next generation of this thread. Scripts reach a module's
// functions through `dispatch` and `dispatch_async`, which refuse a call made from inside
// another host call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/host_modules/host_value.h"
#include "zoda/base/rc.h"

namespace rizi_vivuz::component_registry {
struct RegisteredComponent;
}

namespace rizi_vivuz::host_modules {

// The pending work of an async host function, shared and type-erased (host_future.h).
struct HostFutureHolder;
using HostFuture = std::shared_ptr<HostFutureHolder>;

using HostFunction = std::shared_ptr<const std::function<HostResult<HostValue>(const HostArguments&)>>;
using AsyncHostFunction = std::shared_ptr<const std::function<HostResult<HostFuture>(const HostArguments&)>>;
using ComponentFactory = std::shared_ptr<const component_registry::RegisteredComponent>;

// One module: its import name, declarations, and its functions, async functions and components.
// A name lives in one of the three maps; registering it again replaces it.
class HostModule {
 public:
  explicit HostModule(std::string name) : name_(std::move(name)) {}

  HostModule function(std::string name, std::function<HostResult<HostValue>(const HostArguments&)> f) &&;
  HostModule async_function(std::string name, std::function<HostResult<HostFuture>(const HostArguments&)> f) &&;
  HostModule component(std::string name, ComponentFactory factory) &&;
  HostModule declarations(std::string text) &&;

  const std::string& name() const { return name_; }
  const std::optional<std::string>& declarations() const { return declarations_; }
  const std::map<std::string, HostFunction, std::less<>>& functions() const { return functions_; }
  const std::map<std::string, AsyncHostFunction, std::less<>>& async_functions() const { return async_functions_; }
  const std::map<std::string, ComponentFactory, std::less<>>& components() const { return components_; }

  // The names of the functions and async functions together, in byte order.
  std::vector<std::string> function_names() const;
  HostResult<ComponentFactory> resolve_component(std::string_view name) const;
  // "HostModule `{module}` has no function `{name}`; it provides: …".
  std::string no_such_function(std::string_view name) const;

  // Refuses the runtime's own module names and declarations that export another set of names
  // than the module registers.
  std::optional<HostError> validate() const;

 private:
  void forget(std::string_view name);

  std::string name_;
  std::optional<std::string> declarations_;
  std::map<std::string, HostFunction, std::less<>> functions_;
  std::map<std::string, AsyncHostFunction, std::less<>> async_functions_;
  std::map<std::string, ComponentFactory, std::less<>> components_;
};

// The next registry generation of this thread; the first is 1.
uint64_t next_generation();

class HostModules {
 public:
  // An empty registry; takes a generation.
  HostModules();

  const std::map<std::string, HostModule, std::less<>>& modules() const { return modules_; }
  uint64_t generation() const { return generation_; }

  // Adds or replaces the module of that name and takes the next generation.
  void insert(HostModule module);
  // The module of that name, or why there is none.
  HostResult<const HostModule*> get(std::string_view name) const;

 private:
  std::map<std::string, HostModule, std::less<>> modules_;
  uint64_t generation_;
};

// The registry of the current policy.
zoda::Rc<HostModules> modules();

// Calls a synchronous host function of the current policy's registry.
HostResult<HostValue> dispatch(std::string_view module, std::string_view function, const HostArguments& arguments);
// Starts an async host function; only starting it counts as being inside a host call.
HostResult<HostFuture> dispatch_async(std::string_view module, std::string_view function,
                                      const HostArguments& arguments);
// Whether a host function runs synchronously on this thread now.
bool in_call();

// Answers kept by the script's side. A synchronous function whose answer stays the same while
// some state of the host keeps its version can tag the answer with that version (never 0); the
// script's side then keeps the converted answer (frozen, arrays copied for each caller) and
// offers its tag on the next call of that function from that script context. A function that
// finds the offered tag still current answers `unchanged()`, and the kept answer is given again.
struct TaggedCall {
  uint64_t offered = 0;  // the tag of the answer the caller keeps; 0: none
  uint64_t tag = 0;      // the tag the function gave its answer; 0: not to be kept
  bool unchanged = false;
};
// `dispatch` with the tags of `call`, which the function reads and sets through the three below.
HostResult<HostValue> dispatch_tagged(std::string_view module, std::string_view function, const HostArguments& arguments,
                                      TaggedCall& call);
// Inside a synchronous host function: the offered tag (0 outside a tagged call).
uint64_t offered_tag();
void tag_answer(uint64_t tag);
// The answer of a function whose offered tag is still current (a null value).
HostValue unchanged();

}  // namespace rizi_vivuz::host_modules
