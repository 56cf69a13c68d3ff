#include "kit/shell/host_modules/host_modules.h"

#include <algorithm>
#include <array>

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

bool is_identifier_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// The names exported by "export function", "export declare function" and "export const" lines.
std::vector<std::string> declared_names(std::string_view text) {
  constexpr std::array<std::string_view, 3> openers = {"export function ", "export declare function ",
                                                       "export const "};
  std::vector<std::string> names;
  while (!text.empty()) {
    size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    line.remove_prefix(std::min(line.find_first_not_of(" \t\f\v"), line.size()));
    for (std::string_view opener : openers) {
      if (!line.starts_with(opener)) continue;
      std::string_view rest = line.substr(opener.size());
      size_t length = 0;
      while (length < rest.size() && is_identifier_byte(rest[length])) ++length;
      names.emplace_back(rest.substr(0, length));
      break;
    }
  }
  return names;
}

thread_local uint64_t t_next_generation = 1;

}  // namespace

HostModule HostModule::declarations(std::string text) && {
  declarations_ = std::move(text);
  return std::move(*this);
}

std::vector<std::string> HostModule::function_names() const { return {}; }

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
  std::vector<std::string> declared = declared_names(*declarations_);
  std::vector<std::string> registered = function_names();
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
  std::string name = module.name();
  modules_.insert_or_assign(std::move(name), std::move(module));
  generation_ = next_generation();
}

}  // namespace rizi_vivuz::host_modules
