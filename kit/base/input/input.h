// `Input` and `Textarea`: the builders that put a single-line or a text-area state on screen for
// one frame. They carry the field's inline-token presentation (a chip renderer, the click and
// hover callbacks) into the state when they render, then let the state's own view draw it.
//
//   Input(state).on_token_click([](const InlineTokenClickEvent& e, Window&, App&) { ... })
//
// The state keeps the presentation of the builder that rendered last: a builder that sets no
// callback removes the ones of the previous frame. UI thread only.
#pragma once

#include <memory>
#include <utility>

#include "kit/base/input/base/token_presentation.h"
#include "zoda/app/entity_map.h"
#include "kit/base/input/base/state_fwd.h"
#include "zoda/fwd.h"

namespace dedo_rive::input {


template <class M>
class FieldBuilder {
 public:
  using State = InputBaseState<M>;

  explicit FieldBuilder(const zoda::Entity<State>& state) : state_(state) {}
  FieldBuilder(FieldBuilder&&) noexcept = default;
  FieldBuilder& operator=(FieldBuilder&&) noexcept = default;

  // Each replaces an earlier value of its slot and leaves the others.
  template <class F>
  FieldBuilder&& token(F renderer) && {
    presentation_.renderer = std::make_shared<const TokenRenderer::element_type>(std::move(renderer));
    return std::move(*this);
  }
  template <class F>
  FieldBuilder&& on_token_click(F handler) && {
    presentation_.on_click = std::make_shared<const TokenClickHandler::element_type>(std::move(handler));
    return std::move(*this);
  }
  template <class F>
  FieldBuilder&& on_token_hover(F handler) && {
    presentation_.on_hover = std::make_shared<const TokenHoverHandler::element_type>(std::move(handler));
    return std::move(*this);
  }

  const zoda::Entity<State>& state() const { return state_; }
  const InlineTokenPresentation& token_presentation() const { return presentation_; }

  // Hands the presentation to the state (without notifying) and answers the state's view.
  zoda::Entity<State> render(zoda::Window& window, zoda::App& app) &&;

 private:
  zoda::Entity<State> state_;
  InlineTokenPresentation presentation_;
};

extern template class FieldBuilder<InputMode>;
extern template class FieldBuilder<TextareaMode>;

using Input = FieldBuilder<InputMode>;
using Textarea = FieldBuilder<TextareaMode>;

}  // namespace dedo_rive::input

namespace dedo_rive {
using input::Input;
using input::Textarea;
}  // namespace dedo_rive
