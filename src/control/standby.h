// The control socket's answers while no main window gives them: while the core is on its way and
// while the core set-up screen is shown. `raise`, `open_urls`, `commands` and `do app.quit` are
// answered at once; `status` names the state the window is in. What only the main window answers
// (its other commands, `ls`, `shot`) waits for it while it is coming, or is refused with the
// state's reason where none is coming yet. Everything runs on the UI thread; the channel's waker
// only posts there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/mods/request.h"
#include "support/json.h"
#include "zoda/app/async_app.h"
#include "zoda/fwd.h"

namespace mirvo_app::control {

class Standby : public std::enable_shared_from_this<Standby> {
 public:
  struct State {
    // The reply to `status`: an object whose member `state` names the state.
    std::function<support::json::Value(zoda::App&)> status;
    // Nothing: what only the main window answers waits for it. Otherwise the error it is refused
    // with.
    std::optional<std::string> refusal;
    // While what waits for the main window includes `status`, how long a status request waits
    // before the state answers it (the server gives up on the window after 5 seconds). Zero: the
    // state answers `status` at once.
    int64_t status_wait_ms = 0;
  };

  // Answers `requests` on the UI thread of `app` until hand_over.
  static std::shared_ptr<Standby> start(mods::RequestReceiver requests, State state, zoda::App& app);
  ~Standby();
  Standby(const Standby&) = delete;
  Standby& operator=(const Standby&) = delete;

  // Stops answering and gives the channel back, with what waited for the main window in front,
  // in the order it came.
  mods::RequestReceiver hand_over();

 private:
  struct Waiting {
    uint64_t number;
    mods::Request request;
  };
  Standby(mods::RequestReceiver requests, State state, zoda::AsyncApp app);
  void drain(zoda::App& app);
  // Answers it now, or keeps it for the main window; false when it is kept.
  bool take(mods::Request& request, zoda::App& app);
  void status_waited(uint64_t number, zoda::App& app);

  std::optional<mods::RequestReceiver> requests_;
  State state_;
  zoda::AsyncApp app_;
  std::vector<Waiting> waiting_;
  uint64_t taken_ = 0;
};

}  // namespace mirvo_app::control
