// Where the keyboard belongs: a dialog or popup, a focusable mod block, a layout terminal block,
// the shown agent, or the focused pane of the shown tab.
#include "src/mods/commands.h"
#include "src/window/internal.h"
#include "src/window/window.h"

namespace mirvo_app::window {

namespace {

bool focus_is_tab_block(const layout::Node& node) { return block_tab(node) != nullptr; }

bool takes_keyboard(const Overlay& o) { return o.kind == OverlayKind::Dialog || o.kind == OverlayKind::Popup; }

}  // namespace

// Empty both when the pane has no terminal view and when that view has no focus target, so callers
// need one check.
std::optional<FocusId> AppWindow::pane_focus(std::string_view pane_id) const {
  TerminalView* view = pane_term(pane_id);
  if (!view) return std::nullopt;
  return view->focus_target();
}

// Picks exactly one holder in falling order of claim. Overlays are walked from the back, so of two
// open dialogs the one added last wins; an overlay without a focus of its own is passed over.
void AppWindow::restore_focus() {
  if (!ports.ui) return;
  for (auto o = overlays.rbegin(); o != overlays.rend(); ++o)
    if (takes_keyboard(*o) && o->focus) {
      ports.ui->focus(o->focus);
      return;
    }
  // The window's own focus takes the keys for a mod block. The mod then gets a "focus" command, so
  // it can react itself, but only if its copy already has a view.
  if (focused_block && mod_block_shown(*focused_block)) {
    ports.ui->focus(focus);
    if (auto copy = copies.find(*focused_block); copy != copies.end() && copy->second.view)
      mods::send_command_to(ports.world->shown(), *copy->second.view, "focus");
    return;
  }

  std::optional<FocusId> target;
  const layout::Node* terminal_block = nullptr;
  if (focused_pane)
    for (const layout::Node* block : layout.visible_blocks())
      if (block->id == *focused_pane && model::terminal_address(*block)) {
        terminal_block = block;
        break;
      }
  // The branches exclude each other: a terminal block or agent block that is visible but has no
  // view yet doesn't fall through to the tab's pane. The target stays empty and the window itself
  // takes the keyboard.
  if (terminal_block) {
    target = pane_focus(terminal_block->id);
  } else if (const layout::Node* agent_block = first_visible_block(layout, block_shows_agent)) {
    if (auto agent = shown_agent())
      if (TerminalView* view = agent_view(agent_block->id, *agent)) target = view->focus_target();
  } else if (first_visible_block(layout, focus_is_tab_block)) {
    if (const model::Tab* tab = model.active_tab())
      if (auto pane = tab->focused_pane()) target = pane_focus(*pane);
  }
  ports.ui->focus(target.value_or(focus));
}

// Empty means "leave the keyboard alone": an overlay that takes keys is open, a mod block is
// focused, or no pane is.
std::optional<FocusId> AppWindow::keyboard_after_press() const {
  for (const Overlay& o : overlays)
    if (takes_keyboard(o)) return std::nullopt;
  if (focused_block || !focused_pane) return std::nullopt;
  return pane_focus(*focused_pane);
}

void AppWindow::refocus_pane() {
  if (!ports.ui) return;
  // Only an unheld keyboard, or one the window itself holds, is moved. A search field or a mod's
  // input that already has it keeps it.
  const FocusId holder = ports.ui->focused();
  if (holder && holder != focus) return;
  if (auto target = keyboard_after_press()) ports.ui->focus(*target);
}

// Returns a key of `terms`. The real holder is tried first, then the focused pane, then the
// focused pane of the active tab.
std::optional<std::string> AppWindow::focused_terminal(FocusId focused) const {
  if (focused)
    for (const auto& [key, term] : terms)
      if (term.view && (term.view->own_focus() == focused || term.view->find_field() == focused)) return key;
  auto key_of = [&](const TerminalView* view) -> std::optional<std::string> {
    for (const auto& [key, term] : terms)
      if (term.view.get() == view) return key;
    return std::nullopt;
  };
  if (focused_pane)
    if (TerminalView* view = pane_term(*focused_pane)) return key_of(view);
  if (const model::Tab* tab = model.active_tab())
    if (auto pane = tab->focused_pane())
      if (TerminalView* view = pane_term(*pane)) return key_of(view);
  return std::nullopt;
}

std::string AppWindow::keyboard_holder() const {
  const FocusId holder = ports.ui ? ports.ui->focused() : FocusId{};
  if (!holder || holder == focus) return "window";
  for (const auto& [key, term] : terms)
    if (term.view && (term.view->own_focus() == holder || term.view->find_field() == holder))
      return focused_pane && pane_term(*focused_pane) == term.view.get() ? "pane" : "terminal";
  for (const Overlay& o : overlays)
    if (takes_keyboard(o) && o.focus == holder) return "overlay";
  // Whatever is neither the window, a terminal nor a key-taking overlay is put down to a mod.
  return "mod";
}

}  // namespace mirvo_app::window
