/*
 * Wraps a window's content view in a root element that adds text selection, spin and overlay
 * layers and handles Tab, Shift-Tab, copy and background presses. Constructing a root installs the
 * application-wide key bindings once, builds the tooltip and toast layers and arms a Release
 * record; render() then rebuilds the element from the current fields, and the setters that change
 * them call notify(). When the root is dropped, the armed Release ends the script generation and
 * policy tasks that were mounted with it. Moving a root moves that duty, so it is carried out
 * once.
 */
#include "kit/shell/root/shell_root.h"

#include <span>
#include <utility>

#include <new>

#include "kit/base/focus_trap/focus_trap.h"
#include "kit/base/motion/effect_transition.h"
#include "kit/base/text_selection/layer.h"
#include "kit/base/text_selection/participant.h"
#include "kit/base/theme/theme.h"
#include "kit/fps/monitor.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scheduler/closing.h"
#include "kit/shell/scheduler/task.h"
#include "kit/shell/view/script_view.h"
#include "zoda/app/async_app.h"
#include "zoda/async/executor.h"
#include "zoda/async/async.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/animation.h"
#include "zoda/elements/div_element.h"
#include "zoda/keymap/binding.h"
#include "zoda/keymap/context.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/input/dispatch.h"
#include "zoda/window/input/key_dispatch.h"
#include "zoda/window/window.h"

ZODA_REGISTER_ACTION(rizi_vivuz::root::Tab)
ZODA_REGISTER_ACTION(rizi_vivuz::root::TabPrev)
ZODA_REGISTER_ACTION(rizi_vivuz::root::Copy)

namespace rizi_vivuz::root {

namespace {

using zoda::Bounds;
using zoda::Pixels;

// Present once the application's keymap holds the root's bindings.
struct KeyBindingsInstalled {};

// How far a tooltip's anchor may move up or down and still count as the same row.
constexpr float kSameRow = 10;

bool is_root_action(const zoda::Action& action) {
  const zoda::TypeId type = action.action_type();
  return type == zoda::type_id<Tab>() || type == zoda::type_id<TabPrev>() || type == zoda::type_id<Copy>();
}

// With nothing focused a keystroke goes to the window's root node alone: the root view's own
// node, above the root element that carries the "ShellRoot" context and the root's listeners.
// Tab would then match nothing and could never reach the first tab stop. So a keystroke with no
// key context on its path (nothing focused, or the focused element not drawn) that one of the
// root's own bindings takes on the root element is dispatched there, and consumed when handled.
bool dispatch_unfocused_keystroke(const zoda::KeystrokeEvent& event, Window& window, App& app) {
  // Each exit returns true, handled or not; a keystroke is consumed only through
  // stop_propagation() near the end.
  if (!event.context_stack.empty() || !event.consulted_bindings) return true;
  // A key sequence is already under way, so this keystroke belongs to it and must not be matched
  // on its own.
  if (!window.pending_keystrokes().empty()) return true;
  const std::optional<zoda::AnyView>& view = window.root();
  if (!view || !view->downcast<ShellRoot>()) return true;
  const zoda::DispatchTree& tree = window.rendered_frame().dispatch_tree;
  const std::optional<zoda::DispatchNodeIndex> root_view = tree.view_node_id(view->entity_id());
  if (!root_view) return true;
  // The root element is the first node the root view's node holds.
  const zoda::DispatchNodeIndex element = *root_view + 1;
  // The +1 above is only a guess until the parent is checked: if the root view drew nothing, that
  // index is past the end or belongs to some other node.
  if (element >= tree.len() || tree.node(element).parent != root_view) return true;
  const zoda::KeyContext* context = tree.key_context(element);
  if (!context || !context->contains("ShellRoot")) return true;
  const zoda::window::dispatch::DispatchPath path = tree.dispatch_path(element);
  const zoda::window::dispatch::InputMatch match = tree.bindings_for_input(std::span(&event.keystroke, 1), path);
  // Only the first match counts. If it is another action, the keystroke is left alone even when a
  // root action comes later in the list; a pending match may still grow into a longer sequence.
  if (match.pending || match.bindings.empty() || !is_root_action(match.bindings[0].action())) return true;
  window.dispatch_action_on_node(element, match.bindings[0].action(), app);
  // Unhandled (a copy with nothing selected), the keystroke goes on along its own path.
  if (!app.propagates_event()) app.stop_propagation();
  return true;
}

void install_key_bindings(App& app) {
  // The marker lives in the application, not in the root, so a second window's root does not add
  // the bindings and the interceptor again.
  if (app.has_global<KeyBindingsInstalled>()) return;
  app.bind_keys({
      zoda::KeyBinding::make("tab", Tab{}, kKeysContext),
      zoda::KeyBinding::make("shift-tab", TabPrev{}, kKeysContext),
      zoda::KeyBinding::make("ctrl-shift-c", Copy{}, kKeysContext),
      zoda::KeyBinding::make("ctrl-c", Copy{}, kCopyContext),
  });
  std::move(app.intercept_keystrokes(&dispatch_unfocused_keystroke)).detach();
  app.set_global(KeyBindingsInstalled{});
}

// Picks the tooltip's animation from how far its anchor moved. The show number is part of the
// animated element's id, so different shows have different identities and do not share one
// animation's progress.
AnyElement render_tooltip(AnyElement content, std::optional<Bounds<Pixels>> previous, uint64_t show,
                          Bounds<Pixels> anchor, Window&, App&) {
  zoda::Div wrapper = zoda::div();
  wrapper.children_list().emplace_back(std::move(content));
  const TooltipMove move = tooltip_motion(previous, anchor);
  switch (move.kind) {
    case TooltipMotion::Enter:
      return zoda::element::into_any_element(dedo_rive::animation::EffectTransition(Duration::milliseconds(150))
                                                 .slide_y(4, 0)
                                                 .fade(0, 1)
                                                 .apply(std::move(wrapper),
                                                        zoda::ElementId::named_integer("shell-tooltip-enter", show)));
    case TooltipMotion::Slide:
      return zoda::element::into_any_element(dedo_rive::animation::EffectTransition(Duration::milliseconds(200))
                                                 .slide_x(move.slide_from, 0)
                                                 .apply(std::move(wrapper),
                                                        zoda::ElementId::named_integer("shell-tooltip-slide", show)));
    case TooltipMotion::Still:
      break;
  }
  return zoda::element::into_any_element(std::move(wrapper));
}

// What a dropped root leaves behind of its application: nothing of its generation runs again,
// and no task of its policy completes.
void retire_generation(const runtime::ApplicationGenerationRef& generation) {
  engine::quickjs::scheduler::cancel_application_generation(*generation);
}
void cancel_policy_tasks(const zoda::Rc<policy::Policy>& policy) { engine::quickjs::scheduler::cancel_policy(policy); }

}  // namespace

// Every root of a window with mods has the clock's steps to take while it shows toasts only: a
// clock left running would wake the window 20 times a second for each of them.
void ShellRoot::run_toast_clock(Context& cx) {
  // The flag keeps to one clock per root: calls made while it runs do nothing.
  if (toast_clock_) return;
  toast_clock_ = true;
  // The root and the app come in as parameters, which the coroutine frame copies. Captures would
  // stay in the lambda object, which may be gone when the timer resumes the body.
  cx.spawn([](zoda::WeakEntity<ShellRoot> self, zoda::AsyncApp acx) -> zoda::Async<void> {
      for (;;) {
        co_await acx.background_executor().timer(kToastClock);
        auto going = self.update(acx, [](ShellRoot& root, ShellRoot::Context& rcx) {
          root.tick_toasts(rcx);
          // Cleared in the same update that finds the list empty. Cleared any later, a toast added
          // in between would see the flag still set and get no clock.
          if (root.toasts_.toasts.empty()) root.toast_clock_ = false;
          return root.toast_clock_;
        });
        if (!going || !*going) co_return;  // the root is gone, or its last toast
      }
    }).detach();
}

// Returns how a tooltip should appear and, for a slide, the horizontal offset it starts from. An
// old anchor at x 100, width 40 has its centre at 120; a new one at x 160, width 60 has it at 190.
// The result is -70: the tooltip starts 70 to the left, where the old one was, and slides to 0.
TooltipMove tooltip_motion(std::optional<Bounds<Pixels>> previous, Bounds<Pixels> anchor) {
  if (!previous) return {TooltipMotion::Enter, 0};
  const float dy = anchor.origin.y.value - previous->origin.y.value;
  // The limit itself counts as another row: a move of 9.5 slides, one of exactly 10 stays still.
  if (dy <= -kSameRow || dy >= kSameRow) return {TooltipMotion::Still, 0};
  const float new_centre = anchor.origin.x.value + anchor.size.width.value / 2;
  const float old_centre = previous->origin.x.value + previous->size.width.value / 2;
  return {TooltipMotion::Slide, -(new_centre - old_centre)};
}

// Gives the one port shared by every root in the process. Its functions may be unset, so callers
// test them before use.
SpinLayerPort& spin_layer_port() {
  static SpinLayerPort port;
  return port;
}

ShellRoot::ShellRoot(zoda::AnyView view, Window& window, Context& cx)
    : view_(std::move(view)), focus_handle_(cx.app().focus_handle().tab_stop(true)) {
  (void)window;
  App& app = cx.app();
  install_key_bindings(app);
  auto presenter = zoda::make_rc<dedo_rive::tooltip::PresenterFn>(&render_tooltip);
  tooltip_ = app.new_entity<dedo_rive::TooltipOverlay>(
      [&](zoda::Context<dedo_rive::TooltipOverlay>&) { return dedo_rive::TooltipOverlay(presenter); });
  make_toast_layer(cx);
  sync_overlay_stack(app);
  // From here on, destroying this root runs the Release clean-up for this view's id.
  release_.view = view_.entity_id();
  release_.armed = true;
}

// Builds a root that also owns the clean-up of a script application. A view that is not a
// ScriptView leaves generation, runtime and application_ unset, but the policy is still recorded,
// so its tasks are cancelled with the root.
ShellRoot ShellRoot::with_application(zoda::AnyView view, std::filesystem::path root, std::string entry,
                                      zoda::Rc<policy::Policy> policy, Window& window, Context& cx) {
  // Must come before the next line, which moves the view away.
  std::optional<zoda::Entity<view::ScriptView>> script = view.downcast<view::ScriptView>();
  ShellRoot shell(std::move(view), window, cx);
  if (script) {
    // Both reads need the script handle, which is moved into application_ below.
    shell.release_.generation = script->read(cx.app()).application_generation;
    shell.release_.runtime = script->read(cx.app()).runtime;
    shell.application_ = MountedApplication{std::move(*script), std::move(root), std::move(entry)};
  }
  shell.release_.policy = std::move(policy);
  return shell;
}

// Takes over the clean-up and leaves the source disarmed. Without that, the moved-from half of a
// root returned by value would cancel the generation that the new root still runs.
ShellRoot::Release::Release(Release&& other) noexcept
    : view(other.view), generation(std::move(other.generation)), policy(std::move(other.policy)),
      runtime(std::move(other.runtime)), armed(std::exchange(other.armed, false)) {}

// Runs this object's own pending clean-up first, then rebuilds it in place from the source. The
// self check is essential, since the destructor would otherwise release the very state about to be
// moved. The noexcept move constructor ensures that the object is never left destroyed.
ShellRoot::Release& ShellRoot::Release::operator=(Release&& other) noexcept {
  if (this == &other) return *this;
  this->~Release();
  new (this) Release(std::move(other));
  return *this;
}

// Clean-up runs at most once, since armed is cleared before anything else. Fields that were never
// filled are skipped, so a plain root only tells the spin layer to forget its view.
ShellRoot::Release::~Release() {
  if (!std::exchange(armed, false)) return;
  if (spin_layer_port().forget) spin_layer_port().forget(view);
  if (runtime::ApplicationGenerationRef g = std::exchange(generation, {})) {
    // The runtime is held weakly. If it is already gone there are no entities to release through
    // it, but the generation is still cancelled below.
    if (zoda::Rc<engine::quickjs::ShellRuntime> rt = runtime.upgrade()) entities::release_application(*rt, g, nullptr);
    retire_generation(g);
  }
  if (std::optional<zoda::Rc<policy::Policy>> p = std::exchange(policy, std::nullopt)) cancel_policy_tasks(*p);
}

void ShellRoot::set_fit_content(bool on, Context& cx) {
  if (on == fit_content_) return;
  fit_content_ = on;
  cx.notify();
}

std::optional<zoda::Entity<dedo_rive::TooltipOverlay>> ShellRoot::tooltip_overlay(const Window& window, const App& app) {
  const std::optional<zoda::AnyView>& root = window.root();
  if (!root) return std::nullopt;
  std::optional<zoda::Entity<ShellRoot>> entity = root->downcast<ShellRoot>();
  if (!entity) return std::nullopt;
  return entity->read(app).tooltip_;
}

// Moves focus one tab stop, staying inside the active focus trap if there is one. The window's
// order knows nothing of the trap, so stops outside it are stepped over. With A and B in the trap
// and C and D outside, Tab from B visits C and D and ends on A.
void ShellRoot::cycle_focus(bool forward, Window& window, App& app) {
  auto step = [&] { forward ? window.focus_next(app) : window.focus_prev(app); };
  std::optional<zoda::FocusHandle> trap = dedo_rive::active_focus_trap(window, app);
  if (!trap) {
    step();
    return;
  }
  std::optional<zoda::FocusId> start;
  if (std::optional<zoda::FocusHandle> f = window.focused(app)) start = f->id();
  step();
  for (uint32_t count = 0;; ++count) {
    // The cap ends the walk when the starting stop never comes round again, for instance when
    // nothing was focused at first and no stop lies in the trap.
    if (trap->contains_focused(window, app) || count >= kMaxTrapSteps) return;
    step();
    std::optional<zoda::FocusId> now;
    if (std::optional<zoda::FocusHandle> f = window.focused(app)) now = f->id();
    // Back at the start means a full circle without finding a stop in the trap. Two empty values
    // compare equal too, so a window with nothing to focus also ends here.
    if (now == start) return;
  }
}

// A press on empty background drops focus, unless a handler has already prevented the default or a
// focus trap is active, in which case focus must stay where it is.
void ShellRoot::blur_on_background_press(Window& window, App& app) {
  if (window.default_prevented()) return;
  if (!window.focused(app)) return;
  if (dedo_rive::active_focus_trap(window, app)) return;
  window.blur();
}

bool ShellRoot::copy_selection(Window& window, App& app) { return dedo_rive::TextSelection::copy(window, app); }

// Calling this while the monitor is shown replaces its options. The field is set before the
// overlay stack is synced, and hide_fps_monitor keeps the same order.
void ShellRoot::show_fps_monitor(FpsHudOptions options, Context& cx) {
  if (!overlay_mutation_allowed("show_fps_monitor")) return;
  fps_hud_ = options;
  sync_overlay_stack(cx.app());
  cx.notify();
}

// Returns true only if a monitor was shown and is now hidden. False covers both a refused change
// and a monitor that was not there.
bool ShellRoot::hide_fps_monitor(Context& cx) {
  if (!overlay_mutation_allowed("hide_fps_monitor")) return false;
  if (!std::exchange(fps_hud_, std::nullopt)) return false;
  sync_overlay_stack(cx.app());
  cx.notify();
  return true;
}

AnyElement ShellRoot::render(Window& window, Context& cx) {
  App& app = cx.app();
  const dedo_rive::theme::Theme& theme = dedo_rive::theme::Theme::global(app);
  auto root = zoda::div().id("shell-root");
  zoda::StyleRefinement& s = root.style();
  s.text.font_size = theme.tokens.typography.md.size;
  s.text.color = theme.tokens.colors.foreground;
  s.position = zoda::style::Position::Relative;
  // With fit-content the root takes its height from its children; otherwise it fills the space its
  // parent gives it.
  if (fit_content_) {
    s.display = zoda::style::Display::Flex;
    s.flex_direction = zoda::style::FlexDirection::Column;
    s.min_size.height = zoda::Length(zoda::px(0));
  } else {
    s.size.width = zoda::Length(zoda::relative(1.0f));
    s.size.height = zoda::Length(zoda::relative(1.0f));
  }
  zoda::Interactivity& record = root.interactivity();
  // dispatch_unfocused_keystroke looks for this exact name on the root element. If the two differ,
  // Tab does nothing while no element has focus.
  record.key_context = zoda::KeyContext::try_from("ShellRoot");
  // The listeners hold a weak handle, so a frame that still carries them does not keep the root
  // alive; once it is dropped they do nothing.
  const zoda::WeakEntity<ShellRoot> weak = cx.weak_entity();
  record.on_action<Tab>([weak](const Tab&, Window& w, App& a) {
    if (weak.upgrade()) cycle_focus(true, w, a);
  });
  record.on_action<TabPrev>([weak](const TabPrev&, Window& w, App& a) {
    if (weak.upgrade()) cycle_focus(false, w, a);
  });
  record.on_action<Copy>([weak](const Copy&, Window& w, App& a) {
    if (!weak.upgrade()) return;
    if (!copy_selection(w, a)) a.propagate();  // nothing to copy: the key goes on
  });
  record.on_mouse_down(zoda::MouseButton::Left, [weak](const zoda::MouseDownEvent&, Window& w, App& a) {
    if (weak.upgrade()) blur_on_background_press(w, a);
  });

  auto& children = root.children_list();
  children.emplace_back(zoda::element::into_any_element(dedo_rive::TextSelectionLayer{}));
  // The cached form is laid out by the style passed to it, here full width and height. That cannot
  // work for a root sized by its content, so the fit-content view goes in uncached.
  if (fit_content_) {
    children.emplace_back(zoda::element::into_any_element(zoda::AnyView(view_).into_element()));
  } else {
    zoda::StyleRefinement full;
    full.size.width = zoda::Length(zoda::relative(1.0f));
    full.size.height = zoda::Length(zoda::relative(1.0f));
    children.emplace_back(zoda::element::into_any_element(zoda::AnyView(view_).cached(std::move(full))));
  }
  const SpinLayerPort& spins = spin_layer_port();
  // The spin layer is drawn only when both functions are set. The view is registered before its
  // layer is asked for, and Release calls forget with the same id when the root goes.
  if (spins.insert_root && spins.layer) {
    spins.insert_root(view_.entity_id());
    if (std::optional<AnyElement> layer = spins.layer(view_.entity_id(), window, app)) children.emplace_back(std::move(*layer));
  }
  // Added last, so overlays come after the view and the spin layer and paint above them.
  children.emplace_back(overlay_stack(window, cx));
  return zoda::element::into_any_element(std::move(root));
}

}  // namespace rizi_vivuz::root
