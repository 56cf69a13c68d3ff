// The retained-entity store of one script runtime: UI state that must outlive a render (text
// fields, sliders, calendars, one-time codes, dock areas, focus handles, virtual-list scroll
// handles, nested script views), held by the script as a numeric handle. A handle is the store's
// id in the high 32 bits and a record number in the low 32; numbers are never reused.
//
// Every record remembers the application (its generation and policy) of the call that created
// it. Lookups made for a script call or a snapshot being drawn name their asker: a record of
// another application resolves as unknown, so one application cannot drive another's inputs,
// docks or nested views by guessing numbers. Host code asks without an asker.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "kit/base/date_picker/calendar.h"
#include "kit/base/dock/dock_area.h"
#include "kit/base/input/base/state.h"
#include "kit/base/input/editor/editor_style.h"
#include "kit/base/input/editor/highlighter.h"
#include "kit/base/otp_input/otp_input.h"
#include "kit/base/slider/slider_state.h"
#include "kit/base/virtual_list/scroll_handle.h"
#include "kit/shell/dock/script_dock.h"
#include "kit/shell/entities/editor_options.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/runtime/application_generation.h"
#include "kit/shell/scope/scope.h"
#include "support/json.h"
#include "zoda/app/entity_map.h"
#include "zoda/async/subscription.h"
#include "zoda/window/input/focus.h"

namespace rizi_vivuz::entities {

using InputState = dedo_rive::input::InputBaseState<dedo_rive::input::InputMode>;
using TextareaState = dedo_rive::input::InputBaseState<dedo_rive::input::TextareaMode>;
using EditorState = dedo_rive::input::InputBaseState<dedo_rive::input::EditorMode>;
using dedo_rive::CalendarState;
using dedo_rive::dock::DockArea;
using dedo_rive::otp_input::OtpState;
using dedo_rive::slider::SliderState;
using zoda::App;
using zoda::Window;

// Kind codes, in the order the records' variant holds them.
enum class Kind : uint8_t {
  View = 0,
  InputState = 1,
  TextareaState = 2,
  EditorState = 3,
  CalendarState = 4,
  SliderState = 5,
  OtpState = 6,
  FocusHandle = 7,
  DockArea = 8,
  VirtualListScrollHandle = 9,
};
std::string_view kind_name(Kind kind);

inline constexpr size_t kMaxLiveRecords = 10'000;
inline constexpr const char* kLimitMessage =
    "the application reached rizi-vivuz's retained entity limit; release unused handles";

// The application a record belongs to, or the one asking for it: compared by identity.
struct Owner {
  runtime::ApplicationGenerationRef generation;
  scope::PolicyRef policy;
  bool same_as(const Owner& other) const;
};
// The asker of a lookup: none for host code, which sees every record.
using Asker = std::optional<Owner>;
// The application of the innermost host-call frame, when one is open.
Asker current_asker();

using InputHandler = zoda::Callback<void(const dedo_rive::input::InputEvent&, Window&, App&)>;
using SliderHandler = zoda::Callback<void(const dedo_rive::slider::SliderEvent&, Window&, App&)>;
using CalendarHandler = zoda::Callback<void(const CalendarState&, App&)>;
using OtpHandler = zoda::Callback<void(const dedo_rive::otp_input::OtpEvent&, Window&, App&)>;
using DockHandler = zoda::Callback<void(Window&, App&)>;

struct OtpSubscription {
  zoda::Subscription subscription;
  // The current handler; a running call keeps its own reference, so replacing it mid-call is safe.
  zoda::Rc<zoda::RefCell<zoda::Rc<OtpHandler>>> handler;
};

struct ViewRecord {
  zoda::Entity<view::ScriptView> view;
  zoda::WeakRc<engine::quickjs::ShellRuntime> runtime;
};
template <class E>
struct StateRecord {
  zoda::Entity<E> entity;
  std::vector<zoda::Subscription> subscriptions;
};
struct EditorRecord {
  zoda::Entity<EditorState> entity;
  std::vector<zoda::Subscription> subscriptions;
  std::optional<std::string> font_family;
  std::optional<float> font_size;
};
struct OtpRecord {
  zoda::Entity<OtpState> entity;
  std::map<uint8_t, OtpSubscription> subscriptions;
  // The view that last drew the cells, redrawn when the code or its caret changes: the cells are
  // read from the state at each drawing, and a change raises no script event.
  std::optional<zoda::Subscription> redraw;
  std::optional<zoda::EntityId> drawn_by;
};
struct FocusRecord {
  zoda::FocusHandle handle;
};
struct DockRecord {
  zoda::Entity<DockArea> entity;
  std::vector<zoda::Subscription> subscriptions;
  zoda::Rc<dock::DockContexts> contexts;
  dock::SharedHandlers slots;
};
struct ScrollRecord {
  dedo_rive::VirtualListScrollHandle handle;
};

using RecordBody = std::variant<ViewRecord, StateRecord<InputState>, StateRecord<TextareaState>, EditorRecord,
                                StateRecord<CalendarState>, StateRecord<SliderState>, OtpRecord, FocusRecord,
                                DockRecord, ScrollRecord>;

struct Record {
  RecordBody body;
  Owner owner;
  Kind kind() const { return Kind(body.index()); }
};

struct StoredRecord {
  Record record;
  uint64_t owner_view = 0;  // entity id of the view current when the record was made; 0: none
};

// What a release hands back to be finished.
struct EntityRelease {
  std::vector<StoredRecord> removed;
  std::vector<std::pair<zoda::Entity<view::ScriptView>, zoda::WeakRc<engine::quickjs::ShellRuntime>>> views;
  std::vector<uint64_t> handles;  // ascending

  // Cancels the script tasks each released view owns (views whose runtime is gone are skipped).
  void cancel_owned_work();
  // cancel_owned_work, then every released view is marked released, then the records go.
  void retire(App& app) &&;
};

// Makes a highlighter for a language name; none when the language is unknown.
using HighlighterPort = std::unique_ptr<dedo_rive::input::InputHighlighter> (*)(std::string_view language);
HighlighterPort& highlighter_port();

class EntityStore {
 public:
  using ui_thread_only = void;

  explicit EntityStore(uint32_t store_id) : store_id_(store_id) {}
  EntityStore(const EntityStore&) = delete;
  EntityStore& operator=(const EntityStore&) = delete;

  uint32_t store_id() const { return store_id_; }
  uint32_t next_handle() const { return next_handle_; }
  size_t live_count() const { return records_.size(); }

  // The record number of a handle of this store; none (after an error line) for another store's.
  std::optional<uint32_t> entity_id(uint64_t handle) const;
  std::optional<std::string_view> kind(uint64_t handle, const Asker& asker = std::nullopt) const;

  std::optional<zoda::Entity<view::ScriptView>> view(uint64_t handle, const Asker& asker = std::nullopt) const;
  std::optional<zoda::Entity<InputState>> input(uint64_t handle, const Asker& asker = std::nullopt) const;
  std::optional<zoda::Entity<TextareaState>> textarea(uint64_t handle, const Asker& asker = std::nullopt) const;
  std::optional<zoda::Entity<EditorState>> editor(uint64_t handle, const Asker& asker = std::nullopt) const;
  std::optional<zoda::Entity<CalendarState>> calendar(uint64_t handle, const Asker& asker = std::nullopt) const;
  std::optional<zoda::Entity<SliderState>> slider(uint64_t handle, const Asker& asker = std::nullopt) const;
  std::optional<zoda::Entity<OtpState>> otp(uint64_t handle, const Asker& asker = std::nullopt) const;
  std::optional<zoda::FocusHandle> focus(uint64_t handle, const Asker& asker = std::nullopt) const;
  std::optional<zoda::Entity<DockArea>> dock(uint64_t handle, const Asker& asker = std::nullopt) const;
  std::optional<dedo_rive::VirtualListScrollHandle> virtual_scroll(uint64_t handle, const Asker& asker = std::nullopt) const;
  // The editor's font as given at creation; both none for anything else.
  std::pair<std::optional<std::string>, std::optional<float>> editor_font(uint64_t handle,
                                                                          const Asker& asker = std::nullopt) const;
  std::optional<zoda::Rc<dock::DockContexts>> dock_contexts(uint64_t handle, const Asker& asker = std::nullopt) const;
  std::optional<dock::SharedHandlers> dock_slots(uint64_t handle, const Asker& asker = std::nullopt) const;

  // Makes `view` draw again whenever the one-time-code state under `handle` changes (replacing the
  // view that drew it before); nothing for another kind.
  void redraw_otp_with(uint64_t handle, zoda::EntityId view, App& app, const Asker& asker = std::nullopt);

  // Stores a record; its handle, or none at the cap (the record is dropped).
  std::optional<uint64_t> push(Record record);

  // Creation: the new handle, or none when the store is full (nothing is created then).
  std::optional<uint64_t> create_input(std::optional<std::string> placeholder, std::optional<std::string> value,
                                       Owner owner, Window& window, App& app);
  std::optional<uint64_t> create_textarea(std::optional<std::string> placeholder, std::optional<std::string> value,
                                          std::optional<uint32_t> rows, Owner owner, Window& window, App& app);
  std::optional<uint64_t> create_editor(const EditorOptions& options, dedo_rive::input::InputEditorStyle style,
                                        Owner owner, Window& window, App& app);
  std::optional<uint64_t> create_slider(dedo_rive::slider::SliderScale scale, dedo_rive::slider::SliderValue value,
                                        float min, float max, float step, Owner owner, App& app);
  std::optional<uint64_t> create_calendar(Owner owner, App& app);
  std::optional<uint64_t> create_otp(size_t length, std::optional<std::string> value, bool masked, Owner owner,
                                     Window& window, App& app);
  std::optional<uint64_t> create_dock(std::string id, std::optional<uint64_t> version, dock::ScriptDockSkin skin,
                                      Owner owner, Window& window, App& app);

  // Subscriptions: true when attached. Inputs, sliders and calendars take any number; a second
  // OTP subscription of one kind replaces the first one's handler.
  bool subscribe_input(uint64_t handle, dedo_rive::input::InputEvent::Kind kind, Window& window, InputHandler handler,
                       App& app, const Asker& asker = std::nullopt);
  bool subscribe_slider(uint64_t handle, dedo_rive::slider::SliderEvent::Kind kind, Window& window,
                        SliderHandler handler, App& app, const Asker& asker = std::nullopt);
  bool subscribe_calendar(uint64_t handle, CalendarHandler handler, App& app, const Asker& asker = std::nullopt);
  bool subscribe_otp(uint64_t handle, dedo_rive::otp_input::OtpEvent::Kind kind, Window& window, OtpHandler handler,
                     App& app, const Asker& asker = std::nullopt);
  bool subscribe_dock(uint64_t handle, Window& window, DockHandler handler, App& app, const Asker& asker = std::nullopt);

  // Removes one record that is not a view; true when removed.
  bool release(uint64_t handle, const Asker& asker = std::nullopt);
  // Removes a view and everything it owns, through nested views; none when the handle is no view.
  std::optional<EntityRelease> release_view(uint64_t handle, const Asker& asker = std::nullopt);
  // Every record of the generation (by identity).
  EntityRelease release_application(const runtime::ApplicationGenerationRef& generation);
  // Every record numbered at or above the checkpoint.
  EntityRelease rollback(uint32_t checkpoint);
  EntityRelease take_records(std::vector<uint32_t> numbers);
  void clear();

 private:
  const StoredRecord* find(uint64_t handle, const Asker& asker) const;
  StoredRecord* find(uint64_t handle, const Asker& asker);
  template <class R>
  const R* body(uint64_t handle, const Asker& asker) const;
  bool full() const { return records_.size() >= kMaxLiveRecords; }

  std::unordered_map<uint32_t, StoredRecord> records_;
  uint32_t store_id_;
  uint32_t next_handle_ = 0;
};

}  // namespace rizi_vivuz::entities

namespace rizi_vivuz::entities {

// Releases the records of an application generation in the runtime's store: with the application
// the release is retired (views marked released); without it (the runtime going) only the views'
// tasks are cancelled.
void release_application(engine::quickjs::ShellRuntime& runtime, const runtime::ApplicationGenerationRef& generation,
                         App* app);

}  // namespace rizi_vivuz::entities
