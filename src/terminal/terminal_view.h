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
#include "dededoz/dededoz.h"
#include "src/links/links.h"
#include "src/terminal/find_field.h"
#include "src/terminal/grid.h"
#include "src/terminal/scroll.h"
#include "support/channel.h"
#include "zoda/app/context.h"
#include "zoda/async/task.h"
#include "zoda/base/rc.h"
#include "zoda/element/any_element.h"
#include "zoda/platform/input.h"
#include "zoda/window/input/focus.h"
#include "zoda/window/input/input_handler.h"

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

// The end text of a terminal whose screen could not be made.
inline constexpr std::string_view no_emulator = "no memory for this terminal's screen";

// What the pump answers after one pass.
enum class Pump : uint8_t { Continue, Stop };

// At most this much output is fed in one pass of the pump; the rest waits, in order, until the
// UI thread has run what queued up meanwhile (frames, keys).
inline constexpr size_t pump_pass_bytes = size_t(1) << 20;

// Makes the find bar's text field; `on_event` gets what the field tells.
using FindFieldFactory = std::unique_ptr<FindField> (*)(zoda::Window& window, zoda::App& app, FindFieldListener on_event);
// The field maker in use; null leaves the find bar without its field.
inline FindFieldFactory make_find_field = make_kit_find_field;

// The text to show for a title: without the status glyph (spinner, star, dot) an agent program
// puts before it and the blank after that glyph.
std::string_view shown_title(std::string_view title);

class TerminalView : public zoda::EventEmitter<TerminalEvent> {
 public:
  using Context = zoda::Context<TerminalView>;

  // A view of the terminal at `address`, attaching now with `cols` x `rows` (at least 2 x 1);
  // `focus` is its focus handle when the caller made one already (else a new one).
  static TerminalView attach(std::shared_ptr<mrc::Core> core, std::string address, uint16_t cols, uint16_t rows,
                             Context& cx, std::optional<zoda::FocusHandle> focus = std::nullopt);
  // The same around an emulator the caller made already (of at least 2 x 1 cells).
  static TerminalView attach(std::shared_ptr<mrc::Core> core, std::string address, std::unique_ptr<vt::Vt> vt,
                             Context& cx, std::optional<zoda::FocusHandle> focus);
  TerminalView(TerminalView&&) noexcept;
  TerminalView& operator=(TerminalView&&) noexcept;
  ~TerminalView();

  // Connects again with `core` after the core came back or the stream ended; a terminal that
  // exited, was killed or finished is left alone.
  void reattach(std::shared_ptr<mrc::Core> core, Context& cx);
  // The terminal is over for a reason the window knows (`why`, shown as the pane's notice): the
  // connection in progress is dropped and the last screen stays.
  void end_here(std::string why, Context& cx);
  // The view is not shown: what it keeps only for painting (the emulator's rows, each row's
  // drawing operations) goes until it is painted again.
  void forget_frame();
  // Shows `title` (through shown_title), or the address for an empty one; tells the window when
  // the shown text changed.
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
  // The program set the title shown (else it shows the address).
  bool titled = false;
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
  // A connection is attaching: input the person produces waits in `pending_input` until the
  // channel is there, rather than being lost in the moments after a pane opens.
  bool attaching = false;
  std::string pending_input;
  bool search_open = false;
  bool find_focused = false;
  std::optional<bool> queued_navigation;

  // ---- What the person does in the pane (input_view.cpp, find_bar.cpp) ----
  using Utf16Range = zoda::window::input_handler::Utf16Range;

  // The key-down listener: the find field's keys stay there, other keys clear the selection and
  // go to the program; a key that is not the terminal's propagates.
  void key_down(const zoda::KeyDownEvent& event, zoda::Window& window, Context& cx);
  // A shell action bound to a key while the pane has the keyboard: "send:<text>" types the text,
  // "terminal.copy" and "terminal.paste" reach the find field while it has the keyboard. True
  // when the pane took the action; others propagate.
  bool shell_action(std::string_view name, zoda::Window& window, Context& cx);
  // Input the person produced: marks the time and, with a channel and bytes, scrolls to the
  // bottom and sends them (in frames the core accepts); while the connection attaches they are
  // kept, in order, and sent once it is attached (dropped when the attach fails).
  void send_typed(std::string_view bytes, zoda::App& app);

  // The input method's text input (UTF-16 offsets).
  std::optional<zoda::window::input_handler::SelectedRangeUtf16> selected_text_range(bool ignore_disabled,
                                                                                    zoda::Window& window, Context& cx);
  std::optional<Utf16Range> marked_text_range(zoda::Window& window, Context& cx);
  std::optional<std::string> text_for_range(Utf16Range range, std::optional<Utf16Range>& adjusted,
                                            zoda::Window& window, Context& cx);
  void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text, zoda::Window& window,
                             Context& cx);
  void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                      std::optional<Utf16Range> selected, zoda::Window& window, Context& cx);
  void unmark_text(zoda::Window& window, Context& cx);
  std::optional<zoda::Bounds<zoda::Pixels>> bounds_for_range(Utf16Range range, zoda::Bounds<zoda::Pixels> element,
                                                             zoda::Window& window, Context& cx);
  std::optional<size_t> character_index_for_point(zoda::Point<zoda::Pixels> point, zoda::Window& window, Context& cx);

  // Clipboard and drops.
  void paste(Context& cx);
  // The middle button's paste: the primary selection when it holds text, else the clipboard.
  void paste_primary(Context& cx);
  void paste_item(std::optional<zoda::platform::ClipboardItem> item, Context& cx);
  void paste_image(Context& cx);
  void dropped(const std::vector<std::string>& paths, Context& cx);
  void put_there(std::vector<std::string> paths, bool image, Context& cx);

  // Mouse, wheel and selection. `mouse` reports one event to the program; false when it was not
  // reported (the pane then acts itself).
  bool mouse(dededoz_mouse_action action, std::optional<zoda::MouseButton> button, zoda::Modifiers modifiers,
             zoda::Point<zoda::Pixels> at);
  void mouse_down(const zoda::MouseDownEvent& event, zoda::Window& window, Context& cx);
  void mouse_move(const zoda::MouseMoveEvent& event, zoda::Window& window, Context& cx);
  // The window-wide move and release of a selection, a scrollbar drag or a reported button.
  void window_mouse_move(const zoda::MouseMoveEvent& event, zoda::Window& window, Context& cx);
  void window_mouse_up(const zoda::MouseUpEvent& event, zoda::Window& window, Context& cx);
  void scroll(const zoda::ScrollWheelEvent& event, Context& cx);
  void scroll_history(const ScrollTarget& target, Context& cx);
  void start_selection(zoda::Point<zoda::Pixels> at, zoda::App& app, Context& cx);
  void select(dededoz_selection_gesture_kind action, zoda::Point<zoda::Pixels> at, zoda::App& app, Context& cx);
  void finish_selection(std::optional<zoda::Point<zoda::Pixels>> at, zoda::App& app, Context& cx);
  // Puts the selected text on the clipboard; false when nothing is selected.
  bool copy(zoda::App& app);

  // The link at a window position: what it points to and the cells to underline.
  std::optional<std::pair<links::LinkTarget, std::vector<LinkSpan>>> link_at(zoda::Point<zoda::Pixels> at);
  // The render pass's link step: the link under the pointer while Ctrl alone is held.
  void update_hover_link(zoda::Modifiers modifiers);

  // What the grid canvas's paint adds for input: the window-wide mouse listeners of this frame
  // and the pane's text input handler.
  zoda::Callback<void(zoda::Bounds<zoda::Pixels>, zoda::Window&, zoda::App&)> input_hooks(Context& cx);
  zoda::Callback<void(const zoda::MouseDownEvent&, zoda::Window&, zoda::App&)> mouse_down_listener(Context& cx);
  // The find bar over the pane: the field, the count and the previous, next and close buttons.
  zoda::AnyElement find_bar(zoda::Window& window, Context& cx);
  // One autoscroll step of a selection drag; false when the loop ends.
  bool autoscroll_tick(Context& cx);

  // The find bar (find_bar.cpp).
  void open_search(zoda::Window& window, Context& cx);
  void close_search(zoda::Window& window, Context& cx);
  void ensure_search_task(Context& cx);
  // Puts a fresh emulator of the same size in place of the grid's; false, keeping the old one,
  // when none can be made.
  bool fresh_emulator();
  void queue_search_navigation(bool previous, Context& cx);
  bool find_field_focused(zoda::Window& window) const;
  // One pass of the search's polling task: the delay before the next, none when it ends.
  std::optional<zoda::Duration> search_tick(Context& cx);
  // The polling task ended by itself: a later needle starts a new one.
  void search_task_ended();
  void find_field_event(const FindFieldEvent& event, Context& cx);
  // "terminal.copy" and "terminal.paste" for the find field.
  bool find_field_command(std::string_view name, zoda::Window& window, Context& cx);
  // The bar's count text: empty, "3 / 40", "40 matches", "No matches", "12+" or "Searching…".
  std::string find_status_text() const;

  // The link under the pointer this frame.
  std::optional<links::LinkTarget> hover_link;
  // The find bar's text field, made on first open by `make_find_field`.
  std::unique_ptr<FindField> find_field;

 private:
  TerminalView(std::string address, zoda::FocusHandle focus, zoda::Rc<zoda::RefCell<Grid>> grid);

  void connect(std::shared_ptr<mrc::Core> core, bool reattach, Context& cx);
  // Notifies at once within 200 ms of the person's input, else through the shared 33 ms timer;
  // only for a view the window showed in its latest render and whose picture changed.
  void redraw(Context& cx);
};

}  // namespace mirvo_app::terminal
