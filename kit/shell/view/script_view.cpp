/*
 * Renders a script view from a kept snapshot, running the script again only when the view is
 * dirty. `mark_dirty` and `reload` leave a request and notify; the next `render` turns the
 * request, or a changed theme, into one `build_snapshot` call, and then hands the view to the
 * build port, whose default comes back to `draw`. A failed build leaves the last snapshot in
 * place, so `draw` chooses between snapshot, banner, failure surface and nothing. Two thread-local
 * tables keyed by entity id, the rebuild requests and the script instances, let other code ask
 * about a view without touching the entity.
 */
#include "kit/shell/view/script_view.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "kit/shell/engine/quickjs/faults.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/theme_api.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/failure/failure_surface.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scheduler/task.h"
#include "kit/shell/scope/scope.h"
#include "zoda/app/app.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::view {

namespace qjs = engine::quickjs;

namespace {

// The script instance of each view that rendered, by entity id: tasks ask whether an object is
// the running view's instance while that view may be in its own update.
thread_local std::unordered_map<uint64_t, std::pair<JSRuntime*, void*>> t_instances;
// Views a script asked to rebuild; read at their next render.
thread_local std::unordered_set<uint64_t> t_rebuild;

zoda::AnyElement empty_div() { return zoda::element::into_any_element(zoda::div()); }

// Ignores the id and the animation flag and never asks for another frame, so under the default
// port `render` requests no animation frames.
BuiltView draw_through_view(ScriptView& view, std::optional<zoda::EntityId>, bool, zoda::Window& window, zoda::App& app) {
  return {view.draw(window, app), false};
}

zoda::AnyElement draws_nothing(const qjs::Snapshot&, zoda::Hsla, zoda::Window&, zoda::App&) { return empty_div(); }

zoda::AnyElement default_banner(std::string_view title, std::string_view detail, zoda::Window& window, zoda::App& app) {
  // `draw` passes `banner_text` for a failed render, and its text is compared here; any other
  // title comes from `fault_title` and has to be shown as given.
  if (title == banner_text) return failure::error_banner(detail, window, app);
  return failure::titled_error_banner(title, detail, window, app);
}

// The stored pointers are only ever compared, never followed, and they do not keep the script
// object alive. Rendering again after a reload overwrites the pair with the new object's.
void remember_instance(zoda::EntityId id, const qjs::ViewObject& object) {
  if (!object) {
    t_instances.erase(id.as_u64());
    return;
  }
  // The kept value's identity: nothing is restored, so no engine entry is needed.
  t_instances[id.as_u64()] = {object.instance.runtime(), object.instance.identity()};
}

}  // namespace

// Assigning through the returned reference replaces the port for the whole process. The static is
// set up on the first call, so a port can be installed at any point of startup. The other three
// ports work the same way, and their callers test for null before use.
BuildView& build_view_port() {
  static BuildView port = &draw_through_view;
  return port;
}
MaterializeSnapshot& materialize_port() {
  static MaterializeSnapshot port = &draws_nothing;
  return port;
}
FailureSurface& failure_surface_port() {
  static FailureSurface port = &failure::failure_surface;
  return port;
}
ErrorBanner& error_banner_port() {
  static ErrorBanner port = &default_banner;
  return port;
}

// `armed` passes to the new object and the source is left false, so exactly one of the two acts
// when destroyed.
ViewDrop::ViewDrop(ViewDrop&& other) noexcept
    : runtime(std::move(other.runtime)), generation(std::move(other.generation)), nested(other.nested),
      armed(std::exchange(other.armed, false)) {}

ViewDrop& ViewDrop::operator=(ViewDrop&& other) noexcept {
  runtime = std::move(other.runtime);
  generation = std::move(other.generation);
  nested = other.nested;
  armed = std::exchange(other.armed, false);
  return *this;
}

ViewDrop::~ViewDrop() {
  if (!armed) return;
  // The reference is weak, so a runtime that is already gone leaves nothing to release. While a
  // view is being destroyed its `held_runtime` is still alive, since `drop` goes first, and the
  // upgrade succeeds.
  zoda::Rc<qjs::ShellRuntime> rt = runtime.upgrade();
  if (!rt) return;
  if (nested) {
    qjs::scheduler::cancel_owner(rt.get(), *nested);
    t_instances.erase(nested->as_u64());
  } else if (generation) {
    qjs::release_application_generation_without_context(*rt, generation);
    // A destructor has no app to pass, hence the null; `reload` and the close target pass theirs.
    entities::release_application(*rt, generation, nullptr);
  }
}

ScriptView ScriptView::make(zoda::Rc<qjs::ShellRuntime> runtime, qjs::ViewObject object, zoda::Rc<policy::Policy> policy,
                            std::optional<zoda::EntityId> nested_id) {
  ScriptView v;
  v.policy = std::move(policy);
  v.runtime = runtime.downgrade();
  // The generation is copied out of `object` twice before `object` is moved at the end, and the
  // weak runtime reference is taken before `runtime` is moved. Keep that order: after the moves
  // the parameters no longer hold these values.
  v.application_generation = object.application_generation;
  v.drop.runtime = v.runtime;
  v.drop.generation = object.application_generation;
  v.drop.nested = nested_id;
  v.drop.armed = true;
  v.held_runtime = std::move(runtime);
  v.object = std::move(object);
  v.entity_id = nested_id;
  return v;
}

// Keeps the object, the runtime and the armed drop, so their release still waits for the view's
// destruction. `retired` is never cleared here, and `render` tests it before anything else.
void ScriptView::retire() {
  retired = true;
  dirty = false;
  failure.reset();
  snapshot.reset();
  previous_snapshot.reset();
}

void ScriptView::replace_object(qjs::ViewObject replacement) {
  // Read before `replacement` is moved into `object` on the next line.
  runtime::ApplicationGenerationRef replaced = std::exchange(application_generation, replacement.application_generation);
  object = std::move(replacement);  // the old object is released here
  // From here on, dropping the view retires the new generation. The replaced one is released just
  // below, unless the new object belongs to the same generation, which must stay alive.
  drop.generation = application_generation;
  dirty = true;
  if (replaced && !ptr_eq(replaced, application_generation) && held_runtime)
    qjs::release_application_generation_without_context(*held_runtime, replaced);
}

zoda::AnyElement ScriptView::render(zoda::Window& window, zoda::Context<ScriptView>& cx) {
  if (retired) return empty_div();
  zoda::App& app = cx.app();
  // `mark_dirty` records the request outside the view, so it is picked up here. Erasing consumes
  // it: several marks before one render cause a single rebuild.
  if (!t_rebuild.empty() && t_rebuild.erase(cx.entity_id().as_u64())) dirty = true;

  // An application that ran out of the shared heap keeps its last description, nothing else.
  if (object && object.app() && object.app()->failure) {
    // With the object gone the build below is skipped, while the snapshot stays, so `draw` puts
    // this message in a banner over it, or on the failure surface if nothing was ever rendered.
    failure = *object.app()->failure;
    object = {};
    t_instances.erase(cx.entity_id().as_u64());
  }

  const dedo_rive::theme::Theme* installed = app.try_global<dedo_rive::theme::Theme>();
  dedo_rive::theme::Theme fallback;
  const dedo_rive::theme::Theme& theme = installed ? *installed : fallback;
  // The first render has no key, so it always publishes. Publishing comes before the build, so the
  // script runs under the theme that the key records.
  if (!theme_key || theme_key->appearance != theme.appearance || !(theme_key->tokens == theme.tokens)) {
    theme_key = ThemeKey{theme.tokens, theme.appearance};
    qjs::theme_api::publish(theme);
    dirty = true;
  }

  if (dirty && object && held_runtime) {
    // Cleared before the build, so a failing script is not run again on every frame; it waits for
    // the next mark, theme change or reload.
    dirty = false;
    // Has to precede the build: the script runs inside it, and `view_instance_is` must already
    // know this object.
    remember_instance(cx.entity_id(), object);
    // Sampled before the build so that it describes the object as it was ahead of this render.
    const bool first = object.rendered && !*object.rendered;
    auto built = qjs::build_snapshot(held_runtime, object, cx.entity(), policy, window, app);
    if (!built) {
      failure = built.error().message();
      if (qjs::ApplicationContext* app_context = object.app()) qjs::note_fault(*app_context, "render", *failure);
    } else {
      if (qjs::ApplicationContext* app_context = object.app(); app_context && !entity_id)
        qjs::rendered_cleanly(*app_context, first);
      // Compares hashes while the old snapshot is still in place; the next statement moves the new
      // one over it. The argument is true when the script produced the same description again.
      if (snapshot) held_runtime->metrics().count_render((*built)->description.hash() == (*snapshot)->description.hash());
      // With an old snapshot, the exchange stores the new one and hands the old one to
      // `previous_snapshot`, and the next line does nothing. On the first good render there is
      // nothing to exchange, so the next line stores it.
      previous_snapshot = snapshot ? std::exchange(snapshot, std::move(*built)) : std::nullopt;
      if (!snapshot) snapshot = std::move(*built);
      failure.reset();
    }
  } else if (dirty && !object) {
    dirty = false;
  }

  // Only a root view whose last build did not fail drives animation.
  bool drives_animation = !entity_id && !failure;
  BuildView build = build_view_port() ? build_view_port() : &draw_through_view;
  BuiltView built = build(*this, cx.entity_id(), drives_animation, window, app);
  if (built.wake) window.request_animation_frame();
  return std::move(built.element);
}

zoda::AnyElement ScriptView::draw(zoda::Window& window, zoda::App& app) {
  // Dereferences `snapshot`, so it may be called only after checking that there is one; both uses
  // below do.
  auto materialized = [&] {
    zoda::Hsla color = window.text_style().color;
    MaterializeSnapshot materialize = materialize_port() ? materialize_port() : &draws_nothing;
    auto draw_snapshot = [&] { return materialize(*snapshot, color, window, app); };
    if (held_runtime) return held_runtime->metrics().time_materialize(draw_snapshot);
    return draw_snapshot();
  };
  // A fault of code that ran since (a handler, a task, a saved version that did not load) is said
  // over the last render as a failed render is.
  std::string title = banner_text;
  // A failed render takes precedence over a later fault. `detail` points into the view or its
  // application context, so neither may change before the banner is built.
  const std::string* detail = failure ? &*failure : nullptr;
  if (const qjs::ApplicationContext* app_context = object.app(); !detail && app_context && app_context->fault) {
    title = fault_title(*app_context->fault);
    detail = &app_context->fault->text;
  }
  if (!detail) return snapshot ? materialized() : empty_div();
  if (!snapshot) {
    // A fault alone, with no render to lay a banner over, draws nothing; the failure surface is
    // kept for a failed render.
    if (!failure) return empty_div();
    return (failure_surface_port() ? failure_surface_port() : &failure::failure_surface)(failure_title, *failure,
                                                                                         failure_hint, window, app);
  }
  zoda::Div layer = zoda::div();
  layer.style().position = zoda::style::Position::Relative;
  layer.style().size.width = zoda::Length::fraction(1.0f);
  layer.style().size.height = zoda::Length::fraction(1.0f);
  ErrorBanner banner = error_banner_port() ? error_banner_port() : &default_banner;
  return zoda::element::into_any_element(std::move(layer).child(materialized()).child(banner(title, *detail, window, app)));
}

std::string fault_title(const qjs::Fault& fault) {
  // Tested first, so a load fault gets this title whatever its text says.
  if (fault.load) return "The saved version could not be loaded; showing the one that runs";
  // "The click handler failed"; a call the script wrote stays as it wrote it.
  std::string what = fault.what;
  // Only an ASCII lowercase first letter is raised: "render" becomes "Render failed", while
  // "cx.spawn" gives "cx.spawn failed".
  if (!what.empty() && !what.starts_with("cx.") && what[0] >= 'a' && what[0] <= 'z') what[0] = static_cast<char>(what[0] - 'a' + 'A');
  if (fault.text.starts_with("interrupted")) return what + " was stopped: it ran past its time budget";
  return what + " failed";
}

// Does not open the view, so it can be called while the view is in its own update. The table is
// per thread: call it on the thread that renders the view.
void mark_dirty(zoda::App& app, const zoda::Entity<ScriptView>& view) {
  t_rebuild.insert(view.entity_id().as_u64());
  app.notify(view.entity_id());
}

void reload(zoda::App& app, const zoda::Entity<ScriptView>& view, qjs::ViewObject replacement) {
  runtime::ApplicationGenerationRef replaced;
  zoda::Rc<qjs::ShellRuntime> runtime;
  view.update(app, [&](ScriptView& v, zoda::Context<ScriptView>& cx) {
    // Taken before `replace_object` overwrites it. When old and new share a generation `replaced`
    // stays empty, and the records are kept.
    if (!ptr_eq(v.application_generation, replacement.application_generation)) replaced = v.application_generation;
    runtime = v.held_runtime;
    v.replace_object(std::move(replacement));
    cx.notify();
  });
  // The records of the load it replaced go with it; their nested views draw nothing from now on.
  if (replaced && runtime) entities::release_application(*runtime, replaced, &app);
}

namespace {

// Holds a strong handle, so the view lives at least as long as the close target.
class ViewCloseTarget final : public qjs::scheduler::CloseTarget {
 public:
  explicit ViewCloseTarget(zoda::Entity<ScriptView> view) : view_(std::move(view)) {}
  std::optional<scope::ViewHandle> loaded_view(zoda::App& app) override {
    const ScriptView& v = view_.read(app);
    if (!v.object) return std::nullopt;
    return view_;
  }
  qjs::Kept instance(zoda::App& app, const scope::ViewHandle& view) override { return view.read(app).object.instance; }
  scope::PolicyRef policy(zoda::App& app, const scope::ViewHandle& view) override { return view.read(app).policy; }
  runtime::ApplicationGenerationRef generation(zoda::App& app, const scope::ViewHandle& view) override {
    return view.read(app).application_generation;
  }
  void release_generation(zoda::App& app, const runtime::ApplicationGenerationRef& generation) override {
    zoda::Rc<qjs::ShellRuntime> runtime = view_.read(app).held_runtime;
    // Without a runtime there are no records to reach, so only the generation's scheduled work is
    // cancelled.
    if (!runtime) {
      qjs::scheduler::cancel_application_generation(*generation);
      return;
    }
    qjs::release_application_generation(*runtime, generation);
    entities::release_application(*runtime, generation, &app);
  }

 private:
  zoda::Entity<ScriptView> view_;
};

}  // namespace

std::shared_ptr<qjs::scheduler::CloseTarget> close_target(zoda::Entity<ScriptView> view) {
  return std::make_shared<ViewCloseTarget>(std::move(view));
}

bool view_instance_is(JSContext* ctx, const zoda::Entity<ScriptView>& view, JSValueConst value) {
  // A view that has not built yet has no entry, so the answer is false. The object check must
  // precede `JS_VALUE_GET_PTR`, which is meaningless for numbers and other plain values. The
  // runtime is compared too, because an address identifies an object only within its own runtime.
  auto it = t_instances.find(view.entity_id().as_u64());
  if (it == t_instances.end() || !JS_IsObject(value)) return false;
  return it->second.first == JS_GetRuntime(ctx) && it->second.second == JS_VALUE_GET_PTR(value);
}

}  // namespace rizi_vivuz::view
