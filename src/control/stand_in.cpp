#include "src/control/stand_in.h"
#include "support/text.h"

#include <fstream>
#include <sstream>

#include "src/commands/commands.h"
#include "src/control/shot.h"
#include "src/control/socket_io.h"
#include "src/mods/app_dir.h"

namespace mirvo_app::control {

namespace {

namespace json = support::json;

class StandInNoFrame final : public FrameSource {
 public:
  std::expected<RgbaImage, std::string> render_to_image() override {
    return std::unexpected("no window frame has been rendered yet");
  }
};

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

}  // namespace

json::Value StandInWindow::run(std::string_view name, const json::Value& args) {
  const commands::Command* command = commands::find(name);
  if (!command) {
    return error_reply("unknown command \"" + std::string(name) +
                          "\": see `mirvo-app commands`; a mod's are <mod>.<command> and need the mod loaded");
  }
  if (auto problem = commands::validate_args(*command, args)) return error_reply(*problem);
  return error_reply(std::string(name) + " did not run: this build of mirvo-app has no window yet");
}

std::expected<void, std::string> StandInWindow::shot(std::string_view path) {
  StandInNoFrame window;
  return save_shot(window, path);
}

json::Value StandInWindow::ls() {
  json::Value out = json::Value::object();
  out.set("spaces", json::Value::array());
  out.set("recent", json::Value::array());
  return out;
}

json::Value StandInWindow::status() {
  json::Value errors = json::Value::array();
  std::string home = mods::app_dir();
  if (!home.empty() && home.back() != '/') home.push_back('/');
  for (const char* name : {"settings", "keys", "layout", "programs"}) {
    if (auto report = stand_in_read_report(home + name + ".error")) errors.push_back(std::move(*report));
  }
  json::Value out = json::Value::object();
  for (const char* member : {"zoom", "font_size", "ui_font_size", "space", "tab", "focused_pane", "layout", "agent"})
    out.set(member, nullptr);
  out.set("floats", json::Value::array());
  out.set("overlays", json::Value::array());
  out.set("errors", std::move(errors));
  return out;
}

void answer_requests(mods::RequestReceiver& requests, Responder& responder) {
  while (auto request = requests.recv()) (void)answer_control(responder, *request);
}

}  // namespace mirvo_app::control
