// The root's dialogs, sheet and toasts: their operations, the toast clock and their layers.
#include <algorithm>
#include <string>
#include <utility>

#include "kit/base/dialog/dialog.h"
#include "kit/base/dialog/sheet.h"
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
  dialogs_.push_back(ActiveDialog{std::move(back), std::move(content), std::move(handle), escape_dismissable,
                                  backdrop_dismissable});
  cx.notify();
}

bool ShellRoot::close_dialog(Window& window, Context& cx) {
  if (!overlay_mutation_allowed("close_dialog")) return false;
  if (dialogs_.empty()) return false;
  ActiveDialog closed = std::move(dialogs_.back());
  dialogs_.pop_back();
  restore_focus(closed.restore_focus, window);
  cx.notify();
  return true;
}

size_t ShellRoot::close_all_dialogs(Window& window, Context& cx) {
  if (!overlay_mutation_allowed("close_all_dialogs") || dialogs_.empty()) return 0;
  std::optional<zoda::WeakFocusHandle> back = dialogs_.front().restore_focus;
  const size_t closed = dialogs_.size();
  std::vector<ActiveDialog> gone = std::exchange(dialogs_, {});
  restore_focus(back, window);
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
  cx.notify();
}

bool ShellRoot::close_sheet(Window& window, Context& cx) {
  if (!overlay_mutation_allowed("close_sheet")) return false;
  std::optional<ActiveSheet> closed = std::exchange(sheet_, std::nullopt);
  if (!closed) return false;
  restore_focus(closed->restore_focus, window);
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
  cx.notify();
}

bool ShellRoot::remove_toast(std::string_view id, Context& cx) {
  for (ManagedToast& toast : toasts_.toasts) {
    if (std::string_view(toast.key) != id) continue;
    if (toast.status == ToastTransitionStatus::Exiting) return false;
    toast.status = ToastTransitionStatus::Exiting;
    toast.elapsed = Duration{};
    toast.last_tick = now_of(cx.app());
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
  if (changed) cx.notify();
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

AnyElement ShellRoot::sheet_layer(const dedo_rive::theme::Theme& theme, Context& cx) {
  App& app = cx.app();
  rebuild_script_overlay(sheet_->content, app);
  dedo_rive::Sheet sheet(app);
  sheet.backdrop = backdrop();
  zoda::Div panel = zoda::div();
  zoda::StyleRefinement& s = panel.style();
  surface(s, theme);
  s.position = zoda::style::Position::Absolute;
  // Pinned to three edges of the window, a third of it deep, its border on the inner edge.
  s.inset = {zoda::Length(zoda::px(0)), zoda::Length(zoda::px(0)), zoda::Length(zoda::px(0)), zoda::Length(zoda::px(0))};
  const zoda::Length third = zoda::Length(zoda::relative(1.0f / 3.0f));
  const zoda::AbsoluteLength line = zoda::px(1);
  switch (sheet_->placement) {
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
  panel.children_list().emplace_back(content_element(sheet_->content));
  const zoda::WeakEntity<ShellRoot> weak = cx.weak_entity();
  return zoda::element::into_any_element(
      std::move(sheet)
          .focus_handle(sheet_->focus_handle)
          .request_close([weak](Window& w, App& a) {
            (void)weak.update(a, [&](ShellRoot& root, Context& rcx) { root.close_sheet(w, rcx); });
          })
          .child(std::move(panel).block_mouse()));
}

AnyElement ShellRoot::dialog_layer(size_t index, const dedo_rive::theme::Theme& theme, Context& cx) {
  App& app = cx.app();
  const ActiveDialog& d = dialogs_[index];
  rebuild_script_overlay(d.content, app);
  const bool topmost = index + 1 == dialogs_.size();
  dedo_rive::Dialog dialog(app);
  dialog.id = index + 1;
  dialog.keyboard = topmost && d.escape_dismissable;
  dialog.backdrop_dismissable = d.backdrop_dismissable;
  dialog.overlay_closable = d.backdrop_dismissable;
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
  card.children_list().emplace_back(content_element(d.content));
  zoda::Div container = covering();
  container.style().display = zoda::style::Display::Flex;
  container.style().align_items = zoda::style::AlignItems::Center;
  container.style().justify_content = zoda::style::JustifyContent::Center;
  const zoda::WeakEntity<ShellRoot> weak = cx.weak_entity();
  return zoda::element::into_any_element(
      std::move(dialog)
          .focus_handle(d.focus_handle)
          .on_ok([](const zoda::ClickEvent&, Window&, App&) { return false; })
          .request_close([weak](bool, Window& w, App& a) {
            (void)weak.update(a, [&](ShellRoot& root, Context& rcx) { root.close_dialog(w, rcx); });
          })
          .child(std::move(container).child(std::move(card).block_mouse())));
}

AnyElement ShellRoot::toast_layer(const dedo_rive::theme::Theme& theme, Context& cx) {
  dedo_rive::ToastStack stack(zoda::ElementId("shell-toasts"), toast_stack_);
  stack.max_visible = int32_t(kVisibleToasts);
  stack.peek = 14;
  stack.gap = 14;
  stack.scale_step = 0.05f;
  const zoda::WeakEntity<ShellRoot> weak = cx.weak_entity();
  for (const ManagedToast* t : visible_toasts()) {
    dedo_rive::Toast card(zoda::ElementId(t->key));
    card.style().size.width = full();
    card.style().background = fill(theme.tokens.colors.surface);
    card.style().text.color = theme.tokens.colors.surface_foreground;
    const zoda::DefiniteLength pad(theme.tokens.spacing.lg);
    card.style().padding = {pad, pad, pad, pad};
    // A click on the toast closes it.
    auto body = zoda::div().id(zoda::ElementId::named_integer("shell-toast-body", uint64_t(t->request.level)))
                    .on_click([weak, id = t->key](const zoda::ClickEvent&, Window&, App& a) {
                      (void)weak.update(a, [&](ShellRoot& root, Context& rcx) { root.remove_toast(std::string_view(id), rcx); });
                    });
    body.children_list().emplace_back(zoda::element::into_any_element(zoda::SharedString(t->request.title)));
    if (t->request.description) {
      zoda::Div description = zoda::div();
      description.style().text.color = theme.tokens.colors.muted_foreground;
      body.children_list().emplace_back(
          zoda::element::into_any_element(std::move(description).child(zoda::SharedString(*t->request.description))));
    }
    card.children_list().emplace_back(zoda::element::into_any_element(std::move(body)));
    stack.add_item(zoda::ElementId(t->key), std::move(card));
  }
  zoda::Div slot = zoda::div();
  slot.style().position = zoda::style::Position::Absolute;
  slot.style().inset.top = theme.tokens.spacing.lg;
  slot.style().inset.right = theme.tokens.spacing.lg;
  slot.style().size.width = zoda::px(320);
  return zoda::element::into_any_element(
      std::move(slot).child(std::move(std::move(stack).focus_handle(focus_handle_))));
}

}  // namespace rizi_vivuz::root
