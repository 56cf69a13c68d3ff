// The misuse warnings: a node asked a component for something it cannot do. None of them is an
// error: the element is built without the offending part, and the warning names the component
// and the remedy. They change nothing and never fail.
#pragma once

#include <span>
#include <string_view>
#include <utility>

#include "kit/shell/materialize/behavior.h"
#include "zoda/style/style.h"

namespace rizi_vivuz::materialize {

// An `id` on a component identified by the id given to its constructor.
void warn_ignored_key(const Behavior& behavior, std::string_view component);
// Each (method, given) entry whose flag is set names a method the kit's component lacks.
void warn_unsupported(std::string_view component, std::span<const std::pair<std::string_view, bool>> methods);
// Each slot left after the component took the slots it reads.
void warn_unread_slots(std::span<const std::pair<std::string_view, uint32_t>> remaining, std::string_view component);
// The focus and accessibility methods the node recorded that `honoured` does not name.
void warn_unhonoured_a11y(const Behavior& behavior, std::string_view component,
                          std::span<const std::string_view> honoured);
// Styles, state styles or ordinary children on a component without a box of its own.
void warn_without_surface(std::string_view component, const zoda::StyleRefinement& base, const StateStyles& states,
                          size_t children);

}  // namespace rizi_vivuz::materialize
