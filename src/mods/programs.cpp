// The module's functions that reach outside the window: programs here or on another machine,
// text files, the agents a menu can start, shared values and sounds. The slow work runs on
// worker threads; what it fails with reaches the script unchanged.
#include <unistd.h>

#include <thread>
#include <utility>

#include "src/mods/exec.h"
#include "src/mods/known_agents.h"
#include "src/mods/module_parts.h"
#include "src/mods/shared.h"
#include "src/mod_files/mod_files.h"
#include "src/programs/programs.h"
#include "src/sound/sound.h"
#include "zoda/async/oneshot.h"

namespace mirvo_app::mods::module_parts {

namespace json = support::json;

namespace {

// The application's own folder, which `mrc` runs in.
std::optional<std::string> programs_working_folder() {
  char buffer[4096];
  // A path that needs more than 4096 bytes with its terminator makes getcwd fail, and js_mrc then
  // passes on no folder at all.
  if (!::getcwd(buffer, sizeof buffer)) return std::nullopt;
  return std::string(buffer);
}

// Taking the receiver by value keeps it in the coroutine's frame while the wait is suspended.
zoda::Async<host::HostResult<host::HostValue>> programs_agents_settle(zoda::oneshot::Receiver<json::Value> answer) {
  std::optional<json::Value> list = co_await answer;
  // A worker that ended without an answer leaves the menu empty.
  co_return to_host(list ? std::move(*list) : json::Value::array());
}

}  // namespace

// Binds the copy once and returns the function that scripts call. The command must be a string;
// the argument list and the options may be left out. The command is copied into a string of its
// own because the future may still run after `args` is gone.
AsyncCall js_exec(Copy copy) {
  return [copy = std::move(copy)](const host::HostArguments& args) -> host::HostResult<host::HostFuture> {
    auto command = args.string(0);
    if (!command) return std::unexpected(command.error());
    const host::HostValue::Object* options = optional_object(args, 2);
    return spawn_for_script(exec_future(std::string(*command), strings_of(optional_array(args, 1)),
                                        string_field(options, "cwd"), string_field(options, "on"), copy->copy));
  };
}

// The script chooses only the arguments: the program is fixed, no machine is passed, and the
// working folder is asked for anew at each call.
AsyncCall js_mrc(Copy copy) {
  return [copy = std::move(copy)](const host::HostArguments& args) {
    return spawn_for_script(
        exec_future("mrc", strings_of(optional_array(args, 0)), programs_working_folder(), std::nullopt, copy->copy));
  };
}

host::HostResult<host::HostFuture> js_read_text_file(const host::HostArguments& args) {
  auto path = args.string(0);
  if (!path) return std::unexpected(path.error());
  return spawn_for_script(mod_files::read_with(std::string(*path), string_field(optional_object(args, 1), "on")));
}

host::HostResult<host::HostFuture> js_write_text_file(const host::HostArguments& args) {
  auto path = args.string(0);
  if (!path) return std::unexpected(path.error());
  auto text = args.string(1);
  if (!text) return std::unexpected(text.error());
  // A third argument that is absent or not a string leaves `expected` unset instead of failing the
  // call. An empty string still counts as given, so "" and null reach write_text differently.
  std::optional<std::string> expected;
  if (args.size() > 2)
    if (const std::string* given = std::get_if<std::string>(&args.values[2].value)) expected = *given;
  return spawn_for_script(mod_files::write_text(std::string(*path), std::string(*text), std::move(expected)));
}

// The startable list is fetched on the calling thread and moved into a worker, which does the
// known_agents lookup; the oneshot carries its result back to programs_agents_settle.
host::HostResult<host::HostFuture> js_known_agents(const host::HostArguments& args) {
  std::optional<std::string> machine = string_field(optional_object(args, 0), "on");
  json::Value startable = programs::startable();
  std::vector<json::Value> entries;
  if (json::Value::Array* list = startable.as_array()) entries = std::move(*list);
  auto [sender, receiver] = zoda::oneshot::channel<json::Value>();
  try {
    // Nothing joins this thread, so the closure owns what it uses; `mutable` lets it move the
    // sender and the entries out of its captures.
    std::thread([sender = std::move(sender), machine = std::move(machine), entries = std::move(entries)]() mutable {
      std::move(sender).send(mods::known_agents(machine, std::move(entries)));
    }).detach();
  } catch (const std::system_error&) {
    // Never started: the sender went with the closure, and the promise resolves empty.
  }
  return spawn_for_script(programs_agents_settle(std::move(receiver)));
}

host::HostResult<host::HostValue> js_play_sound(const host::HostArguments& args) {
  auto sound = args.string(0);
  if (!sound) return std::unexpected(sound.error());
  sound::play(*sound);
  return null_value();
}

// A key with no stored value answers null, not an error.
host::HostResult<host::HostValue> js_shared(const host::HostArguments& args) {
  auto key = args.string(0);
  if (!key) return std::unexpected(key.error());
  std::optional<json::Value> value = shared_store()->get(*key);
  return value ? to_host(*value) : null_value();
}

host::HostResult<host::HostValue> js_set_shared(const host::HostArguments& args) {
  auto key = args.string(0);
  if (!key) return std::unexpected(key.error());
  auto value = args.value(1);
  if (!value) return std::unexpected(value.error());
  // set_shared answers with text when it refuses and with nothing when it succeeds, so a filled
  // optional is the error path.
  if (std::optional<std::string> refused = mods::set_shared(*key, from_host(**value)))
    return std::unexpected(host::HostError{std::move(*refused)});
  return null_value();
}

}  // namespace mirvo_app::mods::module_parts
