// Requests of the window's channel, one at a time in arrival order: commands of mods and menus,
// overlays opened and closed by mods, refreshes of the mods, and the control socket's requests,
// whose replies are built here from the live window.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <variant>

#include "src/control/listing.h"
#include "src/control/respond.h"
#include "src/files/text_cache.h"
#include "src/mods/home_files.h"
#include "src/persist/state_file.h"
#include "src/settings/effective.h"
#include "src/window/terminals/terminals.h"
#include "src/window/window.h"
#include "support/text.h"

namespace mirvo_app::window {

namespace json = support::json;

namespace {

// A size as status reports it: widened and cut to two decimals, so 1.2f reads 1.2.
json::Value requests_two_decimals(float value) { return std::round(static_cast<double>(value) * 100) / 100; }

std::optional<std::string> requests_report(files::TextCache& cache, const std::string& path) {
  std::optional<std::string> text = cache.read(path);
  if (!text || !support::text::is_utf8(*text)) return std::nullopt;
  return text;
}

const char* requests_kind_name(OverlayKind kind) {
  switch (kind) {
    case OverlayKind::Dialog: return "dialog";
    case OverlayKind::Popup: return "popup";
    case OverlayKind::Toast: return "toast";
    case OverlayKind::Window: return "window";
  }
  return "dialog";
}

// Everything but `do` is answered at once from the window.
class WindowResponder final : public control::Responder {
 public:
  explicit WindowResponder(AppWindow& window) : window_(window) {}
  json::Value run(std::string_view, const json::Value&) override {
    return control::error_reply("commands are answered by the window");
  }
  std::expected<void, std::string> shot(std::string_view path) override {
    if (!window_.ports.ui) return std::unexpected(std::string("no window frame has been rendered yet"));
    return window_.ports.ui->shot(path);
  }
  void raise() override {
    if (window_.ports.ui) window_.ports.ui->raise();
  }
  void open_urls(std::vector<std::string> urls) override {
    if (window_.ports.ui) window_.ports.ui->open_urls(std::move(urls));
  }
  json::Value ls() override { return window_.ls_reply(); }
  json::Value status() override { return window_.status_reply(); }

 private:
  AppWindow& window_;
};

}  // namespace

void AppWindow::handle_request(mods::Request request) {
  if (auto* run_request = std::get_if<mods::Request::Run>(&request.what)) {
    run(run_request->name, std::move(run_request->args));
  } else if (auto* open = std::get_if<mods::Request::OpenOverlay>(&request.what)) {
    open_overlay(open->id, open->request);
  } else if (auto* close = std::get_if<mods::Request::CloseOverlay>(&request.what)) {
    close_overlay(close->id);
  } else if (std::holds_alternative<mods::Request::Refresh>(request.what)) {
    if (ports.runtime)
      for (const auto& [key, copy] : copies)
        if (copy.view) ports.runtime->refresh(*copy.view);
  } else if (auto* control = std::get_if<mods::Request::Control>(&request.what)) {
    const json::Value& asked = control->request;
    if (const json::Value* name = asked.is_object() ? asked.find("do") : nullptr; name && name->is_string()) {
      const json::Value* args = asked.find("args");
      auto reply = std::make_shared<mods::ReplySender>(std::move(control->reply));
      // It may have waited in the channel while the core was on its way.
      const int64_t waited = std::max<int64_t>(mods::monotonic_ms() - control->asked_ms, 0);
      command_asked_ms = (ports.executor ? ports.executor->now_ms() : 0) - waited;
      run_as(*name->as_string(), args ? *args : json::Value(), false,
             [reply](json::Value answer) { (void)reply->send(std::move(answer)); });
      command_asked_ms.reset();
      return;
    }
    WindowResponder responder(*this);
    (void)control->reply.send(control::answer(responder, asked));
  }
}

json::Value AppWindow::ls_reply() const {
  return control::listing(model, facts, home());
}

json::Value AppWindow::status_reply() const {
  json::Value errors = json::Value::array();
  for (const char* name : {"settings", "keys", "layout", "programs"})
    if (auto report = requests_report(report_files, home_file(std::string(name) + ".error")))
      errors.push_back(std::move(*report));
  // The state files set aside, with where their copy is and why.
  for (const std::string& file : {home_file("shared.json"), home_file("window.json"), home_file(mirror::view_file),
                                  home_file("windows.json"), home_file("seen.json"), state_path(layout_name)})
    if (auto report = requests_report(report_files, persist::report_path(file))) errors.push_back(std::move(*report));
  // Once, however many files a full disk kept out (their own reports may be among them).
  if (std::optional<std::string> full = mods::home_full(ports.home)) errors.push_back(std::move(*full));
  // What kept mod folders from being read, then each copy's failure (one the first already says
  // once is not said again for every copy).
  for (const std::string& problem : mod_problems) errors.push_back(problem);
  for (const auto& [key, copy] : copies) {
    if (copy.error && std::ranges::find(mod_problems, *copy.error) != mod_problems.end()) continue;
    if (copy.error) errors.push_back("mod " + copy.instance.name + ": not loaded: " + *copy.error);
    else if (std::optional<std::string> fault = copy.view && ports.runtime ? ports.runtime->fault(*copy.view) : std::nullopt)
      errors.push_back("mod " + copy.instance.name + ": " + *fault);
  }
  for (const auto& [machine, slot] : documents)
    if (slot.reason) errors.push_back("layout " + (machine.empty() ? std::string("local") : machine) + ": " + *slot.reason);

  // Each open overlay by the id overlay.close takes, with what it shows: its mod's name, or null
  // for a layout of blocks.
  json::Value overlay_list = json::Value::array();
  for (const Overlay& overlay : overlays) {
    json::Value entry = json::Value::object();
    entry.set("id", overlay.id);
    entry.set("kind", requests_kind_name(overlay.kind));
    auto copy = overlay.layout ? copies.end() : copies.find(overlay.copy_key);
    entry.set("mod", copy == copies.end() ? json::Value() : json::Value(copy->second.instance.name));
    overlay_list.push_back(std::move(entry));
  }

  const model::Tab* tab = model.active_tab();
  const std::optional<std::string> agent = shown_agent();
  json::Value out = json::Value::object();
  out.set("zoom", requests_two_decimals(settings::zoom()));
  out.set("font_size", requests_two_decimals(settings::font_size()));
  out.set("ui_font_size", requests_two_decimals(settings::ui_font_size()));
  out.set("space", model.active ? json::Value(*model.active) : json::Value());
  out.set("tab", tab ? json::Value(tab->id) : json::Value());
  // The focused pane, else the focused block of the layout when it shows a terminal.
  json::Value focused = focused_pane ? json::Value(*focused_pane) : json::Value();
  if (!focused_pane && focused_block)
    if (const layout::Node* block = layout.find(*focused_block); block && model::terminal_address(*block))
      focused = *focused_block;
  out.set("focused_pane", std::move(focused));
  out.set("keyboard", keyboard_holder());
  out.set("layout", layout_name);
  out.set("agent", agent ? json::Value(*agent) : json::Value());
  out.set("floats", float_status());
  out.set("overlays", std::move(overlay_list));
  out.set("errors", std::move(errors));
  return out;
}

}  // namespace mirvo_app::window
