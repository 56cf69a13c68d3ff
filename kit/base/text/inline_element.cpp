/*
 * Lays out and paints one run of text with its highlights, links and selection, and answers the
 * mouse on it. The calls go request_layout, prepaint, paint: the first builds the text runs and
 * picks up the layout of an earlier frame if it still fits, the second fixes the position and
 * parks the layout in a per-thread cache, the third takes it back, works out the selection,
 * paints, registers mouse handlers and parks it again. The cache is keyed by the identity of the
 * shared inline state, which also carries the selection from frame to frame.
 */
#include "kit/base/text/inline_element.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "kit/base/global_state.h"
#include "kit/base/text/selection.h"
#include "kit/base/text/style.h"
#include "kit/base/text/view_stack.h"
#include "kit/base/text_selection/types.h"
#include "kit/base/theme/theme.h"
#include "zoda/app/app.h"
#include "zoda/elements/interactivity.h"
#include "zoda/window/window.h"

namespace dedo_rive::text::inline_text {

using state::TextViewState;
using zoda::App;
using zoda::Hsla;
using zoda::Window;
using zoda::element::NoState;
using zoda::element::TextLayout;

namespace {

// Entries the retained-layout cache may hold before the dead ones are swept.
constexpr size_t kRetainedSweepAt = 4096;

// A shaped text together with what it was shaped from, so that request_layout can tell whether it
// still fits. `owner` tells whether the state behind the cache key is still alive, as a new state
// could come to have the same address.
struct RetainedLayout {
  zoda::TextStyle style;
  std::vector<zoda::style::TextRun> runs;
  zoda::StyledText styled;
  zoda::SharedString text;
  std::weak_ptr<const void> owner;
};

using RetainedCache = std::unordered_map<const void*, RetainedLayout>;

// One cache per thread, hence no lock: layouts parked on one thread are not found from another.
RetainedCache& retained_cache() {
  thread_local RetainedCache cache;
  return cache;
}

void fill(Window& window, Bounds<Pixels> bounds, Hsla color) {
  zoda::QuadParams quad;
  quad.bounds = bounds;
  quad.background = zoda::Background::from(color);
  window.paint_quad(quad);
}

// Rows of the laid-out text, in order: their widths.
std::vector<Pixels> row_widths(const TextLayout& layout) {
  std::vector<Pixels> out;
  for (const auto& line : layout.line_layouts()) {
    const zoda::text_system::LineLayout& shaped = *line->unwrapped_layout;
    Pixels start;
    auto x_at = [&](zoda::text_system::WrapPoint p) {
      if (p.run_ix < shaped.runs.size() && p.glyph_ix < shaped.runs[p.run_ix].glyphs.size())
        return shaped.runs[p.run_ix].glyphs[p.glyph_ix].position.x;
      // A wrap point past the last run or glyph counts as the end of the line.
      return shaped.width;
    };
    for (const zoda::text_system::WrapPoint& wrap : line->wrap_boundaries) {
      const Pixels x = x_at(wrap);
      out.push_back(x - start);
      start = x;
    }
    out.push_back(shaped.width - start);
  }
  return out;
}

// Ranges are half open: a link over 4..9 is hit at 8 but not at 9. Where links overlap, the first
// in the list wins.
std::optional<IndexRange> link_range_at(const std::vector<LinkRange>& links, size_t index) {
  for (const auto& [range, link] : links)
    if (range.start <= index && index < range.end) return range;
  return std::nullopt;
}

}  // namespace

// Entries whose state is gone are counted too, until a sweep or a lookup removes them.
size_t retained_layout_count() { return retained_cache().size(); }

// Members are initialised in the order of their declaration, not of this list: `text_` has to be
// declared before `state_`, which moves from the parameter it reads, and before `styled_text_`,
// which is made from it. The links are shared because mouse handlers keep them after the element
// is gone.
Inline::Inline(SharedCell<InlineState> state, std::vector<LinkRange> links, std::vector<HighlightRange> highlights,
               LinkClickFn on_link_click)
    : text_(state.with([](const InlineState& s) { return s.text; })),
      state_(std::move(state)),
      links_(std::make_shared<const std::vector<LinkRange>>(std::move(links))),
      highlights_(std::move(highlights)),
      styled_text_(text_),
      on_link_click_(std::move(on_link_click)) {}

Inline::Inline(Inline&&) noexcept = default;
Inline& Inline::operator=(Inline&&) noexcept = default;
Inline::~Inline() = default;

Inline&& Inline::reveal(range_highlight::RevealAt at) && {
  reveal_ = std::move(at);
  return std::move(*this);
}
Inline&& Inline::range_highlights(std::vector<ColorRange> ranges) && {
  range_highlights_ = std::move(ranges);
  return std::move(*this);
}
Inline&& Inline::text_style(zoda::TextStyle style) && {
  text_style_ = std::move(style);
  return std::move(*this);
}
// For a text that is one piece of a longer run: paint adds this piece's selection to the run's,
// with offsets moved by the start of `flow_range`.
Inline&& Inline::selection_union(SelectionUnion selection) && {
  selection_union_ = std::move(selection);
  return std::move(*this);
}
Inline&& Inline::origin(Point<Pixels> origin) && {
  origin_ = origin;
  return std::move(*this);
}
// With a line box set, a triple click selects by that box instead of taking just this element's
// text.
Inline&& Inline::line_box(Bounds<Pixels> line_box) && {
  line_box_ = line_box;
  return std::move(*this);
}

std::optional<LinkMark> Inline::link_for_position(const TextLayout& layout, const std::vector<LinkRange>& links,
                                                  Point<Pixels> position) {
  std::expected<size_t, size_t> index = layout.index_for_position(position);
  if (!index) return std::nullopt;
  for (const auto& [range, link] : links)
    if (range.start <= *index && *index < range.end) return link;
  return std::nullopt;
}

// Replaces the origin given by layout, keeping the size. Prepaint and paint both go through here,
// so the hitbox and the painted text agree.
Bounds<Pixels> Inline::placed(Bounds<Pixels> bounds) const {
  if (origin_) bounds.origin = *origin_;
  return bounds;
}

// The text's own style, when set, refines the window's for the length of this call, so the runs
// and the shaping see the same style.
std::pair<zoda::LayoutId, Inline::RequestLayoutState> Inline::request_layout(
    const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Window& window, App& app) {
  const zoda::style::TextStyleRefinement own = text_style_ ? inline_flow::text_style_refinement(*text_style_)
                                                           : zoda::style::TextStyleRefinement{};
  return window.with_text_style(text_style_ ? &own : nullptr, [&](Window& w) {
    zoda::TextStyle style = w.text_style();
    std::vector<zoda::style::TextRun> runs = text_runs(text_.size(), style, highlights_);

    RetainedCache& cache = retained_cache();
    // The entry leaves the cache whether or not it fits. A stale one is dropped and the text is
    // shaped afresh; a fitting one brings its earlier layout along in `styled_text_`.
    if (auto it = cache.find(state_.identity()); it != cache.end()) {
      RetainedLayout entry = std::move(it->second);
      cache.erase(it);
      if (!entry.owner.expired() && entry.text == text_ && entry.runs == runs && entry.style == style)
        styled_text_ = std::move(entry.styled);
    }
    // The runs are copied into the key here because the next statement moves them away. The key is
    // what the next frame compares against.
    layout_key_ = LayoutKey{runs, std::move(style)};
    (void)std::move(styled_text_).with_runs(std::move(runs));
    const zoda::LayoutId id = styled_text_.request_layout(nullptr, nullptr, w, app).first;
    return std::pair<zoda::LayoutId, RequestLayoutState>{id, {}};
  });
}

Inline::PrepaintState Inline::prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                                       Bounds<Pixels> given, RequestLayoutState&, Window& window, App& app) {
  const Bounds<Pixels> bounds = placed(given);
  NoState none;
  (void)styled_text_.prepaint(nullptr, nullptr, bounds, none, window, app);

  if (std::optional<zoda::Entity<TextViewState>> view = view_stack::current_text_view(app)) {
    const TextViewState& v = view->read(app);
    // Only a view with a line limit collects spans: the top, bottom and line height of this text.
    // The list is shared, hence the mutex.
    if (v.max_lines) {
      std::lock_guard lock(v.line_spans->mutex);
      v.line_spans->spans.push_back({bounds.origin.y, bounds.bottom(), window.line_height()});
    }
  }

  // The target is the box of the glyph at the offset. If no glyph covers it, the first box
  // starting at or after the offset is taken, or else the last box of the text.
  if (reveal_) {
    const TextLayout& layout = styled_text_.layout();
    const Pixels line_height = layout.line_height();
    const zoda::TextStyle& style = layout_key_ ? layout_key_->style : window.text_style();
    const std::vector<GlyphBox> boxes = glyph_boxes(style.text_align, bounds.size.width, layout);
    const std::vector<LineBox> hit = range_boxes(boxes, reveal_->offset, reveal_->offset + 1);
    LineBox target;
    if (!hit.empty()) {
      target = hit.front();
    } else {
      auto after = std::find_if(boxes.begin(), boxes.end(), [&](const GlyphBox& b) { return b.start >= reveal_->offset; });
      if (after != boxes.end()) target = {after->line, after->left, after->right};
      else if (!boxes.empty()) target = {boxes.back().line, boxes.back().left, boxes.back().right};
    }
    const Point<Pixels> origin = layout.bounds().origin;
    // At least one pixel wide, so that a glyph without width still gives a rectangle to scroll to.
    const Pixels width = std::max(target.right, target.left + zoda::px(1)) - target.left;
    const Bounds<Pixels> rect{{origin.x + target.left, origin.y + line_height * float(target.line)},
                              {std::max(width, zoda::px(1)), line_height}};
    window.request_autoscroll(rect);
    const Bounds<Pixels> mask = window.content_mask().bounds;
    // Only the vertical extent is tested, with half a pixel of tolerance for rounding: under a
    // mask ending at 600, a bottom of 600.4 still counts as visible. Scrolling has been requested
    // in either case.
    const bool visible = rect.origin.y.value >= mask.origin.y.value - 0.5f &&
                         rect.bottom().value <= mask.bottom().value + 0.5f;
    reveal_->report(rect, visible);
  }

  zoda::Hitbox hitbox = window.insert_hitbox(bounds, zoda::HitboxMode::PassThrough);
  // Parked already here, so the layout outlives the element even if paint is not reached.
  retain_styled_text();
  return hitbox;
}

// Moves the styled text and its key into the cache and leaves an empty text behind; nothing may
// use the layout through this element until it is taken back. If another element with the same
// state has parked its layout first, this one keeps its own and `retained_` stays false.
void Inline::retain_styled_text() {
  if (retained_ || !layout_key_) return;
  RetainedCache& cache = retained_cache();
  if (cache.contains(state_.identity())) return;
  // The sweep removes only entries whose state is gone, so the cache can grow past the limit while
  // more states than that are alive.
  if (cache.size() >= kRetainedSweepAt)
    std::erase_if(cache, [](const auto& entry) { return entry.second.owner.expired(); });
  RetainedLayout entry{std::move(layout_key_->style), std::move(layout_key_->runs), std::move(styled_text_), text_,
                       state_.watch()};
  layout_key_.reset();
  styled_text_ = zoda::StyledText(zoda::SharedString());
  cache.emplace(state_.identity(), std::move(entry));
  retained_ = true;
}

// Undoes retain_styled_text, key included, and clears `retained_` so that paint can park the
// layout again at its end. False means the entry is no longer in the cache.
bool Inline::take_back_styled_text() {
  RetainedCache& cache = retained_cache();
  auto it = cache.find(state_.identity());
  if (it == cache.end()) return false;
  styled_text_ = std::move(it->second.styled);
  layout_key_ = LayoutKey{std::move(it->second.runs), std::move(it->second.style)};
  cache.erase(it);
  retained_ = false;
  return true;
}

void Inline::paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels> given,
                   RequestLayoutState&, PrepaintState& hitbox_state, Window& window, App& app) {
  // Without its layout the element paints nothing and registers no handlers.
  if (retained_ && !take_back_styled_text()) return;
  const Bounds<Pixels> bounds = placed(given);
  const TextLayout& layout = styled_text_.layout();
  const Pixels line_height = layout.line_height();
  const Point<Pixels> origin = layout.bounds().origin;
  const zoda::style::TextAlign align = layout_key_ ? layout_key_->style.text_align : zoda::style::TextAlign::Left;

  // Glyph boxes are computed on first use and then kept, so a text without range highlights does
  // not pay for them.
  std::optional<std::vector<GlyphBox>> boxes;
  auto glyphs = [&]() -> const std::vector<GlyphBox>& {
    if (!boxes) boxes = glyph_boxes(align, bounds.size.width, layout);
    return *boxes;
  };
  // Painted ahead of the selection and the text, and so beneath both. A range over several rows
  // gives a box for each.
  for (const auto& [range, color] : range_highlights_) {
    for (const LineBox& box : range_boxes(glyphs(), range.start, range.end)) {
      fill(window, {{origin.x + box.left, origin.y + line_height * float(box.line)}, {box.right - box.left, line_height}},
           color);
    }
  }

  // This frame's selection.
  std::optional<zoda::Entity<TextViewState>> view = view_stack::current_text_view(app);
  const TextViewState* v = view ? &view->read(app) : nullptr;
  const bool selectable = v && v->selectable;
  const size_t len = text_.size();
  // The sources are tried in order: everything selected, a frozen selection, a multi-click, then
  // the drag between anchor and focus. In a view that is not selectable the selection stays unset.
  std::optional<IndexRange> selection;
  bool keep_state = false;
  if (selectable) {
    std::optional<view_stack::WindowMultiClick> multi = view_stack::multi_click_in_window(*v);
    if (v->all_selected) {
      selection = IndexRange{0, len};
    } else if (v->selection_frozen) {
      // The piece's share of the frozen run selection, in its own offsets: with the piece at
      // 10..30 of the run and 5..18 selected, the overlap 10..18 becomes 0..8. Without a run, the
      // element's stored selection is kept as it is.
      if (selection_union_) {
        const std::optional<IndexRange> whole = selection_union_->run.with([](const InlineState& s) { return s.selection; });
        const IndexRange flow = selection_union_->flow_range;
        if (whole) {
          const size_t from = std::max(whole->start, flow.start);
          const size_t to = std::min(whole->end, flow.end);
          if (from < to) selection = IndexRange{from - flow.start, to - flow.start};
        }
      } else {
        keep_state = true;
      }
    } else if (multi) {
      if (multi->granularity == 2) {
        // For a line selection the text is taken whole or not at all, by whether its centre lies
        // within the line's bounds.
        const Point<Pixels> centre{bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
        if (multi->line_bounds && multi->line_bounds->contains(centre)) selection = IndexRange{0, len};
      } else {
        selection = selection_for_multi_click(text_.view(), layout, bounds, multi->granularity, multi->point);
      }
    } else if (len > 0) {
      const auto& snapshot = v->selection_adapter.handle().state().read(app).snapshot;
      if (snapshot && snapshot->anchor_position && snapshot->focus_position) {
        const text_selection::TextSelectionRun run{text_, layout, 0, bounds};
        selection = text_selection::selection_range_for_run(run, *snapshot->anchor_position, *snapshot->focus_position);
      }
    }
  }
  // In all other cases the state is overwritten, even with nothing, so a selection from an earlier
  // frame does not linger.
  if (keep_state) {
    selection = state_.with([](const InlineState& s) { return s.selection; });
  } else {
    state_.with([&](InlineState& s) { s.selection = selection; });
  }
  if (selection && selection_union_) {
    const size_t shift = selection_union_->flow_range.start;
    selection_union_->run.with([&](InlineState& s) {
      const IndexRange piece{selection->start + shift, selection->end + shift};
      // The run's selection grows to span all pieces: 3..8 and then 12..20 give 3..20. A piece cut
      // from a frozen run selection lies within it and changes nothing.
      s.selection = s.selection ? IndexRange{std::min(s.selection->start, piece.start), std::max(s.selection->end, piece.end)}
                                : piece;
    });
  }

  const std::optional<zoda::Hitbox>& hitbox = hitbox_state;
  std::optional<IndexRange> hovered;
  if (hitbox) {
    // The text cursor is set first, so that the pointer set below for a hovered link replaces it.
    if (selectable || selection) window.set_cursor_style(zoda::style::CursorStyle::Text, *hitbox);
    if (!links_->empty()) {
      if (std::expected<size_t, size_t> index = layout.index_for_position(window.mouse_position())) {
        hovered = link_range_at(*links_, *index);
        if (hovered) window.set_cursor_style(zoda::style::CursorStyle::Pointer, *hitbox);
      }
    }
  }

  if (selection && selection->start != selection->end) {
    const Hsla color = v && v->style ? v->style->selection : theme::Theme::global(app).tokens.colors.selection;
    const size_t lo = std::min(selection->start, selection->end);
    const size_t hi = std::max(selection->start, selection->end);
    const std::optional<Point<Pixels>> start = layout.position_for_index(lo);
    const std::optional<Point<Pixels>> end = layout.position_for_index(hi);
    if (start && end) {
      // On one row a single rectangle will do. Otherwise there are three: from the start to the
      // right edge, a full-width block for the rows between, and from the left edge to the end.
      // With rows 20 high, a start at y 0 and an end at y 60 leave a block of 40; an end at y 20
      // leaves none.
      if (start->y == end->y) {
        fill(window, {*start, {end->x - start->x, line_height}}, color);
      } else {
        fill(window, {*start, {bounds.right() - start->x, line_height}}, color);
        const Pixels between = end->y - (start->y + line_height);
        if (between.value > 0) fill(window, {{bounds.origin.x, start->y + line_height}, {bounds.size.width, between}}, color);
        fill(window, {{bounds.origin.x, end->y}, {end->x - bounds.origin.x, line_height}}, color);
      }
      if (v) {
        auto painted = v->selection_adapter.painted()->borrow_mut();
        const Bounds<Pixels> first{*start, {zoda::px(0), line_height}};
        const Bounds<Pixels> last{*end, {zoda::px(0), line_height}};
        // Once the pair is set only its second caret moves: the first stays with the text that set
        // it, the second follows the latest one painted.
        if (painted->touch_carets) painted->touch_carets->second = last;
        else painted->touch_carets.emplace(first, last);
      }
    }
  }

  NoState none;
  styled_text_.paint(nullptr, nullptr, bounds, none, none, window, app);

  const zoda::EntityId redraw = window.current_view();
  if (selectable && hitbox) {
    std::vector<Bounds<Pixels>> rects;
    const std::vector<Pixels> widths = row_widths(layout);
    const Bounds<Pixels> mask = window.content_mask().bounds;
    for (size_t row = 0; row < widths.size(); ++row) {
      Pixels width = widths[row];
      // Every row but the last reaches half a line height past its text, so the end of a row is
      // easier to hit: 120 wide with rows 20 high becomes 130. Parts outside the content mask are
      // cut off.
      if (row + 1 < widths.size()) width = width + line_height * 0.5f;
      const Bounds<Pixels> rect =
          Bounds<Pixels>{{bounds.origin.x, origin.y + line_height * float(row)}, {width, line_height}}.intersect(mask);
      if (rect.size.width.value > 0 && rect.size.height.value > 0) rects.push_back(rect);
    }
    v->selection_adapter.register_inline(std::move(rects));
    v->selection_adapter.register_text_run({text_, layout, 0, bounds});

    // The handler captures copies and a weak handle to the view, so it neither needs the element
    // nor keeps the view alive.
    window.on_mouse_event<zoda::MouseDownEvent>(
        [hitbox = *hitbox, layout, text = text_, state = state_, line_box = line_box_, weak = view->downgrade(),
         redraw](const zoda::MouseDownEvent& event, zoda::DispatchPhase phase, Window& w, App& a) {
          if (phase != zoda::DispatchPhase::Bubble || event.button != zoda::MouseButton::Left) return;
          if (event.click_count != 2 && event.click_count != 3) return;
          if (!hitbox.is_hovered(w) || !hitbox.bounds.contains(event.position)) return;
          if (!layout.index_for_position(event.position)) return;
          GlobalState& global = a.default_global<GlobalState>();
          std::optional<zoda::Entity<TextViewState>> strong = weak.upgrade();
          // The line box may span more than this text, so the view gets the box, and paint then
          // lets each text decide whether it belongs to the line.
          if (event.click_count == 3 && line_box) {
            global.press_claimed = true;
            if (strong)
              strong->update(a, [&](TextViewState& s, zoda::Context<TextViewState>& cx) {
                s.set_multi_click_line(*line_box, cx);
              });
            a.notify(redraw);
            return;
          }
          std::optional<IndexRange> range;
          if (event.click_count == 2) {
            // A double tap by touch is claimed but selects nothing here.
            if (GlobalState::is_touch_press(a)) {
              global.press_claimed = true;
              a.notify(redraw);
              return;
            }
            std::expected<size_t, size_t> index = layout.index_for_position(event.position);
            range = selection::word_range_at(text.view(), *index);
          } else if (!text.empty()) {
            // A triple click without a line box takes the whole text; an empty text leaves the
            // range unset, which clears the stored selection.
            range = IndexRange{0, text.size()};
          }
          global.press_claimed = true;
          state.with([&](InlineState& s) { s.selection = range; });
          if (strong) {
            const std::string chosen = range ? std::string(text.view().substr(range->start, range->size())) : std::string();
            strong->update(a, [&](TextViewState& s, zoda::Context<TextViewState>& cx) {
              s.set_multi_click_selection(event.click_count == 2 ? 0 : 1, chosen, event.position.x, event.position.y, cx);
            });
          }
          a.notify(redraw);
        });
  }

  if (hitbox && !links_->empty()) {
    // Holds the link range last seen under the mouse, starting from the one found in this paint.
    // Moving within one link causes no redraw; entering or leaving one does.
    auto seen = zoda::make_rc<zoda::RefCell<std::optional<IndexRange>>>(hovered);
    window.on_mouse_event<zoda::MouseMoveEvent>(
        [hitbox = *hitbox, layout, links = links_, seen, redraw](const zoda::MouseMoveEvent& event,
                                                                 zoda::DispatchPhase phase, Window& w, App& a) {
          if (phase != zoda::DispatchPhase::Bubble || !hitbox.is_hovered(w)) return;
          std::optional<IndexRange> now;
          if (std::expected<size_t, size_t> index = layout.index_for_position(event.position))
            now = link_range_at(*links, *index);
          if (now == *seen->borrow()) return;
          *seen->borrow_mut() = now;
          a.notify(redraw);
        });
  }

  // Registered only while this text has no selection, not even an empty range, so releasing the
  // button after a drag over the text does not open a link.
  if (hitbox && !selection && !links_->empty()) {
    window.on_mouse_event<zoda::MouseUpEvent>(
        [hitbox = *hitbox, layout, links = links_, on_click = on_link_click_,
         weak = view ? std::optional(view->downgrade()) : std::nullopt](
            const zoda::MouseUpEvent& event, zoda::DispatchPhase phase, Window& w, App& a) {
          if (phase != zoda::DispatchPhase::Bubble || !hitbox.is_hovered(w)) return;
          if (weak) {
            std::optional<zoda::Entity<TextViewState>> strong = weak->upgrade();
            if (strong && view_stack::selection_blocks_links(strong->read(a), a)) return;
          }
          std::optional<LinkMark> link = link_for_position(layout, *links, event.position);
          if (!link) return;
          // The selection is ended and the event stopped before the callback runs.
          TextSelection::end(w, a);
          a.stop_propagation();
          handle_link_click(on_click, link->url.view(), link_click::click_of(event), w, a);
        });
  }

  // Has to stay last, as it moves away the styled text that the painting above uses. The handlers
  // hold their own copies of the layout.
  retain_styled_text();
}

}  // namespace dedo_rive::text::inline_text
