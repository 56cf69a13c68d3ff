#include "zoda/elements/text.h"

#include <string>

#include "zoda/base/error.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace zoda::element::text {

void paint_text(const TextLayout& layout, std::string_view text, Window& window, App& app) {
  std::expected<void, std::string_view> painted = layout.paint_lines(window, app);
  if (!painted) fatal("failed to paint " + std::string(text) + ": " + std::string(painted.error()));
}

// ---- plain strings

std::pair<LayoutId, TextLayout> PlainText::request_layout(const GlobalElementId*, const InspectorElementId*,
                                                          Window& window, App& app) {
  TextLayout layout;
  LayoutId id = layout.layout(text, std::nullopt, window, app);
  return {id, std::move(layout)};
}

NoState PlainText::prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds,
                            TextLayout& layout, Window&, App&) {
  layout.prepaint(bounds, text);
  return {};
}

void PlainText::paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, TextLayout& layout, NoState&,
                      Window& window, App& app) {
  paint_text(layout, text, window, app);
}

// ---- styled text

StyledText&& StyledText::with_runs(std::vector<TextRun> runs) && {
  text_runs::check_runs(text_, runs);
  runs_ = std::move(runs);
  return std::move(*this);
}

StyledText&& StyledText::with_highlights(std::vector<Highlight> highlights) && {
  highlights_ = std::move(highlights);
  return std::move(*this);
}

StyledText&& StyledText::with_font_family_overrides(std::vector<FontFamilyOverride> overrides) && {
  font_family_overrides_ = std::move(overrides);
  return std::move(*this);
}

std::pair<LayoutId, NoState> StyledText::request_layout(const GlobalElementId*, const InspectorElementId*,
                                                        Window& window, App& app) {
  std::optional<std::vector<TextRun>> runs = std::exchange(runs_, std::nullopt);
  if (!runs) {
    if (std::optional<std::vector<Highlight>> highlights = std::exchange(highlights_, std::nullopt))
      runs = text_runs::runs_from_highlights(text_.size(), window.text_style(), *highlights);
  }
  if (std::optional<std::vector<FontFamilyOverride>> overrides = std::exchange(font_family_overrides_, std::nullopt)) {
    if (!runs) runs = std::vector<TextRun>{window.text_style().to_run(text_.size())};
    text_runs::apply_font_family_overrides(*runs, *overrides);
  }
  return {layout_.layout(text_, std::move(runs), window, app), {}};
}

NoState StyledText::prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds, NoState&,
                             Window&, App&) {
  layout_.prepaint(bounds, text_);
  return {};
}

void StyledText::paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, NoState&,
                       Window& window, App& app) {
  paint_text(layout_, text_, window, app);
}

}  // namespace zoda::element::text
