/*
 * Sets the flex fields of a style refinement for rows and columns, and lists those functions with
 * their documentation as reflection entries. The debug entries share one function that does
 * nothing, so invoking them works but changes no style. Each call to `methods` builds a new
 * vector.
 */
#include "kit/base/styled_ext.h"

#include "zoda/style/style.h"

namespace dedo_rive::styled_ext {

namespace {
// The debug colours mark nothing in this kit: they keep the refinement as it is.
void styled_ext_unchanged(zoda::style::StyleRefinement&) {}

constexpr std::string_view kHFlexDocumentation =
    "Lays the children out in a row, centred on the cross axis.\n"
    "\n"
    "This is not the mirror image of `v_flex`, which leaves the cross axis stretching: a column placed in\n"
    "such a row takes its content's height and is centred in the row; when it is taller than the row it\n"
    "overflows equally above and below. A column that should fill the row's height needs an explicit full\n"
    "height, or the row needs start or stretch alignment.";
constexpr std::string_view kVFlexDocumentation =
    "Lays the children out in a column, stretched across the cross axis: a child without a width fills the\n"
    "column.";
}  // namespace

void h_flex(zoda::style::StyleRefinement& style) {
  // Just these three fields are written; anything else set on the refinement earlier stays.
  style.display = zoda::style::Display::Flex;
  style.flex_direction = zoda::style::FlexDirection::Row;
  style.align_items = zoda::style::AlignItems::Center;
}

// `align_items` is not written, so an earlier value stays: `h_flex` followed by `v_flex` on one
// refinement gives a column that is still centred.
void v_flex(zoda::style::StyleRefinement& style) {
  style.display = zoda::style::Display::Flex;
  style.flex_direction = zoda::style::FlexDirection::Column;
}

std::vector<zoda::FunctionReflection> methods() {
  return {
      {"h_flex", &h_flex, kHFlexDocumentation},
      {"v_flex", &v_flex, kVFlexDocumentation},
      {"debug_red", &styled_ext_unchanged, {}},
      {"debug_blue", &styled_ext_unchanged, {}},
      {"debug_yellow", &styled_ext_unchanged, {}},
      {"debug_green", &styled_ext_unchanged, {}},
      {"debug_pink", &styled_ext_unchanged, {}},
  };
}

}  // namespace dedo_rive::styled_ext
