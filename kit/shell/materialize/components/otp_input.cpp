/*
 * Draws a one-time-code field as a row of boxes computed afresh from a retained state. `otp_input`
 * finds the state by the handle in the node's payload, reads its text, length, focus and blink
 * phase, and asks `cell_content` what each box shows. The text is split into code points first, so
 * that one character fills one box whatever its byte length, and a shown character is encoded back
 * to UTF-8. The caret and empty markers share the `char32_t` result and are sorted out before that
 * encoding.
 */
#include "kit/shell/materialize/components/otp_input.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "kit/base/otp_input/otp_input.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/materialize/state.h"
#include "kit/shell/materialize/thread_state.h"
#include "kit/shell/materialize/warnings.h"
#include "zoda/app/app.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::materialize::components::otp_input {

namespace {

using dedo_rive::OtpState;

// The code points of a UTF-8 text; a byte that starts no valid sequence counts as one character.
std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone picks the length; a stray continuation byte (0x80 to 0xBF) falls through
    // to 1.
    size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // A sequence cut off by the end of the text is taken byte by byte, which keeps `text[i + k]`
    // in range.
    if (i + n > text.size()) n = 1;
    // The mask drops the length bits of the lead: for C3 A9, n is 2, 0xC3 & 0x1F gives 3, and (3
    // << 6) | 0x29 gives 0xE9.
    char32_t c = n == 1 ? lead : lead & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += n;
  }
  return out;
}

// Encodes one code point; the bullet 0x2022 becomes E2 80 A2. CARET and EMPTY must not get here:
// 0x110000 would give F4 90 80 80, which is not valid UTF-8.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
  return out;
}

}  // namespace

char32_t cell_content(std::u32string_view value, size_t index, bool masked, bool active, size_t caret_index,
                      bool caret_visible) {
  // The value is tested first, so a full input shows its last character there and no caret,
  // although that cell is the caret cell.
  if (index < value.size()) return masked ? BULLET : value[index];
  if (active && caret_visible && index == caret_index) return CARET;
  return EMPTY;
}

zoda::AnyElement otp_input(const RenderContext& cx, NodeParts& parts) {
  const Resolved& r = parts.resolved;
  const Behavior& b = r.behavior;
  warn_ignored_key(b, "OtpInput");
  warn_unhonoured_a11y(b, "OtpInput", {});
  const std::pair<std::string_view, bool> unsupported[] = {{"on_click", b.on_click.has_value()},
                                                           {"accessibility_label", b.accessibility_label.has_value()}};
  warn_unsupported("OtpInput", unsupported);
  if (b.on_change)
    warn(OTP_TARGET, "`on_change` is not an OtpInput method: the code is reported by the state it lives in. Subscribe "
                     "with `state.on(\"change\", ...)` for edits or `state.on(\"complete\", ...)` for a full code");
  const auto* entity = std::get_if<spec::EntityHandle>(&parts.component.payload);
  const uint64_t handle = entity ? entity->handle : 0;
  std::optional<zoda::Entity<OtpState>> state = cx.runtime()->entity_store().otp(handle, cx.drawing.asker);
  if (!state) {
    error(OTP_TARGET, "otp handle {} is no longer live", handle);
    return zoda::element::into_any_element(zoda::div());
  }
  if (r.states.any())
    warn(OTP_TARGET, "state styles on an OtpInput are ignored: it is not an interactive element, and its cells are the "
                     "shell's rather than the script's. Put a hover on the element around it, and use "
                     "`cell_active_style` for the cell taking the next digit");
  if (!b.cell_style)
    warn(OTP_TARGET, "this OtpInput has no `cell_style`, so its cells have no size, no border and no background: it "
                     "draws nothing at all. Declare one with `cell_style((cell) => cell.size(40)...)`");

  // The view id is packed into 64 bits, low half first: 0x0000000200000005 is unpacked as {5, 2}.
  if (DRAWING_VIEW)
    cx.runtime()->entity_store().redraw_otp_with(handle, zoda::EntityId{uint32_t(*DRAWING_VIEW), uint32_t(*DRAWING_VIEW >> 32)}, cx.app,
                                                 cx.drawing.asker);
  const OtpState& s = state->read(cx.app);
  const std::u32string value = code_points(s.value().view());
  const size_t length = s.length();
  const bool masked = s.masked();
  const bool caret_visible = s.cursor_visible(cx.app);
  const bool active = !b.disabled && cx.window.focused_id() == s.focus_handle().id();
  // The first empty cell, or the last cell once the input is full: with six cells, two characters
  // give 2 and six give 5. The zero test keeps `length - 1` from wrapping around.
  const size_t caret_index = length == 0 ? 0 : std::min(length - 1, value.size());

  Children cells;
  for (size_t i = 0; i < length; ++i) {
    zoda::Div cell = zoda::div();
    if (b.cell_style) cell.style().refine(*b.cell_style);
    // Refined second, so that the active style wins over `cell_style` where both set a field.
    if (active && i == caret_index && b.cell_active_style) cell.style().refine(*b.cell_active_style);
    // No cell index is captured: a press on any cell focuses the input as a whole. The weak handle
    // does not keep the state alive, and a press after its release does nothing.
    cell.interactivity().on_mouse_down(
        zoda::MouseButton::Left, [weak = state->downgrade()](const zoda::MouseDownEvent&, zoda::Window& w, zoda::App& a) {
          std::optional<zoda::Entity<OtpState>> live = weak.upgrade();
          if (!live) return;
          // Handled: the shell root's press on its background would take the focus away again.
          w.prevent_default();
          live->read(a).focus(w, a);
        });
    const char32_t content = cell_content(value, i, masked, active, caret_index, caret_visible);
    if (content == CARET) {
      // Without a `caret_style` the caret cell stays blank in both blink phases.
      if (b.caret_style) {
        zoda::Div caret = zoda::div();
        caret.style().refine(*b.caret_style);
        cell.children_list().emplace_back(zoda::element::into_any_element(std::move(caret)));
      }
    } else if (content != EMPTY) {
      cell.children_list().emplace_back(zoda::element::into_any_element(zoda::SharedString(utf8(content))));
    }
    cells.emplace_back(zoda::element::into_any_element(std::move(cell)));
  }
  for (zoda::AnyElement& child : parts.children) cells.emplace_back(std::move(child));
  return finish(dedo_rive::OtpInput(*state).disabled(b.disabled), r.base, std::move(cells));
}

}  // namespace rizi_vivuz::materialize::components::otp_input
