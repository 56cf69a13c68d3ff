/*
 * Translates a node's role and properties into what AT-SPI clients read: a role number, its name,
 * an optional web role and a set of state bits. Roles go through two constant tables: the role's
 * own value picks a row, and the number in that row picks the name. Both tables work by position,
 * so compile-time checks hold the rows to the length and order of the role enum. States are not
 * tabled but worked out from the node's properties on each call, and nothing is remembered between
 * calls.
 */
#include "zoda_linux/a11y/roles.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace zoda_linux::a11y::roles {

using zoda::accessibility::A11yAction;
using zoda::accessibility::Role;

namespace {

// AT-SPI's roles by number, under the names the protocol gives them.
constexpr std::array<std::string_view, 130> ATSPI_ROLE_NAMES = {
    "invalid", "accelerator label", "alert", "animation", "arrow", "calendar", "canvas", "check box",
    "check menu item", "color chooser", "column header", "combo box", "date editor", "desktop icon",
    "desktop frame", "dial", "dialog", "directory pane", "drawing area", "file chooser", "filler",
    "focus traversable", "font chooser", "frame", "glass pane", "html container", "icon", "image",
    "internal frame", "label", "layered pane", "list", "list item", "menu", "menu bar", "menu item",
    "option pane", "page tab", "page tab list", "panel", "password text", "popup menu", "progress bar",
    "push button", "radio button", "radio menu item", "root pane", "row header", "scroll bar", "scroll pane",
    "separator", "slider", "spin button", "split pane", "status bar", "table", "table cell",
    "table column header", "table row header", "tearoff menu item", "terminal", "text", "toggle button",
    "tool bar", "tool tip", "tree", "tree table", "unknown", "viewport", "window", "extended", "header",
    "footer", "paragraph", "ruler", "application", "autocomplete", "editbar", "embedded", "entry", "chart",
    "caption", "document frame", "heading", "page", "section", "redundant object", "form", "link",
    "input method window", "table row", "tree item", "document spreadsheet", "document presentation",
    "document text", "document web", "document email", "comment", "list box", "grouping", "image map",
    "notification", "info bar", "level bar", "title bar", "block quote", "audio", "video", "definition",
    "article", "landmark", "log", "marquee", "math", "rating", "timer", "static", "math fraction", "math root",
    "subscript", "superscript", "description list", "description term", "description value", "footnote",
    "content deletion", "content insertion", "mark", "suggestion", "push button menu",
};

// The number of the AT-SPI role of that name; a name AT-SPI lacks does not compile.
consteval uint32_t atspi(std::string_view name) {
  // A name's position in the table is its protocol number, so inserting or dropping an entry moves
  // the number of every name behind it. Counted from zero, "frame" comes out as 23 and
  // "application" as 75, the same values the header spells out as constants.
  for (uint32_t number = 0; number < ATSPI_ROLE_NAMES.size(); ++number)
    if (ATSPI_ROLE_NAMES[number] == name) return number;
  // The function can run only at compile time, and a throw reached there is not a constant
  // expression. A misspelt name therefore stops the build at the row that uses it instead of
  // putting a wrong number on the bus.
  throw "not an AT-SPI role";
}

// One line of the translation table. Rows are built from literals and constant calls alone, so the
// table needs no work at start-up, and the views in it point at string literals that last as long
// as the program.
struct RoleRow {
  // Lookup goes by position and does not read this field; rows_in_role_order compares it with the
  // row's place.
  Role role;
  // Comes out of atspi(), so it is below 130 and can index ATSPI_ROLE_NAMES without a range check.
  uint32_t atspi_role;
  // Keeps apart roles that fall on one AT-SPI number: Banner, Main and Search all become
  // "landmark" (110), and only this string tells which is which. Sharing a number does not require
  // one, though: Button and DefaultButton both leave it empty and read alike.
  std::string_view xml_role;
};

// Each role as AT-SPI reads it: the nearest of its roles, and the web role that tells apart the
// roles that share one (landmarks, panels, grids, publishing sections); one row per role, in the
// order of the roles.
constexpr RoleRow ROLE_ROWS[] = {
    {Role::Unknown, atspi("unknown"), ""},
    {Role::TextRun, atspi("static"), ""},
    {Role::Cell, atspi("table cell"), ""},
    {Role::Label, atspi("label"), ""},
    {Role::Image, atspi("image"), ""},
    {Role::Link, atspi("link"), ""},
    {Role::Row, atspi("table row"), ""},
    {Role::ListItem, atspi("list item"), ""},
    {Role::ListMarker, atspi("static"), ""},
    {Role::TreeItem, atspi("tree item"), ""},
    {Role::ListBoxOption, atspi("list item"), "option"},
    {Role::MenuItem, atspi("menu item"), ""},
    {Role::MenuListOption, atspi("menu item"), "option"},
    {Role::Paragraph, atspi("paragraph"), ""},
    {Role::GenericContainer, atspi("panel"), ""},
    {Role::CheckBox, atspi("check box"), ""},
    {Role::RadioButton, atspi("radio button"), ""},
    {Role::TextInput, atspi("entry"), ""},
    {Role::Button, atspi("push button"), ""},
    {Role::DefaultButton, atspi("push button"), ""},
    {Role::Pane, atspi("panel"), ""},
    {Role::RowHeader, atspi("row header"), ""},
    {Role::ColumnHeader, atspi("column header"), ""},
    {Role::RowGroup, atspi("panel"), "rowgroup"},
    {Role::List, atspi("list"), ""},
    {Role::Table, atspi("table"), ""},
    {Role::LayoutTableCell, atspi("panel"), ""},
    {Role::LayoutTableRow, atspi("panel"), ""},
    {Role::LayoutTable, atspi("panel"), ""},
    {Role::Switch, atspi("toggle button"), ""},
    {Role::Menu, atspi("menu"), ""},
    {Role::MultilineTextInput, atspi("text"), ""},
    {Role::SearchInput, atspi("entry"), "searchbox"},
    {Role::DateInput, atspi("date editor"), ""},
    {Role::DateTimeInput, atspi("date editor"), ""},
    {Role::WeekInput, atspi("date editor"), ""},
    {Role::MonthInput, atspi("date editor"), ""},
    {Role::TimeInput, atspi("date editor"), ""},
    {Role::EmailInput, atspi("entry"), ""},
    {Role::NumberInput, atspi("spin button"), ""},
    {Role::PasswordInput, atspi("password text"), ""},
    {Role::PhoneNumberInput, atspi("entry"), ""},
    {Role::UrlInput, atspi("entry"), ""},
    {Role::Abbr, atspi("static"), ""},
    {Role::Alert, atspi("alert"), ""},
    {Role::AlertDialog, atspi("dialog"), "alertdialog"},
    {Role::Application, atspi("embedded"), "application"},
    {Role::Article, atspi("article"), ""},
    {Role::Audio, atspi("audio"), ""},
    {Role::Banner, atspi("landmark"), "banner"},
    {Role::Blockquote, atspi("block quote"), ""},
    {Role::Canvas, atspi("canvas"), ""},
    {Role::Caption, atspi("caption"), ""},
    {Role::Caret, atspi("unknown"), ""},
    {Role::Code, atspi("static"), "code"},
    {Role::ColorWell, atspi("color chooser"), ""},
    {Role::ComboBox, atspi("combo box"), ""},
    {Role::EditableComboBox, atspi("combo box"), ""},
    {Role::Complementary, atspi("landmark"), "complementary"},
    {Role::Comment, atspi("comment"), ""},
    {Role::ContentDeletion, atspi("content deletion"), ""},
    {Role::ContentInsertion, atspi("content insertion"), ""},
    {Role::ContentInfo, atspi("landmark"), "contentinfo"},
    {Role::Definition, atspi("definition"), ""},
    {Role::DescriptionList, atspi("description list"), ""},
    {Role::Details, atspi("panel"), ""},
    {Role::Dialog, atspi("dialog"), ""},
    {Role::DisclosureTriangle, atspi("toggle button"), ""},
    {Role::Document, atspi("document frame"), ""},
    {Role::EmbeddedObject, atspi("embedded"), ""},
    {Role::Emphasis, atspi("static"), ""},
    {Role::Feed, atspi("panel"), "feed"},
    {Role::FigureCaption, atspi("caption"), ""},
    {Role::Figure, atspi("panel"), "figure"},
    {Role::Footer, atspi("footer"), ""},
    {Role::Form, atspi("form"), ""},
    {Role::Grid, atspi("table"), "grid"},
    {Role::GridCell, atspi("table cell"), "gridcell"},
    {Role::Group, atspi("grouping"), ""},
    {Role::Header, atspi("header"), ""},
    {Role::Heading, atspi("heading"), ""},
    {Role::Iframe, atspi("internal frame"), ""},
    {Role::IframePresentational, atspi("internal frame"), ""},
    {Role::ImeCandidate, atspi("list item"), ""},
    {Role::Keyboard, atspi("input method window"), ""},
    {Role::Legend, atspi("label"), ""},
    {Role::LineBreak, atspi("static"), ""},
    {Role::ListBox, atspi("list box"), ""},
    {Role::Log, atspi("log"), ""},
    {Role::Main, atspi("landmark"), "main"},
    {Role::Mark, atspi("mark"), ""},
    {Role::Marquee, atspi("marquee"), ""},
    {Role::Math, atspi("math"), ""},
    {Role::MenuBar, atspi("menu bar"), ""},
    {Role::MenuItemCheckBox, atspi("check menu item"), ""},
    {Role::MenuItemRadio, atspi("radio menu item"), ""},
    {Role::MenuListPopup, atspi("menu"), ""},
    {Role::Meter, atspi("level bar"), ""},
    {Role::Navigation, atspi("landmark"), "navigation"},
    {Role::Note, atspi("comment"), "note"},
    {Role::PluginObject, atspi("embedded"), ""},
    {Role::ProgressIndicator, atspi("progress bar"), ""},
    {Role::RadioGroup, atspi("panel"), "radiogroup"},
    {Role::Region, atspi("landmark"), "region"},
    {Role::RootWebArea, atspi("document web"), ""},
    {Role::Ruby, atspi("static"), ""},
    {Role::RubyAnnotation, atspi("static"), ""},
    {Role::ScrollBar, atspi("scroll bar"), ""},
    {Role::ScrollView, atspi("scroll pane"), ""},
    {Role::Search, atspi("landmark"), "search"},
    {Role::Section, atspi("section"), ""},
    {Role::SectionFooter, atspi("footer"), ""},
    {Role::SectionHeader, atspi("header"), ""},
    {Role::Slider, atspi("slider"), ""},
    {Role::SpinButton, atspi("spin button"), ""},
    {Role::Splitter, atspi("separator"), ""},
    {Role::Status, atspi("status bar"), ""},
    {Role::Strong, atspi("static"), ""},
    {Role::Suggestion, atspi("suggestion"), ""},
    {Role::SvgRoot, atspi("image"), ""},
    {Role::Tab, atspi("page tab"), ""},
    {Role::TabList, atspi("page tab list"), ""},
    {Role::TabPanel, atspi("panel"), ""},
    {Role::Term, atspi("description term"), ""},
    {Role::Time, atspi("static"), ""},
    {Role::Timer, atspi("timer"), ""},
    {Role::TitleBar, atspi("title bar"), ""},
    {Role::Toolbar, atspi("tool bar"), ""},
    {Role::Tooltip, atspi("tool tip"), ""},
    {Role::Tree, atspi("tree"), ""},
    {Role::TreeGrid, atspi("tree table"), ""},
    {Role::Video, atspi("video"), ""},
    {Role::WebView, atspi("document web"), ""},
    {Role::Window, atspi("frame"), ""},
    {Role::PdfActionableHighlight, atspi("push button"), ""},
    {Role::PdfRoot, atspi("document frame"), ""},
    {Role::GraphicsDocument, atspi("document frame"), "graphics-document"},
    {Role::GraphicsObject, atspi("panel"), "graphics-object"},
    {Role::GraphicsSymbol, atspi("image"), "graphics-symbol"},
    {Role::DocAbstract, atspi("section"), "doc-abstract"},
    {Role::DocAcknowledgements, atspi("landmark"), "doc-acknowledgments"},
    {Role::DocAfterword, atspi("landmark"), "doc-afterword"},
    {Role::DocAppendix, atspi("landmark"), "doc-appendix"},
    {Role::DocBackLink, atspi("link"), "doc-backlink"},
    {Role::DocBiblioEntry, atspi("list item"), "doc-biblioentry"},
    {Role::DocBibliography, atspi("landmark"), "doc-bibliography"},
    {Role::DocBiblioRef, atspi("link"), "doc-biblioref"},
    {Role::DocChapter, atspi("landmark"), "doc-chapter"},
    {Role::DocColophon, atspi("section"), "doc-colophon"},
    {Role::DocConclusion, atspi("landmark"), "doc-conclusion"},
    {Role::DocCover, atspi("image"), "doc-cover"},
    {Role::DocCredit, atspi("section"), "doc-credit"},
    {Role::DocCredits, atspi("landmark"), "doc-credits"},
    {Role::DocDedication, atspi("section"), "doc-dedication"},
    {Role::DocEndnote, atspi("list item"), "doc-endnote"},
    {Role::DocEndnotes, atspi("landmark"), "doc-endnotes"},
    {Role::DocEpigraph, atspi("section"), "doc-epigraph"},
    {Role::DocEpilogue, atspi("landmark"), "doc-epilogue"},
    {Role::DocErrata, atspi("landmark"), "doc-errata"},
    {Role::DocExample, atspi("section"), "doc-example"},
    {Role::DocFootnote, atspi("footnote"), "doc-footnote"},
    {Role::DocForeword, atspi("landmark"), "doc-foreword"},
    {Role::DocGlossary, atspi("landmark"), "doc-glossary"},
    {Role::DocGlossRef, atspi("link"), "doc-glossref"},
    {Role::DocIndex, atspi("landmark"), "doc-index"},
    {Role::DocIntroduction, atspi("landmark"), "doc-introduction"},
    {Role::DocNoteRef, atspi("link"), "doc-noteref"},
    {Role::DocNotice, atspi("comment"), "doc-notice"},
    {Role::DocPageBreak, atspi("separator"), "doc-pagebreak"},
    {Role::DocPageFooter, atspi("footer"), "doc-pagefooter"},
    {Role::DocPageHeader, atspi("header"), "doc-pageheader"},
    {Role::DocPageList, atspi("landmark"), "doc-pagelist"},
    {Role::DocPart, atspi("landmark"), "doc-part"},
    {Role::DocPreface, atspi("landmark"), "doc-preface"},
    {Role::DocPrologue, atspi("landmark"), "doc-prologue"},
    {Role::DocPullquote, atspi("section"), "doc-pullquote"},
    {Role::DocQna, atspi("section"), "doc-qna"},
    {Role::DocSubtitle, atspi("heading"), "doc-subtitle"},
    {Role::DocTip, atspi("comment"), "doc-tip"},
    {Role::DocToc, atspi("landmark"), "doc-toc"},
    {Role::ListGrid, atspi("table"), "grid"},
    {Role::Terminal, atspi("terminal"), ""},
};

// A role added to the enum without a row here, or a row left behind after a role is gone, fails
// the build. Without this a missing last row would let row() index past the end of the table.
static_assert(std::size(ROLE_ROWS) == zoda::accessibility::ROLE_COUNT);

// Compares the enum value in each row with the row's index, so Cell, third in the table, must have
// the value 2. The first row out of place ends the search.
consteval bool rows_in_role_order() {
  for (size_t i = 0; i < std::size(ROLE_ROWS); ++i)
    if (static_cast<size_t>(ROLE_ROWS[i].role) != i) return false;
  return true;
}
// Together with the length check this makes indexing by role correct for every role. Two swapped
// rows would otherwise still compile, and each of the two roles would be announced as the other.
static_assert(rows_in_role_order());

// A direct index, with neither a search nor a bounds check, so the role must be a real enumerator
// below ROLE_COUNT. The reference points into the constant table and stays valid for the whole
// run.
const RoleRow& row(Role role) { return ROLE_ROWS[static_cast<size_t>(role)]; }

}  // namespace

// Button has the value 18, and the row at index 18 holds 43, the number of "push button".
uint32_t atspi_role(Role role) { return row(role).atspi_role; }
// Looks up twice, from the role to its number and from there to the name: Button gives 43, which
// gives "push button". The web role plays no part, so Banner answers just "landmark".
std::string_view atspi_role_name(Role role) { return ATSPI_ROLE_NAMES[row(role).atspi_role]; }
// SearchInput and TextInput both read as "entry" (79); the first answers "searchbox" here and the
// second an empty view.
std::string_view xml_role(Role role) { return row(role).xml_role; }

// Passing false clears the bit rather than leaving it alone, so the last call for a state decides.
// This lets node_states hand over a condition directly instead of branching around the call.
void StateSet::set(State state, bool on) {
  uint32_t n = static_cast<uint32_t>(state);
  // The state number splits into a word (n / 32) and a bit within it (n % 32). Visible, 30, is bit
  // 30 of the first word, while Indeterminate, 32, is bit 0 of the second and Checkable, 41, bit 9
  // of it. With two words a state number must stay below 64.
  uint32_t bit = uint32_t{1} << (n % 32);
  if (on) {
    words[n / 32] |= bit;
  } else {
    // The inverted mask has every bit set but one, so the other 31 states in the word are kept.
    words[n / 32] &= ~bit;
  }
}

// Has to split the number exactly as set() does, or a state would be written in one place and
// looked up in another.
bool StateSet::has(State state) const {
  uint32_t n = static_cast<uint32_t>(state);
  return (words[n / 32] & (uint32_t{1} << (n % 32))) != 0;
}

// Starts from an empty set, so a state not set below reads as absent. An enabled button that
// supports Focus and holds it gets bits 8, 11, 12, 24, 25 and 30, which makes the first word
// 0x43001900 and leaves the second zero.
StateSet node_states(const zoda::accessibility::Node& node, bool focused) {
  StateSet states;
  // A disabled node is neither enabled nor sensitive: that absence is how clients learn it.
  if (!node.disabled) {
    states.set(State::Enabled);
    states.set(State::Sensitive);
  }
  // These two do not depend on any property: a node that is in the tree at all is reported as
  // visible and showing.
  states.set(State::Visible);
  states.set(State::Showing);
  // Follows from the role alone; the focused argument does not affect it.
  if (node.role == Role::Window) states.set(State::Active);
  // Being able to take the focus and having it are set independently: the first comes from the
  // node's actions, the second from the caller, since a node does not know whether it is focused.
  if (node.supports_action(A11yAction::Focus)) states.set(State::Focusable);
  if (focused) states.set(State::Focused);
  // The role alone is enough here, so a check box without a toggled value is checkable but neither
  // checked nor indeterminate. The last condition works the other way round and makes a node of
  // any role checkable once it carries a toggled value.
  if (node.role == Role::CheckBox || node.role == Role::Switch || node.role == Role::RadioButton ||
      node.role == Role::MenuItemCheckBox || node.role == Role::MenuItemRadio || node.toggled)
    states.set(State::Checkable);
  // A set value has three readings: True gives Checked, Mixed gives Indeterminate, and False gives
  // neither, leaving Checkable to say that the node could be checked. The two bits are never on
  // together.
  if (node.toggled) {
    states.set(State::Checked, *node.toggled == zoda::accessibility::Toggled::True);
    states.set(State::Indeterminate, *node.toggled == zoda::accessibility::Toggled::Mixed);
  }
  // An unset value differs from false: unset means the node cannot be selected at all, while false
  // means selectable but not selected now.
  if (node.selected) {
    states.set(State::Selectable);
    states.set(State::Selected, *node.selected);
  }
  // The same distinction as for selection: a collapsed node has Expandable without Expanded, and a
  // node with nothing to open has neither.
  if (node.expanded) {
    states.set(State::Expandable);
    states.set(State::Expanded, *node.expanded);
  }
  // Sets one of the two at most; a node without an orientation gets neither.
  if (node.orientation)
    states.set(*node.orientation == zoda::accessibility::Orientation::Horizontal ? State::Horizontal : State::Vertical);
  if (node.read_only) states.set(State::ReadOnly);
  return states;
}

// The names are protocol spelling, matched by clients as text, so they must not be translated or
// reworded. The switch has no default, which lets a compiler warn when an enumerator is added
// without a name.
std::string_view state_name(State state) {
  switch (state) {
    case State::Active: return "active";
    case State::Checked: return "checked";
    case State::Enabled: return "enabled";
    case State::Expandable: return "expandable";
    case State::Expanded: return "expanded";
    case State::Focusable: return "focusable";
    case State::Focused: return "focused";
    case State::Horizontal: return "horizontal";
    case State::Selectable: return "selectable";
    case State::Selected: return "selected";
    case State::Sensitive: return "sensitive";
    case State::Showing: return "showing";
    case State::Vertical: return "vertical";
    case State::Visible: return "visible";
    case State::Indeterminate: return "indeterminate";
    case State::Checkable: return "checkable";
    case State::ReadOnly: return "read-only";
  }
  // Reached only by a number cast to State that is none of the enumerators.
  return "";
}

}  // namespace zoda_linux::a11y::roles
