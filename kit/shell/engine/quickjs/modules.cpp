/*
 * Decides what each import specifier names and supplies the module for it. ModuleChains is the
 * engine's entry point: its resolve step turns a specifier into a full module name, and its load
 * step later receives that name and compiles or declares the module. Application files are named
 * by canonical path plus a generation tag, and the tag is how a nested import finds its way back
 * to the application load it belongs to. AppModules keeps the list of loads and the generation
 * counter, and a registration object withdraws its entry when destroyed. Files are read only
 * through size, file-type and UTF-8 checks.
 */
#include "kit/shell/engine/quickjs/modules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>

#include <fmt/core.h>

#include "kit/shell/policy/confined.h"
#include "kit/shell/host/standard_modules.h"
#include "support/text.h"

namespace rizi_vivuz::engine::quickjs {

namespace fs = std::filesystem;

namespace {

// Separates a file's path from its load's generation, as in "/apps/one/main.js?v=3". The same file
// loaded under another generation has another name, so the engine treats it as a separate module.
constexpr std::string_view version_tag = "?v=";

// Each name here is declared as an export and looked up on `__zoda` at evaluation; one that
// `__zoda` lacks is exported as undefined, without an error.
constexpr const char* zoda_exports[] = {"View", "div", "svg", "image", "list", "uniform_list", "PathBuilder", "Background"};

constexpr const char* zoda_base_exports[] = {
    "h_flex",      "v_flex",          "Button",         "Link",           "Checkbox",
    "Switch",      "Tabs",            "Tab",            "Progress",       "ProgressTrack",
    "ProgressIndicator", "Avatar",    "AvatarImage",    "AvatarFallback", "Pagination",
    "pagination_items",  "CalendarState", "Accordion",  "AccordionItem",  "AccordionHeader",
    "AccordionPanel",    "AccordionTrigger", "Radio",   "Toggle",         "RadioGroup",
    "ToggleGroup", "Table",           "TableHeader",    "TableBody",      "TableRow",
    "TableHead",   "TableCell",       "TableCaption",   "h_resizable",    "v_resizable",
    "resizable_panel", "Collapsible", "Popover",        "HoverCard",      "Popup",
    "Select",      "Combobox",        "DatePicker",     "Scrollbar",      "v_virtual_list",
    "h_virtual_list", "VirtualListScrollHandle", "Input", "InputState",   "NumberInput",
    "Editor",      "EditorState",     "Textarea",       "TextView",       "TextareaState",
    "SliderState", "Slider",          "SliderTrack",    "SliderIndicator", "SliderThumb",
    "OtpState",    "OtpInput",        "DockArea",       "dock_area",      "dock_content",
    "set_theme"};
// Adding or removing an export means changing this number too, so a name cannot drop out of the
// table unnoticed.
static_assert(std::size(zoda_base_exports) == 66);

constexpr const char* zoda_fps_exports[] = {"fps_monitor", "show_fps_monitor", "hide_fps_monitor", "fps_monitor_visible"};

bool is_standard_module(std::string_view name) {
  return std::ranges::find(standard_module_names, name) != std::end(standard_module_names);
}

// The components of `root` begin `path`; a trailing separator of either adds nothing.
bool has_prefix(const fs::path& path, const fs::path& root) {
  // Comparing whole components keeps "/apps/one-more" out of "/apps/one", which a plain text
  // prefix would let in. The comparison is lexical, so ".." and links must have been resolved
  // beforehand.
  auto p = path.begin();
  for (const fs::path& component : root) {
    if (component.empty()) continue;
    if (p == path.end() || *p != component) return false;
    ++p;
  }
  return true;
}

// Measures how deep a root lies: "/apps/one" and "/apps/one/" both count 3, the leading "/" being
// a component of its own.
size_t component_count(const fs::path& path) {
  return static_cast<size_t>(std::ranges::count_if(path, [](const fs::path& c) { return !c.empty(); }));
}

// A root as the kernel sees it; containment is decided on canonical paths on both sides.
fs::path canonical_root(const fs::path& root) {
  std::error_code ec;
  fs::path canonical = fs::canonical(root, ec);
  // A root that cannot be resolved, for instance because it does not exist, is still tidied of "."
  // and ".." so it can be compared.
  return ec ? root.lexically_normal() : canonical;
}

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// What a file that is not a regular one is, for refusals.
const char* file_kind(mode_t mode) {
  return S_ISFIFO(mode)   ? "a FIFO"
         : S_ISSOCK(mode) ? "a socket"
         : S_ISCHR(mode)  ? "a character device"
         : S_ISBLK(mode)  ? "a block device"
         : S_ISDIR(mode)  ? "a directory"
                          : "a special file";
}

// What a path that exists but can never be a module's file is (a FIFO, a socket, a device); none
// for a regular file, a folder or nothing at all.
std::optional<std::string> special_file(const fs::path& path) {
  // stat follows links, so a link to a FIFO is reported as a FIFO. A failed stat gives none, and
  // the caller then reports the module as not found.
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return std::nullopt;
  return file_kind(info.st_mode);
}

// The decimal u32 after the last "?v=": an optional "+", then digits only.
std::optional<uint32_t> tagged_generation(std::string_view name) {
  size_t at = name.rfind(version_tag);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view digits = name.substr(at + version_tag.size());
  // The plus sign is removed by hand because from_chars does not accept one.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Both tests are needed: "7x" parses as 7 but stops before the end, and 4294967296 is all digits
  // but does not fit in 32 bits.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Serves the error message only; which names really are built in is decided by
// ModuleChains::resolve and load.
std::string builtin_list() {
  std::string list;
  for (std::string_view name : {"zoda-deck", "zoda", "dedo-rive", "rizi-vivuz", "vave-vav", "rari-dodorivod"}) {
    if (!list.empty()) list += ", ";
    list += fmt::format("`{}`", name);
  }
  return list;
}

// What a file that is not a regular one is, for the refusal.
std::optional<std::string> not_regular(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return std::nullopt;
  return fmt::format("it is {}, not a regular file", file_kind(info.st_mode));
}

// A path that could not be opened for reading, refused as a socket when it is one (a socket
// cannot be opened at all), else with the opener's error.
support::Error unopenable(const std::string& reading, support::Error error, int probe_fd) {
  struct stat info{};
  // The probe is an O_PATH descriptor, which can be examined even where the file cannot be opened
  // for reading. A regular file, or a probe that failed too (-1), keeps the opener's error.
  if (probe_fd >= 0 && fstat(probe_fd, &info) == 0)
    if (auto kind = not_regular(info)) return support::Error(reading, support::Error(std::move(*kind)));
  return support::Error(reading, std::move(error));
}

// Read only when it is a regular file: a FIFO or a device would make the loader wait or read
// for ever. Files are opened without blocking, so a FIFO with no writer opens and is refused here.
std::expected<std::string, support::Error> read_open_module(capability::OwnedFd fd, const fs::path& path) {
  const std::string reading = "reading module " + path.string();
  struct stat info{};
  // The open descriptor is examined, not the path, so the type and size belong to the very file
  // that is read below.
  if (fstat(fd.get(), &info) != 0) return std::unexpected(support::Error::os(errno));
  if (auto kind = not_regular(info)) return std::unexpected(support::Error(reading, support::Error(std::move(*kind))));
  // The reported size is checked before the buffer is allocated from it.
  if (static_cast<uint64_t>(info.st_size) > module_size_limit)
    return std::unexpected(
        support::Error(fmt::format("module `{}` is {} bytes, over the {}-byte limit", path.string(), info.st_size, module_size_limit)));
  // One byte past the limit tells a file that grew while it was read.
  std::string text(static_cast<size_t>(info.st_size) + 1, '\0');
  size_t got = 0;
  for (;;) {
    // A file of 100 bytes gets a buffer of 101: one read fills 100, the next returns 0 and the
    // loop ends without growing. If the buffer does fill, it doubles, up to one byte past the
    // limit; filling even that ends the loop, and the file is refused below.
    if (got == text.size()) {
      if (text.size() > module_size_limit) break;
      text.resize(std::min<size_t>(text.size() * 2, module_size_limit + 1));
    }
    ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0) {
      // A read interrupted by a signal has delivered nothing, so it is simply tried again.
      if (errno == EINTR) continue;
      return std::unexpected(support::Error(reading, support::Error::os(errno)));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got > module_size_limit)
    return std::unexpected(
        support::Error(fmt::format("module `{}` grew over the {}-byte limit", path.string(), module_size_limit)));
  // Drops the unused tail of the buffer, which would otherwise reach the compiler as NUL
  // characters.
  text.resize(got);
  if (!support::text::is_utf8(text))
    return std::unexpected(support::Error(reading, support::Error("stream did not contain valid UTF-8")));
  return text;
}

void throw_message(JSContext* ctx, std::string_view message) {
  JSValue error = JS_NewError(ctx);
  // If the error object cannot be made, the engine's own exception is already pending and stands
  // in for the message.
  if (JS_IsException(error)) return;
  JS_SetPropertyStr(ctx, error, "message", JS_NewStringLen(ctx, message.data(), message.size()));
  JS_Throw(ctx, error);
}

// The engine frees a resolved name with its own allocator, so the name has to be allocated there
// too. On failure this gives null with an exception pending.
char* engine_copy(JSContext* ctx, std::string_view text) { return js_strndup(ctx, text.data(), text.size()); }

JSModuleDef* compile_module(JSContext* ctx, const std::string& name, const std::string& source) {
  // The source is only compiled here; the engine links and evaluates it later. The name given is
  // what the module's own imports arrive with as their base.
  JSValue compiled = JS_Eval(ctx, source.c_str(), source.size(), name.c_str(), JS_EVAL_TYPE_MODULE | JS_EVAL_FLAG_COMPILE_ONLY);
  if (JS_IsException(compiled)) return nullptr;
  auto* module = static_cast<JSModuleDef*>(JS_VALUE_GET_PTR(compiled));
  // The context keeps its own hold on a compiled module, so releasing this value leaves the
  // returned pointer valid.
  JS_FreeValue(ctx, compiled);
  return module;
}

// A native module: its exports are declared now and read from `__zoda` when it is evaluated.
template <std::span<const char* const> (*Exports)()>
int evaluate_shell_module(JSContext* ctx, JSModuleDef* module) {
  JSValue global = JS_GetGlobalObject(ctx);
  JSValue zoda = JS_GetPropertyStr(ctx, global, "__zoda");
  JS_FreeValue(ctx, global);
  if (JS_IsException(zoda)) return -1;
  if (!JS_IsObject(zoda)) {
    JS_FreeValue(ctx, zoda);
    throw_message(ctx, "the shell's modules need the global `__zoda` object, which is missing");
    return -1;
  }
  for (const char* name : Exports()) {
    JSValue value = JS_GetPropertyStr(ctx, zoda, name);
    // JS_SetModuleExport takes over `value` even when it fails, so only `zoda` is left to release.
    if (JS_IsException(value) || JS_SetModuleExport(ctx, module, name, value) < 0) {
      JS_FreeValue(ctx, zoda);
      return -1;
    }
  }
  JS_FreeValue(ctx, zoda);
  return 0;
}

std::span<const char* const> no_exports() { return {}; }

template <std::span<const char* const> (*Exports)()>
JSModuleDef* declare_shell_module(JSContext* ctx, const char* name) {
  // The engine's init callback is a plain function pointer with no room for data, so the export
  // list is bound in as a template argument. That also ensures the names declared below are the
  // ones set at evaluation; setting an undeclared export would fail.
  JSModuleDef* module = JS_NewCModule(ctx, name, &evaluate_shell_module<Exports>);
  if (!module) return nullptr;
  for (const char* export_name : Exports())
    if (JS_AddModuleExport(ctx, module, export_name) < 0) return nullptr;
  return module;
}

// The standard modules have no exports yet; importing one succeeds and gives nothing.
int evaluate_standard_module(JSContext*, JSModuleDef*) { return 0; }

}  // namespace

std::span<const char* const> zoda_module_exports() { return zoda_exports; }
std::span<const char* const> zoda_base_module_exports() { return zoda_base_exports; }
std::span<const char* const> zoda_fps_module_exports() { return zoda_fps_exports; }

ApplicationModuleRegistration::~ApplicationModuleRegistration() {
  // Once the entry is gone, imports from modules of this generation can no longer be matched to an
  // application and are refused, so the registration must be held for as long as the load may
  // still import.
  std::erase_if(*list_->borrow_mut(), [&](const ApplicationModules& entry) {
    return entry.generation == generation_ && std::ranges::equal(entry.root, root_);
  });
}

// A name without a tag comes back whole, since find then gives npos and substr takes everything.
std::string_view AppModules::untag(std::string_view name) { return name.substr(0, name.find(version_tag)); }

std::string AppModules::tag(const fs::path& file, uint32_t generation) {
  return fmt::format("{}{}{}", file.string(), version_tag, generation);
}

ModuleResult<zoda::Rc<ApplicationModuleRegistration>> AppModules::register_application(
    fs::path root, std::map<std::string, Dependency, std::less<>> dependencies) {
  // The counter stops at its maximum and does not wrap to 0, because a repeated number would let
  // one load's modules resolve against another's.
  if (*generation_ == UINT32_MAX) return std::unexpected("a shell runtime exhausted its module generations");
  uint32_t generation = ++*generation_;
  // Importers are named by canonical paths, so the roots they are matched against are too.
  root = canonical_root(root);
  for (auto& [_, dependency] : dependencies) dependency.root = canonical_root(dependency.root);
  // The entry gets a copy of `root`, because the registration below needs the same path to find
  // the entry again.
  list_->borrow_mut()->push_back(ApplicationModules{root, std::move(dependencies), generation});
  return zoda::make_rc<ApplicationModuleRegistration>(std::move(root), list_, generation);
}

// Works in three steps: find the importing application from the base's tag and path, turn the
// specifier into a candidate path, then find a real file there and name it canonically. From
// "/apps/one/main.js?v=3", "./lib/a" becomes the candidate "/apps/one/./lib/a"; if only the ".js"
// file exists, the result is "/apps/one/lib/a.js?v=3".
ModuleResult<std::string> AppModules::resolve(std::string_view base, std::string_view name) const {
  const auto unidentified = [&] {
    return std::unexpected(fmt::format("cannot identify the application importing `{}` from `{}`", name, base));
  };
  const auto not_found = [&]() -> ModuleResult<std::string> {
    // Names that look like paths get a short message; a bare name may be a misspelt built-in, so
    // its message lists those.
    if (name.starts_with('.') || name.find('/') != std::string_view::npos)
      return std::unexpected(fmt::format("cannot resolve module `{}` from `{}`", name, base));
    return std::unexpected(fmt::format(
        "cannot resolve module `{}`: this runtime's built-in modules are {}, and an application may otherwise import "
        "only its own files. If the script expects a module this runtime does not have, the two are different versions.",
        name, builtin_list()));
  };

  std::optional<uint32_t> generation = tagged_generation(base);
  if (!generation) return unidentified();
  const fs::path path(untag(base));

  // The importer's application and, when it lies in one, its dependency.
  fs::path candidate;
  fs::path package_root;
  {
    // The list is borrowed only within this block. `entry` and the dependency pointers point into
    // it, so the paths needed afterwards are copied out before the borrow ends.
    auto list = list_->borrow();
    const ApplicationModules* entry = nullptr;
    size_t best = 0;
    for (const ApplicationModules& e : *list) {
      if (e.generation != *generation) continue;
      // Dependencies count as inside because they may lie in folders outside the application's own
      // root.
      bool inside = has_prefix(path, e.root) ||
                    std::ranges::any_of(e.dependencies, [&](const auto& d) { return has_prefix(path, d.second.root); });
      size_t count = component_count(e.root);
      if (inside && (!entry || count >= best)) {
        entry = &e;
        best = count;
      }
    }
    if (!entry) return unidentified();
    const Dependency* importer_dependency = nullptr;
    for (const auto& [dependency_name, dependency] : entry->dependencies)
      if (has_prefix(path, dependency.root)) {
        importer_dependency = &dependency;
        break;
      }

    if (name.starts_with('.')) {
      if (!path.has_parent_path()) return not_found();
      candidate = path.parent_path() / name;
      // A relative import stays within the importer's own package: a dependency's file is later
      // held to the dependency's root, not the application's.
      package_root = importer_dependency ? importer_dependency->root : entry->root;
    } else {
      const std::pair<const std::string, Dependency>* named = nullptr;
      for (const auto& d : entry->dependencies) {
        const std::string& n = d.first;
        // The slash test keeps a dependency "ui" from matching "uikit". The longest match wins, so
        // with "ui" and "ui/icons" declared, "ui/icons/add" goes to "ui/icons".
        bool matches = name == n || (name.size() > n.size() && name.starts_with(n) && name[n.size()] == '/');
        if (matches && (!named || n.size() > named->first.size())) named = &d;
      }
      if (named) {
        // The bare dependency name gives its entry file; "ui/button" gives "button" beneath the
        // root of "ui".
        candidate = named->first.size() == name.size() ? named->second.entry
                                                       : named->second.root / name.substr(named->first.size() + 1);
        package_root = named->second.root;
      } else if (importer_dependency) {
        // Inside a dependency, a bare name has to be a declared dependency; it never falls back to
        // the application's files.
        return not_found();
      } else {
        // The application's own code may name its files from the root, without "./".
        candidate = entry->root / name;
        package_root = entry->root;
      }
    }
  }

  fs::path found;
  if (is_file(candidate)) {
    found = candidate;
  } else if (fs::path js = fs::path(candidate).replace_extension(".js"); is_file(js)) {
    found = std::move(js);
  } else if (std::optional<std::string> kind = special_file(candidate)) {
    return std::unexpected(fmt::format("`{}` is not a regular file: it is {}", name, *kind));
  } else if (std::optional<std::string> js_kind = special_file(fs::path(candidate).replace_extension(".js"))) {
    return std::unexpected(fmt::format("`{}` is not a regular file: it is {}", name, *js_kind));
  } else {
    return not_found();
  }
  std::error_code ec;
  // Resolving links gives a file reached by two routes a single name, so within one load it is
  // evaluated once.
  fs::path canonical = fs::canonical(found, ec);
  if (ec) return not_found();
  // Checked after links and ".." are resolved, so the test applies to the file's real place. A
  // path such as "../../other/x.js" may name an existing file and still be refused here.
  if (!has_prefix(canonical, canonical_root(package_root)))
    return std::unexpected(
        fmt::format("module `{}` resolves outside the application directory `{}`", name, package_root.string()));
  // The importer's generation is passed on, which keeps the whole import graph within one load.
  return tag(canonical, *generation);
}

ModuleResult<std::string> AppModules::source(std::string_view name) const {
  const fs::path path(untag(name));
  // The innermost package root of the load that holds the file; the file is read beneath it.
  std::optional<uint32_t> generation = tagged_generation(name);
  fs::path root;
  if (generation) {
    auto list = list_->borrow();
    for (const ApplicationModules& entry : *list) {
      if (entry.generation != *generation) continue;
      auto consider = [&](const fs::path& candidate) {
        fs::path canonical = canonical_root(candidate);
        // The deepest root wins: for a dependency in "/apps/one/deps/ui" (5 components) inside
        // "/apps/one" (3), the file is read beneath the former. The empty starting root counts 0,
        // so the first match always replaces it.
        if (has_prefix(path, canonical) && component_count(canonical) > component_count(root)) root = std::move(canonical);
      };
      consider(entry.root);
      for (const auto& [_, dependency] : entry.dependencies) consider(dependency.root);
    }
  }
  const std::string reading = "reading module " + path.string();
  // Also reached when the name has no valid tag or its load has been withdrawn, since no root is
  // picked then.
  if (root.empty())
    return std::unexpected(support::Error(reading, support::Error("it lies in no loaded application's folder")).detailed());
  int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(support::Error(reading, support::Error::os(errno)).detailed());
  capability::OwnedFd root_fd(fd);
  // The file is opened relative to the root's descriptor, as "lib/a.js" for example; `path` itself
  // only serves the messages.
  auto text = read_module_source_beneath(root_fd.get(), path.lexically_relative(root).string(), path);
  if (!text) return std::unexpected(text.error().detailed());
  return std::move(*text);
}

std::expected<std::string, support::Error> read_module_source(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // errno is saved before the probe's own open can overwrite it.
    support::Error error = support::Error::os(errno);
    capability::OwnedFd probe(::open(path.c_str(), O_PATH | O_CLOEXEC));
    return std::unexpected(unopenable("reading module " + path.string(), std::move(error), probe.get()));
  }
  return read_open_module(capability::OwnedFd(fd), path);
}

std::expected<std::string, support::Error> read_module_source_beneath(int root_fd, std::string_view relative,
                                                                       const fs::path& path) {
  auto fd = capability::open_beneath(root_fd, relative, O_RDONLY | O_NONBLOCK);
  if (!fd) {
    // The probe goes through the same confined open, so it looks for the file type under the same
    // root as the failed attempt.
    auto probe = capability::open_beneath(root_fd, relative, O_PATH);
    return std::unexpected(unopenable("reading module " + path.string(), std::move(fd.error()), probe ? probe->get() : -1));
  }
  return read_open_module(std::move(*fd), path);
}

// The generation counter starts at 0 and is raised before use, so the first application load gets
// generation 1.
ModuleChains::ModuleChains(std::string component_module_name, std::string component_module_source)
    : component_name_(std::move(component_module_name)),
      component_source_(std::move(component_module_source)),
      applications_(zoda::make_rc<ApplicationModulesList>(), zoda::make_rc<uint32_t>(0u)) {}

void ModuleChains::install(JSRuntime* runtime) {
  // The engine stores `this` as a bare pointer, so the object must keep its address and outlive
  // the runtime's last import. The lambdas capture nothing, which lets them pass as C function
  // pointers.
  JS_SetModuleLoaderFunc(
      runtime,
      [](JSContext* ctx, const char* base, const char* name, void* self) {
        return static_cast<ModuleChains*>(self)->resolve(ctx, base, name);
      },
      [](JSContext* ctx, const char* name, void* self) { return static_cast<ModuleChains*>(self)->load(ctx, name); },
      this);
}

// The order sets precedence: built-in names come back unchanged and win over host modules, which
// win over application files. An application file with a built-in's name can still be reached by a
// relative path.
char* ModuleChains::resolve(JSContext* ctx, const char* base, const char* name) {
  std::string_view requested(name);
  if ((!component_name_.empty() && requested == component_name_) || is_standard_module(requested) ||
      std::ranges::find(shell_module_names, requested) != std::end(shell_module_names))
    return engine_copy(ctx, requested);
  if (host_modules_)
    if (auto resolved = host_modules_->resolve(ctx, base, requested)) return engine_copy(ctx, *resolved);
  auto resolved = applications_.resolve(base, requested);
  if (!resolved) {
    throw_message(ctx, resolved.error());
    return nullptr;
  }
  return engine_copy(ctx, *resolved);
}

// Receives names that resolve() produced and asks the sources in the same order, so the two have
// to be changed together: a name accepted there but unknown here would be looked for as an
// application file.
JSModuleDef* ModuleChains::load(JSContext* ctx, const char* name) {
  std::string_view requested(name);
  if (!component_name_.empty() && requested == component_name_) return compile_module(ctx, component_name_, component_source_);
  if (is_standard_module(requested))
    if (auto standard = standard::load_module(ctx, requested)) return *standard;
  // Reached only when standard::load_module declined the name; the module then loads empty.
  if (is_standard_module(requested)) return JS_NewCModule(ctx, name, &evaluate_standard_module);
  if (requested == "zoda-deck" || requested == "zoda") return declare_shell_module<&zoda_module_exports>(ctx, name);
  if (requested == "dedo-rive") return declare_shell_module<&zoda_base_module_exports>(ctx, name);
  if (requested == "rizi-vivuz") return declare_shell_module<&no_exports>(ctx, name);
  if (requested == "vave-vav") return declare_shell_module<&zoda_fps_module_exports>(ctx, name);
  // An optional that holds a value ends the search even if the pointer in it is null; only an
  // empty one passes the name on to the application's files.
  if (host_modules_)
    if (auto loaded = host_modules_->load(ctx, requested)) return *loaded;
  auto source = applications_.source(requested);
  if (!source) {
    throw_message(ctx, source.error());
    return nullptr;
  }
  // Compiled under its tagged name, so the module's own imports bring the generation back as their
  // base.
  return compile_module(ctx, std::string(requested), *source);
}

}  // namespace rizi_vivuz::engine::quickjs
