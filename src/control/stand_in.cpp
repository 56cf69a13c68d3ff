/*
 * Answers control requests one by one while there is no window to ask. answer_requests() receives
 * them and passes each with the StandInWindow to answer_control(). ls() and status() first call
 * follow(), which brings lines_, the terminals known from the core's events, up to date through
 * the subscription in events_. run() sets quitting_, which ends the loop. Nothing here takes a
 * lock, so a StandInWindow must be used by one thread at a time.
 */
#include "src/control/stand_in.h"
#include "support/text.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "src/commands/commands.h"
#include "src/control/listing.h"
#include "src/control/shot.h"
#include "src/mirror/mirror.h"
#include "src/mirror_sync/mirror_sync.h"
#include "src/mods/app_dir.h"

namespace mirvo_app::control {

namespace {

namespace json = support::json;

constexpr const char* stand_in_no_window = "no window is open: this build of mirvo-app has none yet";
// The layout document is read within this, well inside the time the server waits for an answer.
constexpr int64_t stand_in_document_budget_ms = 3'000;

// Makes StandInWindow::shot() go through save_shot()'s path checks: a bad path gets its own error,
// a good one gets this text, and no file is created in either case.
class StandInNoFrame final : public FrameSource {
 public:
  std::expected<RgbaImage, std::string> render_to_image() override {
    return std::unexpected("no window frame has been rendered yet");
  }
};

std::string stand_in_home_file(std::string_view name) {
  std::string home = mods::app_dir();
  // "/a" and "/a/" both give "/a/keys.error" for "keys.error"; an empty folder gives the bare
  // name, relative to the working directory.
  if (!home.empty() && home.back() != '/') home.push_back('/');
  return home + std::string(name);
}

// No value covers a missing file, which here means there is nothing to report, as well as a failed
// read. Text that is not UTF-8 is dropped too, since the result goes into a JSON string.
std::optional<std::string> stand_in_read_report(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string out = text.str();
  if (!support::text::is_utf8(out)) return std::nullopt;
  return out;
}

// A size as status reports it: widened and cut to two decimals, so 1.2f reads 1.2.
json::Value stand_in_two_decimals(float value) { return std::round(static_cast<double>(value) * 100) / 100; }

// A record whose state is missing or not a string counts as not live.
bool stand_in_live(const json::Value& record) {
  const json::Value* state = record.find("state");
  return state && state->as_string() && *state->as_string() == "live";
}

}  // namespace

StandInWindow::StandInWindow(StartState start) : start_(std::move(start)) { follow(); }

bool StandInWindow::lost() const { return start_.core && start_.core->lost.closed(); }

void StandInWindow::follow() {
  // Two rounds: the first may find that the stream has ended, the second subscribes anew. If that
  // one ends as well, the next call to follow() tries again.
  for (int attempt = 0; attempt < 2 && start_.core && !lost(); ++attempt) {
    if (!events_) {
      auto subscribed = start_.core->subscribe();
      if (!subscribed) {
        events_error_ = subscribed.error().detailed();
        return;
      }
      events_error_.clear();
      // The reply is read before the subscription is moved away. The lines start from it, and the
      // stream's bytes are pushed on top in the order received.
      lines_.emplace(subscribed->reply);
      events_.emplace(std::move(*subscribed));
    }
    while (auto item = events_->receiver.try_recv()) {
      if (auto* bytes = std::get_if<mrc::Stream::Bytes>(&item->item)) {
        lines_->push(bytes->data);
        start_.core->acknowledge(events_->channel, static_cast<uint32_t>(bytes->data.size()));
        continue;
      }
      events_.reset();  // the core ended the stream: subscribe again
      break;
    }
    if (events_) return;
  }
}

json::Value StandInWindow::run(std::string_view name, const json::Value& args) {
  const commands::Command* command = commands::find(name);
  if (!command) {
    return error_reply("unknown command \"" + std::string(name) +
                       "\": see `mirvo-app commands`; a mod's are <mod>.<command> and need the mod loaded");
  }
  // Checked before the quit commands, so app.quit with wrong arguments is refused and the loop
  // goes on.
  if (auto problem = commands::validate_args(*command, args)) return error_reply(*problem);
  if (name == "app.quit" || name == "window.close") {
    // Just a flag: the reply below still goes back, and answer_requests() stops before its next
    // recv().
    quitting_ = true;
    json::Value out = json::Value::object();
    out.set("ok", true);
    return out;
  }
  return error_reply(std::string(name) + " did not run: " + stand_in_no_window);
}

std::expected<void, std::string> StandInWindow::shot(std::string_view path) {
  StandInNoFrame window;
  return save_shot(window, path);
}

json::Value StandInWindow::ls() {
  follow();
  if (!start_.core || lost()) {
    return error_reply(std::string(stand_in_no_window) + ", and mirvo-core is not connected" +
                       (start_.core ? ": lost the core" : ""));
  }
  std::string error = stand_in_no_window;
  // Where the window would show the terminals: this machine's shared document in the core, with
  // this screen's view of it.
  model::Model model;
  if (auto copy = mirror_sync::read(*start_.core, "", stand_in_document_budget_ms)) {
    // The document comes first, then the view over it. When the read fails, the model stays as
    // constructed and the listing is built from that.
    mirror::Document::replace(copy->document, model, std::nullopt);
    if (auto view = mirror::View::load(stand_in_home_file(mirror::view_file)))
      mirror::View::apply_machine(*view, model, std::nullopt);
  } else {
    error += "; the layout document could not be read: " + copy.error().message;
  }
  mirror_sync::Listed running;
  if (lines_)
    for (const json::Value& record : lines_->terminals())
      if (const json::Value* address = record.find("address"); address && address->as_string() && stand_in_live(record))
        running.emplace(*address->as_string(), record);

  json::Value listed = listing(model, running, mods::home_dir());
  // The running terminals no pane shows, with the space and tab their labels ask for.
  mirror::SlotMap slots;
  slots[""].loaded = true;
  json::Value unplaced = json::Value::array();
  if (lines_) {
    for (const json::Value& record : lines_->terminals()) {
      const json::Value* address = record.find("address");
      // Skips terminals without an address, ones that are not live, and ones that already have a
      // pane in the model.
      if (!address || !address->as_string() || !stand_in_live(record) || model.pane_of(*address->as_string())) continue;
      const auto placed = mirror_sync::adoption_record(*address->as_string(), record, slots);
      json::Value entry = json::Value::object();
      entry.set("terminal", *address);
      const json::Value* name = record.find("name");
      entry.set("name", name ? *name : json::Value());
      const json::Value* parent = record.find("parent");
      entry.set("parent", parent ? *parent : json::Value());
      entry.set("space", placed ? json::Value(placed->space) : json::Value());
      entry.set("tab", placed && placed->tab ? json::Value(*placed->tab) : json::Value());
      unplaced.push_back(std::move(entry));
    }
  }
  json::Value out = json::Value::object();
  out.set("error", std::move(error));
  // listing() has to return an object: its members are moved in between error and unplaced.
  for (json::Member& member : *listed.as_object()) out.set(member.key, std::move(member.value));
  out.set("unplaced", std::move(unplaced));
  return out;
}

json::Value StandInWindow::status() {
  follow();
  json::Value errors = json::Value::array();
  for (const char* name : {"settings", "keys", "layout", "programs"}) {
    if (auto report = stand_in_read_report(stand_in_home_file(std::string(name) + ".error")))
      errors.push_back(std::move(*report));
  }
  for (std::string& problem : start_.settings.problems()) errors.push_back("settings.json: " + problem);

  json::Value core = json::Value::object();
  core.set("program", start_.core_program.empty() ? json::Value() : json::Value(start_.core_program));
  // Read from the stored hello, so the version is still given after the core is lost.
  const json::Value* version = start_.core ? start_.core->hello.find("version") : nullptr;
  core.set("version", version ? *version : json::Value());
  // This case has to come first, since lost() is false without a core.
  if (!start_.core) {
    core.set("state", "none");
    errors.push_back("mirvo-core: not connected");
  } else if (lost()) {
    core.set("state", "lost");
    errors.push_back("mirvo-core: lost the core");
  } else {
    core.set("state", "ready");
    if (!events_error_.empty()) errors.push_back("mirvo-core events: " + events_error_);
  }
  size_t live = 0;
  if (lines_ && !lost())
    for (const json::Value& record : lines_->terminals()) live += stand_in_live(record);
  // Null says the number is unknown, because there are no event lines or the core is lost; 0 says
  // that no terminal is live.
  core.set("terminals", lines_ && !lost() ? json::Value(static_cast<unsigned long long>(live)) : json::Value());

  const settings::Settings& s = start_.settings;
  json::Value out = json::Value::object();
  out.set("error", stand_in_no_window);
  out.set("zoom", stand_in_two_decimals(s.zoom));
  // Sizes are the ones in effect, with zoom applied before rounding: 13 at zoom 1.25 gives 16.25.
  out.set("font_size", stand_in_two_decimals(s.font_size * s.zoom));
  out.set("ui_font_size", stand_in_two_decimals(s.ui_font_size * s.zoom));
  for (const char* member : {"space", "tab", "focused_pane", "layout", "agent"}) out.set(member, nullptr);
  out.set("floats", json::Value::array());
  out.set("overlays", json::Value::array());
  out.set("core", std::move(core));
  out.set("errors", std::move(errors));
  return out;
}

void answer_requests(mods::RequestReceiver& requests, StandInWindow& window) {
  // Tested before each recv(), so requests queued behind a quit command are not answered here.
  while (!window.quitting()) {
    std::optional<mods::Request> request = requests.recv();
    if (!request) return;
    (void)answer_control(window, *request);
  }
}

}  // namespace mirvo_app::control
