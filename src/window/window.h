// The application window's state and everything it does that is not drawing: the shown layout
// and its files, the model of spaces, tabs and panes, the terminal views, the live mod copies,
// the overlays, the machine documents, focus, and the world it publishes to mods. Plain C++ on
// the UI thread; everything outside goes through the ports (ports.h).
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <expected>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "src/files/text_cache.h"
#include "src/layout/node.h"
#include "src/layout_sync/layout_sync.h"
#include "src/mirror/mirror.h"
#include "src/mirror_sync/mirror_sync.h"
#include "src/mods/instance.h"
#include "src/mods/request.h"
#include "src/mods/scan.h"
#include "src/model/model.h"
#include "src/settings/person.h"
#include "src/window/floats.h"
#include "src/window/pane_drag.h"
#include "src/window/ports.h"
#include "support/channel.h"
#include "support/json.h"

namespace mirvo_app::window {

// Set once the application has begun to quit; from then on layouts are not saved.
std::atomic<bool>& quitting();

// One live mod copy.
struct Copy {
  mods::Instance instance;
  std::optional<std::string> error;  // why it did not load
  std::optional<uint64_t> view;      // the loaded view
  bool watching = false;             // hot reload runs for the view
  bool fits = false;                 // an overlay as high as its content: laid out with it
};

// One terminal view, by terminal key.
struct Term {
  std::unique_ptr<TerminalView> view;
  std::string address;
  bool hidden = false;  // told it is not shown, and not shown since
};

enum class OverlayKind : uint8_t { Dialog, Popup, Toast, Window };

// Anything shown above the layout.
struct Overlay {
  OverlayKind kind = OverlayKind::Dialog;
  std::string id;
  std::string copy_key;  // "overlay:" + id
  std::optional<layout::Node> layout;
  std::optional<std::string> key;  // a window's name
  Point anchor;
  float width = 0;
  float height = 0;
  std::optional<Point> place;  // a window's top-left spot
  bool top = false;            // anchored at the top, `offset` below it
  float offset = 0;
  std::optional<int64_t> deadline;  // a toast closes then (monotonic ms)
  int64_t lasts_ms = 0;              // how long a toast stays from its last renewal
  FocusId focus = 0;
  bool fit_content = false;
  bool modal = false;
  bool frameless = false;
  bool own_screen = false;  // the application's own screen ("frame-" mods)
  friend bool operator==(const Overlay&, const Overlay&) = default;
};

// A terminal change sent to a core and not answered yet: its reply arrives on `reply`, and
// `apply` takes it (or the reason none came) into the window.
struct PendingTerminalChange {
  support::Receiver<support::json::Value> reply;
  std::function<void(support::json::Value reply)> apply;
};

// What the window shows now: terminals by key, mod copies by key, in showing order.
struct Visible {
  std::vector<std::pair<std::string, std::string>> terminals;  // (terminal key, address)
  std::vector<std::pair<std::string, mods::Instance>> copies;  // (copy key, instance)
};

// Terminals: a change of where a terminal is shown, written to its core before the model follows.
struct TerminalChange {
  enum class Kind : uint8_t { Keep, Park };
  Kind kind = Kind::Park;
  // Keep: the space and tab the pane goes into (qualified ids), the new pane's id, the name of a
  // tab made for it, the pane to split and whether the split goes down.
  std::string space_id;
  std::string tab_id;
  std::string pane_id;
  std::string tab_name;
  std::optional<std::string> beside;
  bool down = true;
};

// Terminals: the row or column whose divider is being dragged, and the visible child before it.
struct DividerDrag {
  std::string container;
  size_t index = 0;
  bool vertical = false;
};

// Terminals: what a new terminal starts with. Space and tab ids as the model has them.
struct SpawnRequest {
  std::optional<std::vector<std::string>> argv;
  std::optional<std::string> folder;
  std::string space;
  std::string tab;
  std::optional<std::string> machine;
  std::optional<GridSize> size;
};

// The shipped layouts and their names.
inline constexpr std::string_view shipped_layout_names[] = {"main", "terminals", "win98"};
bool is_shipped_layout(std::string_view name);
// ASCII letters, digits, "-" and "_", not empty.
bool valid_layout_name(std::string_view name);
// The shipped text of a layout; "main"'s for any other name.
std::string_view shipped_layout_text(std::string_view name);
// The preview picture of the win98 layout.
std::string_view win98_preview();
// The shipped tree of a layout; "main"'s for any other name.
layout::Node default_layout(std::string_view name);

// The application's version, written into cloned layouts.
inline constexpr const char* app_version = "0.1.13";

// The float and pane-frame header copies: their keys and instances.
std::pair<std::string, mods::Instance> float_mod(std::string_view float_id, std::string_view mod,
                                                 const support::json::Value& props);
std::pair<std::string, mods::Instance> pane_header_mod(const layout::Node& pane, std::string_view mod,
                                                       const support::json::Value& props);
// The folder probes' git: git -C folder rev-parse --show-toplevel --abbrev-ref HEAD from PATH,
// with no prompts and no optional locks, input from /dev/null, 64 KiB of output kept, stopped
// after the time limit (5 s for probes). Other machines are not reachable: that counts as a git
// that could not run.
std::expected<GitRun, std::string> local_git(const std::string& folder, const std::optional<std::string>& machine,
                                             int64_t timeout_ms);
// The nodes of a tree that are shown, in order.
std::vector<const layout::Node*> visible_nodes(const layout::Node& node);

class AppWindow : public std::enable_shared_from_this<AppWindow> {
 public:
  // Builds the window and runs its construction: never fails, every step that cannot complete
  // leaves its default.
  static std::shared_ptr<AppWindow> create(Ports ports);
  explicit AppWindow(Ports ports);

  // ---- Paths and files of the home folder.
  std::string layout_path(std::string_view name) const;
  std::string state_path(std::string_view name) const;
  std::string home_file(std::string_view name) const;

  // ---- Layout files and click state.
  std::vector<std::string> layout_names() const;
  void install_layouts();
  void load_layout(std::string_view name);
  void check_layout_file();
  void keep_ids(layout::Node& tree);
  void write_state(layout_sync::State state);
  void save();
  // Why a named layout cannot be shown ("no layout \"x\" in layouts/"); nothing once shown.
  std::optional<std::string> switch_layout(std::optional<std::string_view> name);
  void reset();
  void report_layout(std::string_view text);
  void report(std::string_view stem, std::string_view text);
  // An info toast; it stays until dismissed unless a timeout (milliseconds) is given.
  void layout_notice(std::string title, std::string body, std::optional<int> timeout_ms = std::nullopt);
  std::expected<void, persist::IoError> clone_layout(std::string_view source, std::string_view name) const;
  // The mods a layout file names that are not installed.
  std::vector<std::string> missing_mods(std::string_view name) const;

  // ---- Files of the home folder that could not be written (unsaved.cpp): the command whose
  // change did not reach the disk answers with the reason, a notice says so once, and the tick
  // writes them again until they land. Files set aside at start are noticed there too.
  // Writes `text` to `path` atomically; false, with the failure noted, when it could not.
  bool write_file(const std::string& path, std::string_view text);
  void write_failed(const std::string& path, std::string_view text, const std::string& reason);
  void write_landed(const std::string& path);
  void retry_unsaved();
  void notice_file_problems();
  void file_notice(std::string title, std::string body, std::string_view level);
  // A file of the home folder as messages name it: relative to the home folder.
  std::string home_name(const std::string& path) const;
  struct Unsaved {
    std::string reason;
    std::string text;
  };
  std::map<std::string, Unsaved> unsaved;
  // Failures of new content so far, and the last one's message: a command is answered with it
  // when one happened while it ran.
  uint64_t write_failures = 0;
  std::string last_write_failure;
  // The shared store's and the placement's write problems as last noticed.
  std::optional<std::string> shared_problem;
  std::optional<std::string> placement_problem;

  // ---- Mod copies and terminal views.
  void sync();
  // Views (terminals, mod copies) were closed: once closing has paused for a second, the memory
  // they held goes back to the system (the trim_memory hook).
  void memory_freed();
  Copy load(const mods::Instance& instance);
  // A copy the runtime took for loading did not load after all: its block shows why.
  void mod_failed(uint64_t view, std::string error);
  void remove_copy(const std::string& key);

  // ---- What is shown.
  Visible visible() const;
  std::vector<std::string> visible_addresses() const;
  std::vector<std::string> visible_addresses(const Visible& shown) const;
  void publish_shown_copies();
  void drop_layout_copies();
  bool mod_block_shown(std::string_view key) const;

  // ---- Overlays.
  void open_overlay(const std::string& id, const support::json::Value& request);
  void close_overlay(std::string_view id);
  void remove_overlay(std::string_view id);
  void close_expired_overlays();
  void open_welcome();
  void show_layout_notes();
  std::string fresh_overlay_id();

  // ---- Focus.
  std::optional<FocusId> pane_focus(std::string_view pane_id) const;
  void restore_focus();
  void refocus_pane();
  // Where a press that nothing under the pointer took (a tab, a button, the bar around them)
  // leaves the keyboard: with the focused pane's terminal. None while a dialog or popup or a
  // focused mod block is where keys belong, or no pane is focused.
  std::optional<FocusId> keyboard_after_press() const;
  // The terminal key of the terminal keyboard-following commands act on.
  std::optional<std::string> focused_terminal(FocusId focused) const;
  // What holds the keyboard now: "pane" (the focused pane's terminal), "terminal" (another
  // shown terminal: a peek, a float), "overlay" (a dialog or popup), "window" (the window's own
  // handle: no key reaches a terminal) or "mod" (a mod's field or control).
  std::string keyboard_holder() const;
  // The view shown in a pane's place: its swap first, then its own.
  TerminalView* pane_term(std::string_view pane_id) const;

  // ---- Machine documents.
  bool documents_updated(const support::json::Value* machines,
                         std::vector<std::pair<std::string, mirror_sync::Outcome>> outcomes);
  void flush_documents(bool force);
  // This machine's document, read when a core connection of that generation opened.
  void document_arrived(uint64_t started, mirror_sync::Outcome outcome);
  std::optional<std::string> require_document(std::optional<std::string_view> machine) const;
  void drain_documents();
  void save_view();

  // ---- Publishing the world.
  void publish();
  void write_where();
  void float_left(const std::string& float_id);
  void float_entered(const std::string& float_id);

  // ---- Floating blocks (floats.cpp). A press on a float's frame starts a drag; moves snap it
  // to the nearest edge and third of its area; the release answers whether it was a drag and
  // commits the new place. Bounds come from the last frame's `geometry`.
  void float_press(std::string_view id, std::string_view area, Point at);
  void float_move(bool left_button, Point at);
  bool float_release(Point at);
  void float_hovered(const std::string& id, bool over);
  // Where each floating block of the shown layout sits, whether it is hovered or dragged.
  support::json::Value float_placements() const;
  // The same with each drawn float's "bounds".
  support::json::Value float_status() const;
  // Stores the placements for scripts, and lets them render again when they changed.
  void publish_floats();
  // The per-frame animation step at `now` (monotonic ms): answers whether another frame is
  // needed.
  bool animate_floats(int64_t now);
  // ---- Pane dragging (pane_drag.cpp). The drawing side asks grip_strip for each pane it draws
  // (recording the strip height, answering whether the grip shows), sends every pointer move to
  // pane_hover and pane_move, the release to pane_release (true: stop it) and Escape to
  // cancel_pane_drag (true: a drag ended, stop the key).
  bool pane_movable(std::string_view pane) const;
  bool grip_strip(std::string_view pane, std::optional<float> header) const;
  void pane_hover(Point at);
  void pane_press(std::string_view pane, Point at);
  void pane_move(bool left_button, Point at);
  std::optional<PaneTarget> pane_target(Point at) const;
  bool pane_release(Point at);
  bool cancel_pane_drag();
  // Gives the keyboard back to where typing belongs after a pointer gesture (an agent shown in
  // the layout, else the focused pane's terminal) unless a dialog or popup holds it; the later
  // form runs once the current update is over.
  void refocus();
  void refocus_later();
  // The last frame's rectangle under a key.
  std::optional<Rect> drawn(std::string_view key) const;
  // The frame being drawn laid out a rectangle under a key: the one the key had before, if any.
  std::optional<Rect> record_drawn(const std::string& key, Rect bounds);
  // The frame is complete: the rectangles it did not lay out are forgotten.
  void frame_drawn();

  // ---- Seen attention.
  bool share_seen();
  // The same with the addresses visible now, when the caller has them.
  bool share_seen(const std::vector<std::string>& visible_now);

  // ---- Update callbacks run by the drawing side.
  void tell_term(TerminalView& view, std::string_view address);
  // The core connection for the window's background tasks, with its generation, so that a task
  // can tell a new connection from the one it saw last.
  std::pair<std::shared_ptr<const CoreLink>, uint64_t> connection() const { return {ports.core, generation}; }
  void kill_answered(const std::string& address, bool accepted);
  void window_pointer_moved(Point at, bool left_button);
  void where_failed(const std::string& address, const std::string& text);
  void seen_failed(const std::string& address, uint64_t turn);

  // ---- Background work (tasks.cpp): the tick every 400 ms, the readers of file changes and
  // requests, the core sync every 500 ms, the core watch that reconnects; the reconnection, the
  // core's version for the update module and the window's part of quitting.
  void start_background_tasks();
  void tick();
  void reconnect(std::shared_ptr<const CoreLink> core);
  void note_core(const std::shared_ptr<const CoreLink>& core);
  void quit();

  // ---- Core events (core_events.cpp): one drained batch of the event stream.
  struct EventBatch {
    std::optional<support::json::Value> machines;  // machine.list's reply, when this pass asked
    std::optional<support::json::Value> live;      // {"terminals": [...]} when the list changed
    uint64_t for_generation = 0;
    bool reloaded = false;           // the list was loaded whole since the last batch
    const std::unordered_map<std::string, uint64_t>* seen_labels = nullptr;  // highest mirvo.seen
    bool subscribed = false;         // the event stream of the current core is open
    bool documents_changed = false;  // a "doc" event or a resynchronisation arrived
  };
  void core_events(EventBatch batch);
  // The window's copy of a core terminal record: status as its word, program, report and the
  // title without its status glyphs. With a cache, each program is resolved once.
  using ProgramCache = std::unordered_map<std::string, support::json::Value>;
  support::json::Value derived_record(support::json::Value record, ProgramCache* programs = nullptr) const;
  void fit_hidden_tabs();

  // ---- Configuration (config.cpp).
  void reload_config();
  void apply_look();
  void files_changed(const std::vector<std::string>& paths);

  // ---- Mod folders (new_mods.cpp): rescans them, retries failed copies, docks new mods.
  void sync_folders();
  // Blocks docked at the sides of the tree's root that take more than the window leaves them
  // (half of it, and room for the rest) are given that room; answers whether any changed.
  bool fit_docked(layout::Node& tree) const;
  // The mod folders found now; what kept some from being read goes to `mod_problems`.
  std::map<std::string, mods::Found> scan_mods();

  // ---- Requests (requests.cpp): one request of the window's channel.
  void handle_request(mods::Request request);
  // The control socket's `ls` and `status` replies.
  support::json::Value ls_reply() const;
  support::json::Value status_reply() const;

  // ---- Movable mod windows (movable.cpp). A press on a window's body picks it up unless it
  // lands on one of its terminals; the pointer moves it (window_pointer_moved); the release
  // answers whether it ended a move, and remembers a keyed window's place.
  void raise_window(std::string_view id);
  void window_pressed(std::string_view id, Point at);
  bool window_released();
  // Reopens the windows kept for the shown layout, each under a fresh id.
  void open_kept_windows();
  // ---- Terminals: spaces, tabs and panes, starting terminals, terminal changes, adoption and
  // attention (src/window/terminals/). Operations that start a terminal answer through `done`
  // once the core has answered: the model changes only then, never while the core is asked.
  using Reply = std::expected<support::json::Value, std::string>;
  using ReplyDone = std::move_only_function<void(Reply)>;
  using Started = std::move_only_function<void(std::expected<std::string, std::string>)>;
  void new_space(std::string name, std::optional<std::string> folder, std::optional<std::string> tab,
                 std::optional<std::vector<std::string>> argv, std::optional<std::string> task,
                 std::optional<std::string> machine, ReplyDone done);
  void new_tab(std::optional<std::string> space, std::string name, std::optional<std::string> folder,
               std::optional<std::vector<std::string>> argv, std::optional<std::string> task, ReplyDone done);
  Reply new_mod_tab(std::optional<std::string> space, std::string name, const std::string& mod,
                    support::json::Value props);
  // The program-table entry of a terminal.
  support::json::Value program(std::string_view address) const;
  void split(std::optional<std::string> pane, layout::Direction direction, std::optional<std::vector<std::string>> argv,
             std::optional<std::string> folder, ReplyDone done);
  Reply split_mod(std::optional<std::string> pane, layout::Direction direction, const std::string& mod,
                  support::json::Value props);
  void swap_pane(std::string_view direction);
  void go(std::string_view direction);
  // The pane or focusable block drawn next to `from` in a direction, by last frame's rectangles.
  std::optional<std::string> neighbor(std::string_view from, std::string_view direction, bool include_mods) const;
  bool focusable(std::string_view block) const;
  void drag_to(float x, float y);
  layout::Node* find_node_mut(std::string_view id);
  void spawn(SpawnRequest request, Started done);
  static std::optional<std::vector<std::string>> agent_argv(const std::optional<std::vector<std::string>>& argv,
                                                            std::optional<std::string_view> task,
                                                            const std::optional<std::string>& machine);
  static std::vector<std::string> powershell_argv(const std::vector<std::string>& argv);
  void notify_launch_failure(const std::string& address);
  // Panes whose terminal the core no longer lists and that did not just start: (pane, address).
  std::vector<std::pair<std::string, std::string>> closed_candidates();
  // `unknown`: the closed terminals the core did not know at all.
  void apply_closed_check(const std::vector<std::pair<std::string, std::string>>& closed, uint64_t started,
                          const std::set<std::string>& unknown = {});
  // Whether a view of the terminal just started can be made (its screen is set aside for it).
  bool can_show(const std::string& address, std::optional<GridSize> size);
  // A terminal could not be started: the person is told, once while the notice is open.
  void tell_start_failure(const std::string& error);
  // The terminals shown when the core connection was lost are awaited on the new one.
  void await_core_terminals();
  // Panes whose terminals ended because the core stopped: kept in place with their last screen,
  // marked, and the person is offered new terminals there.
  void ended_with_core(const std::vector<std::pair<std::string, std::string>>& panes);
  // The panes marked as ended with the core, and those still awaited on a new one, that still
  // show that terminal: pane id -> address. view.json keeps them for the next start.
  std::map<std::string, std::string> ended_panes() const;
  // Starts a new terminal in each pane whose terminal ended with the core (or in `pane` only).
  Reply restart_panes(std::optional<std::string> pane);
  void start_terminal_change(const std::string& address, TerminalChange change);
  void apply_terminal_change(const std::string& address, const TerminalChange& change,
                             std::optional<std::string> error);
  void terminal_ended(std::string_view key);
  Reply keep_terminal(const std::string& address, std::string_view place);
  Reply park_terminal(const std::string& address);
  void kill(const std::vector<std::string>& addresses);
  void kill_next(std::shared_ptr<std::vector<std::string>> list, size_t index);
  void start_adoption(const std::string& address, const std::string& space, std::optional<std::string> tab);
  void adopt(const std::string& address, const std::string& space, const std::optional<std::string>& tab);
  void peek_terminal(std::string_view address);
  // Nothing on success, else the error text.
  std::optional<std::string> scroll_terminal(const support::json::Value& args);
  // A member's text when it is a JSON string.
  static std::optional<std::string> owned(const support::json::Value& args, std::string_view key);
  void tend_terminals(bool list_changed);
  std::string root_agent(std::string_view address) const;
  std::vector<std::string> agent_order() const;
  std::optional<std::string> shown_agent() const;
  void focus_agent(std::string_view address);
  TerminalView* agent_view(std::string_view key, std::string_view address) const;
  // Folder names (folders.cpp): notes every terminal's live folder and asks git about it.
  void track_folders();
  void probe_answered(const std::vector<std::string>& addresses, const std::string& folder,
                      const model::FolderInfo& info, bool may_be_repository);

  // ---- Commands: running them by name, carrying them out, and the dialogs and handlers that run
  // them (src/window/commands/). A command's reply reaches `done` exactly once: at once, or, for
  // a command that waits for a core, when the core has answered.
  using CommandDone = std::move_only_function<void(support::json::Value reply)>;
  // A person's command: a failure shows a notice, the reply is dropped.
  void run(std::string_view name, support::json::Value args);
  void run_as(std::string_view name, support::json::Value args, bool by_person, CommandDone done);
  // Commands that need this machine's document while the core has not answered for the first
  // time (documents.cpp): held in arrival order, run once the document is here, or answered with
  // why not ("the core is starting") once they have waited as long as a command may.
  struct HeldCommand {
    std::string name;
    support::json::Value args;
    bool by_person = false;
    CommandDone done;
    int64_t since = 0;  // when it was asked (monotonic ms)
  };
  std::deque<HeldCommand> held_commands;
  // When the command being run was asked, when that was before the window saw it.
  std::optional<int64_t> command_asked_ms;
  // The window's core has not answered this machine's document yet, and never did.
  bool core_starting() const;
  void hold_command(std::string name, support::json::Value args, bool by_person, CommandDone done);
  void release_held_commands();
  void expire_held_commands();
  // Gives `reply` to `done` once the shared values' snapshot `number` is on disk, or the reason
  // it could not be written ("cannot write shared.json: ..."); the UI thread does not wait.
  void answer_when_shared_written(uint64_t number, support::json::Value reply, CommandDone done);
  void dispatch(std::string_view name, const support::json::Value& args, bool by_person);
  // Queues a command for every live copy of the mod; false when there is none.
  bool send_to_mod(std::string_view mod, std::string_view command);
  // An argument that is a JSON string; every other value counts as absent.
  static const std::string* arg(const support::json::Value& args, std::string_view name);
  // The `argv` argument when it is an array of strings.
  static std::optional<std::vector<std::string>> argv(const support::json::Value& args);
  void answer(support::json::Value value);
  void fail(std::string message);
  void command_error(std::string_view name, std::string_view message);
  void ask_name(std::string_view name, support::json::Value args);
  void confirm(std::string detail, support::json::Value args);
  void open_menu(std::string_view tab, const support::json::Value& target, std::optional<Point> at);
  void open_whats_new(bool with_notes);
  // What the drawing side runs for a click or a key. `key_command` answers false when the key
  // should reach the program instead.
  void tab_row_clicked(std::string_view stack, std::string_view child);
  bool key_command(std::string_view name);
  void key_binding(std::expected<std::pair<std::string, support::json::Value>, std::string> command);
  void update_restart_clicked();
  void update_notes_clicked(bool update_waiting);
  void core_update_error_clicked();
  // The line about the core stopping: a click starts new terminals in the panes that wait.
  void core_stopped_clicked();
  // The reply of the command being dispatched, and how a command that waits answers later.
  std::optional<support::json::Value> pending_answer;
  struct CommandFlight;
  std::shared_ptr<CommandFlight> flight;
  // The application started right after installing an update, whose notes were not read yet.
  bool notes_changed = false;
  // The person's settings as last read, and the modification time of settings.json the window
  // last saw (nanoseconds of the file clock), so that its own writes are not taken for edits.
  settings::Person person;
  std::optional<int64_t> settings_stamp;
  std::optional<int64_t> keys_stamp;
  std::optional<int64_t> programs_stamp;
  std::shared_ptr<keys::KeyApp> keymap;

  // Background work: ticks so far, the update notice shown and the update status last given to
  // mods, whether a file watcher runs, the appearance last composed for.
  uint64_t ticks = 0;
  std::optional<std::string> update_notice;
  // The update pill's key the person dismissed last.
  std::optional<std::string> dismissed_update;
  std::string update_status;
  bool watching = false;
  support::json::Value window_slot;

  // Folder names: the probe last started for each terminal.
  struct FolderProbe {
    std::string folder;
    int64_t started = 0;  // monotonic ms
    bool busy = false;
    bool may_be_repository = true;
  };
  std::map<std::string, FolderProbe> folder_probes;
  // Probes waiting for one of the four git runs, at most one per machine and folder, and the
  // machines and folders whose git runs now. A folder asked about while its git runs waits for
  // it, so a burst of activity in a slow repository queues one more run, not one per event.
  struct ProbeJob {
    std::string folder;
    std::optional<std::string> machine;
    std::vector<std::string> addresses;
  };
  std::deque<ProbeJob> probe_queue;
  std::set<std::pair<std::optional<std::string>, std::string>> probing;

  // Hidden tabs are fitted once the drawn area and cell size held for two batches.
  struct FitState {
    enum class Stage : uint8_t { None, Measured, Applied };
    Stage stage = Stage::None;
    std::array<float, 4> measured{};  // area width, height, cell width, height
  } fit_state;

  // ---- State. Public: the drawing side and the commands read and change it.
  Ports ports;
  layout::Node layout;
  std::string layout_name = "main";
  std::optional<std::string> focused_agent;
  std::optional<std::string> last_shown_agent;
  model::TextMap<std::string> pane_terms;
  std::set<std::string> hovered_floats;
  std::optional<FloatDrag> float_drag;
  std::map<std::string, PeekAnimation> peek_animations;
  std::map<std::string, SettleAnimation> settle_animations;
  std::optional<PaneDrag> pane_drag_state;
  std::optional<std::string> grip_hover;
  // Grip strip height of each drawn pane, px before zoom; written while drawing.
  mutable std::map<std::string, float> grip_heights;
  // The reports beside invalid configuration files, as `status` last read them.
  mutable files::TextCache report_files;
  std::map<std::string, uint64_t> float_hover;
  model::Model model;
  std::map<std::string, Term> terms;
  std::map<std::string, Copy> copies;
  std::vector<Overlay> overlays;
  std::map<std::string, mods::Found> mods;  // found mod folders, by name
  std::vector<std::string> mod_problems;     // why some could not be read, as `status` says it
  std::set<std::string> seen;
  std::string layout_text;
  layout::Node file_layout;
  std::string state_text;
  std::optional<layout::ThemeChoice> theme_choice;
  std::string view_text;
  std::map<std::string, std::string> where_labels;
  std::map<std::string, uint64_t> seen_writes;
  std::map<std::string, uint64_t> seen_marks;
  model::TextMap<support::json::Value> facts;
  std::map<std::string, std::string> folders;
  std::map<std::string, bool> killed;
  std::map<std::string, PendingTerminalChange> pending_changes;
  mirror::SlotMap documents;
  std::set<std::string> heard;  // machines whose slot has had an exchange result
  std::optional<mirror::View> view;
  std::optional<std::string> focused_pane;
  std::optional<std::string> focused_block;
  std::optional<std::string> tab_focused_pane;  // the active tab's focused pane as last recorded
  std::optional<std::string> last_focus;
  std::vector<std::string> focus_history;
  FocusId focus = 0;
  uint64_t generation = 0;
  bool documents_ready = false;
  bool draining = false;
  bool drained = false;
  bool layout_writable = true;
  bool active = true;
  bool dark = false;
  bool dividing = false;  // a divider drag runs
  bool tab_block_shown = false;
  Point popup_point;

  // Terminals: state of the terminal operations.
  std::set<std::string> changing;           // addresses with a keep, park or adoption under way
  std::map<std::string, int64_t> started_at;  // terminals this window started (monotonic ms)
  // The grid each terminal this window started was asked for, until its view attaches: the
  // core's list may not know the terminal yet.
  std::map<std::string, GridSize> started_grids;
  std::map<std::string, Rect> geometry;     // last frame's rectangles of panes and blocks
  // The keys of `geometry` the frame being drawn has recorded so far.
  std::set<std::string> drawn_this_frame;
  std::optional<DividerDrag> divider_drag;
  // A press on a window-drag area that becomes a window move once the pointer leaves 4 px.
  std::optional<Point> window_move;
  bool closed_check_running = false;
  bool tended_once = false;
  // Terminals shown when the core connection was lost that the new connection has not listed.
  std::set<std::string> awaiting_core;
  // Panes whose terminal ended because the core stopped, by pane id: their terminal's address.
  std::map<std::string, std::string> core_ended;
  // The notices about the core stopping and about failed starts, while open.
  std::optional<std::string> core_stopped_notice;
  // The window's own line about the core stopping, shown while panes wait for new terminals:
  // the toast says it too once there is a mod to show toasts.
  std::optional<std::string> core_stopped_line;
  std::optional<std::string> start_failure_notice;

  // The movable-window press: the pressed window, press and pointer points, moving, and where
  // the window was grabbed (the press less the window's top-left).
  struct WindowPress {
    std::optional<std::string> id;
    Point press;
    Point pointer;
    bool moving = false;
    Point grab;
  } window_press;

 private:
  void construct();
  void start_probes();
  void files_ready();
  void core_sync_pass();
  void core_event_pass(uint64_t started);
  void await_core_events();
  void watch_core();
  void try_reconnect();
  struct Background;
  std::shared_ptr<Background> background_;
  std::weak_ptr<AppWindow> weak() { return weak_from_this(); }
  void settle_focus();
  void start_exchange(const std::string& machine, std::optional<mirror::Document> document);
  void redraw() const;

  // Closings so far: a trim waits for the last of a burst.
  uint64_t closings_ = 0;
  // The view as last captured for view.json, to skip writing it out when nothing changed.
  std::optional<mirror::View> view_captured_;
  // A save left something unwritten (a failed write, a layout file changed meanwhile): the next
  // sync must save again.
  bool save_pending_ = false;
  // Everything a sync reads, as it stood when the last full sync ended (sync.cpp).
  struct SyncInputs;
  std::shared_ptr<SyncInputs> synced_;
  bool sync_inputs_unchanged() const;
};

}  // namespace mirvo_app::window
