// What a script may import. Every import is first resolved (importer name and specifier give a
// module name) and then loaded (the name gives source text or a native module) by one chain of
// members, asked in this order: the registered-component module, the standard modules, the
// shell's own modules, the host modules, and last the files of the loaded applications.
//
// Application files get names tagged with the module generation of their load ("…/main.js?v=3"),
// so every load evaluates its own copy, and a file resolves only while its load is registered.
// A resolved file must lie, after every link is followed, under its package root (the
// application's folder or one of its dependencies), and it is read beneath that root by the
// confined opener, so a link swapped in after the check cannot bring in an outside file.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"
#include "zoda/base/rc.h"

namespace rizi_vivuz::engine::quickjs {

// Module files are UTF-8 and at most this large.
inline constexpr uint64_t module_size_limit = 8u * 1024u * 1024u;

// The module names of the two built-in sets, in chain order.
inline constexpr std::string_view standard_module_names[] = {"buffer", "console", "crypto",  "fs/promises",
                                                             "net",    "os",      "path",    "process",
                                                             "url",    "websocket", "zlib"};
inline constexpr std::string_view shell_module_names[] = {"zoda-deck", "zoda", "dedo-rive", "rizi-vivuz", "vave-vav"};

// Exports of the native shell modules, read from the prelude's `__zoda` object when evaluated.
std::span<const char* const> zoda_module_exports();       // "zoda-deck", "zoda"
std::span<const char* const> zoda_base_module_exports();  // "dedo-rive"
std::span<const char* const> zoda_fps_module_exports();   // "vave-vav"

struct Dependency {
  std::filesystem::path root;
  std::filesystem::path entry;  // the file the bare dependency name imports
};

// The modules of one application load.
struct ApplicationModules {
  std::filesystem::path root;
  std::map<std::string, Dependency, std::less<>> dependencies;
  uint32_t generation = 0;
};

using ApplicationModulesList = zoda::RefCell<std::vector<ApplicationModules>>;

// Keeps one load's entry in the shared list; when the last holder goes the entry goes, and the
// load's files no longer resolve.
class ApplicationModuleRegistration {
 public:
  ApplicationModuleRegistration(std::filesystem::path root, zoda::Rc<ApplicationModulesList> list, uint32_t generation)
      : root_(std::move(root)), list_(std::move(list)), generation_(generation) {}
  ~ApplicationModuleRegistration();
  ApplicationModuleRegistration(const ApplicationModuleRegistration&) = delete;
  ApplicationModuleRegistration& operator=(const ApplicationModuleRegistration&) = delete;

  uint32_t generation() const { return generation_; }

 private:
  std::filesystem::path root_;
  zoda::Rc<ApplicationModulesList> list_;
  uint32_t generation_;
};

// Module results carry the message the import throws.
template <class T>
using ModuleResult = std::expected<T, std::string>;

// The last member of both chains: the files of the registered application loads.
class AppModules {
 public:
  AppModules(zoda::Rc<ApplicationModulesList> list, zoda::Rc<uint32_t> generation)
      : list_(std::move(list)), generation_(std::move(generation)) {}

  // A new load's entry under the next module generation.
  ModuleResult<zoda::Rc<ApplicationModuleRegistration>> register_application(
      std::filesystem::path root, std::map<std::string, Dependency, std::less<>> dependencies);

  // The tagged name `name` imported from `base` names, or the import's message.
  ModuleResult<std::string> resolve(std::string_view base, std::string_view name) const;
  // The source text of a tagged name, read beneath its package root.
  ModuleResult<std::string> source(std::string_view name) const;

  // The file path of a module name: the text before its first "?v=".
  static std::string_view untag(std::string_view name);
  static std::string tag(const std::filesystem::path& file, uint32_t generation);

  const zoda::Rc<ApplicationModulesList>& list() const { return list_; }

 private:
  zoda::Rc<ApplicationModulesList> list_;
  zoda::Rc<uint32_t> generation_;
};

// The text of a module file, at most 8 MiB of UTF-8, or why not.
std::expected<std::string, support::Error> read_module_source(const std::filesystem::path& path);
// The same for `relative` opened beneath the folder `root_fd`; `path` names it in messages.
std::expected<std::string, support::Error> read_module_source_beneath(int root_fd, std::string_view relative,
                                                                       const std::filesystem::path& path);

// A member of both chains that a neighbouring part provides (the host modules).
class ModuleChainMember {
 public:
  virtual ~ModuleChainMember() = default;
  // The module name, or nullopt to pass `name` on.
  virtual std::optional<std::string> resolve(JSContext* ctx, std::string_view base, std::string_view name) = 0;
  // nullopt passes `name` on; nullptr fails the import with the exception the member threw.
  virtual std::optional<JSModuleDef*> load(JSContext* ctx, std::string_view name) = 0;
};

// The resolver and loader chains of one engine runtime.
class ModuleChains {
 public:
  // `component_module_name` empty: no component is registered.
  ModuleChains(std::string component_module_name, std::string component_module_source);

  // Installs both chains as the runtime's module name normaliser and loader.
  void install(JSRuntime* runtime);
  void set_host_modules(std::unique_ptr<ModuleChainMember> member) { host_modules_ = std::move(member); }

  AppModules& applications() { return applications_; }

  // The chains themselves; null with an exception pending in `ctx` when the import fails.
  char* resolve(JSContext* ctx, const char* base, const char* name);
  JSModuleDef* load(JSContext* ctx, const char* name);

 private:
  std::string component_name_;
  std::string component_source_;
  std::unique_ptr<ModuleChainMember> host_modules_;
  AppModules applications_;
};

}  // namespace rizi_vivuz::engine::quickjs
