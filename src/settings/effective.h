// The settings in effect: composed from the person's record, the shown layout's look and the
// system appearance, checked, and installed as the current settings of the UI thread together
// with the resolved colours of their theme. Everything that draws reads them through the
// accessors below.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/layout/node.h"
#include "src/settings/color.h"
#include "src/settings/person.h"

namespace mirvo_app::settings {

// What the settings read of a layout's look: the root node's look of the shown layout.
using layout::Look;

struct TerminalPadding {
  float horizontal = 10;  // points before zoom
  float vertical = 6;
  friend bool operator==(const TerminalPadding&, const TerminalPadding&) = default;
};

// The record scripts receive as JSON, members in this order.
struct Settings {
  std::string font_family = "JetBrains Mono";
  float font_size = 14;  // points before zoom
  bool font_ligatures = false;
  std::string ui_font_family = "Geist";
  float ui_font_size = 13;
  float zoom = 1;
  std::string theme = "graphite";  // theme_dark when dark, else theme_light
  std::string theme_light = "paper";
  std::string theme_dark = "graphite";
  bool dark = true;
  ColorMap colors;  // the person's overrides, the look's over them
  bool pane_scrollbars = true;
  TerminalPadding terminal_padding;
  float terminal_opacity = 1;  // 0..1
  bool clipboard_write = true;
  float minimum_contrast = 1;
  OptionAsAlt option_as_alt = OptionAsAlt::Auto;
  Sounds sounds;

  // The look wins over the person, the person over the defaults; a look's theme choice replaces
  // the person's as a whole.
  static Settings compose(const Person& person, const Look& look, bool system_dark);

  // What is wrong with these settings, as texts for the person; empty when nothing is. The
  // settings are used all the same (an unknown theme shows as graphite).
  std::vector<std::string> problems() const;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// The settings as scripts see them: numbers widened to double precision (1.2 arrives as
// 1.2000000476837158), non-finite numbers as null.
support::json::Value settings_json(const Settings& settings);

// Makes the settings current on this thread with the colours of their theme (graphite when the
// theme does not load). Returns false, changing nothing, when the settings and colours equal
// the current ones.
bool install(const Settings& settings);

// The current settings and colours. A handle taken before an installation keeps what it took.
std::shared_ptr<const Settings> get();
std::shared_ptr<const ColorMap> colors();

float zoom();
// The zoom after a step: +1 in, -1 out, 0 back to 1. Moves in tenths between 0.5 and 3; a zoom
// between tenths first snaps to the nearest one.
float next_zoom(int step);
// Font sizes times the zoom.
float font_size();
float ui_font_size();
// The current colour of that name; magenta when the name is missing or its text is no colour.
Hsla color(std::string_view name);

// The colours of a terminal's find field, on the kit's default editor style: text and cursor
// `foreground`, placeholder `muted`, background `input`, border `border`, selection `selection`.
struct FindFieldColors {
  Hsla text, placeholder, background, border, selection, cursor;
  friend bool operator==(const FindFieldColors&, const FindFieldColors&) = default;
};
FindFieldColors find_field_colors();

// A pane as the pane-drag hover test sees it: where it is in the window (none until it has been
// laid out), whether it may be dragged, and its recorded header height before zoom.
struct GripPane {
  struct Bounds {
    float left = 0, top = 0, width = 0, height = 0;
  };
  std::optional<Bounds> bounds;
  bool movable = false;
  std::optional<float> header_height;  // none: 18
};
// Which pane's grip lies under the pointer: the first pane, in the order given, that has bounds,
// is movable, and whose grip strip holds the point. The strip runs across the pane's top, from
// its left edge up to its right edge and from its top edge down the header height times the
// zoom (at most the pane's height), start edges included.
std::optional<size_t> grip_under(std::span<const GripPane> panes, float x, float y, float zoom);

// The script shell multiplies its lengths by the zoom; it registers here how it is told.
using PixelScaleSink = void (*)(float scale);
void set_pixel_scale_sink(PixelScaleSink sink);

}  // namespace mirvo_app::settings
