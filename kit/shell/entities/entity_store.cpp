#include "kit/shell/entities/entity_store.h"

#include <algorithm>
#include <cmath>

#include "kit/base/input/base/mode.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/scheduler/task.h"
#include "kit/shell/syntax/syntax_styles.h"
#include "kit/shell/value.h"
#include "kit/shell/view/script_view.h"
#include "support/log.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/base/error.h"
#include "zoda/window/window.h"
#include "zoda/window/window_handles.h"

namespace rizi_vivuz::entities {

namespace {

namespace input = dedo_rive::input;
using support::json::Value;

constexpr std::string_view kLogTarget = "rizi_vivuz::entities";
constexpr std::string_view kEditorFields[] = {"language", "value",  "line_numbers", "folding",  "readonly",
                                              "soft_wrap", "syntax", "font_family",  "font_size"};

// The editor's highlight colours: the built-in palette under the options' `syntax` colours. The
// natives refuse a colour that does not read before the options get here; one that still does
// not is left out.
std::shared_ptr<const input::HighlightStyleResolver> syntax_styles(const EditorOptions& options) {
  std::vector<std::pair<std::string, zoda::Hsla>> overrides;
  for (const auto& [name, text] : options.syntax)
    if (std::expected<zoda::Hsla, std::string> colour = value::Bridged::string(text).as_color())
      overrides.emplace_back(name, *colour);
  return std::make_shared<const syntax::SyntaxStyles>(std::move(overrides));
}

uint64_t current_view_id() {
  std::optional<scope::ViewHandle> view = scope::current_view();
  return view ? view->entity_id().as_u64() : 0;
}

}  // namespace

std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::View:
      return "View";
    case Kind::InputState:
      return "InputState";
    case Kind::TextareaState:
      return "TextareaState";
    case Kind::EditorState:
      return "EditorState";
    case Kind::CalendarState:
      return "CalendarState";
    case Kind::SliderState:
      return "SliderState";
    case Kind::OtpState:
      return "OtpState";
    case Kind::FocusHandle:
      return "FocusHandle";
    case Kind::DockArea:
      return "DockArea";
    case Kind::VirtualListScrollHandle:
      return "VirtualListScrollHandle";
  }
  return "View";
}

bool Owner::same_as(const Owner& other) const {
  return generation.get() == other.generation.get() && policy.get() == other.policy.get();
}

Asker current_asker() {
  if (scope::depth() == 0) return std::nullopt;
  return Owner{scope::current_application_generation(), scope::policy()};
}

HighlighterPort& highlighter_port() {
  static HighlighterPort port = nullptr;
  return port;
}

// ---- editor options

std::expected<EditorOptions, support::json::ParseError> read_editor_options(std::string_view json) {
  std::expected<Value, support::json::ParseError> parsed = support::json::parse(json);
  if (!parsed) return std::unexpected(parsed.error());
  const Value::Object* members = parsed->as_object();
  if (!members) return std::unexpected(support::json::invalid_type(*parsed, "struct EditorOptions"));
  if (std::optional<support::json::ParseError> dup = support::json::duplicate_field(*parsed))
    return std::unexpected(*dup);
  EditorOptions o;
  for (const support::json::Member& m : *members) {
    const Value& v = m.value;
    auto text = [&](std::string& out) -> std::optional<support::json::ParseError> {
      if (const std::string* s = v.as_string()) {
        out = *s;
        return std::nullopt;
      }
      return support::json::invalid_type(v, "a string");
    };
    auto flag = [&](bool& out) -> std::optional<support::json::ParseError> {
      if (std::optional<bool> b = v.as_bool()) {
        out = *b;
        return std::nullopt;
      }
      return support::json::invalid_type(v, "a boolean");
    };
    std::optional<support::json::ParseError> error;
    if (m.key == "language") error = text(o.language);
    else if (m.key == "value") error = text(o.value);
    else if (m.key == "line_numbers") error = flag(o.line_numbers);
    else if (m.key == "folding") error = flag(o.folding);
    else if (m.key == "readonly") error = flag(o.readonly);
    else if (m.key == "soft_wrap") error = flag(o.soft_wrap);
    else if (m.key == "syntax") {
      const Value::Object* roles = v.as_object();
      if (!roles) {
        error = support::json::invalid_type(v, "a map");
      } else {
        for (const support::json::Member& role : *roles) {
          const std::string* colour = role.value.as_string();
          if (!colour) {
            error = support::json::invalid_type(role.value, "a string");
            break;
          }
          o.syntax.emplace_back(role.key, *colour);
        }
      }
    } else if (m.key == "font_family") {
      if (!v.is_null()) {
        std::string family;
        error = text(family);
        if (!error) o.font_family = std::move(family);
      }
    } else if (m.key == "font_size") {
      if (!v.is_null()) {
        std::optional<double> size = v.as_f64();
        if (!size) error = support::json::invalid_type(v, "f32");
        else if (std::isfinite(*size) && std::fabs(*size) > double(std::numeric_limits<float>::max()))
          error = support::json::invalid_value(v, "f32");
        else o.font_size = float(*size);
      }
    } else {
      error = support::json::unknown_field(m, std::span<const std::string_view>(kEditorFields));
    }
    if (error) return std::unexpected(*error);
  }
  return o;
}

// ---- resolution

std::optional<uint32_t> EntityStore::entity_id(uint64_t handle) const {
  const uint32_t store = uint32_t(handle >> 32);
  if (store != store_id_) {
    MIRVO_ERROR(kLogTarget, "entity handle {} belongs to store {}, not to store {}", handle, store, store_id_);
    return std::nullopt;
  }
  return uint32_t(handle);
}

const StoredRecord* EntityStore::find(uint64_t handle, const Asker& asker) const {
  std::optional<uint32_t> number = entity_id(handle);
  if (!number) return nullptr;
  auto it = records_.find(*number);
  if (it == records_.end()) return nullptr;
  // Another application's record is as good as unknown to this one.
  if (asker && !it->second.record.owner.same_as(*asker)) return nullptr;
  return &it->second;
}

StoredRecord* EntityStore::find(uint64_t handle, const Asker& asker) {
  return const_cast<StoredRecord*>(std::as_const(*this).find(handle, asker));
}

template <class R>
const R* EntityStore::body(uint64_t handle, const Asker& asker) const {
  const StoredRecord* r = find(handle, asker);
  return r ? std::get_if<R>(&r->record.body) : nullptr;
}

std::optional<std::string_view> EntityStore::kind(uint64_t handle, const Asker& asker) const {
  const StoredRecord* r = find(handle, asker);
  if (!r) return std::nullopt;
  return kind_name(r->record.kind());
}

std::optional<zoda::Entity<view::ScriptView>> EntityStore::view(uint64_t handle, const Asker& asker) const {
  if (const auto* r = body<ViewRecord>(handle, asker)) return r->view;
  return std::nullopt;
}
std::optional<zoda::Entity<InputState>> EntityStore::input(uint64_t handle, const Asker& asker) const {
  if (const auto* r = body<StateRecord<InputState>>(handle, asker)) return r->entity;
  return std::nullopt;
}
std::optional<zoda::Entity<TextareaState>> EntityStore::textarea(uint64_t handle, const Asker& asker) const {
  if (const auto* r = body<StateRecord<TextareaState>>(handle, asker)) return r->entity;
  return std::nullopt;
}
std::optional<zoda::Entity<EditorState>> EntityStore::editor(uint64_t handle, const Asker& asker) const {
  if (const auto* r = body<EditorRecord>(handle, asker)) return r->entity;
  return std::nullopt;
}
std::optional<zoda::Entity<CalendarState>> EntityStore::calendar(uint64_t handle, const Asker& asker) const {
  if (const auto* r = body<StateRecord<CalendarState>>(handle, asker)) return r->entity;
  return std::nullopt;
}
std::optional<zoda::Entity<SliderState>> EntityStore::slider(uint64_t handle, const Asker& asker) const {
  if (const auto* r = body<StateRecord<SliderState>>(handle, asker)) return r->entity;
  return std::nullopt;
}
std::optional<zoda::Entity<OtpState>> EntityStore::otp(uint64_t handle, const Asker& asker) const {
  if (const auto* r = body<OtpRecord>(handle, asker)) return r->entity;
  return std::nullopt;
}
std::optional<zoda::FocusHandle> EntityStore::focus(uint64_t handle, const Asker& asker) const {
  if (const auto* r = body<FocusRecord>(handle, asker)) return r->handle;
  return std::nullopt;
}
std::optional<zoda::Entity<DockArea>> EntityStore::dock(uint64_t handle, const Asker& asker) const {
  if (const auto* r = body<DockRecord>(handle, asker)) return r->entity;
  return std::nullopt;
}
std::optional<dedo_rive::VirtualListScrollHandle> EntityStore::virtual_scroll(uint64_t handle, const Asker& asker) const {
  if (const auto* r = body<ScrollRecord>(handle, asker)) return r->handle;
  return std::nullopt;
}
std::pair<std::optional<std::string>, std::optional<float>> EntityStore::editor_font(uint64_t handle,
                                                                                     const Asker& asker) const {
  if (const auto* r = body<EditorRecord>(handle, asker)) return {r->font_family, r->font_size};
  return {};
}
std::optional<zoda::Rc<dock::DockContexts>> EntityStore::dock_contexts(uint64_t handle, const Asker& asker) const {
  if (const auto* r = body<DockRecord>(handle, asker)) return r->contexts;
  return std::nullopt;
}
std::optional<dock::SharedHandlers> EntityStore::dock_slots(uint64_t handle, const Asker& asker) const {
  if (const auto* r = body<DockRecord>(handle, asker)) return r->slots;
  return std::nullopt;
}

// ---- storing

std::optional<uint64_t> EntityStore::push(Record record) {
  if (full()) return std::nullopt;  // the record, its entities and subscriptions go with it
  if (next_handle_ == UINT32_MAX) zoda::fatal("a shell runtime cannot create more than 2^32 retained entities");
  const uint32_t number = next_handle_++;
  records_.emplace(number, StoredRecord{std::move(record), current_view_id()});
  return (uint64_t(store_id_) << 32) | number;
}

std::optional<uint64_t> EntityStore::create_input(std::optional<std::string> placeholder, std::optional<std::string> value,
                                                  Owner owner, Window& window, App& app) {
  if (full()) return std::nullopt;
  zoda::Entity<InputState> entity = app.new_entity<InputState>([&](zoda::Context<InputState>& cx) {
    if (placeholder) return InputState(InputState(window, cx).placeholder(zoda::SharedString(*placeholder)));
    return InputState(window, cx);
  });
  if (value) entity.update(app, [&](InputState& s, zoda::Context<InputState>& cx) { s.set_value(*value, window, cx); });
  return push(Record{StateRecord<InputState>{std::move(entity), {}}, std::move(owner)});
}

std::optional<uint64_t> EntityStore::create_textarea(std::optional<std::string> placeholder,
                                                     std::optional<std::string> value, std::optional<uint32_t> rows,
                                                     Owner owner, Window& window, App& app) {
  if (full()) return std::nullopt;
  zoda::Entity<TextareaState> entity = app.new_entity<TextareaState>([&](zoda::Context<TextareaState>& cx) {
    if (placeholder) return TextareaState(TextareaState(window, cx).placeholder(zoda::SharedString(*placeholder)));
    return TextareaState(window, cx);
  });
  entity.update(app, [&](TextareaState& s, zoda::Context<TextareaState>& cx) {
    if (rows) s.set_rows(*rows, cx);
    if (value) s.set_value(*value, window, cx);
  });
  return push(Record{StateRecord<TextareaState>{std::move(entity), {}}, std::move(owner)});
}

std::optional<uint64_t> EntityStore::create_editor(const EditorOptions& options, input::InputEditorStyle style,
                                                   Owner owner, Window& window, App& app) {
  if (full()) return std::nullopt;
  zoda::Entity<EditorState> entity = app.new_entity<EditorState>([&](zoda::Context<EditorState>& cx) {
    EditorState s(EditorState(window, cx).language(zoda::SharedString(options.language)));
    if (input::CodeEditorLayout* layout = s.layout_mode.editor_mut()) {
      layout->line_number = options.line_numbers;
      layout->folding = options.folding;
    }
    s.soft_wrap = options.soft_wrap;
    if (options.readonly != s.read_only) {
      s.read_only = options.readonly;
      if (s.read_only) {
        input::InputModeKind<input::EditorMode>::hide_context_menu(s);
        input::InputModeKind<input::EditorMode>::clear_inline_completion(s);
      }
    }
    style.highlight_styles = syntax_styles(options);
    s.set_editor_style(std::move(style));
    s.layout_mode.set_highlighter_factory(std::make_shared<const zoda::Callback<std::unique_ptr<input::InputHighlighter>(
                                              std::string_view) const>>(
        [](std::string_view language) -> std::unique_ptr<input::InputHighlighter> {
          HighlighterPort port = highlighter_port();
          return port ? port(language) : nullptr;
        }));
    s.rehighlight_pending = true;
    s.token_layout_cache.reset();
    return s;
  });
  entity.update(app, [&](EditorState& s, zoda::Context<EditorState>& cx) {
    s.set_value(options.value, window, cx);
    cx.notify();
  });
  return push(Record{EditorRecord{std::move(entity), {}, options.font_family, options.font_size}, std::move(owner)});
}

std::optional<uint64_t> EntityStore::create_slider(dedo_rive::slider::SliderScale scale,
                                                   dedo_rive::slider::SliderValue value, float min, float max,
                                                   float step, Owner owner, App& app) {
  if (full()) return std::nullopt;
  zoda::Entity<SliderState> entity = app.new_entity<SliderState>([&](zoda::Context<SliderState>&) {
    SliderState s;
    s.min(min).max(max).step(step).scale(scale).value(value);
    s.update_thumb_pos();
    return s;
  });
  return push(Record{StateRecord<SliderState>{std::move(entity), {}}, std::move(owner)});
}

std::optional<uint64_t> EntityStore::create_calendar(Owner owner, App& app) {
  if (full()) return std::nullopt;
  zoda::Entity<CalendarState> entity =
      app.new_entity<CalendarState>([&](zoda::Context<CalendarState>& cx) { return CalendarState(cx); });
  return push(Record{StateRecord<CalendarState>{std::move(entity), {}}, std::move(owner)});
}

std::optional<uint64_t> EntityStore::create_otp(size_t length, std::optional<std::string> value, bool masked, Owner owner,
                                                Window& window, App& app) {
  if (full()) return std::nullopt;
  zoda::Entity<OtpState> entity = app.new_entity<OtpState>([&](zoda::Context<OtpState>& cx) {
    if (value) return OtpState(OtpState(length, window, cx).default_value(zoda::SharedString(*value)));
    return OtpState(length, window, cx);
  });
  entity.update(app, [&](OtpState& s, zoda::Context<OtpState>& cx) { s.set_masked(masked, cx); });
  std::optional<zoda::Subscription> redraw;
  if (std::optional<scope::ViewHandle> view = scope::current_view())
    redraw = app.observe(entity, [weak = view->downgrade()](zoda::Entity<OtpState>, App& a) {
      if (std::optional<scope::ViewHandle> live = weak.upgrade()) a.notify(live->entity_id());
    });
  return push(Record{OtpRecord{std::move(entity), {}, std::move(redraw)}, std::move(owner)});
}

std::optional<uint64_t> EntityStore::create_dock(std::string id, std::optional<uint64_t> version,
                                                 dock::ScriptDockSkin skin, Owner owner, Window& window, App& app) {
  if (full()) return std::nullopt;
  zoda::Rc<dock::DockContexts> contexts = skin.contexts;
  dock::SharedHandlers slots = skin.slots;
  auto shared = std::make_shared<dock::ScriptDockSkin>(std::move(skin));
  zoda::Entity<DockArea> entity = app.new_entity<DockArea>([&](zoda::Context<DockArea>& cx) {
    return DockArea::make(id, version, window, cx).with_renderer(shared);
  });
  return push(Record{DockRecord{std::move(entity), {}, std::move(contexts), std::move(slots)}, std::move(owner)});
}

void EntityStore::redraw_otp_with(uint64_t handle, zoda::EntityId view, App& app, const Asker& asker) {
  StoredRecord* stored = find(handle, asker);
  OtpRecord* record = stored ? std::get_if<OtpRecord>(&stored->record.body) : nullptr;
  if (!record || record->drawn_by == view) return;
  record->drawn_by = view;
  record->redraw = app.observe(record->entity, [view](zoda::Entity<OtpState>, App& a) { a.notify(view); });
}

// ---- subscriptions

bool EntityStore::subscribe_input(uint64_t handle, input::InputEvent::Kind kind, Window& window, InputHandler handler,
                                  App& app, const Asker& asker) {
  StoredRecord* r = find(handle, asker);
  if (!r) return false;
  auto shared = zoda::make_rc<InputHandler>(std::move(handler));
  auto attach = [&](auto& record) {
    record.subscriptions.push_back(window.subscribe<input::InputEvent>(
        record.entity, app, [kind, shared](const auto&, const input::InputEvent& e, Window& w, App& a) {
          if (e.kind == kind) (*shared)(e, w, a);
        }));
    return true;
  };
  if (auto* in = std::get_if<StateRecord<InputState>>(&r->record.body)) return attach(*in);
  if (auto* ta = std::get_if<StateRecord<TextareaState>>(&r->record.body)) return attach(*ta);
  if (auto* ed = std::get_if<EditorRecord>(&r->record.body)) return attach(*ed);
  return false;
}

bool EntityStore::subscribe_slider(uint64_t handle, dedo_rive::slider::SliderEvent::Kind kind, Window& window,
                                   SliderHandler handler, App& app, const Asker& asker) {
  StoredRecord* r = find(handle, asker);
  auto* s = r ? std::get_if<StateRecord<SliderState>>(&r->record.body) : nullptr;
  if (!s) return false;
  auto shared = zoda::make_rc<SliderHandler>(std::move(handler));
  s->subscriptions.push_back(window.subscribe<dedo_rive::slider::SliderEvent>(
      s->entity, app, [kind, shared](const auto&, const dedo_rive::slider::SliderEvent& e, Window& w, App& a) {
        if (e.kind == kind) (*shared)(e, w, a);
      }));
  return true;
}

bool EntityStore::subscribe_calendar(uint64_t handle, CalendarHandler handler, App& app, const Asker& asker) {
  StoredRecord* r = find(handle, asker);
  auto* c = r ? std::get_if<StateRecord<CalendarState>>(&r->record.body) : nullptr;
  if (!c) return false;
  // The calendar tells its observers of every accepted date.
  auto shared = zoda::make_rc<CalendarHandler>(std::move(handler));
  c->subscriptions.push_back(app.observe(c->entity, [shared](zoda::Entity<CalendarState> entity, App& a) {
    (*shared)(entity.read(a), a);
  }));
  return true;
}

bool EntityStore::subscribe_otp(uint64_t handle, dedo_rive::otp_input::OtpEvent::Kind kind, Window& window,
                                OtpHandler handler, App& app, const Asker& asker) {
  StoredRecord* r = find(handle, asker);
  auto* o = r ? std::get_if<OtpRecord>(&r->record.body) : nullptr;
  if (!o) return false;
  const uint8_t code = uint8_t(kind);
  if (auto it = o->subscriptions.find(code); it != o->subscriptions.end()) {
    *it->second.handler->borrow_mut() = zoda::make_rc<OtpHandler>(std::move(handler));
    return true;
  }
  auto cell = zoda::make_rc<zoda::RefCell<zoda::Rc<OtpHandler>>>(zoda::make_rc<OtpHandler>(std::move(handler)));
  zoda::Subscription subscription = window.subscribe<dedo_rive::otp_input::OtpEvent>(
      o->entity, app, [kind, cell](const auto&, const dedo_rive::otp_input::OtpEvent& e, Window& w, App& a) {
        if (e.kind != kind) return;
        // The handler runs on its own reference, so that it may replace itself while it runs.
        zoda::Rc<OtpHandler> current = *cell->borrow();
        if (current && *current) (*current)(e, w, a);
      });
  o->subscriptions.emplace(code, OtpSubscription{std::move(subscription), std::move(cell)});
  return true;
}

bool EntityStore::subscribe_dock(uint64_t handle, Window& window, DockHandler handler, App& app, const Asker& asker) {
  StoredRecord* r = find(handle, asker);
  auto* d = r ? std::get_if<DockRecord>(&r->record.body) : nullptr;
  if (!d) return false;
  auto shared = zoda::make_rc<DockHandler>(std::move(handler));
  d->subscriptions.push_back(window.subscribe<dedo_rive::dock::DockEvent>(
      d->entity, app, [shared](const auto&, const dedo_rive::dock::DockEvent& e, Window& w, App& a) {
        if (std::holds_alternative<dedo_rive::dock::DockEvent::LayoutChanged>(e.kind)) (*shared)(w, a);
      }));
  return true;
}

// ---- releasing

bool EntityStore::release(uint64_t handle, const Asker& asker) {
  StoredRecord* r = find(handle, asker);
  if (!r || r->record.kind() == Kind::View) return false;
  records_.erase(uint32_t(handle));
  return true;
}

std::optional<EntityRelease> EntityStore::release_view(uint64_t handle, const Asker& asker) {
  const auto* root = body<ViewRecord>(handle, asker);
  if (!root) return std::nullopt;
  // One pass groups the records by the view that owned them; the view's own records, and those of
  // the views nested in it, are then collected level by level. A record has one owner, so each
  // is reached once.
  std::unordered_map<uint64_t, std::vector<uint32_t>> owned;
  std::vector<uint32_t>* last = nullptr;
  uint64_t last_owner = 0;
  for (const auto& [number, stored] : records_) {
    if (stored.owner_view == 0) continue;
    if (!last || stored.owner_view != last_owner) {
      last = &owned[stored.owner_view];
      last_owner = stored.owner_view;
    }
    last->push_back(number);
  }
  std::vector<uint32_t> numbers{uint32_t(handle)};
  std::vector<uint64_t> pending{root->view.entity_id().as_u64()};
  std::unordered_set<uint64_t> seen_views{pending.front()};
  while (!pending.empty()) {
    auto it = owned.find(pending.back());
    pending.pop_back();
    if (it == owned.end()) continue;
    for (uint32_t number : it->second) {
      if (number == uint32_t(handle)) continue;
      numbers.push_back(number);
      if (const auto* nested = std::get_if<ViewRecord>(&records_.at(number).record.body)) {
        const uint64_t id = nested->view.entity_id().as_u64();
        if (seen_views.insert(id).second) pending.push_back(id);
      }
    }
  }
  return take_records(std::move(numbers));
}

EntityRelease EntityStore::release_application(const runtime::ApplicationGenerationRef& generation) {
  std::vector<uint32_t> numbers;
  if (generation) {
    for (const auto& [number, stored] : records_)
      if (stored.record.owner.generation.get() == generation.get()) numbers.push_back(number);
  }
  return take_records(std::move(numbers));
}

EntityRelease EntityStore::rollback(uint32_t checkpoint) {
  std::vector<uint32_t> numbers;
  for (const auto& [number, stored] : records_)
    if (number >= checkpoint) numbers.push_back(number);
  return take_records(std::move(numbers));
}

EntityRelease EntityStore::take_records(std::vector<uint32_t> numbers) {
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  EntityRelease release;
  release.removed.reserve(numbers.size());
  release.handles.reserve(numbers.size());
  for (uint32_t number : numbers) {
    auto it = records_.find(number);
    if (it == records_.end()) continue;
    if (const auto* v = std::get_if<ViewRecord>(&it->second.record.body)) release.views.emplace_back(v->view, v->runtime);
    release.removed.push_back(std::move(it->second));
    records_.erase(it);
    release.handles.push_back((uint64_t(store_id_) << 32) | number);
  }
  return release;
}

void EntityStore::clear() { records_.clear(); }

void EntityRelease::cancel_owned_work() {
  for (const auto& [view, weak] : views) {
    zoda::Rc<engine::quickjs::ShellRuntime> runtime = weak.upgrade();
    if (!runtime) continue;
    engine::quickjs::scheduler::cancel_owner(runtime.get(), view.entity_id());
    // The view's handlers go with it: a description it drew earlier can no longer call them.
    runtime->callbacks().borrow_mut()->remove_owner(view.entity_id());
  }
}

void EntityRelease::retire(App& app) && {
  cancel_owned_work();
  for (const auto& [view, weak] : views)
    view.update(app, [](view::ScriptView& v, zoda::Context<view::ScriptView>&) { v.retire(); });
  removed.clear();
  views.clear();
}

}  // namespace rizi_vivuz::entities
