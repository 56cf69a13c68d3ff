// The kit's application-wide theme, kept as an application global: the semantic tokens, the
// light or dark appearance, the scrollbar section, the resize handles' line colours and the
// charts' motion settings.
//
// Readers never hold on to it: `Theme::global` hands back a copy (or the defaults when nothing is
// installed yet) and every change goes through `Theme::global_mut`, which installs the default
// theme the first time. Observers of the `Theme` global hear of every mutable access.
//
//   theme::Theme::global_mut(cx).tokens.colors = my_colors;
//   zoda::Hsla text = theme::Theme::global(cx).tokens.colors.foreground;
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kit/base/motion/plot_motion.h"
#include "kit/base/theme/scrollbar_theme.h"
#include "kit/base/theme/theme_tokens.h"
#include "zoda/fwd.h"

namespace dedo_rive::theme {

// Stored beside the tokens; a writer that chooses dark supplies dark colours itself.
enum class ThemeAppearance : uint8_t { Light, Dark };

// "light" or "dark".
std::string_view appearance_name(ThemeAppearance appearance);

// Colours that replace the `border` (idle, hovered) and `ring` (pressed, dragging) tokens in a
// resize handle's line when set.
struct ResizeHandleColors {
  std::optional<zoda::Hsla> idle;
  std::optional<zoda::Hsla> active;
  friend bool operator==(const ResizeHandleColors&, const ResizeHandleColors&) = default;
};

struct Theme {
  theme_tokens::SemanticThemeTokens tokens;
  ThemeAppearance appearance = ThemeAppearance::Light;
  ScrollbarTheme scrollbar;  // every style unset; nothing in the application changes it
  ResizeHandleColors resize_handle;
  motion::PlotTheme plot;  // charts' motion: nothing moves by default

  // A copy of the installed theme, or a fresh default one when none is installed (nothing is
  // installed then). Never fails.
  static Theme global(const zoda::App& app);
  // The installed theme for writing, the default installed first when there is none. Every call
  // queues one change notification of the `Theme` global, whether or not anything changes.
  static Theme& global_mut(zoda::App& app);
};

}  // namespace dedo_rive::theme
