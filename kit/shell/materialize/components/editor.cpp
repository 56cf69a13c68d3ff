/*
 * Draws a retained editor state inside the kit's input frame. The handle in the node is resolved
 * to its state on behalf of the asking application, and a handle that finds none is logged and
 * drawn as an empty div. Styles are laid down in order, from frame defaults and fonts to the
 * script's base style, before children and editor are added.
 */
#include "kit/shell/materialize/components/editor.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "kit/base/input/editor/editor_element.h"
#include "kit/base/input/input_base.h"
#include "kit/base/theme/theme.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/materialize/components/text_frame.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/materialize/state.h"
#include "kit/shell/materialize/warnings.h"
#include "kit/shell/value.h"
#include "zoda/elements/div_element.h"

namespace rizi_vivuz::materialize::components::editor {

zoda::AnyElement editor(const RenderContext& cx, NodeParts& parts) {
  const Resolved& r = parts.resolved;
  warn_unhonoured_a11y(r.behavior, "Editor", {});
  const auto* entity = std::get_if<spec::EntityHandle>(&parts.component.payload);
  const uint64_t handle = entity ? entity->handle : 0;
  entities::EntityStore& store = cx.runtime()->entity_store();
  std::optional<zoda::Entity<entities::EditorState>> state = store.editor(handle, cx.drawing.asker);
  if (!state) {
    error(EDITOR_TARGET, "editor handle {} is no longer live", handle);
    return zoda::element::into_any_element(zoda::div());
  }

  const auto& typography = dedo_rive::theme::Theme::global(cx.app).tokens.typography;
  auto [family, size] = store.editor_font(handle, cx.drawing.asker);
  // The handle is part of the frame's id, so two editors in one window keep separate ids.
  dedo_rive::input::InputBase frame("rizi-vivuz-editor", handle);
  zoda::StyleRefinement& s = frame.style();
  s.size.width = zoda::Length::fraction(1.0f);
  s.size.height = zoda::Length::fraction(1.0f);
  // A flex item does not shrink below its content by default; a zero minimum lets a long text fit
  // the height it is given.
  s.min_size.height = zoda::Length(zoda::px(0));
  s.align_items = zoda::style::AlignItems::FlexStart;
  s.text.font_family = family ? zoda::SharedString(*family) : typography.mono;
  // A size from the state's options is multiplied by the pixel scale: 14 at a scale of 1.5 becomes
  // 21 px. Without one, the theme's own size is used unscaled.
  s.text.font_size = size ? zoda::AbsoluteLength(zoda::px(*size * value::pixel_scale()))
                          : zoda::AbsoluteLength(typography.mono_md.size);
  text_frame::focus_on_press(frame, *state);
  s.refine(r.base);
  for (zoda::AnyElement& child : parts.children) frame.children_list().emplace_back(std::move(child));
  with_active_and_focus(with_hover(frame, r.states), r.states);
  // Added last, after the script's children. The state is moved here, so every other use of it has
  // to come earlier.
  frame.children_list().emplace_back(
      zoda::element::into_any_element(dedo_rive::input::Editor(std::move(*state)).into_element()));
  return zoda::element::into_any_element(std::move(frame).render(cx.window, cx.app));
}

}  // namespace rizi_vivuz::materialize::components::editor
