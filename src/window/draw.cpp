// Drawing the shown layout tree: every node's box, size share and content, the stacks with their
// headers and built-in tab strips, terminal panes, mod copies, the shown tab and the hints shown
// when there is nothing to show. Every node records where it was laid out.
#include <algorithm>
#include <cmath>
#include <utility>

#include "src/keys/keys.h"
#include "src/layout/node.h"
#include "src/mods/mod_host.h"
#include "src/settings/effective.h"
#include "src/terminal/terminal_view.h"
#include "src/window/frames.h"
#include "src/window/gestures_render.h"
#include "src/window/internal.h"
#include "src/window/look.h"
#include "src/window/main_window.h"
#include "src/window/window.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/canvas.h"
#include "zoda/elements/text.h"
#include "zoda/window/window.h"

namespace mirvo_app::window {

namespace {

using zoda::px;
using zoda::relative;
using Type = layout::Kind::Type;

// Keeps weights of only px-sized children from dividing by zero.
constexpr float least_total_weight = 1.1920929e-7f;

// Relative to the parent, so it fills whatever box holds it.
void stretch_full(zoda::StyleRefinement& s) {
  s.size.width = zoda::Length(relative(1.0f));
  s.size.height = zoda::Length(relative(1.0f));
}

// Also stands in, empty, for content that cannot be shown, so the surrounding layout keeps its
// shape.
zoda::Div full_box() {
  zoda::Div box = zoda::div();
  stretch_full(box.style());
  return box;
}

// A centred hint in the "dim" colour.
zoda::AnyElement hint_box(std::string text) {
  zoda::Div box = full_box();
  zoda::StyleRefinement& s = box.style();
  s.display = zoda::style::Display::Flex;
  s.align_items = zoda::style::AlignItems::Center;
  s.justify_content = zoda::style::JustifyContent::Center;
  s.align_content = zoda::style::AlignContent::Center;
  s.text.color = color_of("dim");
  return zoda::element::into_any(std::move(box).child(zoda::SharedString(std::move(text))));
}

// A node of some tab's pane tree, or else a visible terminal block of the layout.
bool is_pane_id(const AppWindow& core, std::string_view id) {
  // The tabs' trees are asked first; a terminal block placed directly in the layout belongs to no
  // tab and is found by the loop.
  if (core.model.tab_of(id)) return true;
  for (const layout::Node* block : core.layout.visible_blocks())
    if (block->id == id && model::terminal_address(*block)) return true;
  return false;
}

// A press on a terminal block: its pane becomes the focused pane, published and saved.
void focus_pressed_pane(AppWindow& core, const std::string& pane) {
  if (core.focused_pane == pane || !is_pane_id(core, pane)) return;
  core.model.focus_pane(pane);
  core.focused_pane = pane;
  const model::Tab* tab = core.model.active_tab();
  // Read back from the model after focus_pane, since the active tab's focus may just have moved;
  // with no active tab it is cleared.
  core.tab_focused_pane = tab ? tab->focused_pane() : std::nullopt;
  core.publish();
  core.save();
}

// The slot of a stack's header or of a pane frame's header: one line high.
bool is_header_slot(std::string_view slot) { return slot.ends_with("#header") || slot.ends_with("#frame"); }

// The text with each run of line breaks made one blank.
std::string folded_to_one_line(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (char c : text) {
    // Leading breaks vanish and a break after a blank adds nothing: "x did not load:\n\nno file"
    // becomes "x did not load: no file".
    if (c != '\n') line += c;
    else if (!line.empty() && line.back() != ' ') line += ' ';
  }
  return line;
}

// A layer over an opaque terminal pane noting, as the frame is prepainted, the part of the window
// the pane paints over: its box within the clip, unless the pane is seen through.
zoda::AnyElement opaque_pane_note(std::shared_ptr<std::vector<zoda::Bounds<zoda::Pixels>>> panes) {
  auto note = zoda::canvas(
      [panes = std::move(panes)](zoda::Bounds<zoda::Pixels> b, zoda::Window& window, zoda::App&) {
        // Seen through, the pane does not hide what lies behind it, so it must not be cut out of
        // the background.
        if (window.element_opacity() < 1) return;
        // Cut to the clip, so a pane partly scrolled or clipped away does not leave a hole in the
        // background where it is not painted. A pane wholly outside adds nothing.
        const zoda::Bounds<zoda::Pixels> shown = b.intersect(window.content_mask().bounds);
        if (shown.size.width.value > 0 && shown.size.height.value > 0) panes->push_back(shown);
      },
      [](zoda::Bounds<zoda::Pixels>, zoda::Window&, zoda::App&) {});
  zoda::StyleRefinement& s = note.style();
  // Out of the flow and pinned to the corner, so the note has the box's full size and takes no
  // room from the terminal beside it.
  s.position = zoda::style::Position::Absolute;
  s.inset.top = zoda::Length(px(0));
  s.inset.left = zoda::Length(px(0));
  stretch_full(s);
  return zoda::element::into_any(std::move(note));
}

// An unknown or missing view gives an empty box. An empty `pane` means a view that is no pane of
// its own, as for agents: it gets neither the press handler nor the note for the background.
zoda::AnyElement terminal_box(MainWindow& self, TerminalView* view, std::string pane, MainWindow::Context& cx) {
  if (!view) return zoda::element::into_any(full_box());
  auto found = self.joined->terminal_views.find(view);
  if (found == self.joined->terminal_views.end()) return zoda::element::into_any(full_box());
  zoda::AnyElement shown = shown_terminal(found->second, cx.app());
  if (pane.empty()) return zoda::element::into_any(full_box().child(std::move(shown)));
  zoda::Div box = full_box();
  // self.opaque_panes is shared: the note fills it during prepaint and the backgrounds drawn by
  // render_node read it.
  if (settings::get()->terminal_opacity >= 1 && self.opaque_panes) std::move(box).child(opaque_pane_note(self.opaque_panes));
  return zoda::element::into_any(
      std::move(box)
          .on_any_mouse_down(cx.template listener<zoda::MouseDownEvent>(
              [pane = std::move(pane)](MainWindow& w, const zoda::MouseDownEvent&, zoda::Window&, MainWindow::Context& inner) {
                // Checked when the press comes, since the core may be gone or the focus moved
                // since this element was built. A press on the focused pane asks for no new frame.
                if (!w.core || w.core->focused_pane == pane) return;
                focus_pressed_pane(*w.core, pane);
                inner.notify();
              }))
          .child(std::move(shown)));
}

// Whether the block shows a terminal view, which covers the whole block with its background when
// terminals are fully opaque.
bool shows_opaque_terminal(MainWindow& self, const layout::Node& block) {
  // Asks for the same things as terminal_box, a pane view that is also among the joined ones;
  // otherwise an empty box would be taken for an opaque terminal.
  if (!std::holds_alternative<layout::Content::Terminal>(block.kind.content.value) || !self.core) return false;
  if (settings::get()->terminal_opacity < 1) return false;
  TerminalView* view = self.core->pane_term(block.id);
  return view && self.joined->terminal_views.contains(view);
}

// The header's element with the side it belongs on, so that render_node can order it against the
// body.
struct StackHeader {
  zoda::AnyElement element;
  bool bottom = false;
};

// A mod header is drawn from the copy in slot "<stack id>#header"; any other kind gets the
// built-in strip, one tab per child, with `current` highlighted.
StackHeader render_stack_header(MainWindow& self, const layout::Node& stack, const layout::Header& header,
                                const layout::Node* current, zoda::Window& window, MainWindow::Context& cx) {
  const float z = settings::zoom();
  // Without a height the header is 30 high before zoom, so at a zoom of 1.5 it takes 45 px.
  const float height = header.height.value_or(30);
  std::optional<zoda::AnyElement> content;
  if (std::holds_alternative<layout::HeaderContent::Mod>(header.content.value)) {
    content.emplace(render_slot(self, stack.id + "#header", window, cx));
  } else {
    zoda::Div strip = full_box();
    zoda::StyleRefinement& s = strip.style();
    s.display = zoda::style::Display::Flex;
    s.flex_direction = zoda::style::FlexDirection::Row;
    s.background = zoda::style::Fill{zoda::Background::from(color_of("surface"))};
    s.text.font_size = zoda::AbsoluteLength(zoda::rems(0.75f));
    size_t number = 0;
    for (const layout::Node& child : stack.children()) {
      // Each child is counted, titled or not, so an untitled third child is labelled "3" even when
      // the first two have titles.
      ++number;
      // Compared by address, so `current` must point into this stack's own children.
      const bool shown = current == &child;
      // Clicks need an element with an identity that lasts between frames; the child's id keeps
      // the tabs apart.
      zoda::element::Stateful<zoda::Div> tab = zoda::div().id(zoda::SharedString("tab-" + child.id));
      zoda::StyleRefinement& t = tab.style();
      t.padding.left = zoda::DefiniteLength(zoda::rems(0.75f));
      t.padding.right = zoda::DefiniteLength(zoda::rems(0.75f));
      t.display = zoda::style::Display::Flex;
      t.align_items = zoda::style::AlignItems::Center;
      t.text.color = color_of(shown ? "foreground" : "muted");
      if (shown) t.background = zoda::style::Fill{zoda::Background::from(color_of("raised"))};
      std::string label = child.title ? *child.title : std::to_string(number);
      std::move(strip).child(
          std::move(tab)
              .on_click(cx.template listener<zoda::ClickEvent>(
                  [stack_id = stack.id, child_id = child.id](MainWindow& w, const zoda::ClickEvent&, zoda::Window&,
                                                            MainWindow::Context&) {
                    if (!w.core) return;
                    // The ids were copied into the handler, as the layout nodes may be replaced
                    // before the click. Selecting goes through the layout.select command instead
                    // of changing the tree here.
                    support::json::Value args = support::json::Value::object();
                    args.set("stack", stack_id);
                    args.set("child", child_id);
                    w.core->run("layout.select", std::move(args));
                  }))
              .child(zoda::SharedString(std::move(label))));
    }
    content.emplace(zoda::element::into_any(std::move(strip)));
  }
  zoda::Div box = column_strip(height * z);
  box.style().display = zoda::style::Display::Flex;
  return {zoda::element::into_any(std::move(box).child(std::move(*content))), header.position == "bottom"};
}

}  // namespace

// Gives a child its share along the main axis of a row or column. A px size is fixed and scaled by
// zoom; a weight takes part of what is left. total_weight must be above zero, which render_node
// sees to.
zoda::Div sized(zoda::Div wrapper, const layout::Node& child, bool column, float total_weight) {
  const float z = settings::zoom();
  zoda::StyleRefinement& s = wrapper.style();
  auto& main = column ? s.size.height : s.size.width;
  auto& cross = column ? s.size.width : s.size.height;
  if (child.size && child.size->is_px()) {
    // Neither growing nor shrinking, so 200 px at a zoom of 1.25 stays 250 px however narrow the
    // window gets.
    s.flex_grow = 0;
    s.flex_shrink = 0;
    s.flex_basis = zoda::Length::auto_();
    main = zoda::Length(px(std::max(child.size->value, 0.0f) * z));
  } else {
    const float weight = child.size ? std::max(child.size->value, 0.0f) : 1.0f;
    // Weights 1 and 3 become 0.25 and 0.75. Dividing by the total makes the factors sum to 1, so
    // 0.2 and 0.2 become halves and still fill the space.
    s.flex_grow = weight / total_weight;
    s.flex_shrink = 1;
    // A zero basis makes the shares count from nothing instead of from the content's own size, so
    // a long title does not widen its column.
    s.flex_basis = zoda::Length(relative(0.0f));
  }
  cross = zoda::Length(relative(1.0f));
  // Limits are in px, also for a weighted child, and follow the zoom like px sizes. A negative
  // limit counts as 0.
  if (child.min) (column ? s.min_size.height : s.min_size.width) = zoda::Length(px(std::max(*child.min, 0.0f) * z));
  if (child.max) (column ? s.max_size.height : s.max_size.width) = zoda::Length(px(std::max(*child.max, 0.0f) * z));
  return wrapper;
}

// Stamps the view with the current frame here, from outside, because a cached view can be replayed
// without its own render running. A view of another type is passed through unstamped.
zoda::AnyElement shown_terminal(zoda::AnyView view, zoda::App& app) {
  if (auto entity = view.downcast<terminal::TerminalView>())
    app.update_entity(*entity, [](terminal::TerminalView& v, terminal::TerminalView::Context&) {
      v.shown_frame = terminal::FRAME;
    });
  zoda::StyleRefinement style;
  // A cached view is laid out from this style alone, so without it the terminal would have no size
  // to fill.
  stretch_full(style);
  return zoda::element::into_any(std::move(view).cached(std::move(style)));
}

std::string load_error_text(std::string_view mod, const std::optional<std::string>& error) {
  std::string text(mod);
  text += " did not load:\n\n";
  // A copy that failed without a message shows "?".
  text += error.value_or("?");
  text += "\n\nFix the files; Mirvo retries on save.";
  return text;
}

// With the binding "ctrl-n" this reads "No space open. Make one (ctrl-n)."; with none, "No space
// open. Make one."
std::string no_space_hint(std::optional<std::string_view> binding) {
  std::string text = "No space open. Make one";
  if (binding) {
    text += " (";
    text += *binding;
    text += ")";
  }
  return text + ".";
}

// An invisible layer that reports the box it fills to record_drawn under `key` in each prepaint.
// It holds the core weakly, so elements do not keep it alive, and does nothing once it is gone.
zoda::AnyElement bounds_recorder(std::string key, std::weak_ptr<AppWindow> core, Remeasure remeasure) {
  auto recorder = zoda::canvas(
      [key = std::move(key), core = std::move(core), remeasure](zoda::Bounds<zoda::Pixels> b, zoda::Window& window,
                                                                  zoda::App&) {
        auto owner = core.lock();
        if (!owner) return;
        const Rect now{b.origin.x.value, b.origin.y.value, b.size.width.value, b.size.height.value};
        const std::optional<Rect> recorded = owner->record_drawn(key, now);
        // The first recording has nothing to compare with; `before` then equals `now`, and `fresh`
        // alone asks for the frame.
        const bool fresh = !recorded;
        const Rect before = recorded.value_or(now);
        // From 300 to 300.4 px is no resize, 300 to 301 is. The half pixel keeps rounding from
        // asking for frame after frame, and a box that merely moved does not count.
        const bool resized = std::abs(now.width - before.width) > 0.5f || std::abs(now.height - before.height) > 0.5f;
        // Something built from the old size was already laid out in this frame, so another one is
        // needed to use the new size.
        if (remeasure == Remeasure::OnResize && (fresh || resized))
          window.request_animation_frame();
      },
      [](zoda::Bounds<zoda::Pixels>, zoda::Window&, zoda::App&) {});
  zoda::StyleRefinement& s = recorder.style();
  s.position = zoda::style::Position::Absolute;
  // Pinned to the corner: without insets it would sit wherever the parent's flow puts it.
  s.inset.top = zoda::Length(px(0));
  s.inset.left = zoda::Length(px(0));
  stretch_full(s);
  return zoda::element::into_any(std::move(recorder));
}

// Draws one node and, by recursion, its shown children. Children are added in paint order:
// recorder, background, content, floats and the grip on top. `frame` is null until render_block
// enters a tab's pane tree, and is then handed down to the panes in it.
zoda::AnyElement render_node(MainWindow& self, const layout::Node& node, const FocusPath& focus,
                             const layout::PaneFrame* frame, zoda::Window& window, MainWindow::Context& cx) {
  zoda::Div box = full_box();
  {
    zoda::StyleRefinement& s = box.style();
    // Makes this box the reference for the absolutely placed layers in it; hidden overflow keeps a
    // child from painting over its neighbours.
    s.position = zoda::style::Position::Relative;
    s.overflow.x = zoda::style::Overflow::Hidden;
    s.overflow.y = zoda::style::Overflow::Hidden;
    s.display = zoda::style::Display::Flex;
  }
  std::move(box).child(bounds_recorder(node.id, self.core->weak_from_this()));
  const bool focused = !focus.empty() && focus.contains(node.id);
  box = apply_look(std::move(box), node, focused);
  // A plain unframed background is left out where opaque terminal panes paint over it.
  const bool focus_look = focused && node.focus && (node.focus->background || node.focus->border);
  const auto* plain = node.background ? std::get_if<layout::Background::Color>(&node.background->value) : nullptr;
  // The plain background is replaced only where nothing else depends on the box's shape: a border,
  // a radius, a shadow or the look of a focused node keeps what apply_look set.
  if (plain && self.opaque_panes && !focus_look && !node.border && !node.radius && !node.shadow) {
    box.style().background.reset();
    // The list is read when the background asks for it, not now: the panes below are not
    // prepainted yet, so at this point it does not hold them.
    std::move(box).child(background_around(color_of(plain->color), 0,
                                           [panes = self.opaque_panes](const zoda::Bounds<zoda::Pixels>&) { return *panes; }));
  }
  if (node.window_drag) box = window_drag(std::move(box), cx);

  switch (node.kind.type) {
    case Type::Row:
    case Type::Column: {
      const bool column = node.kind.type == Type::Column;
      if (column) box.style().flex_direction = zoda::style::FlexDirection::Column;
      // The node's own gap wins, even at 0, then the frame's, then none.
      const float gap = node.gap ? *node.gap : (frame && frame->gap ? *frame->gap : 0.0f);
      float total = 0;
      for (const layout::Node& child : node.children())
        if (!child.hidden) total += child.size ? (child.size->is_px() ? 0.0f : std::max(child.size->value, 0.0f)) : 1.0f;
      total = std::max(total, least_total_weight);
      size_t index = 0;
      for (const layout::Node& child : node.children()) {
        if (child.hidden) continue;
        // Numbered by the shown children alone: with the second of three hidden, one separator
        // with index 0 stands between the first and the third.
        if (index > 0) std::move(box).child(separator(*self.core, node, column, index - 1, gap));
        zoda::Div wrapper = zoda::div();
        zoda::StyleRefinement& s = wrapper.style();
        s.position = zoda::style::Position::Relative;
        s.display = zoda::style::Display::Flex;
        // Lets a child shrink below the size of its content. Set before sized(), which puts the
        // child's own minimum in its place.
        s.min_size.width = zoda::Length(px(0));
        s.min_size.height = zoda::Length(px(0));
        wrapper = sized(std::move(wrapper), child, column, total);
        std::move(box).child(std::move(wrapper).child(render_node(self, child, focus, frame, window, cx)));
        ++index;
      }
      break;
    }
    case Type::Stack: {
      box.style().flex_direction = zoda::style::FlexDirection::Column;
      // The active child if it is there and not hidden, otherwise the first one shown; a stack
      // with every child hidden draws an empty body.
      const layout::Node* current = nullptr;
      if (node.kind.active)
        for (const layout::Node& child : node.children())
          if (!child.hidden && child.id == *node.kind.active) {
            current = &child;
            break;
          }
      if (!current)
        for (const layout::Node& child : node.children())
          if (!child.hidden) {
            current = &child;
            break;
          }
      zoda::Div body = column_body();
      std::move(body).child(current ? render_node(self, *current, focus, frame, window, cx)
                                           : zoda::element::into_any(full_box()));
      if (node.kind.header) {
        StackHeader header = render_stack_header(self, node, *node.kind.header, current, window, cx);
        // The order of the two children is all that puts the header above or below; the column
        // direction set earlier does the rest.
        if (header.bottom) std::move(box).child(std::move(body)).child(std::move(header.element));
        else std::move(box).child(std::move(header.element)).child(std::move(body));
      } else {
        std::move(box).child(std::move(body));
      }
      break;
    }
    case Type::Block: {
      zoda::AnyElement content = render_block(self, node, focus, window, cx);
      const bool pane = std::holds_alternative<layout::Content::Terminal>(node.kind.content.value) ||
                        std::holds_alternative<layout::Content::Mod>(node.kind.content.value);
      // Only terminals and mods are framed. The block that shows the tab's tree is not, or its
      // panes would sit in a frame within a frame.
      if (frame && pane) {
        std::optional<zoda::AnyElement> header;
        if (frame->header) header.emplace(render_slot(self, node.id + "#frame", window, cx));
        content = frame_pane(node, *frame, focused, std::move(content), std::move(header), shows_opaque_terminal(self, node));
      }
      std::move(box).child(std::move(content));
      break;
    }
  }
  // Added after the content, so floats lie above it.
  for (const layout::Float& f : node.floating)
    if (!f.hidden) std::move(box).child(render_float(self, node, f, window, cx));
  if (node.kind.type == Type::Block) {
    // A header always shown above the pane is where its grip is grabbed.
    std::optional<float> header;
    if (frame && frame->header && frame->header->position.value_or("") != "bottom" &&
        frame->header->reveal.value_or("") != "hover")
      header = frame->header->height.value_or(30);
    if (std::optional<zoda::AnyElement> grip = pane_grip(self, node.id, header)) std::move(box).child(std::move(*grip));
  }
  return zoda::element::into_any(std::move(box));
}

// Chooses by content: a terminal, a mod's copy, the shown agent, and for what remains the active
// tab's tree, or a hint when there is no tab.
zoda::AnyElement render_block(MainWindow& self, const layout::Node& block, const FocusPath& focus,
                              zoda::Window& window, MainWindow::Context& cx) {
  AppWindow* core = self.core.get();
  const auto& content = block.kind.content.value;
  if (std::holds_alternative<layout::Content::Terminal>(content))
    return terminal_box(self, core ? core->pane_term(block.id) : nullptr, block.id, cx);
  if (std::holds_alternative<layout::Content::Mod>(content)) return render_slot(self, block.id, window, cx);
  if (std::holds_alternative<layout::Content::Agent>(content)) {
    std::optional<std::string> agent = core ? core->shown_agent() : std::nullopt;
    // An agent is found only through a core, so `core` is not null after this line.
    if (!agent) return hint_box("no agents yet. start claude, codex or pi in a terminal");
    // The empty pane name leaves out the press handler, so pressing the agent's box does not move
    // the pane focus from here.
    return terminal_box(self, core->agent_view(block.id, *agent), std::string(), cx);
  }
  // The shown tab's pane tree.
  if (core)
    if (const model::Tab* tab = core->model.active_tab()) {
      const layout::Node* shown = &tab->root;
      // A zoomed pane is drawn alone in place of the whole tree. If its id is no longer in the
      // tree, the root is shown instead.
      if (tab->zoomed && *tab->zoomed != tab->root.id)
        if (const layout::Node* zoomed = tab->root.find(*tab->zoomed)) shown = zoomed;
      return render_node(self, *shown, focus, pane_frame(*core), window, cx);
    }
  if (core)
    if (auto local = core->documents.find(""); local != core->documents.end()) {
      const mirror_sync::Slot& slot = local->second;
      // This machine's document is still on its way: the box stays empty, as it is too early to
      // say that no space is open. Once there is a reason or the slot is held, the hint may
      // appear.
      if (!slot.loaded && !slot.reason && !slot.held) return zoda::element::into_any(full_box());
    }
  std::optional<std::string> binding;
  // The first row for the command gives the key shown in the hint; with no such row the hint names
  // none.
  for (const keys::ListingRow& row : keys::listing())
    if (row.command == "space.new") {
      binding = row.keystroke;
      break;
    }
  return hint_box(no_space_hint(binding));
}

// Expects copy.view to be set, which render_slot checks. A view that is not there yet gives way to
// the text the mods report as pending, and with neither the box stays empty.
zoda::AnyElement copy_view_box(MainWindow& self, const Copy& copy, zoda::Div box) {
  // The mod's bindings match in its box, also while its view is still loading.
  std::move(box).key_context(std::string_view("Mod mod = " + copy.instance.name));
  if (self.joined->mods)
    if (std::optional<zoda::AnyView> view = self.joined->mods->script_view(*copy.view)) {
      if (copy.fits) {
        // A cached view takes the size its style gives; one as high as its content is laid out
        // with that content instead.
        box.style().size.height = zoda::Length::auto_();
        std::move(box).child(zoda::element::into_any_element(std::move(*view).into_element()));
      } else {
        // A copy draws its own description alone: it replays while the window renders around it,
        // until it is refreshed (a world slot it read changed, its state, the look).
        zoda::StyleRefinement style;
        stretch_full(style);
        std::move(box).child(zoda::element::into_any_element(std::move(*view).cached_self_contained(std::move(style))));
      }
    } else if (std::optional<std::string> waiting = self.joined->mods->pending(*copy.view)) {
      std::move(box).child(hint_box(std::move(*waiting)));
    }
  return zoda::element::into_any(std::move(box));
}

// An overlay as high as its content: its copy is drawn in full, for a cached view is laid out
// from the style it is given alone and would measure nothing.
zoda::AnyElement copy_view_fitted(MainWindow& self, const Copy& copy) {
  zoda::Div box = zoda::div();
  // Width alone is set; the height is left to the content.
  box.style().size.width = zoda::Length(relative(1.0f));
  std::move(box).key_context(std::string_view("Mod mod = " + copy.instance.name));
  if (self.joined->mods)
    if (std::optional<zoda::AnyView> view = self.joined->mods->script_view(*copy.view))
      std::move(box).child(std::move(*view).into_element());
  return zoda::element::into_any(std::move(box));
}

// Matched by the overlay's copy key, so the answer concerns the slot and not the mod: one mod may
// fit its content in one overlay and fill its box elsewhere.
bool fits_content(const AppWindow& core, std::string_view slot) {
  return std::ranges::any_of(core.overlays, [&](const Overlay& o) { return o.fit_content && o.copy_key == slot; });
}

// Draws the copy kept for a slot: a block's id, or an id followed by "#header" or "#frame".
// Without a core or a copy there is an empty box; a copy with a view draws it, and one without
// shows its load error.
zoda::AnyElement render_slot(MainWindow& self, std::string_view slot, zoda::Window&, MainWindow::Context&) {
  AppWindow* core = self.core.get();
  if (!core) return zoda::element::into_any(full_box());
  auto found = core->copies.find(std::string(slot));
  if (found == core->copies.end()) return zoda::element::into_any(full_box());
  const Copy& copy = found->second;
  if (copy.view) return fits_content(*core, slot) ? copy_view_fitted(self, copy) : copy_view_box(self, copy, full_box());
  // Only a copy that did not load shows why.
  zoda::element::Stateful<zoda::Div> box = zoda::div().id(zoda::SharedString("err-" + std::string(slot)));
  zoda::StyleRefinement& s = box.style();
  stretch_full(s);
  s.padding = {zoda::DefiniteLength(zoda::rems(0.5f)), zoda::DefiniteLength(zoda::rems(0.5f)),
               zoda::DefiniteLength(zoda::rems(0.5f)), zoda::DefiniteLength(zoda::rems(0.5f))};
  s.text.font_size = zoda::AbsoluteLength(zoda::rems(0.75f));
  s.text.color = color_of("blocked");
  std::string text = load_error_text(copy.instance.name, copy.error);
  // Folding is done for headers alone; in other slots the error keeps its line breaks.
  if (is_header_slot(slot)) {
    // A header is one line high: the whole text goes on that line, cut at its end, instead of
    // showing only its first line.
    s.padding.top = zoda::DefiniteLength(px(0));
    s.padding.bottom = zoda::DefiniteLength(px(0));
    s.display = zoda::style::Display::Flex;
    s.align_items = zoda::style::AlignItems::Center;
    s.overflow = {zoda::style::Overflow::Hidden, zoda::style::Overflow::Hidden};
    s.text.white_space = zoda::style::WhiteSpace::Nowrap;
    s.text.text_overflow = zoda::style::TextOverflow{zoda::style::TextOverflow::Kind::Truncate, zoda::SharedString("…")};
    // The line takes the box's width, so that it is cut with an ellipsis rather than clipped.
    zoda::Div line = zoda::div();
    zoda::StyleRefinement& l = line.style();
    l.size.width = zoda::Length(relative(1.0f));
    // Lets the line be narrower than its text, without which there would be nothing to cut.
    l.min_size.width = zoda::Length(px(0));
    std::move(line).child(zoda::SharedString(folded_to_one_line(text)));
    return zoda::element::into_any(std::move(box).child(std::move(line)));
  }
  // An error longer than the box can be scrolled; the id given to the box above is what its scroll
  // position is kept under.
  s.overflow.y = zoda::style::Overflow::Scroll;
  return zoda::element::into_any(std::move(box).child(zoda::SharedString(std::move(text))));
}

}  // namespace mirvo_app::window
