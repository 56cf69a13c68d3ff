// `Link`: a control that announces the link role and activates on a click. A link opens
// nothing by itself: a click first hands `href` to the opener (when both are set), then calls
// `on_activate` (when set); with neither it registers no click. It keeps its focus handle under
// its id and is a Tab stop unless disabled; a disabled link swallows left presses.
//
//   Link("docs").href("https://example.org/docs").open_with(open_url).child("Documentation")
//
// Built while a frame renders and consumed by its render. UI thread only.
#pragma once

#include <optional>
#include <source_location>
#include <utility>

#include "kit/base/button/control.h"

namespace dedo_rive::link {

using control::ClickCallback;
using control::StateStyle;
using zoda::SharedString;

// Told the URL to open: (href, click event, window, app).
using OpenCallback = zoda::Callback<void(const SharedString& href, const zoda::ClickEvent&, zoda::Window&, zoda::App&)>;

// Merged over the style while the state holds.
struct LinkStyles {
  StateStyle disabled;
};

class Link : public control::ControlBuilder<Link, true, false> {
 public:
  template <class I>
  explicit Link(I&& element_id, std::source_location location = std::source_location::current())
      : ControlBuilder(std::forward<I>(element_id), location) {}
  Link(Link&&) noexcept = default;
  Link& operator=(Link&&) noexcept = default;

  Link&& href(SharedString href) && {
    href_ = std::move(href);
    return std::move(*this);
  }
  // Replaces an earlier opener.
  Link&& open_with(OpenCallback opener) && {
    opener_ = zoda::make_rc<OpenCallback>(std::move(opener));
    return std::move(*this);
  }
  // Replaces an earlier callback.
  Link&& on_activate(ClickCallback callback) && {
    on_activate_ = zoda::make_rc<ClickCallback>(std::move(callback));
    return std::move(*this);
  }
  // `f(StyleRefinement) -> StyleRefinement`; replaces an earlier one.
  template <class F>
  Link&& disabled_style(F f) && {
    styles_.disabled = control::state_style(f);
    return std::move(*this);
  }

  zoda::AnyElement render(zoda::Window& window, zoda::App& app) &&;

 private:
  LinkStyles styles_;
  std::optional<SharedString> href_;
  std::optional<zoda::Rc<OpenCallback>> opener_;
  std::optional<control::SharedClick> on_activate_;
};

}  // namespace dedo_rive::link

namespace dedo_rive {
using link::Link;
using link::LinkStyles;
}  // namespace dedo_rive
