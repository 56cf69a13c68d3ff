// Files of the home folder that could not be written (a full disk, a read-only folder, a
// permission taken away): the command whose change did not reach the disk answers with why, a
// notice says so once, and every tick saves again until the files land. Nothing is answered
// "ok" that is not on disk. State files set aside at start are told here too.
#include <set>

#include "src/mods/shared.h"
#include "src/persist/state_file.h"
#include "src/window/commands/commands.h"
#include "src/window/terminals/terminals.h"
#include "src/window/window.h"
#include "support/log.h"

namespace mirvo_app::window {

namespace json = support::json;

namespace {

constexpr const char* kUnsavedLog = "mirvo_app::window::unsaved";

}  // namespace

// Shown once the work at hand is done: a failure is often found in the middle of a sync.
void AppWindow::file_notice(std::string title, std::string body, std::string_view level) {
  auto show = [weak = weak(), title = std::move(title), body = std::move(body), level = std::string(level)] {
    if (auto self = weak.lock()) self->open_overlay(self->fresh_overlay_id(), toast_request(title, json::Value(body), level));
  };
  if (ports.executor) ports.executor->post(std::move(show));
  else show();
}

bool AppWindow::write_file(const std::string& path, std::string_view text) {
  auto written = persist::write_atomic(path, text);
  if (!written) {
    write_failed(path, text, written.error().message);
    return false;
  }
  write_landed(path);
  return true;
}

std::string AppWindow::home_name(const std::string& path) const {
  const std::string home = ports.home.empty() ? std::string() : ports.home + "/";
  return !home.empty() && path.starts_with(home) ? path.substr(home.size()) : path;
}

void AppWindow::write_failed(const std::string& path, std::string_view text, const std::string& reason) {
  const std::string name = home_name(path);
  auto [at, fresh] = unsaved.try_emplace(path);
  last_write_failure = "cannot write " + name + ": " + reason;
  // The same content failing again is a retry: it was reported when it first failed.
  if (!fresh && at->second.text == text && at->second.reason == reason) return;
  at->second = Unsaved{reason, std::string(text)};
  ++write_failures;
  MIRVO_WARN(kUnsavedLog, "{}", last_write_failure);
  if (fresh)
    file_notice("Could not save " + name, reason + ". The change is kept and saved as soon as it can be written.",
                "error");
}

void AppWindow::write_landed(const std::string& path) {
  if (unsaved.erase(path) == 0 || !unsaved.empty()) return;
  MIRVO_INFO(kUnsavedLog, "every file that could not be written is written now");
  file_notice("Changes saved", "What could not be written before is on disk now.", "info");
}

void AppWindow::retry_unsaved() {
  if (unsaved.empty()) return;
  // The layout, its click state and the view are saved as they stand now; any other file gets
  // the content last asked for.
  save_pending_ = true;
  save();
  const std::set<std::string> saved_now{layout_path(layout_name), state_path(layout_name), home_file(mirror::view_file)};
  std::vector<std::pair<std::string, std::string>> again;
  for (const auto& [path, entry] : unsaved)
    if (!saved_now.contains(path)) again.emplace_back(path, entry.text);
  for (const auto& [path, text] : again) write_file(path, text);
}

void AppWindow::answer_when_shared_written(uint64_t number, json::Value reply, CommandDone done) {
  // The writer's thread reports; the answer goes out on the UI thread, even once the window is
  // gone, so that it is given exactly once.
  auto give = std::make_shared<CommandDone>(std::move(done));
  ports.shared->when_written(number, [executor = ports.executor, name = home_name(ports.shared->path()),
                                      reply = std::move(reply), give](std::optional<std::string> reason) mutable {
    json::Value answer = reason ? error_reply("cannot write " + name + ": " + *reason) : std::move(reply);
    auto answer_now = [give, answer = std::move(answer)]() mutable { (*give)(std::move(answer)); };
    if (executor) executor->post(std::move(answer_now));
    else answer_now();
  });
}

void AppWindow::notice_file_problems() {
  for (const std::string& note : persist::take_set_aside_notes())
    file_notice("A file was set aside", note + ". Mirvo started without it.", "warning");
  // The shared values and the placement are written elsewhere, and tried again there.
  auto follow = [&](std::optional<std::string> now, std::optional<std::string>& shown, std::string_view what) {
    if (now.has_value() == shown.has_value()) {
      shown = std::move(now);
      return;
    }
    shown = std::move(now);
    if (shown) file_notice("Could not save " + std::string(what), *shown + ". Mirvo keeps trying until it can be written.", "error");
    else file_notice("Changes saved", "The " + std::string(what) + " is on disk now.", "info");
  };
  if (ports.shared) follow(ports.shared->write_problem(), shared_problem, "shared mod state");
  if (ports.hooks.retry_placement) follow(ports.hooks.retry_placement(), placement_problem, "window placement");
}

}  // namespace mirvo_app::window
