/*
 * Decides what a click on a link does and builds a click event from a bare mouse-up.
 * handle_link_click tests for a handler first, then the button, then the scheme, so a view with
 * its own handler receives every click and URL unfiltered. Without one, a click that fails either
 * test ends there, and the rest go to app.open_url.
 */
#include "kit/base/text/link_click.h"

#include <string>

#include "support/log.h"
#include "zoda/app/app.h"
#include "zoda/elements/interactivity.h"

namespace dedo_rive::text::link_click {

namespace {

constexpr std::string_view kLogTarget = "dedo_rive::text_view";

bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// A primary or middle mouse click, or a click from the keyboard.
bool opens(const zoda::ClickEvent& click) {
  const zoda::element::interactivity::MouseClick* mouse = click.mouse();
  if (!mouse) return true;
  return mouse->up.button == zoda::MouseButton::Left || mouse->up.button == zoda::MouseButton::Middle;
}

}  // namespace

zoda::ClickEvent click_of(const zoda::MouseUpEvent& up) {
  // A mouse-up carries no press, so the press half is filled from the release; both halves then
  // report the same button and position.
  zoda::element::interactivity::MouseClick mouse;
  mouse.down.button = up.button;
  mouse.down.position = up.position;
  mouse.down.modifiers = up.modifiers;
  mouse.down.click_count = up.click_count;
  mouse.up = up;
  zoda::ClickEvent click;
  click.click = mouse;
  return click;
}

bool opens_without_handler(std::string_view url) {
  return starts_with_ascii_nocase(url, "http://") || starts_with_ascii_nocase(url, "https://") ||
         starts_with_ascii_nocase(url, "mailto:");
}

void handle_link_click(const LinkClickFn& on_link_click, std::string_view url, const zoda::ClickEvent& click,
                       zoda::Window& window, zoda::App& app) {
  if (on_link_click) {
    (*on_link_click)(url, click, window, app);
    return;
  }
  if (!opens(click)) return;
  if (!opens_without_handler(url)) {
    if (support::log::enabled(support::log::Level::Debug, kLogTarget))
      support::log::emit(support::log::Level::Debug, kLogTarget,
                         "link not opened: only http, https and mailto links open without a handler");
    return;
  }
  app.open_url(std::string(url));
}

}  // namespace dedo_rive::text::link_click
