// The find bar's life on the pane: opening and closing, the needle from its field, the polling
// task that advances the library's incremental search, navigation that waits for the search to
// complete, and the status text.
#include "src/settings/effective.h"
#include "src/terminal/terminal_view.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/window/window.h"

namespace mirvo_app::terminal {

namespace {

// Waits that search_tick hands back to the polling task: 33 ms while the search is still running,
// 200 ms once it is done or the needle is empty, 250 ms while the pane is off screen.
constexpr zoda::Duration find_running = zoda::Duration::milliseconds(33);
constexpr zoda::Duration find_idle = zoda::Duration::milliseconds(200);
constexpr zoda::Duration find_hidden = zoda::Duration::milliseconds(250);

zoda::Hsla find_theme_color(std::string_view name) {
  const settings::Hsla c = settings::color(name);
  return zoda::Hsla{c.h, c.s, c.l, c.a};
}

zoda::style::Fill find_fill(zoda::Hsla color) { return zoda::style::Fill{zoda::Background::from(color)}; }

// A 26 x 26 button of the bar showing `glyph`.
auto find_button(std::string id, const char* glyph) {
  auto button = zoda::div().id(zoda::SharedString(std::move(id))).flex().items_center().justify_center().rounded_sm();
  button.style().size.width = zoda::Length(zoda::px(26));
  button.style().size.height = zoda::Length(zoda::px(26));
  button.style().mouse_cursor = zoda::style::CursorStyle::Pointer;
  return std::move(button)
      .hover([](zoda::StyleRefinement style) {
        style.background = find_fill(find_theme_color("hover"));
        return style;
      })
      .child(zoda::SharedString(glyph));
}

}  // namespace

// Closing the bar keeps the field object, so search_open is tested as well as the field's presence
// before the focus ids are compared.
bool TerminalView::find_field_focused(zoda::Window& window) const {
  return search_open && find_field && window.focused_id() == find_field->focus_handle().id();
}

// Also runs when the bar is already open; then the search restarts with the field's text and the
// field takes the keyboard again, but its text is not selected anew.
void TerminalView::open_search(zoda::Window& window, Context& cx) {
  const bool was_open = search_open;
  if (!find_field && make_find_field) {
    // The listener holds the view weakly because the view owns the field and the field's listener
    // would otherwise keep the view alive. An event that comes after the view is gone does
    // nothing.
    find_field = make_find_field(window, cx.app(),
                                 [self = cx.weak_entity()](const FindFieldEvent& event, zoda::App& app) {
                                   (void)self.update(app, [&](TerminalView& view, Context& vcx) {
                                     view.find_field_event(event, vcx);
                                   });
                                 });
  }
  search_open = true;
  find_focused = true;
  // The field outlives close_search, so a reopened bar takes up the text left in it and searches
  // for that at once.
  if (find_field) search_query = find_field->text();
  grid->borrow_mut()->vt->start_search(search_query);
  if (find_field) {
    find_field->focus(window, cx.app());
    if (!was_open && !search_query.empty()) find_field->select_all(window, cx.app());
  }
  ensure_search_task(cx);
  cx.notify();
}

// Dropping the queued step matters as much as dropping the task: left in place, it would move the
// selection in the next search that completes. The field and search_query stay for the next
// opening.
void TerminalView::close_search(zoda::Window& window, Context& cx) {
  search_open = false;
  queued_navigation.reset();
  search_task.reset();
  grid->borrow_mut()->vt->stop_search();
  // The pane gets the keyboard back, so typing goes to the terminal rather than to the field of a
  // closed bar.
  window.focus(focus);
  cx.notify();
}

// Keeps at most one polling task per view and is cheap to call again: it does nothing while a task
// is held, the bar is closed or the needle is empty. Callers update search_open and search_query
// first, since both are tested here.
void TerminalView::ensure_search_task(Context& cx) {
  if (!search_open || search_query.empty() || search_task) return;
  search_task = cx.spawn([](zoda::WeakEntity<TerminalView> self, zoda::AsyncApp acx) -> zoda::Async<void> {
    for (;;) {
      // An empty result means either that the view is gone, where the outer optional is empty, or
      // that search_tick asked to stop because the bar closed. Both end the loop.
      auto delay = self.update(acx, [](TerminalView& view, Context& vcx) { return view.search_tick(vcx); });
      if (!delay || !*delay) {
        // Ended: the view lets a later needle start a new task.
        (void)self.update(acx, [](TerminalView& view, Context&) { view.search_task_ended(); });
        co_return;
      }
      zoda::Task<void> pause = acx.background_executor().timer(**delay);
      co_await pause;
    }
  });
}

void TerminalView::search_task_ended() {
  if (!search_task) return;
  // The task is finishing its last pass: let it end rather than cancel it from inside.
  std::move(*search_task).detach();
  search_task.reset();
}

// One pass of the search: advances it, redraws if something changed, and returns the wait before
// the next pass, or nothing to end the task. An empty needle or a hidden pane only slows the
// polling, so the task is still there when text or visibility returns.
std::optional<zoda::Duration> TerminalView::search_tick(Context& cx) {
  if (!search_open) return std::nullopt;
  if (shown_frame != FRAME) return find_hidden;
  if (search_query.empty()) return find_idle;
  auto g = grid->borrow_mut();
  vt::Vt& v = *g->vt;
  const bool changed = v.progress_search();
  if (!v.search_done) {
    if (changed) cx.notify();
    return find_running;
  }
  if (!queued_navigation) {
    if (changed) cx.notify();
    return find_idle;
  }
  // The queued step is taken out before it is carried out, so one press of Enter moves the
  // selection once and not again on each later tick.
  const bool previous = *queued_navigation;
  queued_navigation.reset();
  if (v.select_match(previous))
    cx.notify();
  else if (changed)
    cx.notify();
  // search_done is read again after select_match: if the selection set the search going again, the
  // next pass comes after 33 ms instead of 200.
  return v.search_done ? find_idle : find_running;
}

// Steps at once when the search is complete; otherwise it remembers the direction for search_tick.
// Only one step is held: three presses during a running search move the selection once, in the
// direction pressed last.
void TerminalView::queue_search_navigation(bool previous, Context& cx) {
  if (!search_open || search_query.empty()) return;
  if (!grid->borrow()->vt->search_done) {
    queued_navigation = previous;
    ensure_search_task(cx);
    return;
  }
  queued_navigation.reset();
  if (grid->borrow_mut()->vt->select_match(previous)) cx.notify();
}

void TerminalView::find_field_event(const FindFieldEvent& event, Context& cx) {
  if (std::holds_alternative<FindFieldEvent::TextChanged>(event.event)) {
    search_query = find_field ? find_field->text() : std::string();
    // A step queued for the old needle must not be applied to the matches of the new one.
    queued_navigation.reset();
    grid->borrow_mut()->vt->set_search_needle(search_query);
    ensure_search_task(cx);
    cx.notify();
  } else if (const auto* submit = std::get_if<FindFieldEvent::Submit>(&event.event)) {
    queue_search_navigation(submit->shift, cx);
  } else {
    find_focused = true;
  }
}

// Returns whether the field took the command; false, when there is no field, leaves it to the
// caller. Every name other than "terminal.copy" pastes, so callers pass only those two commands.
bool TerminalView::find_field_command(std::string_view name, zoda::Window& window, Context& cx) {
  if (!find_field) return false;
  if (name == "terminal.copy")
    find_field->copy(window, cx.app());
  else
    find_field->paste(window, cx.app());
  return true;
}

zoda::AnyElement TerminalView::find_bar(zoda::Window& window, Context& cx) {
  auto bar = zoda::div()
                      .id(zoda::SharedString("find-bar-" + address))
                      .flex()
                      .flex_row()
                      .absolute()
                      .top_2()
                      .right_2()
                      .w_full()
                      .items_center()
                      .gap_1()
                      .px_1()
                      .border_1()
                      .rounded_md()
                      .shadow_md();
  // Together with w_full this makes the bar as wide as a narrow pane allows, but never wider than
  // 460 pixels.
  bar.style().max_size.width = zoda::Length(zoda::px(460));
  bar.style().size.height = zoda::Length(zoda::px(38));
  bar.style().border_color = find_theme_color("border");
  bar.style().background = find_fill(find_theme_color("popover"));

  zoda::Div field_box = zoda::div().flex_1().h_full();
  field_box.style().min_size.width = zoda::Length(zoda::px(48));
  zoda::Div count = zoda::div().text_xs();
  // "No matches" and "12 of 340" stay on one line: the box grows past its usual width instead.
  count.style().min_size.width = zoda::Length(zoda::px(58));
  count.style().flex_shrink = 0;
  count.style().text.white_space = zoda::style::WhiteSpace::Nowrap;
  count.style().text.color = find_theme_color("muted");

  auto navigate = [](bool previous) {
    return [previous](TerminalView& view, const zoda::ClickEvent&, zoda::Window& w, Context& vcx) {
      view.queue_search_navigation(previous, vcx);
      // The click moves the focus off the text, so it is given back: Enter and further typing keep
      // working after a button press.
      if (view.find_field) view.find_field->focus(w, vcx.app());
    };
  };
  auto tree =
      std::move(bar)
          .on_mouse_down(zoda::MouseButton::Left,
                         [](const zoda::MouseDownEvent&, zoda::Window&, zoda::App& app) { app.stop_propagation(); })
          .child(std::move(field_box).child(find_field->element(window, cx.app())))
          .child(std::move(count).child(zoda::SharedString(find_status_text())))
          .child(find_button("find-next-" + address, "↑").on_click(cx.listener<zoda::ClickEvent>(navigate(false))))
          .child(find_button("find-prev-" + address, "↓").on_click(cx.listener<zoda::ClickEvent>(navigate(true))))
          .child(find_button("find-close-" + address, "×")
                     .on_click(cx.listener<zoda::ClickEvent>(
                         [](TerminalView& view, const zoda::ClickEvent&, zoda::Window& w, Context& vcx) {
                           view.close_search(w, vcx);
                         })));
  return zoda::element::into_any(std::move(tree));
}

// The total counts as final only once search_done is set; before that, 5 matches found so far read
// "5+". An empty needle gives an empty text.
std::string TerminalView::find_status_text() const {
  if (search_query.empty()) return {};
  const vt::Vt& v = *grid->borrow()->vt;
  if (v.search_done) {
    if (v.search_total == 0) return "No matches";
    // search_selected counts from zero: index 2 of 17 matches shows as "3 / 17".
    if (v.search_selected) return std::to_string(*v.search_selected + 1) + " / " + std::to_string(v.search_total);
    return std::to_string(v.search_total) + " matches";
  }
  if (v.search_total > 0) return std::to_string(v.search_total) + "+";
  return "Searching…";
}

}  // namespace mirvo_app::terminal
