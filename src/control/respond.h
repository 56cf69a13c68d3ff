// Answering control requests: the member tests that choose what a request asks for, and the seam
// behind which the window (or, until the window exists, a stand-in) does the work.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "src/mods/request.h"
#include "support/json.h"

namespace mirvo_app::control {

// What the window does for the control socket, on its own thread.
class Responder {
 public:
  virtual ~Responder() = default;
  // Runs a command for a program (not a person); the reply object, or {"error": ...}.
  virtual support::json::Value run(std::string_view name, const support::json::Value& args) = 0;
  // Writes a screenshot to `path` (save_shot).
  virtual std::expected<void, std::string> shot(std::string_view path) = 0;
  // Brings the application and the window to the front.
  virtual void raise() = 0;
  // Hands URLs the desktop gave a second start to the application's open-URLs callback.
  virtual void open_urls(std::vector<std::string> urls) = 0;
  // {"spaces": [...], "recent": [...]}
  virtual support::json::Value ls() = 0;
  // {"zoom", "font_size", "ui_font_size", "space", "tab", "focused_pane", "layout", "agent",
  //  "floats", "overlays", "errors"}
  virtual support::json::Value status() = 0;
};

// {"error": text}: how every failure reads on the control socket.
support::json::Value error_reply(std::string text);

// The reply to one control request. The first member that matches decides: `do` (a string),
// `shot` (a string), `commands`, `open_urls` (which raises too), `raise`, `ls`, `status`;
// anything else is an error.
support::json::Value answer(Responder& responder, const support::json::Value& request);

// Answers a control request of the window's channel (a reply whose connection has gone is
// dropped). Returns false, leaving it alone, for any other kind of request.
bool answer_control(Responder& responder, mods::Request& request);

}  // namespace mirvo_app::control
