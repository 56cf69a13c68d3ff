// What a click on a link in a text view does: the view's own handler when it has one, else the
// system opener for a primary or middle click (or a keyboard click). Links open through the
// opener only with the schemes a document may safely name (http, https, mailto): a link's text
// need not show its target, so other schemes in mod or agent content are left alone.
#pragma once

#include <string_view>

#include "kit/base/text/document.h"

namespace zoda::platform::input {
struct MouseUpEvent;
}

namespace dedo_rive::text::link_click {

using LinkClickFn = decltype(document::NodeContext::on_link_click);

void handle_link_click(const LinkClickFn& on_link_click, std::string_view url,
                       const zoda::element::interactivity::ClickEvent& click, zoda::Window& window, zoda::App& app);

// Whether the opener may be handed `url` without a handler of the view's own.
bool opens_without_handler(std::string_view url);

// The click a mouse-up on a link stands for.
zoda::element::interactivity::ClickEvent click_of(const zoda::platform::input::MouseUpEvent& up);

}  // namespace dedo_rive::text::link_click

namespace dedo_rive::text {
using link_click::handle_link_click;
using link_click::LinkClickFn;
}  // namespace dedo_rive::text
