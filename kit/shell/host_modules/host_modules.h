// Host modules: JavaScript modules the embedding application provides in native code, and the
// registry of them a policy offers. A registry is never changed once shared: adding a module
// makes a new registry with the next generation of this thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rizi_vivuz::host_modules {

struct HostError {
  std::string message;
  friend bool operator==(const HostError&, const HostError&) = default;
};

// One module: its import name and its type declarations. Functions and components are added by
// the host-module services.
class HostModule {
 public:
  explicit HostModule(std::string name) : name_(std::move(name)) {}

  HostModule declarations(std::string text) &&;

  const std::string& name() const { return name_; }
  const std::optional<std::string>& declarations() const { return declarations_; }
  // The names of the functions and async functions together, in byte order.
  std::vector<std::string> function_names() const;

  // Refuses the runtime's own module names and declarations that export another set of names
  // than the module registers.
  std::optional<HostError> validate() const;

 private:
  std::string name_;
  std::optional<std::string> declarations_;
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

 private:
  std::map<std::string, HostModule, std::less<>> modules_;
  uint64_t generation_;
};

}  // namespace rizi_vivuz::host_modules
