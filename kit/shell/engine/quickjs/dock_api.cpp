#include "kit/shell/engine/quickjs/dock_api.h"

#include <fmt/core.h>

#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/base/dock/dock_area.h"
#include "kit/shell/dock/script_dock.h"
#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/conversions.h"
#include "kit/shell/engine/quickjs/dock_chrome.h"
#include "kit/shell/engine/quickjs/panel_classes.h"
#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/engine/quickjs/native_table.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/host/script_json.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scope/scope.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::engine::quickjs::dock_api {

namespace {

using dedo_rive::dock::DockArea;
using dedo_rive::dock::DockPlacement;
namespace dock_state = dedo_rive::dock::state;

constexpr const char* gone_text = "the shell runtime is no longer available";
constexpr const char* released_text = "this dock area has been released; a handle cannot be used after release()";
constexpr const char* entity_limit_text =
    "the application reached rizi-vivuz's retained entity limit; release unused handles";

JSValue arg(int argc, JSValueConst* argv, int i) { return i < argc ? argv[i] : JS_UNDEFINED; }

EngineError refuse(JSContext* ctx, const std::string& text) { return throw_type_error(ctx, text); }

EngineResult<zoda::Rc<ShellRuntime>> runtime_of(JSContext* ctx) {
  ApplicationContext* record = ApplicationContext::of(ctx);
  if (record && record->runtime)
    if (zoda::Rc<ShellRuntime> rt = record->runtime->weak_self().upgrade()) return rt;
  return std::unexpected(refuse(ctx, gone_text));
}

// Passes without a host call or in an event or a task; refused while a render or a layout runs.
EngineResult<void> refuse_in_render(JSContext* ctx, std::string_view api) {
  std::optional<scope::Phase> phase = scope::current_phase();
  if (!phase || *phase == scope::Phase::Event || *phase == scope::Phase::Task) return {};
  return std::unexpected(refuse(ctx, fmt::format("{} changes the layout and cannot be called while one is being "
                                                 "described or laid out; call it from init(), an event handler or a task",
                                                 api)));
}

EngineError needs_call(JSContext* ctx, std::string_view api) {
  return refuse(ctx, fmt::format("{} needs a live host call; call it from init() or an event handler", api));
}

// The area under `handle` as the current application sees it.
EngineResult<zoda::Entity<DockArea>> area_of(JSContext* ctx, uint64_t handle) {
  auto rt = runtime_of(ctx);
  if (!rt) return std::unexpected(rt.error());
  std::optional<zoda::Entity<DockArea>> area = (*rt)->entity_store().dock(handle, entities::current_asker());
  if (!area) return std::unexpected(refuse(ctx, released_text));
  return *area;
}

EngineResult<DockPlacement> placement_of(JSContext* ctx, std::string_view name) {
  if (std::optional<DockPlacement> found = dock_placement(name)) return *found;
  return std::unexpected(refuse(
      ctx, fmt::format("`{}` is not a dock placement; expected \"center\", \"left\", \"right\" or \"bottom\"", name)));
}

EngineResult<float> finite_non_negative(JSContext* ctx, std::string_view api, float x) {
  if (!std::isfinite(x)) return std::unexpected(refuse(ctx, fmt::format("{} expects a finite number", api)));
  if (x < 0) {
    throw_range_error(ctx, fmt::format("{} expects a non-negative number", api));
    return std::unexpected(EngineError::exception());
  }
  return x;
}

EngineResult<uint64_t> non_negative_integer(JSContext* ctx, std::string_view api, double x) {
  if (!std::isnan(x) && x >= 0 && x <= 9007199254740991.0 && std::trunc(x) == x) return static_cast<uint64_t>(x);
  return std::unexpected(refuse(ctx, fmt::format("{} expects a whole, non-negative safe integer", api)));
}

EngineResult<uint64_t> handle_of(JSContext* ctx, JSValueConst value) { return whole_argument(ctx, value, MAX_EXACT_WHOLE); }

EngineResult<float> float_of(JSContext* ctx, JSValueConst value) {
  auto d = number_argument(ctx, value);
  if (!d) return std::unexpected(d.error());
  return static_cast<float>(*d);
}

// ---- queries

enum Query : int { Panels, Dump, IsOpen, Has, Size, IsLocked, IsZoomed };
constexpr const char* query_apis[] = {"panels()",      "dump()",      "is_dock_open(placement)", "has_dock(placement)",
                                      "dock_size(placement)", "is_locked()", "is_zoomed()"};

std::string panels_json(const DockArea& area, const zoda::App& app) {
  support::json::Value::Array list;
  for (DockPlacement p : {DockPlacement::Center, DockPlacement::Left, DockPlacement::Right, DockPlacement::Bottom}) {
    const dedo_rive::dock::layout::PaneTree* tree = area.layout(p);
    if (!tree) continue;
    tree->root.walk([&](const dedo_rive::dock::layout::PaneNode& node) {
      const auto* tabs = std::get_if<dedo_rive::dock::layout::Tabs>(&node.kind);
      if (!tabs) return;
      for (size_t i = 0; i < tabs->panels.size(); ++i) {
        const dedo_rive::dock::PanelHandle* panel = area.panel(tabs->panels[i]);
        if (!panel || !*panel) continue;
        support::json::Value::Object o;
        o.emplace_back("id", support::json::Value(static_cast<unsigned long long>(tabs->panels[i])));
        o.emplace_back("name", support::json::Value((*panel)->panel_name(app)));
        o.emplace_back("placement", support::json::Value(placement_name(p)));
        o.emplace_back("node", support::json::Value(static_cast<unsigned long long>(node.id)));
        o.emplace_back("index", support::json::Value(static_cast<unsigned long long>(i)));
        o.emplace_back("active", support::json::Value(i == tabs->active_ix));
        o.emplace_back("visible", support::json::Value((*panel)->visible(app)));
        o.emplace_back("closable", support::json::Value((*panel)->closable(app)));
        o.emplace_back("zoomable", support::json::Value((*panel)->zoomable(app)));
        list.emplace_back(std::move(o));
      }
    });
  }
  return support::json::to_string(support::json::Value(std::move(list)));
}

JSValue query(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int magic) {
  ServeApplication serve(ctx);
  const char* api = query_apis[magic];
  auto handle = handle_of(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  std::optional<std::string> placement_text;
  if (magic == IsOpen || magic == Has || magic == Size) {
    auto text = string_argument(ctx, arg(argc, argv, 1));
    if (!text) return JS_EXCEPTION;
    placement_text = std::move(*text);
  }
  auto area = area_of(ctx, *handle);
  if (!area) return JS_EXCEPTION;
  DockPlacement placement = DockPlacement::Center;
  if (placement_text) {
    auto p = placement_of(ctx, *placement_text);
    if (!p) return JS_EXCEPTION;
    placement = *p;
  }
  struct Read {
    std::string text;
    std::optional<double> number;
    bool flag = false;
  };
  std::optional<Read> read = scope::with_current_app([&](zoda::App& app) {
    const DockArea& a = area->read(app);
    Read r;
    switch (magic) {
      case Panels: r.text = panels_json(a, app); break;
      case Dump: r.text = dock_state::to_json(a.dump(app)); break;
      case IsOpen: r.flag = a.is_dock_open(placement); break;
      case Has: r.flag = a.has_dock(placement); break;
      case Size:
        if (std::optional<float> size = a.dock_size(placement)) r.number = *size;
        break;
      case IsLocked: r.flag = a.locked; break;
      default: r.flag = a.zoomed.has_value(); break;
    }
    return r;
  });
  if (!read) return (void)needs_call(ctx, api), JS_EXCEPTION;
  if (magic == Panels || magic == Dump) return JS_NewStringLen(ctx, read->text.data(), read->text.size());
  if (magic == Size) return read->number ? JS_NewFloat64(ctx, *read->number) : JS_UNDEFINED;
  return JS_NewBool(ctx, read->flag);
}

// ---- immediate changes

enum Change : int { Toggle, Remove, SetSize, SetCollapsible, SetLocked, ZoomOut };
constexpr const char* change_apis[] = {"toggle_dock(placement)", "remove_dock(placement)", "set_dock_size(placement, size)",
                                       "set_dock_collapsible(placement, collapsible)", "set_locked(locked)", "zoom_out()"};

JSValue change(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int magic) {
  ServeApplication serve(ctx);
  const char* api = change_apis[magic];
  auto handle = handle_of(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  const bool placed = magic <= SetCollapsible;
  std::string placement_text;
  float size = 0;
  bool flag = false;
  if (placed) {
    auto text = string_argument(ctx, arg(argc, argv, 1));
    if (!text) return JS_EXCEPTION;
    placement_text = std::move(*text);
  }
  if (magic == SetSize) {
    auto s = float_of(ctx, arg(argc, argv, 2));
    if (!s) return JS_EXCEPTION;
    size = *s;
  } else if (magic == SetCollapsible || magic == SetLocked) {
    auto b = boolean_argument(ctx, arg(argc, argv, magic == SetLocked ? 1 : 2));
    if (!b) return JS_EXCEPTION;
    flag = *b;
  }
  if (!refuse_in_render(ctx, api)) return JS_EXCEPTION;
  if (magic == SetSize && !finite_non_negative(ctx, api, size)) return JS_EXCEPTION;
  auto area = area_of(ctx, *handle);
  if (!area) return JS_EXCEPTION;
  DockPlacement placement = DockPlacement::Center;
  if (placed) {
    auto p = placement_of(ctx, placement_text);
    if (!p) return JS_EXCEPTION;
    placement = *p;
  }
  bool ran = scope::with_current([&](zoda::Window& window, zoda::App& app) {
               area->update(app, [&](DockArea& a, zoda::Context<DockArea>& cx) {
                 switch (magic) {
                   case Toggle: a.toggle_dock(placement, window, cx); break;
                   case Remove: a.remove_dock(placement, window, cx); break;
                   case SetSize: a.set_dock_size(placement, window, cx, size); break;
                   case SetCollapsible: a.set_dock_collapsible(placement, flag, window, cx); break;
                   case SetLocked: a.set_locked(flag, window, cx); break;
                   default: a.set_zoomed_out(window, cx); break;
                 }
               });
               return true;
             }).has_value();
  if (!ran) return (void)needs_call(ctx, api), JS_EXCEPTION;
  return JS_UNDEFINED;
}

// ---- the area itself

JSValue area_new(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  constexpr const char* api = "DockArea.new(id)";
  auto id = string_argument(ctx, arg(argc, argv, 0));
  if (!id) return JS_EXCEPTION;
  if (!refuse_in_render(ctx, api)) return JS_EXCEPTION;
  auto rt = runtime_of(ctx);
  if (!rt) return JS_EXCEPTION;
  auto chrome = std::make_shared<ScriptChrome>((*rt)->weak_self());
  dock::ScriptDockSkin skin(chrome);
  skin.slots = chrome->handlers();
  std::optional<uint64_t> version;
  JSValueConst given = arg(argc, argv, 1);
  if (!JS_IsNull(given) && !JS_IsUndefined(given)) {
    auto v = number_argument(ctx, given);
    if (!v) return JS_EXCEPTION;
    auto whole = non_negative_integer(ctx, "DockArea.new version", *v);
    if (!whole) return JS_EXCEPTION;
    version = *whole;
  }
  entities::Owner owner = entities::current_asker().value_or(entities::Owner{});
  std::optional<std::optional<uint64_t>> made = scope::with_current([&](zoda::Window& window, zoda::App& app) {
    return (*rt)->entity_store().create_dock(std::move(*id), version, std::move(skin), std::move(owner), window, app);
  });
  if (!made) return (void)needs_call(ctx, api), JS_EXCEPTION;
  if (!*made) {
    throw_range_error(ctx, entity_limit_text);
    return JS_EXCEPTION;
  }
  return JS_NewFloat64(ctx, static_cast<double>(**made));
}

// The area's panels are told they leave it, so that a panel class lets go of the views it built
// for them (the views a script added itself stay the script's).
void remove_panels(const zoda::Entity<DockArea>& area, zoda::Window& window, zoda::App& app) {
  std::vector<dedo_rive::dock::PanelHandle> panels;
  for (const auto& [id, panel] : area.read(app).panels)
    if (panel) panels.push_back(panel);
  for (const dedo_rive::dock::PanelHandle& panel : panels) panel->on_removed(window, app);
}

JSValue area_release(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  auto handle = handle_of(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  ApplicationContext* record = ApplicationContext::of(ctx);
  if (!record || !record->runtime) return JS_FALSE;
  entities::EntityStore& store = record->runtime->entity_store();
  // Only a dock area is released here.
  std::optional<zoda::Entity<DockArea>> area = store.dock(*handle, entities::current_asker());
  if (!area) return JS_FALSE;
  (void)scope::with_current([&](zoda::Window& window, zoda::App& app) {
    remove_panels(*area, window, app);
    return true;
  });
  return JS_NewBool(ctx, store.release(*handle, entities::current_asker()));
}

// Each layout change calls the handler with `cx` once the change is done.
JSValue on(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  constexpr const char* api = "on(\"layout_changed\", handler)";
  auto handle = handle_of(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto event = string_argument(ctx, arg(argc, argv, 1));
  if (!event) return JS_EXCEPTION;
  if (*event != "layout_changed")
    return (void)refuse(ctx, fmt::format("unknown dock event `{}`; the only one is \"layout_changed\", which fires on every "
                                         "edit, so save on a timer rather than on every one",
                                         *event)),
           JS_EXCEPTION;
  JSValueConst handler = arg(argc, argv, 2);
  if (!JS_IsFunction(ctx, handler)) return (void)refuse(ctx, "expected a function"), JS_EXCEPTION;
  auto rt = runtime_of(ctx);
  if (!rt) return JS_EXCEPTION;
  HandlerRegistration owner = (*rt)->callback_owner();
  Kept kept(ctx, handler);
  zoda::WeakRc<ShellRuntime> weak = (*rt)->weak_self();
  std::optional<bool> subscribed = scope::with_current([&](zoda::Window& window, zoda::App& app) {
    return (*rt)->entity_store().subscribe_dock(
        *handle, window,
        [weak, kept, owner](zoda::Window& w, zoda::App& a) {
          if (zoda::Rc<ShellRuntime> runtime = weak.upgrade()) runtime->dispatch_dock_event(kept, owner, w, a);
        },
        app, entities::current_asker());
  });
  if (!subscribed) return (void)needs_call(ctx, api), JS_EXCEPTION;
  if (!*subscribed) return (void)refuse(ctx, released_text), JS_EXCEPTION;
  return JS_TRUE;
}

JSValue register_panel(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  auto name = string_argument(ctx, arg(argc, argv, 0));
  if (!name) return JS_EXCEPTION;
  JSValueConst cls = arg(argc, argv, 1);
  if (!JS_IsObject(cls))
    return (void)refuse(ctx, "register_panel(name, Class) expects the View subclass the panel is rebuilt from"), JS_EXCEPTION;
  auto rt = runtime_of(ctx);
  if (!rt) return JS_EXCEPTION;
  std::expected<std::string, std::string> registered = register_panel_class(**rt, *name, Kept(ctx, cls));
  if (!registered) return (void)refuse(ctx, registered.error()), JS_EXCEPTION;
  return JS_NewStringLen(ctx, registered->data(), registered->size());
}

// ---- queued edits

EngineResult<void> queue(JSContext* ctx, ShellRuntime& runtime, uint64_t dock, std::shared_ptr<DockEdit> edit,
                         std::string_view api) {
  if (!scope::current_phase())
    return std::unexpected(
        refuse(ctx, fmt::format("{} needs a live host call; use it from init(), an event handler or a task", api)));
  NestedOperation op;
  op.kind = NestedOperation::Kind::DockEdit;
  op.runtime = runtime.weak_self();
  op.provenance = NestedViewProvenance{scope::policy(), scope::current_application_generation()};
  op.owner = scope::current_view();
  op.dock = dock;
  op.edit = std::move(edit);
  queue_nested_operation(runtime, std::move(op));
  return {};
}

EngineResult<PanelOptions> panel_options(JSContext* ctx, JSValueConst value) {
  constexpr const char* api = "add_panel(view, options)";
  if (!JS_IsObject(value)) return std::unexpected(refuse(ctx, fmt::format("{} expects an options object", api)));
  PanelOptions out;
  JSValue name = JS_GetPropertyStr(ctx, value, "name");
  auto text = JS_IsException(name) ? EngineResult<std::string>(std::unexpected(EngineError::exception()))
                                   : string_argument(ctx, name);
  JS_FreeValue(ctx, name);
  if (!text) return std::unexpected(text.error());
  if (text->empty()) return std::unexpected(refuse(ctx, fmt::format("{} expects a non-empty name", api)));
  out.name = std::move(*text);
  JSValue placement = JS_GetPropertyStr(ctx, value, "placement");
  if (JS_IsException(placement)) return std::unexpected(EngineError::exception());
  if (!JS_IsUndefined(placement) && !JS_IsNull(placement)) {
    auto p = string_argument(ctx, placement);
    JS_FreeValue(ctx, placement);
    if (!p) return std::unexpected(p.error());
    out.placement = std::move(*p);
  } else {
    JS_FreeValue(ctx, placement);
  }
  JSValue size = JS_GetPropertyStr(ctx, value, "size");
  if (JS_IsException(size)) return std::unexpected(EngineError::exception());
  if (!JS_IsUndefined(size) && !JS_IsNull(size)) {
    auto s = float_of(ctx, size);
    JS_FreeValue(ctx, size);
    if (!s) return std::unexpected(s.error());
    auto checked = finite_non_negative(ctx, "add_panel size", *s);
    if (!checked) return std::unexpected(checked.error());
    out.size = *checked;
  } else {
    JS_FreeValue(ctx, size);
  }
  for (auto [key, field] : {std::pair{"closable", &out.closable}, std::pair{"zoomable", &out.zoomable},
                            std::pair{"visible", &out.visible}}) {
    JSValue flag = JS_GetPropertyStr(ctx, value, key);
    if (JS_IsException(flag)) return std::unexpected(EngineError::exception());
    if (!JS_IsUndefined(flag)) *field = JS_ToBool(ctx, flag) != 0;
    JS_FreeValue(ctx, flag);
  }
  return out;
}

JSValue add_panel(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  constexpr const char* api = "add_panel(view, options)";
  auto handle = handle_of(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto token = u32_argument(ctx, arg(argc, argv, 1));
  if (!token) return JS_EXCEPTION;
  auto options = panel_options(ctx, arg(argc, argv, 2));
  if (!options) return JS_EXCEPTION;
  if (!refuse_in_render(ctx, api)) return JS_EXCEPTION;
  auto rt = runtime_of(ctx);
  if (!rt || !placement_of(ctx, options->placement) || !area_of(ctx, *handle)) return JS_EXCEPTION;
  auto edit = std::make_shared<AddPanelEdit>();
  edit->qualified_name = std::string(std::string_view(dock::panel_name(scope::policy()->application(), options->name)));
  edit->options = std::move(*options);
  edit->view_token = *token;
  if (!queue(ctx, **rt, *handle, std::move(edit), api)) return JS_EXCEPTION;
  return JS_UNDEFINED;
}

JSValue remove_panel(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  constexpr const char* api = "remove_panel(id)";
  auto handle = handle_of(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto id = number_argument(ctx, arg(argc, argv, 1));
  if (!id || !refuse_in_render(ctx, api)) return JS_EXCEPTION;
  auto panel = non_negative_integer(ctx, api, *id);
  if (!panel) return JS_EXCEPTION;
  auto rt = runtime_of(ctx);
  if (!rt || !area_of(ctx, *handle)) return JS_EXCEPTION;
  auto edit = std::make_shared<RemovePanelEdit>();
  edit->panel = *panel;
  if (!queue(ctx, **rt, *handle, std::move(edit), api)) return JS_EXCEPTION;
  return JS_UNDEFINED;
}

JSValue load(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  constexpr const char* api = "load(state)";
  auto handle = handle_of(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto json = host::to_json(ctx, arg(argc, argv, 1));
  if (!json || !refuse_in_render(ctx, api)) return JS_EXCEPTION;
  auto rt = runtime_of(ctx);
  if (!rt || !area_of(ctx, *handle)) return JS_EXCEPTION;
  auto state = dock_state::read_dock_area_state(*json);
  if (!state) {
    (void)refuse(ctx, fmt::format("this is not a layout written by dump(): {}", state.error().to_string()));
    return JS_EXCEPTION;
  }
  auto edit = std::make_shared<LoadEdit>();
  edit->state = std::move(*state);
  if (!queue(ctx, **rt, *handle, std::move(edit), api)) return JS_EXCEPTION;
  return JS_UNDEFINED;
}

// ---- element natives

JSValue area_element(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
  ServeApplication serve(ctx);
  auto handle = handle_of(ctx, arg(argc, argv, 0));
  if (!handle) return JS_EXCEPTION;
  auto rt = runtime_of(ctx);
  if (!rt) return JS_EXCEPTION;
  if (!(*rt)->entity_store().dock(*handle, entities::current_asker()))
    return (void)refuse(ctx, "this dock area has been released and can no longer be drawn"), JS_EXCEPTION;
  auto node = (*rt)->recording().description.borrow_mut()->push_mounted(
      *handle, spec::Component::with_entity(spec::Kind::DockArea, *handle));
  if (!node) return (void)refuse(ctx, node.error().message()), JS_EXCEPTION;
  return JS_NewUint32(ctx, *node);
}

JSValue content_element(JSContext* ctx, JSValueConst, int, JSValueConst*) {
  ServeApplication serve(ctx);
  auto rt = runtime_of(ctx);
  if (!rt) return JS_EXCEPTION;
  return JS_NewUint32(ctx, (*rt)->recording().description.borrow_mut()->push(spec::Component::plain(spec::Kind::DockContent)));
}

struct Plain {
  const char* name;
  JSCFunction* fn;
  int length;
};

const MagicNative magic_natives[] = {
    {"__dock_panels", &query, Panels, 1},
    {"__dock_dump", &query, Dump, 1},
    {"__dock_is_open", &query, IsOpen, 2},
    {"__dock_has", &query, Has, 2},
    {"__dock_toggle", &change, Toggle, 2},
    {"__dock_remove", &change, Remove, 2},
    {"__dock_size", &query, Size, 2},
    {"__dock_set_size", &change, SetSize, 3},
    {"__dock_set_collapsible", &change, SetCollapsible, 3},
    {"__dock_is_locked", &query, IsLocked, 1},
    {"__dock_set_locked", &change, SetLocked, 2},
    {"__dock_is_zoomed", &query, IsZoomed, 1},
    {"__dock_zoom_out", &change, ZoomOut, 1},
};

EngineResult<void> install_plain(JSContext* ctx, std::span<const Plain> natives) {
  JSValue global = JS_GetGlobalObject(ctx);
  bool ok = true;
  for (const Plain& n : natives) {
    if (!ok) break;
    JSValue fn = JS_NewCFunction(ctx, n.fn, n.name, n.length);
    ok = !JS_IsException(fn) && JS_SetPropertyStr(ctx, global, n.name, fn) >= 0;
  }
  JS_FreeValue(ctx, global);
  if (!ok) return std::unexpected(EngineError::exception());
  return {};
}

}  // namespace

EngineResult<JSValue> to_js(JSContext* ctx, const support::json::Value& value) {
  using Kind = support::json::Kind;
  switch (value.kind()) {
    case Kind::Null: return JS_NULL;
    case Kind::Bool: return JS_NewBool(ctx, *value.as_bool());
    case Kind::String: return JS_NewStringLen(ctx, value.as_string()->data(), value.as_string()->size());
    case Kind::Int:
    case Kind::UInt:
    case Kind::Float: {
      const double d = *value.as_f64();
      const auto i = static_cast<int32_t>(std::clamp(d, -2147483648.0, 2147483647.0));
      return static_cast<double>(i) == d ? JS_NewInt32(ctx, i) : JS_NewFloat64(ctx, d);
    }
    case Kind::Array: {
      JSValue out = JS_NewArray(ctx);
      if (JS_IsException(out)) return std::unexpected(EngineError::exception());
      uint32_t i = 0;
      for (const support::json::Value& item : *value.as_array()) {
        auto v = to_js(ctx, item);
        if (!v || JS_SetPropertyUint32(ctx, out, i++, *v) < 0) {
          JS_FreeValue(ctx, out);
          return std::unexpected(EngineError::exception());
        }
      }
      return out;
    }
    case Kind::Object: {
      JSValue out = JS_NewObject(ctx);
      if (JS_IsException(out)) return std::unexpected(EngineError::exception());
      for (const support::json::Member& m : *value.as_object()) {
        auto v = to_js(ctx, m.value);
        if (!v || JS_SetPropertyStr(ctx, out, m.key.c_str(), *v) < 0) {
          JS_FreeValue(ctx, out);
          return std::unexpected(EngineError::exception());
        }
      }
      return out;
    }
  }
  return JS_NULL;
}

EngineResult<void> install(JSContext* ctx) {
  static constexpr Plain before[] = {
      {"__dock_area_new", &area_new, 2},
      {"__dock_add_panel", &add_panel, 3},
      {"__dock_remove_panel", &remove_panel, 2},
  };
  static constexpr Plain load_native[] = {{"__dock_load", &load, 2}};
  static constexpr Plain after[] = {{"__dock_on", &on, 3},
                                     {"__dock_register_panel", &register_panel, 2}, {"__dock_release", &area_release, 1}};
  if (auto r = install_plain(ctx, before); !r) return r;
  if (auto r = install_magic_natives(ctx, std::span(magic_natives, 2)); !r) return r;
  if (auto r = install_plain(ctx, load_native); !r) return r;
  if (auto r = install_magic_natives(ctx, std::span(magic_natives + 2, std::size(magic_natives) - 2)); !r) return r;
  return install_plain(ctx, after);
}

EngineResult<void> install_elements(JSContext* ctx) {
  static constexpr Plain natives[] = {{"__dock_area_element", &area_element, 1}, {"__dock_content", &content_element, 0}};
  return install_plain(ctx, natives);
}

}  // namespace rizi_vivuz::engine::quickjs::dock_api
