// Text as elements: a plain string shown in the window's current text style, and `StyledText`,
// a text with explicit style runs, highlights over the inherited style or font-family overrides
// for byte ranges. Both measure, lay out and paint through a `TextLayout`; a `StyledText` keeps
// its handle, so code holding a clone can ask the last frame's layout where characters lie.
//
//   into_any_element(SharedString("hello"))
//   StyledText(text).with_highlights({{{0, 5}, bold}})
//
// UI thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zoda/element/any_element.h"
#include "zoda/element/drawable.h"
#include "zoda/elements/text_layout.h"
#include "zoda/elements/text_runs.h"
#include "zoda/base/shared_string.h"

namespace zoda::element::text {

using inspector::InspectorElementId;
using layout_engine::LayoutId;
using text_layout::TextLayout;
using text_runs::FontFamilyOverride;
using text_runs::Highlight;
using text_system::TextRun;

// Paints the laid-out lines; a missing phase is fatal, naming the text.
void paint_text(const TextLayout& layout, std::string_view text, Window& window, App& app);

// A string shown in the window's current text style. Its request-layout state is the handle of
// its layout, made anew for every frame.
struct PlainText : ElementDefaults {
  using RequestLayoutState = TextLayout;
  using PrepaintState = NoState;

  SharedString text;

  std::pair<LayoutId, TextLayout> request_layout(const GlobalElementId*, const InspectorElementId*, Window& window,
                                                 App& app);
  NoState prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds, TextLayout& layout,
                   Window& window, App& app);
  void paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds, TextLayout& layout, NoState&,
             Window& window, App& app);
};

// A text with style runs, highlights or font-family overrides. Runs, highlights and overrides are
// consumed by the first layout request: an element is built anew for every frame.
class StyledText : public ElementDefaults {
 public:
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;

  // Shares the text.
  explicit StyledText(SharedString text) : text_(std::move(text)) {}
  // Copies the text.
  explicit StyledText(std::string_view text) : text_(text) {}
  explicit StyledText(const std::string& text) : text_(std::string_view(text)) {}
  explicit StyledText(const char* text) : text_(std::string_view(text)) {}

  // Replaces the runs. Every run of non-zero length must end at the text's end or on a UTF-8
  // character boundary inside it, and the lengths must add up to the text's length: fatal
  // "invalid text run" otherwise. Empty runs are allowed anywhere.
  StyledText&& with_runs(std::vector<TextRun> runs) &&;
  // Highlights over the window's text style, sorted by start and apart; used when there are no
  // runs.
  StyledText&& with_highlights(std::vector<Highlight> highlights) &&;
  // A font family for each run that a range covers whole; runs are never split.
  StyledText&& with_font_family_overrides(std::vector<FontFamilyOverride> overrides) &&;

  const SharedString& text() const { return text_; }
  // The handle of this text's layout, for queries after the frame.
  const TextLayout& layout() const { return layout_; }

  std::pair<LayoutId, NoState> request_layout(const GlobalElementId*, const InspectorElementId*, Window& window,
                                              App& app);
  NoState prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds, NoState&, Window& window,
                   App& app);
  void paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds, NoState&, NoState&,
             Window& window, App& app);

 private:
  std::optional<std::vector<TextRun>> runs_;
  std::optional<std::vector<Highlight>> highlights_;
  std::optional<std::vector<FontFamilyOverride>> font_family_overrides_;
  SharedString text_;
  TextLayout layout_;
};

}  // namespace zoda::element::text

namespace zoda::element::any_element {

// Strings become plain text elements: a `SharedString` is shared, other strings are copied.
template <>
struct IntoElementTrait<SharedString> {
  static AnyElement into_any_element(SharedString&& text) { return into_any(text::PlainText{{}, std::move(text)}); }
};
template <>
struct IntoElementTrait<std::string> {
  static AnyElement into_any_element(std::string&& text) { return into_any(text::PlainText{{}, SharedString(text)}); }
};
template <>
struct IntoElementTrait<std::string_view> {
  static AnyElement into_any_element(std::string_view&& text) {
    return into_any(text::PlainText{{}, SharedString(text)});
  }
};

}  // namespace zoda::element::any_element

namespace zoda::element {
using text::PlainText;
using text::StyledText;
}  // namespace zoda::element

namespace zoda {
using element::StyledText;
}
