/*
 * Builds a page of absolutely placed labels and optional Markdown views whose text can be selected
 * across them and copied with ctrl-c. While painting, a SelectionLabel registers its run and place
 * in paint order through its selection handle, gets the selected range back and fills it beneath
 * the glyphs. The handles live in keyed window state, because root builds new elements on each
 * call. A selection event notifies the view that was current in root, which brings about the next
 * paint. The copy key works only after bind_keys has run, as it pairs with the key context set in
 * root.
 */
#include "tools/zoda_demo/selection_page.h"

#include <cstdio>

#include "kit/base/global_state.h"
#include "kit/base/text/text_view.h"
#include "kit/base/text_selection/actions.h"
#include "kit/base/text_selection/layer.h"
#include "kit/base/theme/theme.h"
#include "zoda/base/utf8.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"
#include "zoda/keymap/binding.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace zoda_demo::selection_page {

using dedo_rive::TextSelectionHandle;
using dedo_rive::text_selection::TextSelectionEvent;
using dedo_rive::text_selection::TextSelectionRegistration;
using dedo_rive::text_selection::TextSelectionRun;
using zoda::App;
using zoda::Bounds;
using zoda::Pixels;
using zoda::Point;
using zoda::Window;
using zoda::px;

std::vector<std::string> default_labels() {
  return {"The quick brown fox jumps.", "Selections run across labels.", "Copy puts them on the clipboard."};
}

// ---- the label

TextSelectionRun SelectionLabel::run(Bounds<Pixels> bounds) const {
  return TextSelectionRun{text_, styled_.layout(), 0, bounds};
}

// The inner text's own layout state is dropped here, so prepaint and paint hand it a blank one.
std::pair<zoda::LayoutId, SelectionLabel::RequestLayoutState> SelectionLabel::request_layout(
    const zoda::GlobalElementId* id, const zoda::inspector::InspectorElementId* inspector, Window& window, App& app) {
  return {styled_.request_layout(id, inspector, window, app).first, {}};
}

SelectionLabel::PrepaintState SelectionLabel::prepaint(const zoda::GlobalElementId* id,
                                                       const zoda::inspector::InspectorElementId* inspector,
                                                       Bounds<Pixels> bounds, RequestLayoutState&, Window& window,
                                                       App& app) {
  zoda::element::NoState none;
  (void)styled_.prepaint(id, inspector, bounds, none, window, app);
  // Must have run before paint, which dereferences `hitbox_` without a test.
  hitbox_ = window.insert_hitbox(bounds, zoda::HitboxMode::PassThrough);
  touch_handles_ = handle_.prepaint_touch_handles(window, app);
  return {};
}

// The order of drawing matters: selection fill, then glyphs over it, then the touch handles on
// top. The selected range is asked for before any of these, after the label has registered.
void SelectionLabel::paint(const zoda::GlobalElementId* id, const zoda::inspector::InspectorElementId* inspector,
                           Bounds<Pixels> bounds, RequestLayoutState&, PrepaintState&, Window& window, App& app) {
  // Registered while painting, so the label takes its place in paint order among every other
  // participant (text views take theirs as they paint).
  const TextSelectionRun painted = run(bounds);
  handle_.set_hit_test_runs({painted}, app);
  TextSelectionRegistration registration =
      TextSelectionRegistration(*hitbox_, bounds).with_text_bounds({bounds}).with_rendered_element(handle_.id(), window, app);
  dedo_rive::GlobalState& global = app.default_global<dedo_rive::GlobalState>();
  // The counter is shared by the whole application: if this label takes 4, the next participant to
  // paint takes 5.
  registration.order = global.paint_order++;
  // The touch carets of the part of the selection in this label.
  const dedo_rive::SelectableTextState& state = handle_.state().read(app);
  // Both ends are needed to work out a range; with either missing, the label registers without
  // carets.
  if (state.snapshot && state.snapshot->anchor_position && state.snapshot->focus_position) {
    std::optional<zoda::IndexRange> range = dedo_rive::text_selection::selection_range_for_run(
        painted, *state.snapshot->anchor_position, *state.snapshot->focus_position);
    if (range) {
      const std::optional<Point<Pixels>> start = styled_.layout().position_for_index(range->start);
      const std::optional<Point<Pixels>> end = styled_.layout().position_for_index(range->end);
      const Pixels h = styled_.layout().line_height();
      if (start && end) {
        // Each caret is a bar 2 px wide and one line high, at the start and the end of the range.
        registration.touch_carets.emplace(Bounds<Pixels>{*start, {px(2), h}}, Bounds<Pixels>{*end, {px(2), h}});
      }
    }
  }
  handle_.register_(std::move(registration), window, app);
  auto [ranges, has_snapshot] = handle_.update_runs({run(bounds)}, app);
  (void)has_snapshot;
  // One run was passed in, so the first entry belongs to this label; it is empty when the
  // selection does not touch it.
  if (!ranges.empty() && ranges[0]) {
    const zoda::element::TextLayout& layout = styled_.layout();
    const std::optional<Point<Pixels>> start = layout.position_for_index(ranges[0]->start);
    const std::optional<Point<Pixels>> end = layout.position_for_index(ranges[0]->end);
    const Pixels h = layout.line_height();
    if (start && end) {
      // Paints one row's strip from x0 to x1, always a full line height tall.
      auto fill = [&](Pixels x0, Pixels x1, Pixels y) {
        zoda::QuadParams quad;
        quad.bounds = {{x0, y}, {x1 - x0, h}};
        quad.background = zoda::Background::from(selection_color_);
        window.paint_quad(quad);
      };
      // Equal heights mean that both ends lie on one row, and a single strip is enough.
      if (start->y == end->y) {
        fill(start->x, end->x, start->y);
      } else {
        // The first row from the start, whole rows between, the last row up to the end.
        fill(start->x, bounds.right(), start->y);
        // With rows 20 px high, a start at y 20 and an end at y 80, this fills the rows at 40 and
        // 60; for two adjacent rows it fills none.
        for (Pixels y = start->y + h; y < end->y; y += h) fill(bounds.origin.x, bounds.right(), y);
        fill(bounds.origin.x, end->x, end->y);
      }
    }
  }
  zoda::element::NoState none;
  styled_.paint(id, inspector, bounds, none, none, window, app);
  zoda::Hsla handle_color = selection_color_;
  // The handles are drawn fully opaque, whatever the alpha of the selection colour.
  handle_color.a = 1;
  handle_.paint_touch_handles(touch_handles_, handle_color, window, app);
}

// ---- the page

namespace {

// What a label keeps across frames: its participant handle and the subscription that redraws the
// view when the selection in it changes.
struct SpLabelState {
  // Declared before the subscription, so it is destroyed after it.
  TextSelectionHandle handle;
  zoda::Subscription subscription;
};

// Set on the page's root and inherited by the labels, which name no style of their own.
zoda::style::TextStyleRefinement sp_text() {
  zoda::style::TextStyleRefinement text;
  text.font_size = zoda::AbsoluteLength(px(kFontSize));
  text.line_height = zoda::DefiniteLength(px(kLineHeight));
  text.color = zoda::color::rgb(0x1f2328).to_hsla();
  return text;
}

}  // namespace

// The context name must equal the one root sets as its key context, or the binding does not apply
// to the page.
void bind_keys(App& app) {
  app.bind_keys({zoda::KeyBinding::make("ctrl-c", dedo_rive::text_selection::Copy{}, "SelectionPage")});
}

zoda::AnyElement root(const Options& options, Window& window, App& app) {
  zoda::Div page = zoda::div();
  page.style().size.width = zoda::Length(zoda::relative(1.0f));
  page.style().size.height = zoda::Length(zoda::relative(1.0f));
  page.style().text = sp_text();
  page.style().background = zoda::style::Fill{zoda::Background::from(zoda::color::rgb(0xffffff).to_hsla())};
  zoda::Interactivity& record = page.interactivity();
  record.key_context = zoda::KeyContext::try_from("SelectionPage");
  if (options.focus) record.tracked_focus_handle = *options.focus;
  record.on_action<dedo_rive::text_selection::Copy>(
      [on_copy = options.on_copy](const dedo_rive::text_selection::Copy&, Window& w, App& a) {
        // Read before copying, so the callback reports the selection as it stood when the key was
        // pressed.
        const std::string text = dedo_rive::TextSelection::selected_text(w, a);
        if (!dedo_rive::TextSelection::copy(w, a)) {
          // With nothing copied, the action goes on to other handlers and the callback is not
          // called.
          a.propagate();
          return;
        }
        // The callback gets trimmed text, so what it reports can differ from the clipboard in
        // outer white space.
        if (on_copy) (*on_copy)(std::string(zoda::utf8::trim_white_space(text)));
      });
  // The layer comes first: its capture listeners see every press before the labels.
  (void)std::move(page).child(dedo_rive::TextSelectionLayer());
  const zoda::Hsla selection = dedo_rive::theme::Theme::global(app).tokens.colors.selection;
  const zoda::EntityId view = window.current_view();
  for (size_t i = 0; i < options.labels.size(); ++i) {
    // Keyed by index, so a label keeps its handle, and with it its part in the selection, from one
    // frame to the next even if its text changes.
    zoda::Entity<SpLabelState> kept = window.use_keyed_state<SpLabelState>(
        zoda::ElementId::named_integer(zoda::SharedString::from_static("selection-label"), i), app,
        [view](Window&, zoda::Context<SpLabelState>& cx) {
          TextSelectionHandle handle(cx.app());
          zoda::Subscription subscription =
              handle.subscribe(cx.app(), [view](const TextSelectionEvent&, App& a) { a.notify(view); });
          return SpLabelState{std::move(handle), std::move(subscription)};
        });
    zoda::Div slot = zoda::div();
    slot.style().position = zoda::style::Position::Absolute;
    slot.style().inset.left = px(kLeft);
    // Label 2 sits at 20 + 40 * 2 = 100 px.
    slot.style().inset.top = px(kTop + kPitch * float(i));
    (void)std::move(slot).child(SelectionLabel(zoda::SharedString(options.labels[i]), kept.read(app).handle, selection));
    (void)std::move(page).child(std::move(slot));
  }
  if (!options.documents.empty()) {
    zoda::Div column = zoda::div().flex().flex_col();
    column.style().position = zoda::style::Position::Absolute;
    column.style().inset.left = px(kLeft);
    // Fixing both sides gives the column a definite width for its documents to wrap in.
    column.style().inset.right = px(kLeft);
    // The column starts where one more label would go: at 140 px after three labels, at 20 px
    // after none.
    column.style().inset.top = px(kTop + kPitch * float(options.labels.size()));
    column.style().gap.height = zoda::DefiniteLength(px(kLeft));
    for (size_t i = 0; i < options.documents.size(); ++i) {
      // The index in the identifier keeps the views' states apart, even for two equal documents.
      dedo_rive::text::TextView view = dedo_rive::text::TextView::markdown(
          zoda::SharedString("selection-view-" + std::to_string(i)), zoda::SharedString(options.documents[i]));
      view.copy_as_markdown = options.copy_as_markdown;
      (void)std::move(column).child(std::move(view));
    }
    (void)std::move(page).child(std::move(column));
  }
  return zoda::element::into_any_element(std::move(page));
}

}  // namespace zoda_demo::selection_page
