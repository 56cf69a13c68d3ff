// The text state's render: its style resolved against the theme, a requested re-highlight, and
// the root container that holds the focus, the key context, the listeners and the text element.
#include <utility>

#include "kit/base/input/base/action_routing.h"
#include "kit/base/input/base/editor_scrollbar.h"
#include "kit/base/input/base/state.h"
#include "kit/base/input/base/text_element.h"
#include "kit/base/input/editor/display_map/display_map.h"
#include "kit/base/theme/theme.h"
#include "zoda/app/app.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/window.h"

namespace dedo_rive::input {

template <class M>
zoda::AnyElement InputBaseState<M>::render(zoda::Window& window, Context& cx) {
  // 1. The style, resolved against the theme at every render, so theme changes show at once.
  editor_style = base_editor_style.resolved(theme::Theme::global(cx.app()).tokens.colors);

  // 2. The children hold the entity; listeners hold it weakly.
  zoda::Entity<InputBaseState> self = cx.entity();

  // 3. A requested re-highlight: the highlighter, the fold candidates, the rows.
  if (rehighlight_pending) {
    layout_mode.update_highlighter(HighlightUpdate{{0, 0}, &text, &text, 0, false}, true, window, cx.app());
    if (CodeEditorLayout* editor = layout_mode.editor_mut(); editor && editor->folding) {
      std::shared_ptr<HighlighterCell> cell = editor->highlighter;
      HighlighterCell::Borrow slot = cell->borrow_mut();
      DisplayMap* map = display_map ? display_map->layout_map() : nullptr;
      if (*slot && map) {
        map->folds().set_candidates((*slot)->fold_ranges());
        map->sync_folds();
      }
    }
    Kind::refresh_language_features(*this, window, cx);
    rehighlight_pending = false;
  }

  // 4. The root: the focus target and the key context of the field's bindings.
  auto root = zoda::div()
                  .id(zoda::ElementId("input-state"))
                  .key_context(Kind::code_editor ? "Input mode=editor" : "Input")
                  .track_focus(focus_handle);

  // 5. The action listeners of the mode.
  (void)install_action_listeners(root.interactivity(), self, *this);

  // 6. The pointer over the field: both buttons' presses and releases, moves and the wheel.
  const auto press = [](InputBaseState& s, const zoda::MouseDownEvent& e, zoda::Window& w, Context& scx) {
    s.on_mouse_down(e, w, scx);
  };
  const auto release = [](InputBaseState& s, const zoda::MouseUpEvent& e, zoda::Window& w, Context& scx) {
    s.on_mouse_up(e, w, scx);
  };
  std::move(root)
      .on_mouse_down(zoda::MouseButton::Left, cx.template listener<zoda::MouseDownEvent>(press))
      .on_mouse_down(zoda::MouseButton::Right, cx.template listener<zoda::MouseDownEvent>(press))
      .on_mouse_up(zoda::MouseButton::Left, cx.template listener<zoda::MouseUpEvent>(release))
      .on_mouse_up(zoda::MouseButton::Right, cx.template listener<zoda::MouseUpEvent>(release))
      .on_mouse_move(cx.template listener<zoda::MouseMoveEvent>(
          [](InputBaseState& s, const zoda::MouseMoveEvent& e, zoda::Window& w, Context& scx) {
            s.on_mouse_move(e, w, scx);
          }))
      .on_scroll_wheel(cx.template listener<zoda::ScrollWheelEvent>(
          [](InputBaseState& s, const zoda::ScrollWheelEvent& e, zoda::Window& w, Context& scx) {
            (void)s.on_scroll_wheel(e, w, scx);
          }));

  // 7. Multi-line fields render again when a modifier changes, to pick the pointer shape.
  constexpr bool multi_line = !Kind::single_line;
  if (multi_line && !disabled) {
    std::move(root).on_modifiers_changed(
        cx.template listener<zoda::ModifiersChangedEvent>(
            [](InputBaseState&, const zoda::ModifiersChangedEvent&, zoda::Window&, Context& scx) { scx.notify(); }));
  }

  // 8. The container.
  if constexpr (Kind::single_line) {
    std::move(root).flex().items_center().flex_1().min_h_full().overflow_x_hidden();
    if (!disabled) std::move(root).cursor_text();
  } else {
    std::move(root).flex_1().h_full().overflow_x_hidden();
    root.style().padding.top = zoda::DefiniteLength(zoda::Pixels(text_padding.top));
    root.style().padding.right = zoda::DefiniteLength(zoda::Pixels(text_padding.right));
    root.style().padding.bottom = zoda::DefiniteLength(zoda::Pixels(text_padding.bottom));
    root.style().padding.left = zoda::DefiniteLength(zoda::Pixels(text_padding.left));
    if (!disabled) {
      if (window.modifiers().alt)
        std::move(root).cursor_crosshair();
      else
        std::move(root).cursor_text();
    }
  }

  // 9. The text element; in the multi-line fields the editor scrollbar follows it.
  std::move(root).child(TextElement<M>(self, placeholder_text));
  if constexpr (multi_line) std::move(root).child(EditorScrollbar<M>(self));
  return zoda::element::into_any_element(std::move(root));
}

template zoda::AnyElement InputBaseState<InputMode>::render(zoda::Window&, InputBaseState<InputMode>::Context&);
template zoda::AnyElement InputBaseState<TextareaMode>::render(zoda::Window&, InputBaseState<TextareaMode>::Context&);
template zoda::AnyElement InputBaseState<EditorMode>::render(zoda::Window&, InputBaseState<EditorMode>::Context&);

}  // namespace dedo_rive::input
