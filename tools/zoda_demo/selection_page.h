// The "selection" page: read-only labels (and text views of documents, when given) that take part in
// the window's text selection, as the
// script shell's failure text does. The labels (three short sentences unless `labels` is given)
// are stacked 20 px from the left and top edges, 40 px apart, in 16 px text on 20 px lines. Each is
// a `SelectionLabel`: a styled text whose one run and one text rectangle register with the
// window's selection and which paints its selected range in the theme's selection colour. The
// page's root places the selection layer first and binds ctrl-c to the copy action; with
// `print_events` every copy prints one JSON line:
//   {"copied": TEXT}
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/text_selection/participant.h"
#include "zoda/base/callback.h"
#include "zoda/element/any_element.h"
#include "zoda/element/drawable.h"
#include "zoda/elements/text.h"
#include "zoda/window/input/focus.h"

namespace zoda_demo::selection_page {

inline constexpr float kLeft = 20, kTop = 20, kPitch = 40, kFontSize = 16, kLineHeight = 20;

std::vector<std::string> default_labels();

// A label that takes part in the window's selection through `handle`.
class SelectionLabel : public zoda::element::ElementDefaults {
 public:
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::element::NoState;

  SelectionLabel(zoda::SharedString text, dedo_rive::TextSelectionHandle handle, zoda::Hsla selection_color)
      : text_(text), styled_(std::move(text)), handle_(std::move(handle)), selection_color_(selection_color) {}

  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*,
                                                               zoda::Window& window, zoda::App& app);
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                         zoda::Bounds<zoda::Pixels> bounds, RequestLayoutState&, zoda::Window& window, zoda::App& app);
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, zoda::Bounds<zoda::Pixels> bounds,
             RequestLayoutState&, PrepaintState&, zoda::Window& window, zoda::App& app);

 private:
  dedo_rive::text_selection::TextSelectionRun run(zoda::Bounds<zoda::Pixels> bounds) const;

  zoda::SharedString text_;
  zoda::element::text::StyledText styled_;
  dedo_rive::TextSelectionHandle handle_;
  zoda::Hsla selection_color_;
  std::vector<dedo_rive::text_selection::TextSelectionHandle::HandlePrepaint> touch_handles_;
  std::optional<zoda::Hitbox> hitbox_;
};

struct Options {
  std::vector<std::string> labels = default_labels();
  // Markdown documents shown below the labels as text views that do not scroll, 20 px apart.
  std::vector<std::string> documents;
  bool copy_as_markdown = false;
  // Called with the text of every copy.
  std::shared_ptr<zoda::Callback<void(const std::string&)>> on_copy;
  // The page's focus, through which its key binding reaches it.
  std::optional<zoda::FocusHandle> focus;
};

// Adds the page's key binding (ctrl-c in the key context "SelectionPage"); once per application.
void bind_keys(zoda::App& app);
// The page's root: the selection layer, then the labels, each kept under its index.
zoda::AnyElement root(const Options& options, zoda::Window& window, zoda::App& app);

struct RunOptions {
  std::optional<zoda::Point<zoda::Pixels>> position;
  bool print_events = false;
  std::vector<std::string> labels;  // empty: the default ones, unless documents are shown
  std::vector<std::string> documents;
  bool copy_as_markdown = false;
};
// Opens the page's window on $DISPLAY and runs until it is closed; answers the exit status.
int run(const RunOptions& options);

}  // namespace zoda_demo::selection_page
