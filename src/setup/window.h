// The setup window: shown instead of the main window when no usable core is there. It says why,
// offers what fixes it (install, choose a program, update, or quit), runs that in the background,
// and hands over to the main window as soon as a compatible core connects.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/mods/request.h"
#include "src/setup/need.h"
#include "support/json.h"
#include "zoda/base/callback.h"
#include "zoda/element/any_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/fwd.h"

namespace zoda::image {
struct Image;
}

namespace support {
class Error;
}

namespace mirvo_app::mrc {
class Core;
}

namespace mirvo_app::control {
class Standby;
}

namespace mirvo_app::setup {

// What a fix does when its button is pressed.
enum class Act : uint8_t { Install, Choose, Update, Quit };

struct Button {
  std::string_view id;
  std::string_view label;
  bool primary = false;
  Act act = Act::Quit;
  friend bool operator==(const Button&, const Button&) = default;
};

// The buttons of a reason, left to right.
std::vector<Button> buttons(const Need& need);

struct Status {
  enum class Kind : uint8_t { Idle, Working, Failed };
  Kind kind = Kind::Idle;
  std::string message;  // the working text, or what failed
  friend bool operator==(const Status&, const Status&) = default;
};

// A background job: success with the path of a core program (when it made one), or a failure
// message for the person.
using JobResult = std::expected<std::optional<std::string>, std::string>;
using Job = zoda::Callback<JobResult()>;

// How the main window opens once a compatible core is connected.
using OpenMain = zoda::Callback<void(std::shared_ptr<mrc::Core>, mods::RequestReceiver, zoda::App&)>;

// The work behind the buttons, replaceable in tests.
struct Fixes {
  Job install;
  Job update;
};
Fixes default_fixes();

struct Setup {
  Status status;
  Need need;
  // Answers the control socket while this screen is shown; its channel goes to the main window
  // when that opens from here.
  std::shared_ptr<control::Standby> standby;
  std::shared_ptr<const zoda::image::Image> icon;
  std::shared_ptr<OpenMain> open_main;
  std::shared_ptr<Fixes> fixes;

  // Shows `message` and runs `job` on the background executor; its result comes back here.
  void run(std::string message, Job job, zoda::Window& window, zoda::Context<Setup>& cx);
  // Connects to the core in use and checks it: the main window on success, else the new reason.
  void start(zoda::Window& window, zoda::Context<Setup>& cx);
  // The connection `start` made, or why not.
  void connected(std::expected<std::shared_ptr<mrc::Core>, support::Error> connected, zoda::Window& window,
                 zoda::Context<Setup>& cx);
  // A program the person chose: checked for being a core, stored in the settings, then started.
  void choose(const std::string& path, zoda::Window& window, zoda::Context<Setup>& cx);
  // The file chooser, then `choose` with its answer; a cancelled or failed prompt changes nothing.
  void prompt_for_core(zoda::Window& window, zoda::Context<Setup>& cx);

  zoda::AnyElement render(zoda::Window& window, zoda::Context<Setup>& cx);
};

// One button, 38 px high, emphasised when primary; the caller gives it its click action.
zoda::element::Stateful<zoda::Div> button(std::string_view id, std::string_view label, bool primary);

// The control socket's `status` while the setup window shows `setup`: {"state": "setup", "reason":
// its title, "message": what is being done or what failed, else null}.
support::json::Value status_reply(const Setup& setup);

// Opens the setup window (620 x 460, centred) and brings the application to the front; a window
// that cannot open is fatal ("cannot open the Mirvo window: ...").
void open(Need need, mods::RequestReceiver requests, zoda::App& app, OpenMain open_main, Fixes fixes = default_fixes());

}  // namespace mirvo_app::setup
