// What the shell draws in place of a script application or view that failed: the failure
// surface (a card with the title, the error's text in a scrolling, selectable box, a hint and a
// copy button) and the error banner laid over the top of the last render that worked. Both copy
// the whole error, unshortened; what they show has the current folder's prefix cut from paths.
// Their colours are the theme's tokens, the kit's defaults without a theme.
#pragma once

#include <string>
#include <string_view>

#include "zoda/base/color.h"
#include "zoda/element/any_element.h"
#include "zoda/fwd.h"

namespace rizi_vivuz::failure {

inline constexpr const char* detail_id = "shell-failure-detail";
inline constexpr const char* copy_id = "shell-failure-copy";
inline constexpr const char* surface_copied_key = "shell-failure-copied";
inline constexpr const char* surface_selection_key = "shell-failure-selection";
inline constexpr const char* banner_copied_key = "shell-banner-copied";
inline constexpr const char* copy_label = "Copy details";
inline constexpr const char* copied_label = "Copied";

// A window-kept flag: whether the copy button was clicked while its owner kept being drawn.
struct CopiedFlag {
  bool copied = false;
};

// One element filling the space it is given.
zoda::AnyElement failure_surface(std::string_view title, std::string_view detail, std::string_view hint,
                                 zoda::Window& window, zoda::App& app);
// A strip along the top edge of a relatively positioned container.
zoda::AnyElement error_banner(std::string_view detail, zoda::Window& window, zoda::App& app);
// The same strip for another failure than a render's: its own title, shown and copied.
zoda::AnyElement titled_error_banner(std::string_view title, std::string_view detail, zoda::Window& window,
                                     zoda::App& app);
// The kit button that puts `text` on the clipboard and then reads "Copied".
zoda::AnyElement copy_button(zoda::Entity<CopiedFlag> state, bool copied, std::string text, zoda::Hsla foreground,
                             zoda::Hsla border, zoda::Hsla muted_foreground);
// `text` with every "<current folder>/" removed.
std::string relative_error_paths(std::string_view text);

}  // namespace rizi_vivuz::failure
