/*
 * Delivers framework events to script callbacks and turns key-context text into the framework's
 * form. Most listeners upgrade their weak runtime, call one dispatcher with the callback number
 * and drop the event when the upgrade fails. Pointer listeners also read the cell that a probe
 * fills at prepaint, so until then they see no bounds, and each decides what that means. Link
 * clicks take a callback route instead of the runtime.
 */
#include "kit/shell/materialize/handlers.h"

#include <string>
#include <vector>

#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/materialize/report.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::materialize {

namespace {

// A position is inside when origin <= position < origin + size on both axes.
bool contains(const Bounds& b, zoda::Point<zoda::Pixels> p) {
  // With an origin of 10 and a width of 20, x = 10 is inside and x = 30 is not, so two boxes that
  // touch never both contain a point.
  return p.x.value >= b.origin.x.value && p.x.value < b.origin.x.value + b.size.width.value &&
         p.y.value >= b.origin.y.value && p.y.value < b.origin.y.value + b.size.height.value;
}

// Null stands for both a missing cell and one not yet filled. The pointer leads into the cell
// itself, so it is meant for the current call and not for keeping.
const Bounds* known(const BoundsCell& cell) { return cell && cell->has_value() ? &**cell : nullptr; }

// Down and up events have the same field names, so one template serves both. The upgraded
// reference lives until the dispatcher returns, which keeps the runtime alive while the script
// runs.
template <class Event>
void press(const WeakRuntime& runtime, CallbackId callback, const Event& event, const Bounds* bounds,
           zoda::Window& window, zoda::App& app) {
  zoda::Rc<ShellRuntime> rt = runtime.upgrade();
  if (!rt) return;
  rt->dispatch_mouse_button(callback, event.button, event.click_count, event.modifiers, bounds, event.position, window,
                            app);
}

// The key-context text as the framework's context, or why it is not one: identifiers and
// `key=value` pairs, each side a run the framework reads whole.
std::expected<zoda::KeyContext, std::string> parse_key_context(std::string_view text) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // The words and `=` signs, in order.
  std::vector<std::string_view> tokens;
  // Each branch moves `i` forward, so the loop ends. The text `mode=insert Editor` gives four
  // tokens: `mode`, `=`, `insert`, `Editor`.
  for (size_t i = 0; i < text.size();) {
    if (is_space(text[i])) {
      ++i;
    } else if (text[i] == '=') {
      tokens.push_back(text.substr(i, 1));
      ++i;
    } else {
      size_t end = i;
      while (end < text.size() && !is_space(text[end]) && text[end] != '=') ++end;
      tokens.push_back(text.substr(i, end - i));
      i = end;
    }
  }
  zoda::KeyContext context;
  for (size_t i = 0; i < tokens.size(); ++i) {
    // A pair consumes its own sign, so a sign met here has no key before it. In `a=b=c` the pair
    // takes the first three tokens and the second `=` is refused.
    if (tokens[i] == "=") return std::unexpected(std::string("expected a key before `=`"));
    if (i + 1 < tokens.size() && tokens[i + 1] == "=") {
      // Both `a=` and `a==b` stop here: the first has no third token, and in the second that token
      // is another sign.
      if (i + 2 >= tokens.size() || tokens[i + 2] == "=") return std::unexpected(fmt::format("expected a value after `{} =`", tokens[i]));
      context.set(tokens[i], tokens[i + 2]);
      // Skips the sign and the value; the loop's own step then moves past the key.
      i += 2;
    } else {
      context.add(tokens[i]);
    }
  }
  // A character the framework cannot read in a key would be skipped there: refused here.
  if (!(zoda::KeyContext::try_from(text) == context)) return std::unexpected(std::string("unexpected character in a key"));
  return context;
}

}  // namespace

zoda::AnyElement bounds_probe(BoundsCell cell) {
  // The closure shares the cell with the listeners and writes through it unchecked, so the caller
  // must pass a cell that exists.
  return dedo_rive::element_ext::prepaint_probe([cell = std::move(cell)](Bounds bounds, zoda::Window&, zoda::App&) {
    *cell = bounds;
  });
}

void dispatch_mouse_button(const WeakRuntime& runtime, CallbackId callback, const zoda::MouseDownEvent& event,
                           const Bounds* bounds, zoda::Window& window, zoda::App& app) {
  press(runtime, callback, event, bounds, window, app);
}
void dispatch_mouse_button(const WeakRuntime& runtime, CallbackId callback, const zoda::MouseUpEvent& event,
                           const Bounds* bounds, zoda::Window& window, zoda::App& app) {
  press(runtime, callback, event, bounds, window, app);
}

void OnFileDrop::operator()(const zoda::ExternalPaths& paths, zoda::Window& window, zoda::App& app) const {
  if (zoda::Rc<ShellRuntime> rt = runtime.upgrade()) rt->dispatch_file_drop(callback, paths.paths, window, app);
}

void OnKeyDown::operator()(const zoda::KeyDownEvent& event, zoda::Window& window, zoda::App& app) const {
  if (zoda::Rc<ShellRuntime> rt = runtime.upgrade()) rt->dispatch_key(callback, event.keystroke, event.is_held, window, app);
}

void OnKeyUp::operator()(const zoda::KeyUpEvent& event, zoda::Window& window, zoda::App& app) const {
  // Releases share the dispatcher of presses. They have no held state, so the flag is passed empty
  // rather than false.
  if (zoda::Rc<ShellRuntime> rt = runtime.upgrade()) rt->dispatch_key(callback, event.keystroke, std::nullopt, window, app);
}

void OnModifiersChanged::operator()(const zoda::ModifiersChangedEvent& event, zoda::Window& window,
                                    zoda::App& app) const {
  if (zoda::Rc<ShellRuntime> rt = runtime.upgrade()) rt->dispatch_modifiers_changed(callback, event, window, app);
}

void OnClick::operator()(const zoda::ClickEvent& click, zoda::Window& window, zoda::App& app) const {
  if (zoda::Rc<ShellRuntime> rt = runtime.upgrade()) rt->dispatch_click(callback, click, window, app);
}

void OnChange::operator()(bool value, zoda::Window& window, zoda::App& app) const {
  if (zoda::Rc<ShellRuntime> rt = runtime.upgrade()) rt->dispatch_change(callback, value, window, app);
}

void OnLinkClick::operator()(std::string_view url, const zoda::ClickEvent&, zoda::Window& window, zoda::App& app) const {
  // The address is copied into a string because the box must own its text, while `url` is only a
  // view. Without a route the click does nothing.
  if (route) route->emit(zoda::Box::make<std::string>(std::string(url)), window, app);
}

void OnHover::operator()(bool hovered, zoda::Window& window, zoda::App& app) const {
  if (!hovered) {
    // Only an exit is tested, and only against known bounds; before the first prepaint it is
    // delivered as it comes.
    if (const Bounds* bounds = known(cell); bounds && contains(*bounds, window.mouse_position())) return;
  }
  if (zoda::Rc<ShellRuntime> rt = runtime.upgrade()) rt->dispatch_change(callback, hovered, window, app);
}

void OnMouseDown::operator()(const zoda::MouseDownEvent& event, zoda::Window& window, zoda::App& app) const {
  // A press before the first prepaint is still delivered, with null bounds.
  press(runtime, callback, event, known(cell), window, app);
}

void OnMouseUp::operator()(const zoda::MouseUpEvent& event, zoda::Window& window, zoda::App& app) const {
  press(runtime, callback, event, known(cell), window, app);
}

void OnScrollWheel::operator()(const zoda::ScrollWheelEvent& event, zoda::Window& window, zoda::App& app) const {
  if (zoda::Rc<ShellRuntime> rt = runtime.upgrade())
    rt->dispatch_scroll_wheel(callback, event, known(cell), window.line_height(), window, app);
}

void OnMouseMove::operator()(const zoda::MouseMoveEvent& event, zoda::Window& window, zoda::App& app) const {
  const Bounds* bounds = known(cell);
  // The move dispatcher takes its bounds by reference, so there is nothing to pass until the cell
  // is filled.
  if (!bounds) return;
  if (zoda::Rc<ShellRuntime> rt = runtime.upgrade()) rt->dispatch_mouse_move(callback, event, *bounds, window, app);
}

void OnShellAction::operator()(const action::ShellAction& action, zoda::Window& window, zoda::App& app) const {
  for (const auto& [name, callback] : entries) {
    if (name != action.action) continue;
    if (zoda::Rc<ShellRuntime> rt = runtime.upgrade()) rt->dispatch_action(callback, name, window, app);
    // The action counts as handled once a name matches, even if the runtime is gone. Later entries
    // of the same name are not reached.
    return;
  }
  app.propagate();
}

std::optional<zoda::KeyContext> key_context_of(const Behavior& behavior) {
  if (!behavior.key_context) return std::nullopt;
  std::string_view text = *behavior.key_context;
  auto parsed = parse_key_context(text);
  if (!parsed) {
    // The bad text is reported and the node is built without a context, so its other handlers
    // still work.
    error(TARGET, "`key_context(\"{}\")` is not a valid key context: {}", text, parsed.error());
    return std::nullopt;
  }
  return std::move(*parsed);
}

}  // namespace rizi_vivuz::materialize
