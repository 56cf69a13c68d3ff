// The style vocabulary: nullary indexes, parameter styles with their readings and messages, the
// nearest-name suggestion, documentation, and accessibility role names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kit/shell/description/roles.h"
#include "kit/shell/style/param_style.h"
#include "kit/shell/style/table.h"
#include "zoda/style/style.h"

namespace {

using rizi_vivuz::value::Bridged;
using zoda::style::StyleRefinement;
namespace style = rizi_vivuz::style;

// Restores the process-wide pixel scale a test changes.
struct PixelScale {
  // Checks the tables that turn names from a script into styles and roles, by pinning exact
  // counts, positions and message texts; adding a style or a role means changing numbers here as
  // well. Style values pass through apply_param into a StyleRefinement: applied() serves the cases
  // that must be accepted, style_apply_error() those that must be refused. Role names are followed
  // to the framework's role and back again. The pixel scale is shared by the whole process, so the
  // test that changes it holds a PixelScale to its end.
  explicit PixelScale(float scale) { rizi_vivuz::value::set_pixel_scale(scale); }
  // Runs even when an ASSERT leaves the test early. It sets 1 and not the value from before, so
  // two of these must not be nested.
  ~PixelScale() { rizi_vivuz::value::set_pixel_scale(1.0f); }
};

Bridged style_str(const char* s) { return Bridged::string(s); }
Bridged style_num(double n) { return Bridged::number(n); }

// Returns the refusal as text, or "ok" when the style was accepted, so a value taken by mistake
// shows up as a mismatch with the expected message. It takes a list so that a call without
// arguments can be tested too.
std::string style_apply_error(std::string_view name, std::vector<Bridged> values) {
  auto r = style::apply_param(name, values, StyleRefinement{});
  return r ? std::string("ok") : r.error();
}

// Applies one value to an empty refinement, so whatever is set in the result came from that style.
// A refusal is recorded as a failure and an empty refinement returned, which lets the remaining
// checks of the test run.
StyleRefinement applied(std::string_view name, Bridged value) {
  auto r = style::apply_param(name, std::vector<Bridged>{std::move(value)}, StyleRefinement{});
  EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error());
  return r ? *r : StyleRefinement{};
}

// Indexes are handed out in three runs: 7 names from h_flex to debug_pink at 0 to 6, then 3130
// from w_0 to row_span_full at 7 to 3136, then 9 font weights at 3137 to 3145. Parameter styles
// such as "w" have no index here.
TEST(StyleTable, NullaryIndexesAndNames) {
  size_t entries = style::nullary_entry_count();
  EXPECT_EQ(entries, 7u + 3130u);
  EXPECT_EQ(style::nullary_index("h_flex"), 0);
  EXPECT_EQ(style::nullary_index("debug_pink"), 6);
  EXPECT_EQ(style::nullary_index("w_0"), 7);
  EXPECT_EQ(style::nullary_index("row_span_full"), entries - 1);
  // The weights go up in hundreds from font_thin, so offset 6 is weight 700, as the apply_nullary
  // check further down confirms.
  EXPECT_EQ(style::nullary_index("font_bold"), entries + 6);
  EXPECT_EQ(style::nullary_index("font_thin"), entries);
  EXPECT_EQ(style::nullary_index("w"), std::nullopt);  // a parameter style
  EXPECT_EQ(style::nullary_index(""), std::nullopt);

  auto sorted = style::nullary_styles();
  // The entry count leaves out the 9 weights, while this list includes them: 3137 + 9 = 3146.
  EXPECT_EQ(sorted.size(), entries + 9);
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
  // The sum of 3146 nullary names and the 59 parameter styles.
  EXPECT_EQ(style::known_names().size(), 3205u);
  EXPECT_EQ(style::nullary_name(static_cast<uint16_t>(entries + 8)), "font_black");
  // Offset 8 is the last weight, so offset 9, index 3146, is the first one past the end.
  EXPECT_EQ(style::nullary_name(static_cast<uint16_t>(entries + 9)), std::nullopt);

  StyleRefinement s;
  style::apply_nullary(static_cast<uint16_t>(entries + 6), s);
  EXPECT_EQ(s.text.font_weight, zoda::FontWeight{700});
  style::apply_nullary(0, s);
  EXPECT_EQ(s.align_items, zoda::style::AlignItems::Center);
  // Copied after two real changes, so the comparison below would notice both an added and a lost
  // field. An index past the end must be ignored, not fail.
  StyleRefinement untouched = s;
  style::apply_nullary(static_cast<uint16_t>(entries + 9), s);
  style::apply_nullary(3, s);  // debug_blue changes nothing
  EXPECT_EQ(s, untouched);
}

TEST(StyleTable, Documentation) {
  EXPECT_TRUE(style::documentation("h_flex").has_value());
  EXPECT_EQ(style::documentation("debug_red"), std::nullopt);
  EXPECT_EQ(style::documentation("rounded_br"), "Sets the corner radius on the bottom-right corner.");
  EXPECT_EQ(style::documentation("font_semibold"), "Sets the font weight to semibold (600).");
  EXPECT_EQ(style::documentation("nonsense"), std::nullopt);
  // Positions 0, 41 and 58 are pinned as well as the count, so a style inserted in the middle or
  // moved shows here even if the total is put right.
  ASSERT_EQ(style::param_styles().size(), 59u);
  EXPECT_EQ(style::param_styles()[0].name, "w");
  EXPECT_EQ(style::param_styles()[41].name, "opacity");
  EXPECT_EQ(style::param_styles()[58].name, "rounded_br");
}

// With a scale of 2, pixel lengths double, whether given as a number or as "px" text: 120 becomes
// 240. Rems, percentages, ratios, opacity and weights must stay unscaled.
TEST(StyleTable, LengthsReadAsTheScriptWroteThem) {
  PixelScale scale(2.0f);
  EXPECT_EQ(applied("w", style_num(120)).size.width, zoda::Length(zoda::px(240)));
  EXPECT_EQ(applied("w", style_str("120px")).size.width, zoda::Length(zoda::px(240)));
  EXPECT_EQ(applied("w", style_str("7.5rem")).size.width, zoda::Length(zoda::rems(7.5f)));
  // Spaces are allowed around the text and also between the number and its sign.
  EXPECT_EQ(applied("w", style_str(" 50 % ")).size.width, zoda::Length::fraction(0.5f));
  // Trimming covers Unicode spaces too: a no-break space before the word and an ideographic space
  // after it.
  EXPECT_EQ(applied("w", style_str("\u00a0auto\u3000")).size.width, zoda::Length::auto_());
  EXPECT_EQ(applied("gap", style_str("25%")).gap.width, zoda::relative(0.25f));
  // A bare number means a multiple of the font size here, not pixels as it does for "w", so 1.45
  // is not scaled. The text "20px" is a pixel length and becomes 40.
  EXPECT_EQ(applied("line_height", style_num(1.45)).text.line_height, zoda::relative(1.45f));
  EXPECT_EQ(applied("line_height", style_str("20px")).text.line_height, zoda::DefiniteLength(zoda::px(40)));
  EXPECT_EQ(applied("line_height", style_str("150%")).text.line_height, zoda::relative(1.5f));
  // Opacity and flex_grow pass through as given, with no clamping to a usual range.
  EXPECT_EQ(applied("opacity", style_num(3)).opacity, 3.0f);
  EXPECT_EQ(applied("flex_grow", style_num(-1)).flex_grow, -1.0f);
  EXPECT_EQ(applied("font_weight", style_num(450.5)).text.font_weight, zoda::FontWeight{450.5f});
  // Unlike lengths, a font family keeps its outer spaces.
  EXPECT_EQ(applied("font_family", style_str(" Mono ")).text.font_family, zoda::SharedString(" Mono "));

  // One name may set several fields: 3 pixels become 6 on the left and right, and top padding must
  // stay unset, not zero, so that it does not override another style.
  StyleRefinement px = applied("px", style_num(3));
  EXPECT_EQ(px.padding.left, zoda::DefiniteLength(zoda::px(6)));
  EXPECT_EQ(px.padding.right, zoda::DefiniteLength(zoda::px(6)));
  EXPECT_FALSE(px.padding.top.has_value());
  StyleRefinement rounded_t = applied("rounded_t", style_num(4));
  EXPECT_TRUE(rounded_t.corner_radii.top_left && rounded_t.corner_radii.top_right);
  EXPECT_FALSE(rounded_t.corner_radii.bottom_left || rounded_t.corner_radii.bottom_right);

  auto abc = applied("bg", style_str("#abc"));
  ASSERT_TRUE(abc.background.has_value());
  // Each digit of the short form is doubled and full opacity added, so #abc equals #aabbccff.
  EXPECT_EQ(abc.background->background.solid, *Bridged::string("#aabbccff").as_color());
  // A second argument is ignored.
  auto two = style::apply_param("w", std::vector<Bridged>{style_num(5), style_str("junk")}, StyleRefinement{});
  ASSERT_TRUE(two);
  EXPECT_EQ(two->size.width, zoda::Length(zoda::px(10)));
}

TEST(StyleTable, RefusalsAndTheirTexts) {
  // This message is for text with no known unit and covers "12", although the number 12 is
  // accepted as pixels. The quoted text is the trimmed one, which is why two spaces are shown as
  // "".
  const std::string length_of = "`w` expects a length: a number of pixels, or a string like \"50%\", \"12px\", \"1rem\" or \"auto\"; got ";
  struct Case {
    const char* name;
    Bridged value;
    std::string message;
  };
  // A known unit after an unreadable number gets a message of its own, and so do "infpx", "nan%"
  // and "1e39px"; the last is a finite double but exceeds the float range of about 3.4e38. Units
  // and "auto" are case-sensitive. Values of the wrong type are refused with a text that names the
  // type and not the style. For weights, 99 and 901 lie just outside the accepted range.
  const Case cases[] = {
      {"w", style_str("12"), length_of + "\"12\""},
      {"w", style_str("12em"), length_of + "\"12em\""},
      {"w", style_str("AUTO"), length_of + "\"AUTO\""},
      {"w", style_str("  "), length_of + "\"\""},
      {"w", style_str("abcpx"), "`w` could not read a number in the length \"abcpx\""},
      {"w", style_str("px"), "`w` could not read a number in the length \"px\""},
      // A number that reads as infinite or NaN has no layout meaning.
      {"w", style_str("infpx"), "`w` could not read a number in the length \"infpx\""},
      {"w", style_str("nan%"), "`w` could not read a number in the length \"nan%\""},
      {"w", style_str("1e39px"), "`w` could not read a number in the length \"1e39px\""},
      {"w", Bridged::nil(), "expected a number, got nil"},
      {"w", Bridged::boolean(true), "expected a number, got boolean (true)"},
      {"p", style_str("auto"), "`p` cannot be \"auto\"; it expects a definite length such as 12 or \"50%\""},
      {"rounded", style_str("10%"), "`rounded` expects an absolute length such as 8 or \"0.5rem\"; percentages and \"auto\" are not allowed here"},
      {"border", style_str("auto"), "`border` expects an absolute length such as 8 or \"0.5rem\"; percentages and \"auto\" are not allowed here"},
      {"font_weight", style_num(99), "`font_weight` expects a finite number between 100 and 900; got 99"},
      {"font_weight", style_num(901), "`font_weight` expects a finite number between 100 and 900; got 901"},
      {"font_weight", style_num(std::nan("")), "`font_weight` expects a finite number between 100 and 900; got NaN"},
      {"font_weight", style_num(50.5), "`font_weight` expects a finite number between 100 and 900; got 50.5"},
      {"font_weight", style_num(std::numeric_limits<double>::infinity()), "`font_weight` expects a finite number between 100 and 900; got inf"},
      {"font_weight", style_str("bold"), "expected a number, got string (\"bold\")"},
      {"line_height", style_str("auto"), "`line_height` cannot be \"auto\"; it expects a definite length such as 12 or \"50%\""},
      {"line_height", Bridged::nil(), "expected a number, got nil"},
      {"bg", style_str("red"), "`red` is not a color value; pass a color from `cx.theme().colors` or a #rgb, #rrggbb, or #rrggbbaa literal"},
      {"bg", style_str(""), "`` is not a color value; pass a color from `cx.theme().colors` or a #rgb, #rrggbb, or #rrggbbaa literal"},
      {"bg", style_str("#12345"), "`#12345` is not a valid color literal (expected #rgb, #rrggbb or #rrggbbaa)"},
      {"bg", style_num(1), "expected a string, got number (1)"},
      {"font_family", style_num(1), "expected a string, got number (1)"},
      {"opacity", style_str("1"), "expected a number, got string (\"1\")"},
      {"rouned", style_num(1), "unknown style method `rouned` (did you mean: rounded?)"},
      {"backgrond", style_num(1), "unknown style method `backgrond`"},
  };
  for (const Case& c : cases) EXPECT_EQ(style_apply_error(c.name, {c.value}), c.message) << c.name << " " << c.value.describe();
  // No argument is an error, whereas a surplus one is ignored.
  EXPECT_EQ(style_apply_error("w", {}), "`w` expects at least 1 argument(s), got 0");
}

// The nearest name is the one with the fewest edits, and of equally near names the first in sorted
// order wins. The candidates include nullary names such as font_bold as well as parameter styles.
TEST(StyleTable, SuggestTheNearestName) {
  struct Case {
    const char* misspelt;
    // Empty when no name is near enough to be worth offering.
    std::optional<std::string_view> expected;
  };
  const Case cases[] = {
      {"rouned", "rounded"},
      {"opacty", "opacity"},
      {"text_colour", "text_color"},
      {"x", "h"},  // h, m, mx, p, px and w are all one edit away; h sorts first
      {"backgrond", std::nullopt},
      {"font_bolt", "font_bold"},
  };
  // "rouned" lacks one letter and finds "rounded". "backgrond" has 9 characters and so a bound of
  // 3 edits, and no name lies within that.
  for (const Case& c : cases) EXPECT_EQ(style::suggest(c.misspelt), c.expected) << c.misspelt;

  // The bound grows with the name: two edits up to 8 characters, three up to 11, four up to 14.
  EXPECT_EQ(style::suggest("opacXYZ"), std::nullopt);        // 7 characters: 3 edits is too far
  // The bound goes by the misspelt text, not by the name found: changing X to y and dropping Y and
  // Z is 3 edits, allowed for 9 characters though too many for 7.
  EXPECT_EQ(style::suggest("opacitXYZ"), "opacity");         // 9 characters: 3 edits
  // From "text_co", three letters are replaced and one dropped, which makes 4 against a bound of
  // 3.
  EXPECT_EQ(style::suggest("text_coXXXX"), std::nullopt);    // 11 characters: 4 edits is too far
  // Also 4 edits, one replaced and three dropped, but 13 characters allow that many.
  EXPECT_EQ(style::suggest("text_coloXXXX"), "text_color");  // 13 characters: 4 edits
}

// Every role a script may name, in the framework's order: all of them but the generic container.
TEST(Roles, EveryRoleButTheGenericContainerIsNamedAndRoundTrips) {
  // Order counts, since the two vectors are compared element by element. A role added to the
  // framework must be placed here at the same position.
  const std::vector<std::string> expected = {
      "unknown", "text_run", "cell", "label", "image", "link", "row", "list_item", "list_marker", "tree_item",
      "list_box_option", "menu_item", "menu_list_option", "paragraph", "check_box", "radio_button",
      "text_input", "button", "default_button", "pane", "row_header", "column_header", "row_group", "list",
      "table", "layout_table_cell", "layout_table_row", "layout_table", "switch", "menu",
      "multiline_text_input", "search_input", "date_input", "date_time_input", "week_input", "month_input",
      "time_input", "email_input", "number_input", "password_input", "phone_number_input", "url_input", "abbr",
      "alert", "alert_dialog", "application", "article", "audio", "banner", "blockquote", "canvas", "caption",
      "caret", "code", "color_well", "combo_box", "editable_combo_box", "complementary", "comment",
      "content_deletion", "content_insertion", "content_info", "definition", "description_list", "details",
      "dialog", "disclosure_triangle", "document", "embedded_object", "emphasis", "feed", "figure_caption",
      "figure", "footer", "form", "grid", "grid_cell", "group", "header", "heading", "iframe",
      "iframe_presentational", "ime_candidate", "keyboard", "legend", "line_break", "list_box", "log", "main",
      "mark", "marquee", "math", "menu_bar", "menu_item_check_box", "menu_item_radio", "menu_list_popup",
      "meter", "navigation", "note", "plugin_object", "progress_indicator", "radio_group", "region",
      "root_web_area", "ruby", "ruby_annotation", "scroll_bar", "scroll_view", "search", "section",
      "section_footer", "section_header", "slider", "spin_button", "splitter", "status", "strong", "suggestion",
      "svg_root", "tab", "tab_list", "tab_panel", "term", "time", "timer", "title_bar", "toolbar", "tooltip",
      "tree", "tree_grid", "video", "web_view", "window", "pdf_actionable_highlight", "pdf_root",
      "graphics_document", "graphics_object", "graphics_symbol", "doc_abstract", "doc_acknowledgements",
      "doc_afterword", "doc_appendix", "doc_back_link", "doc_biblio_entry", "doc_bibliography",
      "doc_biblio_ref", "doc_chapter", "doc_colophon", "doc_conclusion", "doc_cover", "doc_credit",
      "doc_credits", "doc_dedication", "doc_endnote", "doc_endnotes", "doc_epigraph", "doc_epilogue",
      "doc_errata", "doc_example", "doc_footnote", "doc_foreword", "doc_glossary", "doc_gloss_ref", "doc_index",
      "doc_introduction", "doc_note_ref", "doc_notice", "doc_page_break", "doc_page_footer", "doc_page_header",
      "doc_page_list", "doc_part", "doc_preface", "doc_prologue", "doc_pullquote", "doc_qna", "doc_subtitle",
      "doc_tip", "doc_toc", "list_grid", "terminal",
  };
  const std::vector<std::string> names = rizi_vivuz::a11y::role_names();
  EXPECT_EQ(names, expected);
  // The one role left out is the generic container. Checking against the framework's own count
  // catches a role missing from both the list above and role_names().
  EXPECT_EQ(names.size(), zoda::accessibility::ROLE_COUNT - 1);
  for (const std::string& name : names) {
    auto role = rizi_vivuz::a11y::role_from_name(name);
    ASSERT_TRUE(role) << name;
    // Goes the full circle: script name to role, role to the framework's name, and that back to
    // snake case, which must give the name it started from.
    EXPECT_EQ(rizi_vivuz::a11y::snake_case(zoda::accessibility::role_name(*role)), name);
  }
}

// Word breaks must be in the right places, so "checkbox" and "textrun" fail where "check_box" and
// "text_run" match. Extra underscores at the start, in the middle or at the end make no
// difference, but a capital letter does.
TEST(Roles, NamesRoundTripAndOnlySnakeCaseMatches) {
  using zoda::accessibility::Role;
  struct Case {
    const char* name;
    // Empty where the name must be refused, as for generic_container, a role the framework has but
    // scripts may not name.
    std::optional<Role> role;
  };
  const Case cases[] = {
      {"check_box", Role::CheckBox},
      {"checkbox", std::nullopt},
      {"text_run", Role::TextRun},
      {"_text_run", Role::TextRun},
      {"text__run", Role::TextRun},
      {"text_run_", Role::TextRun},
      {"Text_Run", std::nullopt},
      {"textrun", std::nullopt},
      {"generic_container", std::nullopt},
      {"", std::nullopt},
      {"multiline_text_input", Role::MultilineTextInput},
      {"menu_item_check_box", Role::MenuItemCheckBox},
      {"list_grid", Role::ListGrid},
      {"doc_biblio_ref", Role::DocBiblioRef},
      {"terminal", Role::Terminal},
  };
  for (const Case& c : cases) EXPECT_EQ(rizi_vivuz::a11y::role_from_name(c.name), c.role) << c.name;
  // Each capital after the first starts a new word; the first one gets no underscore in front.
  EXPECT_EQ(rizi_vivuz::a11y::snake_case("MenuItemCheckBox"), "menu_item_check_box");
  EXPECT_EQ(rizi_vivuz::a11y::snake_case("PdfRoot"), "pdf_root");
}

}  // namespace
