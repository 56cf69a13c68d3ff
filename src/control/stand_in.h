// Until the window exists, this stands in for it behind the control socket: it knows the command
// catalogue and the home folder's error reports, and says plainly that there is no window.
#pragma once

#include "src/control/respond.h"
#include "src/mods/request.h"

namespace mirvo_app::control {

class StandInWindow final : public Responder {
 public:
  support::json::Value run(std::string_view name, const support::json::Value& args) override;
  std::expected<void, std::string> shot(std::string_view path) override;
  void raise() override {}
  support::json::Value ls() override;
  support::json::Value status() override;
};

// Answers the channel's control requests with `responder` until every sender is gone.
void answer_requests(mods::RequestReceiver& requests, Responder& responder);

}  // namespace mirvo_app::control
