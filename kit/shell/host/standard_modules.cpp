/*
 * Gives scripts the console and process globals and the modules fs/promises, os, process, console,
 * net and websocket. install() sets up the globals; load_module() declares a module by name, and
 * the evaluate function declared with it fills in the exports later. The process and console
 * modules export members of the globals, so install() has to come first. The file functions share
 * one path: read the arguments, ask host::grant for the path, then give start_blocking a work
 * whose ToScript makes the script value. process.run checks the capabilities itself and can be
 * cancelled.
 */
#include "kit/shell/host/standard_modules.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "kit/shell/clock.h"
#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/conversions.h"
#include "kit/shell/engine/quickjs/host_module_loader.h"
#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/sandbox.h"
#include "kit/shell/exit_request.h"
#include "kit/shell/host/background.h"
#include "kit/shell/host/command_runner.h"
#include "kit/shell/host/fetch.h"
#include "kit/shell/host/file_work.h"
#include "kit/shell/host/host_natives.h"
#include "kit/shell/host/net_module.h"
#include "kit/shell/host/websocket.h"
#include "kit/shell/host/script_json.h"
#include "support/log.h"

namespace rizi_vivuz::engine::quickjs::standard {

namespace {

namespace fw = rizi_vivuz::file_work;
using host::Outcome;
using host::ToScript;

constexpr std::string_view console_target = "rizi_vivuz::script";

// Throws and answers JS_EXCEPTION in one expression, so a native can return the refusal directly.
JSValue throw_type(JSContext* ctx, std::string_view text) {
  throw_type_error(ctx, text);
  return JS_EXCEPTION;
}

// A missing argument reads as undefined. The value is borrowed from the caller and must not be
// freed.
JSValueConst arg(int argc, JSValueConst* argv, int i) { return i < argc ? argv[i] : JS_UNDEFINED; }

// Takes over `value`, because JS_SetPropertyStr releases it even when it fails. An exception value
// is answered with false and left pending, so a creating call can be nested straight into the
// arguments and its failure is caught here.
bool set(JSContext* ctx, JSValueConst object, const char* name, JSValue value) {
  return !JS_IsException(value) && JS_SetPropertyStr(ctx, object, name, value) >= 0;
}

// Changes A to Z only, whatever the locale: "UTF-8" becomes "utf-8" and other bytes stay as they
// are.
std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Splits an operation in two. `make` runs without a context and so has no engine values to work
// with; `convert` gets the context later and builds the script value from the result. Both the
// result and `convert` are moved onwards, so the work can run only once.
template <class T, class Make>
host::Work work_of(Make make, auto convert) {
  return [make = std::move(make), convert = std::move(convert)]() mutable -> Outcome {
    auto r = make();
    if (!r) return std::unexpected(std::move(r.error()));
    return ToScript([value = std::move(*r), convert = std::move(convert)](JSContext* ctx) mutable {
      return convert(ctx, std::move(value));
    });
  };
}

// Work whose value is undefined.
template <class Make>
host::Work unit_work(Make make) {
  return [make = std::move(make)]() mutable -> Outcome {
    auto r = make();
    if (!r) return std::unexpected(std::move(r.error()));
    return ToScript([](JSContext*) { return JS_UNDEFINED; });
  };
}

// --- console ---

// A level the filter hides converts nothing: the arguments are not even read. Nor does a line
// past the application's printing allowance, which is dropped and counted.
JSValue console_write(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int magic) {
  // The native's magic number carries the log level, so one function serves the five console
  // methods.
  auto level = static_cast<support::log::Level>(magic);
  if (!support::log::enabled(level, console_target)) return JS_UNDEFINED;
  ApplicationContext* app = ApplicationContext::of(ctx);
  // Admission is asked before the arguments are converted, so a refused line costs no walk over
  // its values. Without an application there is no allowance to ask.
  if (app && !app->console.admit(clock::now())) return JS_UNDEFINED;
  auto line = host::printable_line(ctx, argc, argv);
  // An argument that cannot be printed becomes text in the line, so a failure here is the
  // watchdog's interruption and has to reach the script.
  if (!line) return JS_EXCEPTION;
  // The line is charged by its converted size, which is known only now. A text that charge()
  // answers is logged as a warning ahead of the line itself.
  if (app)
    if (std::optional<std::string> dropped = app->console.charge(line->size()))
      support::log::emit(support::log::Level::Warn, console_target, *dropped);
  support::log::emit(level, console_target, *line);
  return JS_UNDEFINED;
}

EngineResult<void> install_console(JSContext* ctx) {
  using support::log::Level;
  struct Entry {
    const char* name;
    Level level;
  };
  // "log" and "info" share one level, so a filter shows or hides them together.
  constexpr Entry entries[] = {{"debug", Level::Debug}, {"info", Level::Info}, {"log", Level::Info},
                               {"warn", Level::Warn},   {"error", Level::Error}};
  JSValue console = JS_NewObject(ctx);
  if (JS_IsException(console)) return std::unexpected(EngineError::exception());
  for (const Entry& e : entries)
    if (!set(ctx, console, e.name,
             JS_NewCFunctionMagic(ctx, &console_write, e.name, 0, JS_CFUNC_generic_magic, static_cast<int>(e.level)))) {
      // The global does not own the object yet, so it is freed here, together with the methods
      // already set on it.
      JS_FreeValue(ctx, console);
      return std::unexpected(EngineError::exception());
    }
  JSValue global = JS_GetGlobalObject(ctx);
  // JS_SetPropertyStr takes over `console` on success and on failure, so it must not be freed
  // after this call.
  int r = JS_SetPropertyStr(ctx, global, "console", console);
  JS_FreeValue(ctx, global);
  if (r < 0) return std::unexpected(EngineError::exception());
  return {};
}

// --- fs/promises ---

EngineResult<std::string> path_argument(JSContext* ctx, int argc, JSValueConst* argv) {
  return string_argument(ctx, arg(argc, argv, 0));
}

// Answers the file as text when an encoding is given and as a Uint8Array otherwise. The arguments
// are checked before the grant is asked for, so a bad option is reported even for a path that
// would be refused.
JSValue fs_read_file(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  auto path = path_argument(ctx, argc, argv);
  if (!path) return JS_EXCEPTION;
  JSValueConst options = arg(argc, argv, 1);
  // Stays empty when the options are missing, undefined or null, which selects raw bytes.
  std::optional<std::string> encoding;
  if (JS_IsString(options)) {
    auto name = string_argument(ctx, options);
    if (!name) return JS_EXCEPTION;
    encoding = std::move(*name);
  } else if (JS_IsObject(options) && !JS_IsFunction(ctx, options)) {
    std::string unknown;
    // A false means an exception is pending; a key other than "encoding" comes back in `unknown`
    // instead, so that the message can name it.
    if (!host::only_key(ctx, options, "encoding", unknown)) return JS_EXCEPTION;
    if (!unknown.empty()) return throw_type(ctx, fmt::format("unknown fs.readFile option `{}`; expected encoding", unknown));
    JSValue member = JS_GetPropertyStr(ctx, options, "encoding");
    if (JS_IsException(member)) return member;
    auto name = string_argument(ctx, member);
    // The member is released before the result is tested, so both outcomes free it.
    JS_FreeValue(ctx, member);
    if (!name) return JS_EXCEPTION;
    encoding = std::move(*name);
  } else if (!JS_IsUndefined(options) && !JS_IsNull(options)) {
    return throw_type(ctx, "fs.readFile encoding must be \"utf8\" or { encoding: \"utf8\" }");
  }
  if (encoding) {
    // The comparison ignores ASCII case, so "UTF-8" and "Utf8" are accepted, while "latin1" is
    // refused.
    std::string lowered = ascii_lower(*encoding);
    if (lowered != "utf8" && lowered != "utf-8") return throw_type(ctx, "fs.readFile only supports UTF-8 text decoding");
  }
  // The flag is false for the operations that only look at files and true for those that change
  // them.
  auto grant = host::grant(ctx, *path, false);
  if (!grant) return JS_EXCEPTION;
  bool text = encoding.has_value();
  return host::start_blocking(
      ctx, "fs.readFile(path)",
      work_of<fw::FileContents>(
          [g = std::move(*grant), text]() { return fw::read_file(g, g.relative_path, text); },
          [](JSContext* c, fw::FileContents contents) {
            // Text is present when it was asked for and read as such; otherwise the bytes are
            // moved into the array without a copy.
            if (contents.text) return contents.text->to_js(c);
            return host::uint8_array(c, std::move(contents.bytes));
          }));
}

// The contents are copied out of the engine before the work starts, so a script that changes its
// Uint8Array after the call does not change what is written.
JSValue fs_write_file(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  auto path = path_argument(ctx, argc, argv);
  if (!path) return JS_EXCEPTION;
  JSValueConst contents = arg(argc, argv, 1);
  std::string bytes;
  if (JS_IsString(contents)) {
    auto text = string_argument(ctx, contents);
    if (!text) return JS_EXCEPTION;
    bytes = std::move(*text);
  } else {
    // Failed already has its exception pending, while the detached and wrong-type answers have
    // none and need one thrown here.
    switch (host::uint8_array_bytes(ctx, contents, bytes)) {
      case host::BytesOf::Bytes: break;
      case host::BytesOf::Failed: return JS_EXCEPTION;
      case host::BytesOf::Detached: return throw_type(ctx, "fs.writeFile(path, contents) received a detached Uint8Array");
      case host::BytesOf::NotUint8Array: return throw_type(ctx, "fs.writeFile(path, contents) expects a string or Uint8Array");
    }
  }
  auto grant = host::grant(ctx, *path, true);
  if (!grant) return JS_EXCEPTION;
  // Contents of exactly write_limit bytes still pass. The test stands before the grant is moved
  // into the work, because the message needs its path.
  if (bytes.size() > fw::write_limit) {
    throw_range_error(ctx, fmt::format("`{}` write is {} bytes, over the {}-byte fs.writeFile limit", grant->relative_path,
                                       bytes.size(), fw::write_limit));
    return JS_EXCEPTION;
  }
  return host::start_blocking(ctx, "fs.writeFile(path, contents)",
                              unit_work([g = std::move(*grant), b = std::move(bytes)]() {
                                return fw::write_file(g, g.relative_path, b);
                              }));
}

JSValue fs_readdir(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  auto path = path_argument(ctx, argc, argv);
  if (!path) return JS_EXCEPTION;
  JSValueConst options = arg(argc, argv, 1);
  // Plain names are the default; withFileTypes turns the entries into objects made by
  // dirent_to_js.
  bool with_types = false;
  if (JS_IsObject(options) && !JS_IsFunction(ctx, options)) {
    std::string unknown;
    if (!host::only_key(ctx, options, "withFileTypes", unknown)) return JS_EXCEPTION;
    if (!unknown.empty())
      return throw_type(ctx, fmt::format("unknown fs.readdir option `{}`; expected withFileTypes", unknown));
    JSValue member = JS_GetPropertyStr(ctx, options, "withFileTypes");
    if (JS_IsException(member)) return member;
    // Any truthy value counts, so { withFileTypes: 1 } works like true, and {} reads undefined and
    // lists plain names.
    with_types = JS_ToBool(ctx, member) > 0;
    JS_FreeValue(ctx, member);
  } else if (!JS_IsUndefined(options) && !JS_IsNull(options)) {
    return throw_type(ctx, "fs.readdir options must be { withFileTypes: boolean }");
  }
  auto grant = host::grant(ctx, *path, false);
  if (!grant) return JS_EXCEPTION;
  return host::start_blocking(
      ctx, "fs.readdir(path)",
      work_of<std::vector<host::Dirent>>(
          [g = std::move(*grant)]() { return fw::read_directory(g, g.relative_path); },
          [with_types](JSContext* c, std::vector<host::Dirent> entries) {
            JSValue array = JS_NewArray(c);
            if (JS_IsException(array)) return array;
            for (uint32_t i = 0; i < entries.size(); ++i) {
              const host::Dirent& e = entries[i];
              JSValue item = with_types ? host::dirent_to_js(c, e) : JS_NewStringLen(c, e.name.data(), e.name.size());
              // JS_SetPropertyUint32 takes over `item` even when it fails, so only the array is
              // left to free. Freeing it releases the entries already stored.
              if (JS_IsException(item) || JS_SetPropertyUint32(c, array, i, item) < 0) {
                JS_FreeValue(c, array);
                return JS_EXCEPTION;
              }
            }
            return array;
          }));
}

// fw::exists gives a plain bool with no error to pass on, so the work is written out here instead
// of going through work_of. A path that gets no grant throws; it does not answer false.
JSValue fs_exists(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  auto path = path_argument(ctx, argc, argv);
  if (!path) return JS_EXCEPTION;
  auto grant = host::grant(ctx, *path, false);
  if (!grant) return JS_EXCEPTION;
  return host::start_blocking(ctx, "fs.exists(path)", [g = std::move(*grant)]() -> Outcome {
    bool found = fw::exists(g);
    return ToScript([found](JSContext* c) { return JS_NewBool(c, found); });
  });
}

// Serves both unlink and rmdir: `folder` is the magic number set in evaluate_fs, 0 for unlink and
// 1 for rmdir.
JSValue fs_remove(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int folder) {
  ServeApplication serve(ctx);
  auto path = path_argument(ctx, argc, argv);
  if (!path) return JS_EXCEPTION;
  auto grant = host::grant(ctx, *path, true);
  if (!grant) return JS_EXCEPTION;
  return host::start_blocking(ctx, folder ? "fs.rmdir(path)" : "fs.unlink(path)",
                              unit_work([g = std::move(*grant), folder]() {
                                return fw::remove(g, g.relative_path, folder != 0);
                              }));
}

JSValue fs_mkdir(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  auto path = path_argument(ctx, argc, argv);
  if (!path) return JS_EXCEPTION;
  // The options are read while the context is at hand; only the `recursive` flag travels into the
  // work.
  auto options = host::MakeDirectory::from_js(ctx, arg(argc, argv, 1));
  if (!options) return JS_EXCEPTION;
  auto grant = host::grant(ctx, *path, true);
  if (!grant) return JS_EXCEPTION;
  return host::start_blocking(ctx, "fs.mkdir(path, options)",
                              unit_work([g = std::move(*grant), recursive = options->recursive]() {
                                return fw::make_directory(g, g.relative_path, recursive);
                              }));
}

// --- process ---

JSValue process_run(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  // The command and its arguments are copied into host strings, because the work that uses them
  // has no access to engine values.
  auto command = string_argument(ctx, arg(argc, argv, 0));
  if (!command) return JS_EXCEPTION;
  std::vector<std::string> args;
  // Leaving the list out means no arguments. An undefined passed explicitly still counts as a
  // second argument and is refused as not being an array.
  if (argc > 1) {
    JSValueConst list = argv[1];
    if (JS_IsArray(ctx, list) <= 0) return throw_type(ctx, "process.run(command, args) expects an array of strings");
    auto length = host_modules::bridge_array_len(ctx, list);
    if (!length) return JS_EXCEPTION;
    for (uint32_t i = 0; i < *length; ++i) {
      JSValue item = JS_GetPropertyUint32(ctx, list, i);
      if (JS_IsException(item)) return item;
      // Items are not converted: ["-n", 5] is refused and 5 does not become "5".
      if (!JS_IsString(item)) {
        JS_FreeValue(ctx, item);
        return throw_type(ctx, "process.run(command, args) expects an array of strings");
      }
      auto text = string_argument(ctx, item);
      JS_FreeValue(ctx, item);
      if (!text) return JS_EXCEPTION;
      args.push_back(std::move(*text));
    }
  }
  // Tested before any work is started, so a command that is not granted throws from the call
  // itself.
  if (!host::capabilities().execute_allowed(*command))
    return throw_type(ctx, capability::CapabilityError::execute(*command).message());
  // The cancel callback sets this flag and the running work reads it. Both hold the shared_ptr, so
  // the flag lives until the last of them is gone, and it is atomic so that they may run on
  // different threads.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  return host::start_cancellable(
      ctx, "process.run(command, args)", [cancel]() { cancel->store(true); },
      work_of<process::Output>(
          [cancel, c = std::move(*command), a = std::move(args)]() -> std::expected<process::Output, std::string> {
            auto out = process::run_bounded(c, a, process::script_limits, *cancel);
            // The error is turned into its message here, since work_of passes on whatever error
            // type `make` answers.
            if (!out) return std::unexpected(out.error().message());
            return std::move(*out);
          },
          [](JSContext* c, process::Output out) {
            JSValue object = JS_NewObject(c);
            if (JS_IsException(object)) return object;
            // The chain stops at the first member that fails; the object is then freed along with
            // the members it already has.
            if (!set(c, object, "code", JS_NewInt32(c, out.code)) ||
                !set(c, object, "stdout", JS_NewStringLen(c, out.stdout.data(), out.stdout.size())) ||
                !set(c, object, "stderr", JS_NewStringLen(c, out.stderr.data(), out.stderr.size()))) {
              JS_FreeValue(c, object);
              return JS_EXCEPTION;
            }
            return object;
          }));
}

JSValue process_exit(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  int32_t code = 0;
  // The usual script conversion applies: no argument or undefined gives 0, and "3" gives 3. A
  // conversion that throws ends the call before exit is requested.
  if (argc > 0 && JS_ToInt32(ctx, &code, argv[0]) < 0) return JS_EXCEPTION;
  if (!host::capabilities().process_exit)
    return throw_type(ctx, "process.exit() is not granted; set capabilities.process.exit to true in the manifest");
  // The host says what exit means.
  switch (rizi_vivuz::request_exit(code)) {
    // A delivered request returns like an ordinary call, so the script goes on running after it.
    case rizi_vivuz::ExitRequest::delivered: return JS_UNDEFINED;
    case rizi_vivuz::ExitRequest::no_host_call:
      return throw_type(ctx, "process.exit() needs a live host call; call it from init(), an event handler or a task");
    // Leaves the switch for the error below: the capability is there, but nothing has been
    // installed to act on it.
    case rizi_vivuz::ExitRequest::no_handler: break;
  }
  return host::throw_error(ctx,
                           "process.exit() is granted but this host installed no handler for it; a host that grants "
                           "exit has to say what exit means (rizi_vivuz::on_exit_request)");
}

EngineResult<void> install_process(JSContext* ctx) {
  // Must run first: the steps below look up the global `process` object and add `run` and `exit`
  // to it.
  if (auto r = sandbox::install_process(ctx); !r) return r;
  JSValue global = JS_GetGlobalObject(ctx);
  JSValue process = JS_GetPropertyStr(ctx, global, "process");
  JS_FreeValue(ctx, global);
  bool ok = JS_IsObject(process) && set(ctx, process, "run", JS_NewCFunction(ctx, &process_run, "run", 2)) &&
            set(ctx, process, "exit", JS_NewCFunction(ctx, &process_exit, "exit", 1));
  // Drops only the reference taken by the lookup; the global keeps the object with its new
  // members.
  JS_FreeValue(ctx, process);
  if (!ok) return std::unexpected(EngineError::exception());
  return {};
}

// --- modules ---

JSValue os_platform(JSContext* ctx, JSValueConst, int, JSValueConst*) { return JS_NewString(ctx, "linux"); }
JSValue os_arch(JSContext* ctx, JSValueConst, int, JSValueConst*) { return JS_NewString(ctx, sandbox::target_arch()); }

// Each table is used twice, by declare() to announce the names and by the evaluate function to
// fill them. The names must match members of the source object, since a name it lacks would be
// exported as undefined.
constexpr const char* fs_exports[] = {"default", "readFile", "writeFile", "readdir", "exists", "unlink", "rmdir", "mkdir"};
constexpr const char* os_exports[] = {"default", "platform", "arch", "EOL"};
// Only `run` and `exit` are added in install_process; the other members have to be on the global
// object already.
constexpr const char* process_exports[] = {"default", "run", "exit", "nextTick", "platform", "arch"};
constexpr const char* console_exports[] = {"default"};

// Sets every export from the members of `source` ("default" is `source` itself).
int export_members(JSContext* ctx, JSModuleDef* module, JSValue source, std::span<const char* const> names) {
  // Takes over `source` and frees it on both ways out, so a caller must not free it after this
  // call.
  for (const char* name : names) {
    // For fs/promises, "default" exports the whole object and "readFile" its member of that name.
    // The duplicate is needed because JS_SetModuleExport takes over the value it is given.
    JSValue value = std::string_view(name) == "default" ? JS_DupValue(ctx, source) : JS_GetPropertyStr(ctx, source, name);
    if (JS_IsException(value) || JS_SetModuleExport(ctx, module, name, value) < 0) {
      JS_FreeValue(ctx, source);
      return -1;
    }
  }
  JS_FreeValue(ctx, source);
  return 0;
}

// The caller owns the answered reference. A global that does not exist reads as undefined, which
// is not an exception.
JSValue global_member(JSContext* ctx, const char* name) {
  JSValue global = JS_GetGlobalObject(ctx);
  JSValue value = JS_GetPropertyStr(ctx, global, name);
  JS_FreeValue(ctx, global);
  return value;
}

int evaluate_fs(JSContext* ctx, JSModuleDef* module) {
  JSValue object = JS_NewObject(ctx);
  bool ok = !JS_IsException(object) && set(ctx, object, "readFile", JS_NewCFunction(ctx, &fs_read_file, "readFile", 2)) &&
            set(ctx, object, "writeFile", JS_NewCFunction(ctx, &fs_write_file, "writeFile", 2)) &&
            set(ctx, object, "readdir", JS_NewCFunction(ctx, &fs_readdir, "readdir", 2)) &&
            set(ctx, object, "exists", JS_NewCFunction(ctx, &fs_exists, "exists", 1)) &&
            set(ctx, object, "unlink", JS_NewCFunctionMagic(ctx, &fs_remove, "unlink", 1, JS_CFUNC_generic_magic, 0)) &&
            set(ctx, object, "rmdir", JS_NewCFunctionMagic(ctx, &fs_remove, "rmdir", 1, JS_CFUNC_generic_magic, 1)) &&
            set(ctx, object, "mkdir", JS_NewCFunction(ctx, &fs_mkdir, "mkdir", 2));
  // The chain stops at the first failure with its exception pending. Freeing is harmless even when
  // the object itself could not be made, since an exception value holds no reference.
  if (!ok) {
    JS_FreeValue(ctx, object);
    return -1;
  }
  return export_members(ctx, module, object, fs_exports);
}

int evaluate_os(JSContext* ctx, JSModuleDef* module) {
  JSValue object = JS_NewObject(ctx);
  bool ok = !JS_IsException(object) && set(ctx, object, "platform", JS_NewCFunction(ctx, &os_platform, "platform", 0)) &&
            set(ctx, object, "arch", JS_NewCFunction(ctx, &os_arch, "arch", 0)) &&
            set(ctx, object, "EOL", JS_NewString(ctx, "\n"));
  if (!ok) {
    JS_FreeValue(ctx, object);
    return -1;
  }
  return export_members(ctx, module, object, os_exports);
}

// Exports the live global object, so the default import and the global `process` are the same
// object. The named exports are read once, at evaluation, and do not follow later changes to its
// members.
int evaluate_process(JSContext* ctx, JSModuleDef* module) {
  JSValue process = global_member(ctx, "process");
  if (JS_IsException(process)) return -1;
  return export_members(ctx, module, process, process_exports);
}

int evaluate_console(JSContext* ctx, JSModuleDef* module) {
  JSValue console = global_member(ctx, "console");
  if (JS_IsException(console)) return -1;
  return export_members(ctx, module, console, console_exports);
}

JSModuleDef* declare(JSContext* ctx, std::string_view name, JSModuleInitFunc* evaluate,
                     std::span<const char* const> exports) {
  // A string_view need not end in a zero byte, so the name is copied for c_str(); the engine keeps
  // its own copy of the name.
  std::string owned(name);
  JSModuleDef* module = JS_NewCModule(ctx, owned.c_str(), evaluate);
  if (!module) return nullptr;
  // The names must be announced before a script links against the module; their values follow when
  // it is evaluated.
  for (const char* e : exports)
    if (JS_AddModuleExport(ctx, module, e) < 0) return nullptr;
  return module;
}

}  // namespace

// Stops at the first step that fails and leaves the globals set before it in place.
EngineResult<void> install(JSContext* ctx) {
  // The engine's own standard library is never linked, so there is nothing to initialise first.
  if (auto r = install_console(ctx); !r) return r;
  if (auto r = install_process(ctx); !r) return r;
  return fetch::install(ctx);
}

// There are three outcomes: nullopt when the name is not one of these modules, a null pointer when
// declaring a known one failed, and otherwise the module. Names must match exactly, so "fs" is not
// found.
std::optional<JSModuleDef*> load_module(JSContext* ctx, std::string_view name) {
  if (name == "fs/promises") return declare(ctx, name, &evaluate_fs, fs_exports);
  if (name == "os") return declare(ctx, name, &evaluate_os, os_exports);
  if (name == "process") return declare(ctx, name, &evaluate_process, process_exports);
  if (name == "console") return declare(ctx, name, &evaluate_console, console_exports);
  if (name == "net") return net::load_module(ctx, "net");
  if (name == "websocket") return websocket::load_module(ctx, "websocket");
  return std::nullopt;
}

}  // namespace rizi_vivuz::engine::quickjs::standard
