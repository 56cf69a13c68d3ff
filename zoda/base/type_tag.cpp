#include "zoda/base/type_tag.h"

// Fatal texts name types through type_name_v, so its spelling is part of their contract.
namespace mirvo_app::terminal {
class TerminalView;
}
namespace zoda::view {
class AnyView;
template <class V>
class ViewElement;
}  // namespace zoda::view

static_assert(zoda::type_name_v<mirvo_app::terminal::TerminalView> == "mirvo_app::terminal::TerminalView");
static_assert(zoda::type_name_v<zoda::view::ViewElement<zoda::view::AnyView>> ==
              "zoda::view::ViewElement<zoda::view::AnyView>");
static_assert(zoda::type_name_v<int> == "int");
