// The module's functions that act: commands, overlays and notifications go to the window on the
// request channel and take effect after the call returns; the waits (the next command, a
// folder's changes, a picked folder) settle their promises on the UI thread.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/core.h>

#include "kit/shell/host_modules/host_future.h"
#include "kit/shell/scope/scope.h"
#include "src/commands/commands.h"
#include "src/files/files.h"
#include "src/mods/agent_order.h"
#include "src/mods/clone.h"
#include "src/mods/module_parts.h"
#include "src/mods/request.h"
#include "support/channel.h"
#include "support/log.h"
#include "support/text.h"
#include "zoda/app/app.h"
#include "zoda/async/oneshot.h"
#include "zoda/platform/platform.h"

namespace mirvo_app::mods::module_parts {

namespace json = support::json;

namespace {

constexpr std::string_view actions_overlay_refusal = "openOverlay needs { mod: \"<folder>\" } or { layout: {...} }";
// What a request to the window may carry, refused before it is copied again or queued: a
// command's arguments or an overlay's description (a layout of the most nodes fits), and a
// notification, which is read at a glance.
constexpr size_t actions_request_bytes = size_t(1) << 20;
constexpr size_t actions_notification_bytes = size_t(64) << 10;

// The window's clock, as the final clean-up's deadline counts.
int64_t actions_now_ms() {
  if (module_host().now_ms) return module_host().now_ms();
  return rizi_vivuz::scope::with_current_app([](zoda::App& app) {
           return app.background_executor().now().nanos / 1'000'000;
         }).value_or(0);
}

// The mod's "terminal.kill" while the window closes: straight to the core, in the time left.
void actions_final_kill(const FinalKills& kills, const json::Value& args) {
  const int64_t left = std::max<int64_t>(0, kills.deadline_ms - actions_now_ms());
  auto answer = kills.core("terminal.kill", args, left);
  if (!answer) MIRVO_WARN("mirvo_app::mods", "final terminal.kill: {}", answer.error().detailed());
}

// A name outside the command table still names a command when it is an older name or the
// shorthand of one ("tab.select:2"), or a mod's own ("<mod>.<command>"): all begin with a word
// that could be a mod's name followed by a point.
bool actions_may_name_command(std::string_view name) {
  const size_t dot = name.find('.');
  return dot != std::string_view::npos && dot + 1 < name.size() && valid_mod_name(name.substr(0, dot));
}

}  // namespace

host::HostResult<host::HostValue> js_present_update_notes(const host::HostArguments& args) {
  const ModuleHost& hosted = module_host();
  if (hosted.present_update_notes) hosted.present_update_notes(strings_of(optional_array(args, 0)));
  return null_value();
}

host::HostResult<host::HostValue> js_run(const host::HostArguments& args) {
  auto name = args.string(0);
  if (!name) return std::unexpected(name.error());
  // What can name no command is refused before anything is copied or queued.
  if (name->size() > commands::max_text_bytes)
    return std::unexpected(host::HostError{
        fmt::format("a command name is at most {} bytes; this one has {}", commands::max_text_bytes, name->size())});
  const commands::Command* command = commands::find(*name);
  if (!command && !actions_may_name_command(*name))
    return std::unexpected(host::HostError{"unknown command " + support::text::quote(*name) +
                                           ": see `mirvo-app commands`; a mod's are <mod>.<command>"});
  if (args.size() > 1 && !host_within(args.values[1], actions_request_bytes))
    return std::unexpected(host::HostError{fmt::format("the arguments of {} hold more than {} bytes",
                                                       support::text::quote(*name), actions_request_bytes)});
  json::Value arguments = args.size() > 1 ? from_host(args.values[1]) : json::Value();
  if (command)
    if (std::optional<std::string> wrong = commands::validate_args(*command, arguments))
      return std::unexpected(host::HostError{std::move(*wrong)});
  if (*name == "terminal.kill")
    if (const FinalKills* kills = final_kills()) {
      actions_final_kill(*kills, arguments);
      return null_value();
    }
  request(Request{Request::Run{std::move(arguments), std::string(*name)}});
  return null_value();
}

host::HostResult<host::HostValue> js_set_agent_order(const host::HostArguments& args) {
  mods::set_agent_order(strings_of(optional_array(args, 0)));
  return null_value();
}

host::HostResult<host::HostValue> js_open_overlay(const host::HostArguments& args) {
  auto given = args.value(0);
  if (!given) return std::unexpected(given.error());
  if (!host_within(**given, actions_request_bytes))
    return std::unexpected(host::HostError{fmt::format("an overlay's description holds at most {} bytes", actions_request_bytes)});
  json::Value spec = from_host(**given);
  if (spec.is_object() && !spec.find("mod"))
    if (const json::Value* piece = spec.find("piece")) spec.set("mod", *piece);
  const json::Value* mod = spec.find("mod");
  const json::Value* layout = spec.find("layout");
  if (!(mod && mod->is_string()) && !(layout && layout->is_object()))
    return std::unexpected(host::HostError{std::string(actions_overlay_refusal)});
  std::string id = new_overlay_id();
  request(Request{Request::OpenOverlay{id, std::move(spec)}});
  return host::HostValue(std::move(id));
}

host::HostResult<host::HostValue> js_close_overlay(const host::HostArguments& args) {
  auto id = args.string(0);
  if (!id) return std::unexpected(id.error());
  request(Request{Request::CloseOverlay{std::string(*id)}});
  return null_value();
}

host::HostResult<host::HostValue> js_notify(const host::HostArguments& args) {
  auto given = args.value(0);
  if (!given) return std::unexpected(given.error());
  if (!host_within(**given, actions_notification_bytes))
    return std::unexpected(host::HostError{fmt::format("a notification holds at most {} bytes", actions_notification_bytes)});
  json::Value spec = json::Value::object();
  spec.set("kind", "toast");
  spec.set("notification", from_host(**given));
  std::string id = new_overlay_id();
  request(Request{Request::OpenOverlay{id, std::move(spec)}});
  return host::HostValue(std::move(id));
}

AsyncCall js_next_command(Copy copy) {
  return [copy = std::move(copy)](const host::HostArguments&) -> host::HostResult<host::HostFuture> {
    // Each call waits on a handle of its own.
    return spawn_for_script([](CommandReceiver commands) -> zoda::Async<host::HostResult<host::HostValue>> {
      std::expected<std::string, std::string> next = co_await commands.next();
      if (!next) co_return std::unexpected(host::HostError{std::move(next.error())});
      co_return host::HostValue(std::move(*next));
    }(copy->commands));
  };
}

// ---- Folders.

namespace {

constexpr size_t actions_max_folders = 64;

// When each folder was last asked for, on this thread: the least recently asked idle folder is
// the one let go to make room.
thread_local uint64_t actions_asked_seq = 0;
thread_local std::map<std::string, uint64_t> actions_asked;

bool actions_folder_busy(const files::Folder& folder) {
  for (const auto& subscriber : folder.subscribers)
    if (subscriber.connected()) return true;
  return false;
}

// Makes room for one more folder: the least recently asked one nobody waits on goes. False when
// every folder has a waiting promise.
bool actions_make_room(std::map<std::string, files::Folder>& folders) {
  auto oldest = folders.end();
  uint64_t oldest_asked = UINT64_MAX;
  for (auto it = folders.begin(); it != folders.end(); ++it) {
    if (actions_folder_busy(it->second)) continue;
    auto asked = actions_asked.find(it->first);
    const uint64_t when = asked == actions_asked.end() ? 0 : asked->second;
    if (when < oldest_asked) oldest_asked = when, oldest = it;
  }
  if (oldest == folders.end()) return false;
  actions_asked.erase(oldest->first);
  folders.erase(oldest);  // its thread ends with its stop handle; its waiters hear "stopped watching"
  return true;
}

std::expected<std::string, std::string> actions_canonical(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::unexpected(path + ": " + std::strerror(errno));
  std::string out(resolved);
  std::free(resolved);
  return out;
}

zoda::Async<host::HostResult<host::HostValue>> actions_wait_batch(support::Receiver<std::vector<std::string>> batch) {
  auto [wake, woken] = zoda::oneshot::channel<bool>();
  // The waker runs with the channel locked. Waking the task may run it, or drop it (and this
  // receiver with it) when its executor is gone, so the wake is handed to a thread of its own.
  batch.set_waker([wake = std::optional(std::move(wake))]() mutable {
    if (!wake) return;
    try {
      std::thread([wake = std::move(*std::exchange(wake, std::nullopt))]() mutable { std::move(wake).send(true); })
          .detach();
    } catch (const std::system_error&) {
      // No thread: the wait ends when the copy goes.
    }
  });
  (void)co_await woken;
  std::optional<std::vector<std::string>> paths = batch.try_recv();
  batch.set_waker(nullptr);
  if (!paths) co_return std::unexpected(host::HostError{"stopped watching"});
  host::HostValue::Array out;
  for (std::string& path : *paths) out.emplace_back(std::move(path));
  co_return host::HostValue(std::move(out));
}

host::HostValue actions_paths(std::set<std::string> paths) {
  host::HostValue::Array out;
  for (const std::string& path : paths) out.emplace_back(path);
  return host::HostValue(std::move(out));
}

}  // namespace

host::HostResult<host::HostFuture> js_watch_folder(const host::HostArguments& args) {
  auto path = args.string(0);
  if (!path) return std::unexpected(path.error());
  auto folder = actions_canonical(std::string(*path));
  if (!folder) return std::unexpected(host::HostError{std::move(folder.error())});
  support::Receiver<std::vector<std::string>> waiting;
  {
    files::FolderRegistry registry = files::folders();
    auto it = registry.folders.find(*folder);
    if (it == registry.folders.end()) {
      if (registry.folders.size() >= actions_max_folders && !actions_make_room(registry.folders))
        return std::unexpected(host::HostError{"already watching " + std::to_string(actions_max_folders) + " folders"});
      auto stop = files::start_folder(*folder);
      if (!stop) return std::unexpected(host::HostError{std::move(stop.error())});
      it = registry.folders.emplace(*folder, files::Folder{std::move(*stop), {}, {}}).first;
    }
    actions_asked[*folder] = ++actions_asked_seq;
    files::Folder& record = it->second;
    if (!record.pending.empty()) {
      host::HostValue ready = actions_paths(std::exchange(record.pending, {}));
      return host::make_host_future(zoda::Task<host::HostResult<host::HostValue>>::ready(std::move(ready)));
    }
    std::erase_if(record.subscribers, [](const auto& subscriber) { return !subscriber.connected(); });
    auto [sender, receiver] = support::channel<std::vector<std::string>>();
    record.subscribers.push_back(std::move(sender));
    waiting = std::move(receiver);
  }
  return spawn_for_script(actions_wait_batch(std::move(waiting)));
}

host::HostResult<host::HostFuture> js_pick_folder(const host::HostArguments& args) {
  std::string prompt = string_field(optional_object(args, 0), "prompt").value_or("Open");
  std::optional<host::HostResult<host::HostFuture>> started =
      rizi_vivuz::scope::with_current_app([&](zoda::App& app) -> host::HostResult<host::HostFuture> {
        zoda::platform::PathPromptOptions options;
        options.files = false;
        options.directories = true;
        options.multiple = false;
        options.prompt = prompt;
        auto answer = app.prompt_for_paths(std::move(options));
        return host::make_host_future(app.foreground_executor().spawn(
            [](auto chosen) -> zoda::Async<host::HostResult<host::HostValue>> {
              auto picked = co_await chosen;
              if (!picked || !*picked || !**picked || (**picked)->empty()) co_return null_value();
              co_return host::HostValue(support::text::from_utf8_lossy((**picked)->front()));
            }(std::move(answer))));
      });
  if (!started) return std::unexpected(host::HostError{"no window to pick from"});
  return std::move(*started);
}

}  // namespace mirvo_app::mods::module_parts

namespace mirvo_app::mods {

void forget_watch_order() {
  module_parts::actions_asked.clear();
  module_parts::actions_asked_seq = 0;
}

}  // namespace mirvo_app::mods
