/*
 * Builds host modules, collects them in a registry and routes script calls by module and function
 * name to native callables. A module is assembled by chaining rvalue methods that each move it
 * along, and a registry keeps it by name and takes a new generation number on insertion. A
 * dispatch fetches the current policy's registry, looks up module and function, and runs the
 * callable with a thread-local flag set, which makes nested dispatches fail instead of run. Tagged
 * dispatch wraps the plain one and publishes the caller's TaggedCall through a second
 * thread-local, so the running function can read and set tags without extra parameters. Failures
 * come back as HostError values that name what is available.
 */
#include "kit/shell/host_modules/host_modules.h"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/core.h>

#include "kit/shell/policy/policy.h"
#include "kit/shell/scope/scope.h"

namespace rizi_vivuz::host_modules {

namespace {

// The runtime's own module names: a script importing one reaches the runtime, never a host module.
constexpr std::array<std::string_view, 17> reserved_module_names = {
    "zoda-deck", "zoda", "dedo-rive", "rari-dodorivod", "rizi-vivuz", "vave-vav", "buffer", "console", "crypto",
    "fs/promises", "net", "os", "path", "process", "url", "websocket", "zlib"};

std::string join_names(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// Plain ASCII ranges, so the result doesn't depend on the locale; a byte of a multi-byte UTF-8
// character ends the name.
bool is_identifier_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// The names exported by "export function", "export declare function" and "export const" lines.
std::vector<std::string> declared_names(std::string_view text) {
  // Each opener ends in a space, so the name starts directly after it. Matching is textual and per
  // line: other export forms, such as "export class", add no name.
  constexpr std::array<std::string_view, 3> openers = {"export function ", "export declare function ",
                                                       "export const "};
  std::vector<std::string> names;
  while (!text.empty()) {
    size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    // Either line-end byte splits, so "\r\n" yields an extra empty line, which matches no opener.
    // Without a line end the rest of the text is the last line, and emptying it ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // On a blank line the search gives npos; taking the smaller of that and the line's size keeps
    // remove_prefix within bounds.
    line.remove_prefix(std::min(line.find_first_not_of(" \t\f\v"), line.size()));
    for (std::string_view opener : openers) {
      if (!line.starts_with(opener)) continue;
      std::string_view rest = line.substr(opener.size());
      size_t length = 0;
      while (length < rest.size() && is_identifier_byte(rest[length])) ++length;
      // For "export function read(path)" the scan stops at the parenthesis after 4 bytes and
      // stores "read".
      names.emplace_back(rest.substr(0, length));
      break;
    }
  }
  return names;
}

// Counted per thread, so registries made on different threads can carry equal generations; compare
// them only within one thread.
thread_local uint64_t t_next_generation = 1;
thread_local bool t_in_call = false;
// The tags of the tagged call running now, if any.
thread_local TaggedCall* t_tagged = nullptr;

// Holds IN_CALL for one synchronous host call, cleared on every way out.
struct InCall {
  // No earlier value is saved: both dispatchers refuse while the flag is set, so this runs only
  // when it is false, and false is the right value to go back to.
  InCall() { t_in_call = true; }
  ~InCall() { t_in_call = false; }
  InCall(const InCall&) = delete;
  InCall& operator=(const InCall&) = delete;
};

HostError reentered(std::string_view module, std::string_view function) {
  return HostError{fmt::format(
      "`{}.{}` was reached from inside another host call: a host function may not call back into the script engine",
      module, function)};
}

}  // namespace

// Keeps a name in at most one of the three maps. Each registering method calls it before moving
// the name into its own map, so a name first given to a function and then to a component ends up
// as a component only.
void HostModule::forget(std::string_view name) {
  if (auto it = functions_.find(name); it != functions_.end()) functions_.erase(it);
  if (auto it = async_functions_.find(name); it != async_functions_.end()) async_functions_.erase(it);
  if (auto it = components_.find(name); it != components_.end()) components_.erase(it);
}

HostModule HostModule::function(std::string name, std::function<HostResult<HostValue>(const HostArguments&)> f) && {
  forget(name);
  // The callable is held behind a shared pointer to const, so copies of the module share one
  // callable, including what it captured.
  functions_.insert_or_assign(std::move(name), std::make_shared<const decltype(f)>(std::move(f)));
  return std::move(*this);
}

HostModule HostModule::async_function(std::string name,
                                      std::function<HostResult<HostFuture>(const HostArguments&)> f) && {
  forget(name);
  async_functions_.insert_or_assign(std::move(name), std::make_shared<const decltype(f)>(std::move(f)));
  return std::move(*this);
}

HostModule HostModule::component(std::string name, ComponentFactory factory) && {
  forget(name);
  components_.insert_or_assign(std::move(name), std::move(factory));
  return std::move(*this);
}

HostModule HostModule::declarations(std::string text) && {
  declarations_ = std::move(text);
  return std::move(*this);
}

// The two maps are sorted separately, so the merged list needs its own sort. No name appears
// twice, because forget() removes it from the other map on registration.
std::vector<std::string> HostModule::function_names() const {
  std::vector<std::string> names;
  names.reserve(functions_.size() + async_functions_.size());
  for (const auto& [name, _] : functions_) names.push_back(name);
  for (const auto& [name, _] : async_functions_) names.push_back(name);
  std::ranges::sort(names);
  return names;
}

HostResult<ComponentFactory> HostModule::resolve_component(std::string_view name) const {
  auto it = components_.find(name);
  if (it == components_.end())
    return std::unexpected(HostError{fmt::format("HostModule `{}` has no component `{}`", name_, name)});
  return it->second;
}

std::string HostModule::no_such_function(std::string_view name) const {
  std::vector<std::string> names = function_names();
  return fmt::format("HostModule `{}` has no function `{}`; it provides: {}", name_, name,
                     names.empty() ? std::string("nothing") : join_names(names));
}

// Returns nullopt when the module is acceptable. The reserved-name check comes first and applies
// even without declarations; a module without them then passes, as there is nothing to compare.
std::optional<HostError> HostModule::validate() const {
  if (std::ranges::find(reserved_module_names, std::string_view(name_)) != reserved_module_names.end()) {
    std::string list;
    for (std::string_view reserved : reserved_module_names) {
      if (!list.empty()) list += ", ";
      list += reserved;
    }
    return HostError{"`" + name_ +
                     "` is one of the runtime's own module names and cannot be registered: a script importing it "
                     "reaches the runtime, never this module. The reserved names are: " +
                     list};
  }
  if (!declarations_) return std::nullopt;
  // Compared by membership in both directions, so order and repeated declarations (overloads)
  // don't matter. Declaring a and b while registering b and c reports c as not declared and a as
  // not registered.
  std::vector<std::string> declared = declared_names(*declarations_);
  std::vector<std::string> registered;
  for (const auto& [name, _] : components_) registered.push_back(name);
  std::ranges::copy(function_names(), std::back_inserter(registered));
  std::vector<std::string> undeclared, unregistered;
  for (const auto& name : registered)
    if (std::ranges::find(declared, name) == declared.end()) undeclared.push_back(name);
  for (const auto& name : declared)
    if (std::ranges::find(registered, name) == registered.end()) unregistered.push_back(name);
  if (undeclared.empty() && unregistered.empty()) return std::nullopt;
  std::string message = "HostModule `" + name_ + "` declares a different set of exports than it registers";
  if (!undeclared.empty()) message += "; registered but not declared: " + join_names(undeclared);
  if (!unregistered.empty()) message += "; declared but not registered: " + join_names(unregistered);
  return HostError{std::move(message)};
}

uint64_t next_generation() { return t_next_generation++; }

HostModules::HostModules() : generation_(next_generation()) {}

void HostModules::insert(HostModule module) {
  // Copied out first because name() refers to a string inside the module that the next line moves
  // from.
  std::string name = module.name();
  modules_.insert_or_assign(std::move(name), std::move(module));
  // Replacing a module also takes a new number, so a changed registry never keeps its old one. On
  // a fresh thread an empty registry has generation 1, and 2 after its first insertion.
  generation_ = next_generation();
}

// The pointer leads into the map: it stays valid when other names are inserted, but not beyond the
// registry's life, so callers hold the registry while using it. An empty registry gets its own
// message, as there are no names to list.
HostResult<const HostModule*> HostModules::get(std::string_view name) const {
  if (auto it = modules_.find(name); it != modules_.end()) return &it->second;
  if (modules_.empty())
    return std::unexpected(HostError{fmt::format(
        "HostModule `{}` is not available: this Host registered none. HostModule access is granted by the embedding "
        "application, with rizi_vivuz::export_module(...).",
        name)});
  std::vector<std::string> names;
  for (const auto& [registered, _] : modules_) names.push_back(registered);
  return std::unexpected(HostError{fmt::format("unknown HostModule `{}`; this Host registered: {}", name, join_names(names))});
}

zoda::Rc<HostModules> modules() { return scope::policy()->modules(); }

bool in_call() { return t_in_call; }

HostResult<HostValue> dispatch(std::string_view module, std::string_view function, const HostArguments& arguments) {
  // Must precede the InCall below, which sets this same flag. Returning here also leaves the outer
  // call's flag set, since no InCall is destroyed on this path.
  if (t_in_call) return std::unexpected(reentered(module, function));
  // A shared handle: a module added during the call does not disturb this one.
  zoda::Rc<HostModules> registry = modules();
  InCall in_call;
  auto found = registry->get(module);
  if (!found) return std::unexpected(std::move(found.error()));
  const auto& functions = (*found)->functions();
  auto it = functions.find(function);
  if (it == functions.end()) return std::unexpected(HostError{(*found)->no_such_function(function)});
  return (*it->second)(arguments);
}

HostResult<HostFuture> dispatch_async(std::string_view module, std::string_view function,
                                      const HostArguments& arguments) {
  if (t_in_call) return std::unexpected(reentered(module, function));
  zoda::Rc<HostModules> registry = modules();
  // Covers the lookup and the function that creates the future, and ends on return. Work that the
  // future does later runs without this flag.
  InCall in_call;
  auto found = registry->get(module);
  if (!found) return std::unexpected(std::move(found.error()));
  const auto& functions = (*found)->async_functions();
  auto it = functions.find(function);
  if (it == functions.end()) return std::unexpected(HostError{(*found)->no_such_function(function)});
  return (*it->second)(arguments);
}

HostResult<HostValue> dispatch_tagged(std::string_view module, std::string_view function, const HostArguments& arguments,
                                      TaggedCall& call) {
  // Reset before the re-entry check, so a refused call doesn't leave the results of an earlier use
  // in the caller's struct. The offered tag is input and stays as given.
  call.tag = 0;
  call.unchanged = false;
  if (t_in_call) return std::unexpected(reentered(module, function));
  // Published only after the re-entry check, so a refused nested call can't redirect the running
  // function's tags to its own struct.
  TaggedCall* outer = std::exchange(t_tagged, &call);
  HostResult<HostValue> answer = dispatch(module, function, arguments);
  t_tagged = outer;
  // An unchanged answer without the tag offered is no answer: the function is given none.
  if (call.unchanged && (call.offered == 0 || !answer)) call.unchanged = false;
  return answer;
}

uint64_t offered_tag() { return t_tagged ? t_tagged->offered : 0; }

// Does nothing under plain dispatch, so a function can tag its answer without knowing how it was
// called. The last tag set wins.
void tag_answer(uint64_t tag) {
  if (t_tagged) t_tagged->tag = tag;
}

// With 7 offered, this sets the flag and makes 7 the answer's tag again, so the kept answer stays
// current. With 0 offered, or outside a tagged call, neither is touched and the null value is an
// ordinary answer; check offered_tag() before relying on this.
HostValue unchanged() {
  if (t_tagged && t_tagged->offered != 0) {
    t_tagged->unchanged = true;
    t_tagged->tag = t_tagged->offered;
  }
  return HostValue();
}

}  // namespace rizi_vivuz::host_modules
