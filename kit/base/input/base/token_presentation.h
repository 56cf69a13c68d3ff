// How a field presents its inline tokens: a custom chip renderer, the click and hover callbacks,
// and the switch that turns tokens off. The field builders (`Input`, `Textarea`) fill it and move
// it into the state at each of their renders.
#pragma once

#include <optional>

#include "kit/base/input/base/token_events.h"
#include "zoda/base/callback.h"
#include "zoda/base/rc.h"
#include "zoda/fwd.h"

namespace zoda::element::any_element {
class AnyElement;
}

namespace dedo_rive::input {

// The chip's content for one token.
using TokenRenderer = zoda::Callback<zoda::element::any_element::AnyElement(const InlineTokenContext&, zoda::Window&,
                                                                            zoda::App&)>;
using TokenClickHandler = zoda::Callback<void(const InlineTokenClickEvent&, zoda::Window&, zoda::App&)>;
using TokenHoverHandler = zoda::Callback<void(const InlineTokenHoverEvent&, zoda::Window&, zoda::App&)>;

struct InlineTokenPresentation {
  // Shared: a frame's builder hands the same handler to the state and the chips it draws.
  std::optional<zoda::Rc<TokenRenderer>> renderer;
  std::optional<zoda::Rc<TokenClickHandler>> on_click;
  std::optional<zoda::Rc<TokenHoverHandler>> on_hover;
  // Turns inline tokens off for the field: no token edits, no hover or activation.
  bool tokens_unsupported = false;
};

}  // namespace dedo_rive::input
