// The root's dialogs, sheet and toasts: their operations, the toast clock and their layers.
#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "kit/base/dialog/dialog.h"
#include "kit/base/dialog/sheet.h"
#include "kit/base/focus_trap/focus_trap.h"
#include "kit/base/theme/theme.h"
#include "kit/base/toast/toast.h"
#include "kit/shell/root/shell_root.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "support/log.h"
#include "zoda/async/executor.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::root {

namespace {

using ManagedToast = dedo_rive::ManagedToast<zoda::SharedString, ToastRequest>;
using dedo_rive::ToastTransitionStatus;

zoda::Instant now_of(const App& app) { return app.background_executor().now(); }

std::optional<zoda::WeakFocusHandle> focused_weak(const Window& window, const App& app) {
  if (std::optional<zoda::FocusHandle> f = window.focused(app)) return f->downgrade();
  return std::nullopt;
}

// Focus goes back to `handle` while it exists; otherwise it stays where it is.
void restore_focus(const std::optional<zoda::WeakFocusHandle>& handle, Window& window) {
  if (!handle) return;
  if (std::optional<zoda::FocusHandle> h = handle->upgrade()) window.focus(*h);
}

zoda::style::Fill fill(zoda::Hsla c) { return zoda::style::Fill{zoda::Background::from(c)}; }

zoda::Length full() { return zoda::Length(zoda::relative(1.0f)); }

// A layer over the whole window.
zoda::Div covering() {
  zoda::Div d = zoda::div();
  d.style().position = zoda::style::Position::Absolute;
  d.style().inset.top = zoda::px(0);
  d.style().inset.right = zoda::px(0);
  d.style().inset.bottom = zoda::px(0);
  d.style().inset.left = zoda::px(0);
  return d;
}

AnyElement backdrop() {
  zoda::Div d = covering();
  d.style().background = fill(zoda::hsla(0, 0, 0, 0.5f));
  return zoda::element::into_any_element(std::move(d));
}

// The look of a sheet's panel and a dialog's card: a vertical flex box on the theme's surface.
void surface(zoda::StyleRefinement& s, const dedo_rive::theme::Theme& theme) {
  s.display = zoda::style::Display::Flex;
  s.flex_direction = zoda::style::FlexDirection::Column;
  s.background = fill(theme.tokens.colors.surface);
  s.text.color = theme.tokens.colors.surface_foreground;
  s.border_color = theme.tokens.colors.border;
  const zoda::DefiniteLength pad(theme.tokens.spacing.lg);
  s.padding = {pad, pad, pad, pad};
}

AnyElement content_element(const zoda::AnyView& view) {
  return zoda::element::into_any_element(zoda::AnyView(view).into_element());
}

// Sets the view's rebuild mark without notifying: the root draws it as its own child this frame.
void mark_overlay_dirty(const zoda::Entity<view::ScriptView>& view, App& app) {
  view.update(app, [](view::ScriptView& v, zoda::Context<view::ScriptView>&) { v.dirty = true; });
}

}  // namespace

bool overlay_mutation_allowed(std::string_view name) {
  std::optional<scope::Phase> phase = scope::current_phase();
  if (!phase || *phase == scope::Phase::Event || *phase == scope::Phase::Task) return true;
  MIRVO_WARN("rizi_vivuz::root",
             "`{}` is not allowed during the `{}` phase; overlays may only be opened or closed while handling an "
             "event or a task",
             name, scope::phase_name(phase));
  return false;
}

void rebuild_script_overlay(const zoda::AnyView& content, App& app) {
  if (std::optional<zoda::Entity<view::ScriptView>> script = content.downcast<view::ScriptView>())
    mark_overlay_dirty(*script, app);
}

// ---- dialogs

void ShellRoot::open_dialog_with(zoda::AnyView content, bool escape_dismissable, bool backdrop_dismissable,
                                 Window& window, Context& cx) {
  if (!overlay_mutation_allowed("open_dialog")) return;
  App& app = cx.app();
  zoda::FocusHandle handle = app.focus_handle();
  std::optional<zoda::WeakFocusHandle> back = focused_weak(window, app);
  window.focus(handle);
  ActiveDialog dialog{std::move(back), std::move(content), std::move(handle), escape_dismissable, backdrop_dismissable};
  dialog.layer = make_dialog_layer(dialog, cx);
  set_topmost_dialog(false, app);
  dialogs_.push_back(std::move(dialog));
  sync_overlay_stack(app);
  cx.notify();
}

bool ShellRoot::close_dialog(Window& window, Context& cx) {
  if (!overlay_mutation_allowed("close_dialog")) return false;
  if (dialogs_.empty()) return false;
  ActiveDialog closed = std::move(dialogs_.back());
  dialogs_.pop_back();
  set_topmost_dialog(true, cx.app());
  restore_focus(closed.restore_focus, window);
  sync_overlay_stack(cx.app());
  cx.notify();
  return true;
}

size_t ShellRoot::close_all_dialogs(Window& window, Context& cx) {
  if (!overlay_mutation_allowed("close_all_dialogs") || dialogs_.empty()) return 0;
  std::optional<zoda::WeakFocusHandle> back = dialogs_.front().restore_focus;
  const size_t closed = dialogs_.size();
  std::vector<ActiveDialog> gone = std::exchange(dialogs_, {});
  restore_focus(back, window);
  sync_overlay_stack(cx.app());
  cx.notify();
  return closed;
}

// ---- the sheet

void ShellRoot::open_sheet(SheetPlacement placement, zoda::AnyView content, Window& window, Context& cx) {
  if (!overlay_mutation_allowed("open_sheet")) return;
  App& app = cx.app();
  zoda::FocusHandle handle = app.focus_handle();
  std::optional<ActiveSheet> old = std::exchange(sheet_, std::nullopt);
  // A replacement keeps the first sheet's focus-back target.
  std::optional<zoda::WeakFocusHandle> back =
      old && old->restore_focus ? old->restore_focus : focused_weak(window, app);
  old.reset();
  window.focus(handle);
  sheet_ = ActiveSheet{std::move(back), std::move(content), std::move(handle), placement};
  sheet_->layer = make_sheet_layer(*sheet_, cx);
  sync_overlay_stack(app);
  cx.notify();
}

bool ShellRoot::close_sheet(Window& window, Context& cx) {
  if (!overlay_mutation_allowed("close_sheet")) return false;
  std::optional<ActiveSheet> closed = std::exchange(sheet_, std::nullopt);
  if (!closed) return false;
  restore_focus(closed->restore_focus, window);
  sync_overlay_stack(cx.app());
  cx.notify();
  return true;
}

// ---- toasts

void ShellRoot::push_toast(ToastRequest request, Window&, Context& cx) {
  if (!overlay_mutation_allowed("push_toast")) return;
  std::string id;
  if (request.id) {
    id = *request.id;
  } else {
    ++next_toast_;
    id = "shell-toast-" + std::to_string(next_toast_);
  }
  const std::optional<Duration> timeout = request.timeout;
  toasts_.push_at(now_of(cx.app()), zoda::SharedString(std::move(id)), std::move(request), timeout);
  run_toast_clock(cx);
  sync_toast_layer(cx);
  cx.notify();
}

bool ShellRoot::remove_toast(std::string_view id, Context& cx) {
  for (ManagedToast& toast : toasts_.toasts) {
    if (std::string_view(toast.key) != id) continue;
    if (toast.status == ToastTransitionStatus::Exiting) return false;
    toast.status = ToastTransitionStatus::Exiting;
    toast.elapsed = Duration{};
    toast.last_tick = now_of(cx.app());
    sync_toast_layer(cx);
    cx.notify();
    return true;
  }
  return false;
}

void ShellRoot::clear_toasts(Context& cx) {
  bool changed = false;
  const zoda::Instant now = now_of(cx.app());
  for (ManagedToast& toast : toasts_.toasts) {
    if (toast.status == ToastTransitionStatus::Exiting) continue;
    toast.status = ToastTransitionStatus::Exiting;
    toast.elapsed = Duration{};
    toast.last_tick = now;
    changed = true;
  }
  if (!changed) return;
  sync_toast_layer(cx);
  cx.notify();
}

void ShellRoot::report_reload(const std::optional<std::string>& failure, Window& window, Context& cx) {
  if (!failure) {
    remove_toast(kReloadToastId, cx);
    return;
  }
  ToastRequest toast{zoda::SharedString::from_static("Reload failed"), *failure, std::string(kReloadToastId)};
  toast.level = 3;
  toast.timeout.reset();
  push_toast(std::move(toast), window, cx);
}

void ShellRoot::tick_toasts(Context& cx) {
  if (toasts_.toasts.empty()) return;
  (void)toasts_.tick_at(now_of(cx.app()), toast_stack_.paused());
  sync_toast_layer(cx);
  cx.notify();  // the toasts animate on every tick
}

std::vector<const ManagedToast*> ShellRoot::visible_toasts() const {
  size_t settled = 0;
  for (const ManagedToast& t : toasts_.toasts) settled += t.status != ToastTransitionStatus::Exiting;
  size_t skip = settled > kVisibleToasts ? settled - kVisibleToasts : 0;
  std::vector<const ManagedToast*> out;
  for (const ManagedToast& t : toasts_.toasts) {
    if (t.status != ToastTransitionStatus::Exiting && skip > 0) {
      --skip;
      continue;
    }
    out.push_back(&t);
  }
  return out;
}

// ---- layers

// One layer of the overlay stack: its view and how the stack draws it.
struct OverlayEntry {
  enum class Kind : uint8_t {
    Covering,  // over the whole window, replayed until it changes
    Rendered,  // over the whole window, rendered in every frame (a script's content)
    Toasts,    // the toast pile, in its column at the top right
    Tooltip,   // placed by the tooltip overlay itself
  };
  zoda::AnyView view;
  Kind kind = Kind::Covering;
  friend bool operator==(const OverlayEntry& a, const OverlayEntry& b) {
    return a.kind == b.kind && a.view.entity_id() == b.view.entity_id();
  }
};

namespace {

// Every edge at 0: pinned to all four sides of the window.
decltype(zoda::StyleRefinement::inset) zero_inset() { return {zoda::Length(zoda::px(0)), zoda::Length(zoda::px(0)), zoda::Length(zoda::px(0)), zoda::Length(zoda::px(0))}; }

// A layer over the whole window, as a cached view's slot.
zoda::StyleRefinement covering_slot() {
  zoda::StyleRefinement over;
  over.position = zoda::style::Position::Absolute;
  over.inset = zero_inset();
  return over;
}

// The kit registers an overlay's focus trap in the frames that render it; a root frame that
// replays the layer registers it here, so Tab and background presses keep to the overlay in every
// frame. A script's content asks its script again in every root frame.
void keep_overlay(const zoda::AnyView& content, const zoda::FocusHandle& focus, zoda::ElementId trap, Window& window,
                  App& app) {
  dedo_rive::FocusTrapManager::register_trap(zoda::GlobalElementId(std::span<const zoda::ElementId>(&trap, 1)),
                                             focus.downgrade(), window, app);
  rebuild_script_overlay(content, app);
}

// A layer of the overlay stack: a script's content renders in every root frame, so its layer
// renders with it; any other layer is replayed until it changes.
template <class Layer>
OverlayEntry overlay_entry(const zoda::Entity<Layer>& layer, const zoda::AnyView& content) {
  const bool script = content.downcast<view::ScriptView>().has_value();
  return OverlayEntry{zoda::AnyView(layer), script ? OverlayEntry::Kind::Rendered : OverlayEntry::Kind::Covering};
}

}  // namespace

// The sheet as a view of its own. It reads nothing of the root while it renders (the root hands
// it what it draws), so the root's frames replay it until the sheet or its content changes.
class SheetLayer {
 public:
  zoda::AnyView content;
  zoda::FocusHandle focus_handle;
  SheetPlacement placement = SheetPlacement::Right;
  zoda::WeakEntity<ShellRoot> root;

  AnyElement render(Window&, zoda::Context<SheetLayer>& cx) {
    App& app = cx.app();
    const dedo_rive::theme::Theme& theme = dedo_rive::theme::Theme::global(app);
    dedo_rive::Sheet sheet(app);
    sheet.backdrop = backdrop();
    zoda::Div panel = zoda::div();
    zoda::StyleRefinement& s = panel.style();
    surface(s, theme);
    s.position = zoda::style::Position::Absolute;
    // Pinned to three edges of the window, a third of it deep, its border on the inner edge.
    s.inset = zero_inset();
    const zoda::Length third = zoda::Length(zoda::relative(1.0f / 3.0f));
    const zoda::AbsoluteLength line = zoda::px(1);
    switch (placement) {
      case SheetPlacement::Top:
        s.inset.bottom.reset(), s.size.height = third, s.border_widths.bottom = line;
        break;
      case SheetPlacement::Bottom:
        s.inset.top.reset(), s.size.height = third, s.border_widths.top = line;
        break;
      case SheetPlacement::Left:
        s.inset.right.reset(), s.size.width = third, s.border_widths.right = line;
        break;
      case SheetPlacement::Right:
        s.inset.left.reset(), s.size.width = third, s.border_widths.left = line;
        break;
    }
    panel.children_list().emplace_back(content_element(content));
    return zoda::element::into_any_element(
        std::move(sheet)
            .focus_handle(focus_handle)
            .request_close([weak = root](Window& w, App& a) {
              (void)weak.update(a, [&](ShellRoot& r, ShellRoot::Context& rcx) { r.close_sheet(w, rcx); });
            })
            .child(std::move(panel).block_mouse()));
  }
};

zoda::Entity<SheetLayer> ShellRoot::make_sheet_layer(const ActiveSheet& sheet, Context& cx) {
  return cx.app().new_entity<SheetLayer>([&](zoda::Context<SheetLayer>&) {
    return SheetLayer{sheet.content, sheet.focus_handle, sheet.placement, cx.weak_entity()};
  });
}

// One dialog as a view of its own. It reads nothing of the root while it renders (the root hands
// it what it draws), so the root's frames replay it until the dialog or its content changes.
class DialogLayer {
 public:
  zoda::AnyView content;
  zoda::FocusHandle focus_handle;
  uint64_t id = 0;  // 1 for the bottom dialog
  bool topmost = true;
  bool escape_dismissable = true;
  bool backdrop_dismissable = true;
  zoda::WeakEntity<ShellRoot> root;

  AnyElement render(Window&, zoda::Context<DialogLayer>& cx) {
    App& app = cx.app();
    const dedo_rive::theme::Theme& theme = dedo_rive::theme::Theme::global(app);
    dedo_rive::Dialog dialog(app);
    dialog.id = id;
    dialog.keyboard = topmost && escape_dismissable;
    dialog.backdrop_dismissable = backdrop_dismissable;
    dialog.overlay_closable = backdrop_dismissable;
    dialog.default_open = true;
    // Only the topmost darkens the window, so a stack of dialogs darkens it once.
    if (topmost) dialog.backdrop = backdrop();
    zoda::Div card = zoda::div();
    zoda::StyleRefinement& s = card.style();
    surface(s, theme);
    const zoda::AbsoluteLength line = zoda::px(1);
    s.border_widths = {line, line, line, line};
    const zoda::AbsoluteLength radius(theme.tokens.radius.lg);
    s.corner_radii = {radius, radius, radius, radius};
    card.children_list().emplace_back(content_element(content));
    zoda::Div container = covering();
    container.style().display = zoda::style::Display::Flex;
    container.style().align_items = zoda::style::AlignItems::Center;
    container.style().justify_content = zoda::style::JustifyContent::Center;
    return zoda::element::into_any_element(
        std::move(dialog)
            .focus_handle(focus_handle)
            .on_ok([](const zoda::ClickEvent&, Window&, App&) { return false; })
            .request_close([weak = root](bool, Window& w, App& a) {
              (void)weak.update(a, [&](ShellRoot& r, ShellRoot::Context& rcx) { r.close_dialog(w, rcx); });
            })
            .child(std::move(container).child(std::move(card).block_mouse())));
  }
};

zoda::Entity<DialogLayer> ShellRoot::make_dialog_layer(const ActiveDialog& d, Context& cx) {
  return cx.app().new_entity<DialogLayer>([&](zoda::Context<DialogLayer>&) {
    return DialogLayer{d.content, d.focus_handle, dialogs_.size() + 1, true, d.escape_dismissable,
                       d.backdrop_dismissable, cx.weak_entity()};
  });
}

void ShellRoot::set_topmost_dialog(bool topmost, App& app) {
  if (dialogs_.empty() || !dialogs_.back().layer) return;
  dialogs_.back().layer->update(app, [&](DialogLayer& layer, zoda::Context<DialogLayer>& lcx) {
    if (layer.topmost == topmost) return;
    layer.topmost = topmost;
    lcx.notify();
  });
}

// The toast stack as a view of its own. It reads nothing of the root while it renders, so the
// overlay stack replays it until the root hands it other toasts or its springs ask for frames.
class ToastLayer {
 public:
  std::vector<ToastCard> cards;
  dedo_rive::ToastStackCells cells;
  zoda::FocusHandle focus_handle;
  zoda::WeakEntity<ShellRoot> root;

  AnyElement render(Window&, zoda::Context<ToastLayer>& cx) {
    const dedo_rive::theme::Theme& theme = dedo_rive::theme::Theme::global(cx.app());
    dedo_rive::ToastStack stack(zoda::ElementId("shell-toasts"), cells);
    stack.max_visible = int32_t(kVisibleToasts);
    stack.peek = 14;
    stack.gap = 14;
    stack.scale_step = 0.05f;
    stack.style().size.width = zoda::px(kToastWidth);
    const zoda::DefiniteLength pad(theme.tokens.spacing.lg);
    for (const ToastCard& t : cards) {
      dedo_rive::Toast card(zoda::ElementId(t.id));
      card.style().size.width = full();
      card.style().background = fill(theme.tokens.colors.surface);
      card.style().text.color = theme.tokens.colors.surface_foreground;
      // A click anywhere on the toast closes it: the body that listens holds the card's padding,
      // and it hides the toasts behind it from the pointer, so one press closes one toast.
      auto body = zoda::div().id(zoda::ElementId::named_integer("shell-toast-body", uint64_t(t.level)))
                      .on_click([weak = root, id = t.id](const zoda::ClickEvent&, Window&, App& a) {
                        (void)weak.update(a, [&](ShellRoot& r, ShellRoot::Context& rcx) { r.remove_toast(std::string_view(id), rcx); });
                      });
      body.style().padding = {pad, pad, pad, pad};
      body.children_list().emplace_back(zoda::element::into_any_element(t.title));
      if (t.description) {
        zoda::Div description = zoda::div();
        description.style().text.color = theme.tokens.colors.muted_foreground;
        body.children_list().emplace_back(zoda::element::into_any_element(std::move(description).child(*t.description)));
      }
      card.children_list().emplace_back(zoda::element::into_any_element(std::move(body).block_mouse()));
      stack.add_item(zoda::ElementId(t.id), std::move(card));
    }
    // An empty pile is no tab stop: Tab would stop on nothing visible.
    if (cards.empty()) return zoda::element::into_any_element(std::move(stack));
    return zoda::element::into_any_element(std::move(stack).focus_handle(focus_handle));
  }
};

void ShellRoot::make_toast_layer(Context& cx) {
  toast_layer_ = cx.app().new_entity<ToastLayer>([&](zoda::Context<ToastLayer>&) {
    return ToastLayer{{}, toast_stack_, focus_handle_, cx.weak_entity()};
  });
}

void ShellRoot::sync_toast_layer(Context& cx) {
  std::vector<ToastCard> cards;
  for (const ManagedToast* t : visible_toasts()) {
    std::optional<zoda::SharedString> description;
    if (t->request.description) description = zoda::SharedString(*t->request.description);
    cards.push_back(ToastCard{t->key, t->request.title, std::move(description), t->request.level});
  }
  toast_layer_->update(cx.app(), [&](ToastLayer& layer, zoda::Context<ToastLayer>& lcx) {
    if (layer.cards == cards) return;
    layer.cards = std::move(cards);
    lcx.notify();
  });
}

// Every layer the root draws above the application, as one view: the root hands it its entries
// and reads nothing of it, so a root frame in which no overlay changed replays the whole stack at
// once, and a layer that changed renders again inside it while the others replay.
class OverlayStack {
 public:
  std::vector<OverlayEntry> entries;
  std::optional<FpsHudOptions> fps;

  AnyElement render(Window& window, zoda::Context<OverlayStack>& cx) {
    App& app = cx.app();
    const dedo_rive::theme::Theme& theme = dedo_rive::theme::Theme::global(app);
    // Laid out on a root of its own (the stack is cached): it fills the window it is given.
    zoda::Div stack = zoda::div();
    stack.style().size = {full(), full()};
    auto& children = stack.children_list();
    for (const OverlayEntry& e : entries) {
      switch (e.kind) {
        case OverlayEntry::Kind::Covering:
          children.emplace_back(zoda::element::into_any_element(zoda::AnyView(e.view).cached(covering_slot())));
          break;
        case OverlayEntry::Kind::Rendered:
        case OverlayEntry::Kind::Tooltip:
          children.emplace_back(zoda::element::into_any_element(zoda::AnyView(e.view).into_element()));
          break;
        case OverlayEntry::Kind::Toasts: {
          zoda::StyleRefinement slot;
          slot.position = zoda::style::Position::Absolute;
          slot.inset.top = theme.tokens.spacing.lg;
          slot.inset.right = theme.tokens.spacing.lg;
          slot.inset.bottom = zoda::px(0);
          slot.size.width = zoda::px(kToastWidth);
          children.emplace_back(zoda::element::into_any_element(zoda::AnyView(e.view).cached(std::move(slot))));
          break;
        }
      }
    }
    if (fps) {
      vave_vav::FpsOverlay overlay{fps->frame_budget, vave_vav::fps_monitor(app, window), fps->anchor};
      children.emplace_back(overlay.place(*overlay.monitor.read(app).hud_size));
    }
    return zoda::element::into_any_element(std::move(stack));
  }
};

void ShellRoot::sync_overlay_stack(App& app) {
  std::vector<OverlayEntry> entries;
  entries.reserve(dialogs_.size() + 3);
  if (sheet_) entries.push_back(overlay_entry(*sheet_->layer, sheet_->content));
  for (const ActiveDialog& d : dialogs_) entries.push_back(overlay_entry(*d.layer, d.content));
  entries.push_back(OverlayEntry{zoda::AnyView(*toast_layer_), OverlayEntry::Kind::Toasts});
  if (tooltip_) entries.push_back(OverlayEntry{zoda::AnyView(*tooltip_), OverlayEntry::Kind::Tooltip});
  if (!overlay_stack_)
    overlay_stack_ = app.new_entity<OverlayStack>([](zoda::Context<OverlayStack>&) { return OverlayStack{}; });
  overlay_stack_->update(app, [&](OverlayStack& stack, zoda::Context<OverlayStack>& scx) {
    if (stack.entries == entries && stack.fps == fps_hud_) return;
    stack.entries = std::move(entries);
    stack.fps = fps_hud_;
    scx.notify();
  });
}

AnyElement ShellRoot::overlay_stack(Window& window, Context& cx) {
  App& app = cx.app();
  if (sheet_) keep_overlay(sheet_->content, sheet_->focus_handle, zoda::ElementId("shell-sheet-trap"), window, app);
  for (size_t i = 0; i < dialogs_.size(); ++i)
    keep_overlay(dialogs_[i].content, dialogs_[i].focus_handle,
                 zoda::ElementId::named_integer("shell-dialog-trap", i + 1), window, app);
  // Every frame that shows the display marks its monitor shown, replayed or not.
  if (fps_hud_) {
    const vave_vav::FpsOverlay display{fps_hud_->frame_budget, vave_vav::fps_monitor(app, window), fps_hud_->anchor};
    (void)display.prepare(app);
  }
  // A script layer renders in every root frame, and the stack around it with it.
  const std::vector<OverlayEntry>& entries = overlay_stack_->read(app).entries;
  const bool rendered =
      std::ranges::any_of(entries, [](const OverlayEntry& e) { return e.kind == OverlayEntry::Kind::Rendered; });
  if (rendered) return zoda::element::into_any_element(zoda::AnyView(*overlay_stack_).into_element());
  return zoda::element::into_any_element(zoda::AnyView(*overlay_stack_).cached(covering_slot()));
}

}  // namespace rizi_vivuz::root
