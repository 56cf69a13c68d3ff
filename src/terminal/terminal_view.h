// The view of one terminal pane: it attaches to a terminal of the core, feeds the terminal's
// output into a fresh emulator for every connection, acknowledges what it consumed, answers the
// program's queries, carries the title and the end to the window, decides when the pane is
// redrawn, and renders the pane around its painted grid. UI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "src/mrc/stream.h"
#include "src/terminal/grid.h"
#include "support/channel.h"
#include "zoda/app/context.h"
#include "zoda/async/task.h"
#include "zoda/base/rc.h"
#include "zoda/element/any_element.h"
#include "zoda/window/input/focus.h"

namespace mirvo_app::mrc {
class Core;
struct Attached;
}  // namespace mirvo_app::mrc

namespace support {
class Error;
}

namespace mirvo_app::terminal {

// Renders of the window so far: the window adds 1 per render and stamps the views it shows with
// the new value (`TerminalView::shown_frame`).
inline uint64_t FRAME = 0;

// What a pane tells the window.
struct TerminalEvent {
  // The shown title changed.
  struct Changed {};
  // The terminal is over (`ended` says why).
  struct Ended {};
  // A right click that belongs to the pane, at this point of the window.
  struct Menu {
    zoda::Point<zoda::Pixels> at;
  };
  // A link names another terminal.
  struct Peek {
    std::string address;
  };
  std::variant<Changed, Ended, Menu, Peek> event;
};

// What the pump answers after one pass.
enum class Pump : uint8_t { Continue, Stop };

// At most this much output is fed in one pass of the pump; the rest waits, in order, until the
// UI thread has run what queued up meanwhile (frames, keys).
inline constexpr size_t pump_pass_bytes = size_t(1) << 20;

// The text to show for a title: without the status glyph (spinner, star, dot) an agent program
// puts before it and the blank after that glyph.
std::string_view shown_title(std::string_view title);

class TerminalView : public zoda::EventEmitter<TerminalEvent> {
 public:
  using Context = zoda::Context<TerminalView>;

  // A view of the terminal at `address`, attaching now with `cols` x `rows` (at least 2 x 1).
  static TerminalView attach(std::shared_ptr<mrc::Core> core, std::string address, uint16_t cols, uint16_t rows,
                             Context& cx);
  TerminalView(TerminalView&&) noexcept;
  TerminalView& operator=(TerminalView&&) noexcept;
  ~TerminalView();

  // Connects again with `core` after the core came back or the stream ended; a terminal that
  // exited, was killed or finished is left alone.
  void reattach(std::shared_ptr<mrc::Core> core, Context& cx);
  // Shows `title` (through shown_title); tells the window when the shown text changed.
  void set_title(std::string_view title, Context& cx);

  // One pass over the stream items queued for this view: feeds, acknowledges and answers output
  // chunks until `pump_pass_bytes` were fed (the rest stays queued), handles the end and the
  // loss, then the title and the redraw.
  Pump pump(std::deque<mrc::Stream>& items, Context& cx);

  // The connection task hands over the attach's outcome (`asked`: the size it attached with);
  // the stream to pump on success.
  std::optional<support::Receiver<mrc::Stream>> attached(std::expected<mrc::Attached, support::Error> result,
                                                         GridSize asked, bool reattach, Context& cx);

  // The pane: focus reporting, the notice, the root box with its listeners and the grid canvas.
  zoda::AnyElement render(zoda::Window& window, Context& cx);
  // What the window focuses to give this pane the keyboard.
  zoda::FocusHandle focus_target(Context& cx) const;
  // Whether the pane holds the keyboard.
  bool owns_keyboard_focus(zoda::Window& window, Context& cx) const;

  // Fixed at attach; also the fallback title.
  std::string address;
  // The title shown, already passed through shown_title; the address at first.
  std::string title;
  // The find bar's needle.
  std::string search_query;
  // Why the terminal is over: "finished", "exited", "killed", the end's "reason", "ended", or the
  // text of an attach error; none while live.
  std::optional<std::string> ended;
  // The terminal's current folder, kept by the window.
  std::optional<std::string> folder;
  bool scrollbar_drag = false;
  float scrollbar_grab = 0;
  zoda::FocusHandle focus;
  std::optional<zoda::Task<void>> selection_task;
  std::optional<zoda::Task<void>> search_task;
  // Attaching and then pumping the stream; replacing it cancels the previous connection.
  std::optional<zoda::Task<void>> connection;
  zoda::Rc<zoda::RefCell<Grid>> grid;
  zoda::Point<zoda::Pixels> drag_point;
  // FRAME when the window last showed this view.
  uint64_t shown_frame = 0;
  // When the person last sent input to the program.
  std::optional<zoda::Instant> last_input_at;
  zoda::Point<zoda::Pixels> scroll_remainder;
  // The core cannot be reached or the terminal is unavailable: the pane shows its reconnect notice.
  bool lost = false;
  bool selecting = false;
  bool right_click_to_program = false;
  // The focus state last reported to the core.
  bool focus_sent = false;
  bool search_open = false;
  bool find_focused = false;
  std::optional<bool> queued_navigation;

 private:
  TerminalView(std::string address, zoda::FocusHandle focus, zoda::Rc<zoda::RefCell<Grid>> grid);

  void connect(std::shared_ptr<mrc::Core> core, bool reattach, Context& cx);
  // Notifies at once within 200 ms of the person's input, else through the shared 33 ms timer;
  // only for a view the window showed in its latest render and whose picture changed.
  void redraw(Context& cx);
};

}  // namespace mirvo_app::terminal
