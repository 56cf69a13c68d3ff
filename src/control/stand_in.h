// Until the window exists, this stands in for it behind the control socket. It says plainly that
// no window is open, and answers from real state: the core the start-up connected (its version,
// what it runs, where the window would show it, followed through the core's event stream), the
// settings in effect with their problems, and the home folder's error reports. `app.quit` and
// `window.close` end it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "src/control/respond.h"
#include "src/mods/request.h"
#include "src/mrc/core.h"
#include "src/mrc/events.h"
#include "src/settings/effective.h"

namespace mirvo_app::control {

// What the start-up found, for the stand-in to answer from.
struct StartState {
  std::shared_ptr<mrc::Core> core;  // connected and checked; none when the start-up had none
  std::string core_program;         // the program it was started from
  settings::Settings settings;      // in effect: settings.json over the defaults
};

class StandInWindow final : public Responder {
 public:
  explicit StandInWindow(StartState start);

  support::json::Value run(std::string_view name, const support::json::Value& args) override;
  std::expected<void, std::string> shot(std::string_view path) override;
  void raise() override {}
  support::json::Value ls() override;
  support::json::Value status() override;

  // A quit command was answered: nothing more is served.
  bool quitting() const { return quitting_; }

 private:
  // Takes in what the event stream brought since the last answer; subscribes again when the
  // stream ended while the core is still there. The core's state as a text: "ready" or "lost".
  void follow();
  bool lost() const;

  StartState start_;
  std::optional<mrc::Subscription> events_;
  std::optional<mrc::EventLines> lines_;
  std::string events_error_;  // why there is no event stream, when there is none
  bool quitting_ = false;
};

// Answers the channel's control requests with `window` until a quit command was answered or
// every sender is gone.
void answer_requests(mods::RequestReceiver& requests, StandInWindow& window);

}  // namespace mirvo_app::control
