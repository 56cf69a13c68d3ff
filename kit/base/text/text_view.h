// `TextView`: a Markdown or HTML document drawn in a window. The element is built anew every
// frame from its options; what lasts is a `TextViewState` kept as keyed window state under the
// element id followed by "/state", which parses the text and renders the blocks. The element
// hands its options to the state, clamps the height to whole lines when asked, adds a scrollbar
// when the view scrolls, and takes part in the window text selection through the state's
// selection adapter. A focused view copies the window selection (ctrl-c) and selects all of
// itself (ctrl-a).
//
//   TextView::markdown("reply", text).scrollable(true).on_link_click(open_in_app)
//
// UI thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include "kit/base/text/link_click.h"
#include "kit/base/text/state.h"
#include "kit/base/text/stream_fade.h"
#include "kit/base/text/style.h"
#include "kit/base/text_selection/participant.h"
#include "zoda/element/any_element.h"
#include "zoda/element/drawable.h"

namespace dedo_rive::text::text_view {

using zoda::Bounds;
using zoda::Pixels;

using RevealFn = zoda::Rc<zoda::Callback<void(Bounds<Pixels>, zoda::Window&, zoda::App&)>>;

class TextView : public zoda::element::ElementDefaults {
 public:
  struct LayoutState {
    zoda::Entity<state::TextViewState> state;
    zoda::AnyElement child;
    std::optional<size_t> max_lines;  // effective
  };
  struct PrepaintState {
    std::vector<text_selection::TextSelectionHandle::HandlePrepaint> touch_handles;
    zoda::Hitbox hitbox;
    bool clip = false;
    Pixels clip_bottom;
  };
  using RequestLayoutState = LayoutState;

  static TextView markdown(zoda::SharedString id, zoda::SharedString text);
  static TextView html(zoda::SharedString id, zoda::SharedString text);

  TextView&& style(TextViewStyle style) &&;
  TextView&& on_link_click(LinkClickFn callback) &&;
  TextView&& image_source(state::ImageSourceFn callback) &&;

  // The refinement of the outermost element.
  zoda::StyleRefinement& style_refinement() { return refinement_; }

  std::optional<size_t> max_lines;
  std::optional<stream_fade::TextViewMotion> motion;
  std::shared_ptr<const MarkdownExtensions> extensions = std::make_shared<const MarkdownExtensions>();
  std::optional<zoda::Entity<state::TextViewState>> state;
  state::CodeBlockActions code_block_actions;
  state::CodeHighlighter code_highlighter;
  state::RenderHook render_hook;
  std::optional<RevealFn> on_reveal;
  bool selectable = true;
  bool copy_as_markdown = false;
  bool scrollable = false;

  std::optional<zoda::ElementId> id() const { return id_; }
  std::pair<zoda::LayoutId, LayoutState> request_layout(const zoda::GlobalElementId*,
                                                        const zoda::inspector::InspectorElementId*,
                                                        zoda::Window& window, zoda::App& app);
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                         Bounds<Pixels> bounds, LayoutState& layout, zoda::Window& window, zoda::App& app);
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels> bounds,
             LayoutState& layout, PrepaintState& prepaint, zoda::Window& window, zoda::App& app);

 private:
  TextView(zoda::SharedString id, zoda::SharedString text, bool is_html);

  zoda::ElementId id_;
  zoda::SharedString id_text_;
  std::optional<zoda::SharedString> text_;
  std::optional<TextViewStyle> style_;
  LinkClickFn on_link_click_;
  state::ImageSourceFn image_source_;
  zoda::StyleRefinement refinement_;
  bool is_html_ = false;
};

// Where a clamped view cuts its content: the top of the line the view's bottom `bottom` cuts,
// found from the laid-out spans of lines; none when no line is cut.
std::optional<Pixels> clip_line(const std::vector<state::LineSpan>& spans, Pixels bottom);

// The text view's key bindings, installed once by the kit's start-up: copy and select-all in the
// key context "TextView".
void init(zoda::App& app);

}  // namespace dedo_rive::text::text_view

namespace dedo_rive::text {
using text_view::TextView;
}  // namespace dedo_rive::text
