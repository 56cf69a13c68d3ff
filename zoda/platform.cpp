/*
 * Supplies the platform-independent parts of the interface: building and reading clipboard text,
 * and a default window placement computed from the display's size.
 */
#include "zoda/platform.h"

#include <algorithm>

namespace zoda::platform {

ClipboardItem ClipboardItem::new_string(std::string text) {
  ClipboardItem item;
  item.entries.emplace_back(ClipboardString{std::move(text), std::nullopt});
  return item;
}

std::optional<std::string> ClipboardItem::text() const {
  std::string joined;
  for (const ClipboardEntry& entry : entries)
    if (const auto* string = std::get_if<ClipboardString>(&entry)) joined += string->text;
  // Tests the joined text, not the entries, so string entries that are all empty also fall back to
  // the paths.
  if (joined.empty())
    for (const ClipboardEntry& entry : entries)
      if (const auto* files = std::get_if<ExternalPaths>(&entry))
        for (const std::string& path : files->paths) joined += path;
  if (joined.empty()) return std::nullopt;
  return joined;
}

Bounds<Pixels> PlatformDisplay::default_bounds() const {
  Size<Pixels> display = bounds().size;
  Size<Pixels> size{px(std::min(display.width.value, 1536.0f)), px(std::min(display.height.value, 1095.0f))};
  // Half the leftover space on each axis: a 1920 x 1080 display gives a 1536 x 1080 window at
  // (192, 0).
  Point<Pixels> origin{px((display.width.value - size.width.value) / 2), px((display.height.value - size.height.value) / 2)};
  return {origin, size};
}

}  // namespace zoda::platform
