/*
 * Implements an in-memory platform for tests: an atlas that assigns tile positions and keeps the
 * built pixels, windows that count or record calls, and a platform that opens such windows and
 * answers prompts and clipboard reads from stored values. Methods named simulate_ play the part of
 * the operating system. Where an event changes stored state, the state is updated first, so the
 * callback that runs next already sees the new values. Windows enter themselves in a registry
 * shared with the platform, which looks them up there by id.
 */
#include "zoda_test/platform.h"

#include <utility>

#include "zoda/keymap/keymap.h"
#include "zoda/scene/scene.h"
#include "zoda_test/text_system.h"

namespace zoda_test::platform {

namespace {

// A stored callback taken out of its slot for one call, the way a platform must call it: the
// callback may replace itself (or any other) while it runs. It goes back unless replaced.
template <class Sig>
class TakenOut {
 public:
  // The slot stays empty for the length of the call. A nested event of the same kind therefore
  // finds no callback and is dropped, or answered with the fallback, instead of re-entering the
  // running one.
  explicit TakenOut(Callback<Sig>& slot) : slot_(slot), callback_(std::exchange(slot, nullptr)) {}
  // A callback stored during the call wins, and the old one is destroyed with this object. Setting
  // the slot to null during the call looks the same as leaving it alone, so the old callback comes
  // back.
  ~TakenOut() {
    if (!slot_) slot_ = std::move(callback_);
  }
  TakenOut(const TakenOut&) = delete;
  TakenOut& operator=(const TakenOut&) = delete;
  explicit operator bool() const { return static_cast<bool>(callback_); }
  Callback<Sig>& callback() { return callback_; }

 private:
  // Held by reference and written in the destructor, so the window or platform that owns the slot
  // must outlive the call.
  Callback<Sig>& slot_;
  Callback<Sig> callback_;
};

template <class... P, class... A>
void call_stored(Callback<void(P...)>& slot, A&&... args) {
  // The guard is a local, so the callback is also put back when it throws and the exception
  // unwinds through here.
  TakenOut taken(slot);
  if (taken) taken.callback()(std::forward<A>(args)...);
}

// Without a callback, answers `fallback`.
template <class R, class... P, class... A>
R call_stored(Callback<R(P...)>& slot, R fallback, A&&... args) {
  TakenOut taken(slot);
  return taken ? taken.callback()(std::forward<A>(args)...) : fallback;
}

uint64_t registry_key(WindowId id) { return id.as_u64(); }

}  // namespace

// ---- atlas

zoda::Result<std::optional<zoda::AtlasTile>> TestAtlas::get_or_insert_with(
    const AtlasKey& key, zoda::FnRef<zoda::platform::atlas::AtlasBuildResult()> build) {
  {
    // This lock covers only the lookup, so `build` runs without the mutex held. Two callers that
    // miss the same key at once both build; both builds are counted and the later insert replaces
    // the earlier entry.
    std::lock_guard lock(mutex_);
    if (auto found = tiles_.find(key); found != tiles_.end()) return found->second.tile;
  }
  zoda::platform::atlas::AtlasBuildResult built = build();
  // A build error and an empty result both return before anything is stored or counted, so the
  // next request for the key builds again.
  if (!built) return std::unexpected(std::move(built.error()));
  if (!*built) return std::nullopt;
  std::lock_guard lock(mutex_);
  zoda::AtlasTextureKind kind = zoda::platform::atlas::texture_kind(key);
  // Tiles of one texture kind are stacked downwards at x 0. Starting from row 0, heights of 10 and
  // then 20 give tiles at y 0 and y 10 and leave the row at 30. Removing a tile does not lower the
  // row, so positions are not reused.
  int32_t& row = next_row_[static_cast<uint32_t>(kind)];
  zoda::AtlasTile tile;
  tile.texture_id = zoda::AtlasTextureId{0, kind};
  tile.tile_id = next_tile_id_++;
  tile.bounds = {{zoda::DevicePixels{0}, zoda::DevicePixels{row}}, (*built)->size};
  row += (*built)->size.height.value;
  ++build_count_;
  // The pixels are moved out only here, after their size has been read for the bounds and the row.
  tiles_.insert_or_assign(key, Entry{tile, std::move(**built)});
  return tile;
}

void TestAtlas::remove(const AtlasKey& key) {
  bump_generation();
  std::lock_guard lock(mutex_);
  tiles_.erase(key);
  // The key is logged even when no tile was stored under it, while remove_svg logs only the keys
  // it erases.
  removed_.push_back(key);
}

void TestAtlas::remove_svg(std::string_view path) {
  bump_generation();
  std::lock_guard lock(mutex_);
  // The predicate has a side effect: it copies the matching key into the log while the entry still
  // exists. Keys of other kinds are kept.
  std::erase_if(tiles_, [&](const auto& entry) {
    auto* svg = std::get_if<zoda::platform::atlas::SvgKey>(&entry.first);
    if (!svg || !zoda::platform::atlas::path_starts_with(svg->path.view(), path)) return false;
    removed_.push_back(entry.first);
    return true;
  });
}

size_t TestAtlas::build_count() const {
  std::lock_guard lock(mutex_);
  return build_count_;
}

bool TestAtlas::contains(const AtlasKey& key) const {
  std::lock_guard lock(mutex_);
  return tiles_.contains(key);
}

std::optional<zoda::AtlasPixels> TestAtlas::pixels(const AtlasKey& key) const {
  std::lock_guard lock(mutex_);
  auto found = tiles_.find(key);
  if (found == tiles_.end()) return std::nullopt;
  return found->second.pixels;
}

std::vector<AtlasKey> TestAtlas::removed() const {
  std::lock_guard lock(mutex_);
  return removed_;
}

size_t TestAtlas::tile_count() const {
  std::lock_guard lock(mutex_);
  return tiles_.size();
}

// ---- windows

TestPlatformWindow::TestPlatformWindow(WindowId id, zoda::platform::WindowParams params,
                                       std::shared_ptr<TestDisplay> display, std::shared_ptr<WindowRegistry> registry)
    : id_(id),
      params_(std::move(params)),
      display_(std::move(display)),
      registry_(std::move(registry)),
      bounds_(params_.bounds),
      scale_factor_(display_ ? display_->scale_factor() : 1.0f),
      active_(params_.focus),
      title_(params_.title.value_or("")) {
  // The registry holds a plain pointer and does not own the window. The destructor erases the
  // entry, so a lookup after the window's end gives null and not a dangling pointer.
  registry_->windows[registry_key(id_)] = this;
}

TestPlatformWindow::~TestPlatformWindow() { registry_->windows.erase(registry_key(id_)); }

// Takes the same path as an activation by the system, so the status callback runs before this
// returns, and only if the window was inactive.
void TestPlatformWindow::activate() { simulate_activation(true); }

void TestPlatformWindow::titlebar_double_click(bool, bool) { ++titlebar_double_clicks_; }

void TestPlatformWindow::schedule_frame(FrameRequest) { ++scheduled_frames_; }

void TestPlatformWindow::draw(const zoda::Scene& scene) {
  ++drawn_frames_;
  last_frame_primitives_ = scene.primitive_count();
}

zoda::Result<zoda::RgbaImage> TestPlatformWindow::render_to_image(const zoda::Scene&) {
  return zoda::err(zoda::Errc::platform, "the test platform renders no images");
}

bool TestPlatformWindow::start_external_drag(zoda::FileDragPaths paths) {
  if (!external_drags_allowed_) return false;
  external_drags_.push_back(std::move(paths));
  return true;
}

void TestPlatformWindow::zoom() {
  ++zooms_;
  kind_ = WindowBounds::Kind::Maximized;
}

void TestPlatformWindow::toggle_fullscreen() {
  ++fullscreen_toggles_;
  // The earlier kind is not remembered: a maximized window toggled twice ends up windowed.
  kind_ = kind_ == WindowBounds::Kind::Fullscreen ? WindowBounds::Kind::Windowed : WindowBounds::Kind::Fullscreen;
}

zoda::Result<void> TestPlatformWindow::map_window() {
  ++maps_;
  // The stored error is cleared as it is returned, so it fails one call and the next succeeds. The
  // attempt is counted either way.
  if (map_error_) return std::unexpected(*std::exchange(map_error_, std::nullopt));
  return {};
}

namespace {
// Shares ownership of the counter and does not refer to the window, so a waker kept after the
// window is gone still has a valid count to raise.
struct CountingWaker final : zoda::platform::FrameWaker::Target {
  explicit CountingWaker(std::shared_ptr<size_t> count) : count(std::move(count)) {}
  void wake() override { ++*count; }
  std::shared_ptr<size_t> count;
};
}  // namespace

// The accessibility callbacks are called in place, not through TakenOut, so they stay set while
// they run. Without a tree callback the result is an empty Box.
zoda::Box TestPlatformWindow::simulate_a11y_activation() {
  return a11y_.initial_tree ? a11y_.initial_tree() : zoda::Box();
}

void TestPlatformWindow::simulate_a11y_action(zoda::Box request) {
  if (a11y_.action) a11y_.action(std::move(request));
}

void TestPlatformWindow::simulate_a11y_deactivation() {
  if (a11y_.deactivation) a11y_.deactivation();
}

zoda::platform::FrameWaker TestPlatformWindow::frame_waker() {
  return zoda::platform::FrameWaker(std::make_shared<CountingWaker>(frame_wakes_));
}

void TestPlatformWindow::simulate_resize(Size<Pixels> size, float scale_factor) {
  bounds_.size = size;
  scale_factor_ = scale_factor;
  call_stored(resize_, size, scale_factor);
}

void TestPlatformWindow::simulate_move(Point<Pixels> origin) {
  bounds_.origin = origin;
  call_stored(moved_);
}

void TestPlatformWindow::simulate_activation(bool active) {
  // Only a change is reported. For a window opened with focus, simulating activation with true
  // runs no callback, while false runs it once. Hover works the same way; appearance and
  // visibility report repeated values too.
  if (active_ == active) return;
  active_ = active;
  call_stored(active_status_change_, active);
}

void TestPlatformWindow::simulate_hover(bool hovered) {
  if (hovered_ == hovered) return;
  hovered_ = hovered;
  call_stored(hover_status_change_, hovered);
}

void TestPlatformWindow::simulate_appearance(WindowAppearance appearance) {
  appearance_ = appearance;
  call_stored(appearance_changed_);
}

void TestPlatformWindow::simulate_visibility(WindowVisibility visibility) {
  visibility_ = visibility;
  call_stored(visibility_change_, visibility);
}

bool TestPlatformWindow::simulate_close() {
  // A missing callback counts as consent. A refusal returns here and leaves the close callback in
  // place for a later attempt.
  if (!call_stored(should_close_, true)) return false;
  // Moved into a local because it may be called only once: a second close finds the slot empty.
  // The local also keeps the callable alive if running it destroys the window, and no member is
  // touched afterwards.
  if (Callback<void() &&> close = std::exchange(close_, nullptr)) std::move(close)();
  return true;
}

void TestPlatformWindow::simulate_frame_request(FrameRequest request) { call_stored(request_frame_, request); }
void TestPlatformWindow::simulate_select_next_tab() { call_stored(select_next_tab_); }
void TestPlatformWindow::simulate_select_previous_tab() { call_stored(select_previous_tab_); }
void TestPlatformWindow::simulate_merge_all_windows() { call_stored(merge_all_windows_); }
void TestPlatformWindow::simulate_move_tab_to_new_window() { call_stored(move_tab_to_new_window_); }

void TestPlatformWindow::simulate_toggle_tab_bar() {
  tab_bar_visible_ = !tab_bar_visible_;
  call_stored(toggle_tab_bar_);
}

std::optional<zoda::DispatchEventResult> TestPlatformWindow::simulate_input(zoda::PlatformInput input) {
  // Uses the guard directly, not call_stored, so that nullopt can tell an absent callback apart
  // from any result a callback gives.
  TakenOut taken(input_);
  if (!taken) return std::nullopt;
  return taken.callback()(std::move(input));
}

std::optional<zoda::WindowControlArea> TestPlatformWindow::simulate_hit_test_window_control() {
  TakenOut taken(hit_test_window_control_);
  if (!taken) return std::nullopt;
  return taken.callback()();
}

// ---- platform

TestPlatform::TestPlatform(std::shared_ptr<TestDispatcher> dispatcher,
                           std::shared_ptr<zoda::platform::PlatformTextSystem> text_system)
    : dispatcher_(std::move(dispatcher)),
      background_(dispatcher_),
      foreground_(dispatcher_),
      text_system_(text_system ? std::move(text_system) : std::make_shared<text_system::TestTextSystem>()) {
  Bounds<Pixels> screen{{}, {zoda::px(1920), zoda::px(1080)}};
  // The first display in the list is the primary one and the default for new windows.
  displays_.push_back(std::make_shared<TestDisplay>(DisplayId{1}, screen, screen, 1.0f));
}

TestPlatform::~TestPlatform() = default;

void TestPlatform::run(Callback<void() &&> on_launch) {
  ++launches_;
  std::move(on_launch)();
  // Control returns to the caller as soon as run_until_parked does; there is no wait for a quit.
  dispatcher_->run_until_parked();
}

std::vector<std::shared_ptr<zoda::PlatformDisplay>> TestPlatform::displays() {
  return {displays_.begin(), displays_.end()};
}

std::shared_ptr<zoda::PlatformDisplay> TestPlatform::primary_display() {
  if (displays_.empty()) return nullptr;
  return displays_.front();
}

zoda::Result<std::unique_ptr<zoda::PlatformWindow>> TestPlatform::open_window(zoda::AnyWindowHandle handle,
                                                                              zoda::platform::WindowParams params) {
  // A queued error is used up by one call and returned before a window is built, so nothing is
  // registered for it.
  if (next_window_error_) return std::unexpected(*std::exchange(next_window_error_, std::nullopt));
  // The first display is the fallback, used when no display is asked for and also when the
  // requested id matches none.
  std::shared_ptr<TestDisplay> display = displays_.empty() ? nullptr : displays_.front();
  for (const auto& candidate : displays_)
    if (params.display_id && candidate->id() == *params.display_id) display = candidate;
  auto window = std::make_unique<TestPlatformWindow>(handle.window_id(), std::move(params), std::move(display), windows_);
  window->set_keyboard_state(keyboard_modifiers_, keyboard_capslock_);
  // Opening still succeeds here: the queued error is handed to this one window through fail_map
  // and cleared, so later windows do not get it.
  if (next_map_error_) window->fail_map(*std::exchange(next_map_error_, std::nullopt));
  if (window_atlas_) window->use_sprite_atlas(window_atlas_);
  return window;
}

zoda::oneshot::Receiver<PathPromptResult> TestPlatform::prompt_for_paths(PathPromptOptions options) {
  path_prompts_.push_back(std::move(options));
  auto [sender, receiver] = zoda::oneshot::channel<PathPromptResult>();
  PathPromptResult answer = std::optional<std::vector<std::string>>();  // cancelled
  // Answers are used in the order they were queued. With one queued answer and two prompts, the
  // second prompt counts as cancelled.
  if (!prompt_answers_.empty()) {
    answer = std::move(prompt_answers_.front());
    prompt_answers_.pop_front();
  }
  // Sent before the receiver is returned, so the caller finds the answer already there.
  std::move(sender).send(std::move(answer));
  return std::move(receiver);
}

zoda::oneshot::Receiver<zoda::platform::ClipboardRead> TestPlatform::read_from_clipboard_async() {
  auto [sender, receiver] = zoda::oneshot::channel<zoda::platform::ClipboardRead>();
  // A deferred read keeps only its sender. It gets the clipboard as it stands when
  // answer_clipboard_reads is called, not as it was at the time of the read.
  if (async_clipboard_reads_) clipboard_reads_.push_back(std::move(sender));
  else std::move(sender).send(clipboard_);
  return std::move(receiver);
}

void TestPlatform::answer_clipboard_reads() {
  // The list is emptied before the first send, so a read started while these are answered joins a
  // new list and waits for the next answer.
  for (auto& sender : std::exchange(clipboard_reads_, {})) std::move(sender).send(clipboard_);
}

void TestPlatform::fail_clipboard_reads(const std::string& reason) {
  for (auto& sender : std::exchange(clipboard_reads_, {}))
    std::move(sender).send(std::unexpected(zoda::Error(zoda::Errc::platform, reason)));
}

std::unique_ptr<zoda::platform::PlatformKeyboardLayout> TestPlatform::keyboard_layout() {
  return std::make_unique<TestKeyboardLayout>(layout_id_, layout_name_);
}

std::shared_ptr<zoda::platform::PlatformKeyboardMapper> TestPlatform::keyboard_mapper() { return mapper_; }

void TestPlatform::simulate_keyboard_layout_change(std::string id, std::string name) {
  layout_id_ = std::move(id);
  layout_name_ = std::move(name);
  // Replaced before the callback runs, so a callback that asks for the mapper gets the new one.
  // Holders of the old mapper keep it alive through their own pointer.
  mapper_ = std::make_shared<TestKeyboardMapper>(layout_id_);
  call_stored(keyboard_layout_change_);
}

void TestPlatform::simulate_thermal_state(ThermalState state) {
  thermal_state_ = state;
  call_stored(thermal_state_change_);
}

void TestPlatform::simulate_sleep() { call_stored(sleep_); }
void TestPlatform::simulate_wake() { call_stored(wake_); }
// Answers false when no quit callback is set.
bool TestPlatform::simulate_quit_request() { return call_stored(quit_, false); }

// ---- menus

void TestPlatform::set_menus(std::vector<zoda::Menu> menus, const zoda::keymap::Keymap& keymap) {
  menu_key_equivalents_.clear();
  // The lambda takes itself as a parameter because it cannot name itself to recurse into submenus.
  // Results are keyed by item name, so of several items with one name the last visited decides the
  // entry.
  auto record = [&](auto& self, const zoda::Menu& menu) -> void {
    for (const zoda::MenuItem& item : menu.items) {
      if (auto* submenu = std::get_if<zoda::MenuItem::Submenu>(&item.kind)) self(self, submenu->menu);
      if (auto* action = std::get_if<zoda::MenuItem::ActionItem>(&item.kind))
        menu_key_equivalents_[action->name] = zoda::platform::app_menu::menu_key_equivalent(keymap, *action->action);
    }
  };
  for (const zoda::Menu& menu : menus) record(record, menu);
  // Moved last because the loop above still reads the menus.
  menus_ = std::move(menus);
}

void TestPlatform::simulate_menu_open() { call_stored(will_open_menu_); }

bool TestPlatform::simulate_validate_menu_command(const zoda::Action& action) {
  return call_stored(validate_menu_command_, false, action);
}

void TestPlatform::simulate_menu_action(const zoda::Action& action) { call_stored(menu_action_, action); }

// Returns true when an item with exactly this title exists, even if no menu callback is set to
// receive its action.
bool TestPlatform::simulate_menu_choice(std::string_view title) {
  if (!menus_) return false;
  const zoda::OwnedMenuItem::ActionItem* chosen = nullptr;
  auto find = [&](auto& self, const zoda::OwnedMenu& menu) -> void {
    for (const zoda::OwnedMenuItem& item : menu.items) {
      if (auto* submenu = std::get_if<zoda::OwnedMenuItem::Submenu>(&item.kind)) self(self, submenu->menu);
      auto* action = std::get_if<zoda::OwnedMenuItem::ActionItem>(&item.kind);
      // The first match in depth-first order wins: a submenu's items come before the items that
      // follow the submenu. The walk goes on after a match but no longer changes the choice.
      if (action && !chosen && action->name == title) chosen = action;
    }
  };
  for (const zoda::OwnedMenu& menu : *menus_) find(find, menu);
  if (!chosen) return false;
  using zoda::OsAction;
  // Depends on the order of the OsAction enumerators: those up to and including SelectAll are only
  // recorded, while later ones reach the menu callback like ordinary actions.
  if (chosen->os_action && *chosen->os_action <= OsAction::SelectAll) {
    os_actions_.push_back(*chosen->os_action);
    return true;
  }
  zoda::BoxedAction action = chosen->action->boxed_clone();  // the menus may change while it runs
  simulate_menu_action(*action);
  return true;
}

// The pointer is borrowed and stays valid only as long as the window's owner keeps it; an unknown
// id gives null.
TestPlatformWindow* TestPlatform::window(WindowId id) const {
  auto found = windows_->windows.find(registry_key(id));
  return found == windows_->windows.end() ? nullptr : found->second;
}

}  // namespace zoda_test::platform
