// The accessibility tree as assistive technology reads it: nodes named by 64-bit ids, each with
// a role, the actions it supports, a few typed properties, its bounds in device pixels and its
// children by id. A window builds one tree per frame while an assistive client listens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zoda/base/geometry.h"

namespace zoda::accessibility::node {

// Stable from frame to frame for the same element; the window's root node is 0.
using NodeId = uint64_t;
inline constexpr NodeId ROOT_NODE_ID = 0;

// Every role a node can have, in the order assistive technology numbers them. A generic container
// groups its children without meaning of its own, so the tree leaves it out.
#define ZODA_ACCESSIBILITY_ROLES(X) \
  X(Unknown) X(TextRun) X(Cell) X(Label) X(Image) X(Link) X(Row) X(ListItem) X(ListMarker) X(TreeItem) \
  X(ListBoxOption) X(MenuItem) X(MenuListOption) X(Paragraph) X(GenericContainer) X(CheckBox) X(RadioButton) \
  X(TextInput) X(Button) X(DefaultButton) X(Pane) X(RowHeader) X(ColumnHeader) X(RowGroup) X(List) X(Table) \
  X(LayoutTableCell) X(LayoutTableRow) X(LayoutTable) X(Switch) X(Menu) X(MultilineTextInput) X(SearchInput) \
  X(DateInput) X(DateTimeInput) X(WeekInput) X(MonthInput) X(TimeInput) X(EmailInput) X(NumberInput) \
  X(PasswordInput) X(PhoneNumberInput) X(UrlInput) X(Abbr) X(Alert) X(AlertDialog) X(Application) X(Article) \
  X(Audio) X(Banner) X(Blockquote) X(Canvas) X(Caption) X(Caret) X(Code) X(ColorWell) X(ComboBox) \
  X(EditableComboBox) X(Complementary) X(Comment) X(ContentDeletion) X(ContentInsertion) X(ContentInfo) \
  X(Definition) X(DescriptionList) X(Details) X(Dialog) X(DisclosureTriangle) X(Document) X(EmbeddedObject) \
  X(Emphasis) X(Feed) X(FigureCaption) X(Figure) X(Footer) X(Form) X(Grid) X(GridCell) X(Group) X(Header) \
  X(Heading) X(Iframe) X(IframePresentational) X(ImeCandidate) X(Keyboard) X(Legend) X(LineBreak) X(ListBox) \
  X(Log) X(Main) X(Mark) X(Marquee) X(Math) X(MenuBar) X(MenuItemCheckBox) X(MenuItemRadio) X(MenuListPopup) \
  X(Meter) X(Navigation) X(Note) X(PluginObject) X(ProgressIndicator) X(RadioGroup) X(Region) X(RootWebArea) \
  X(Ruby) X(RubyAnnotation) X(ScrollBar) X(ScrollView) X(Search) X(Section) X(SectionFooter) X(SectionHeader) \
  X(Slider) X(SpinButton) X(Splitter) X(Status) X(Strong) X(Suggestion) X(SvgRoot) X(Tab) X(TabList) \
  X(TabPanel) X(Term) X(Time) X(Timer) X(TitleBar) X(Toolbar) X(Tooltip) X(Tree) X(TreeGrid) X(Video) \
  X(WebView) X(Window) X(PdfActionableHighlight) X(PdfRoot) X(GraphicsDocument) X(GraphicsObject) \
  X(GraphicsSymbol) X(DocAbstract) X(DocAcknowledgements) X(DocAfterword) X(DocAppendix) X(DocBackLink) \
  X(DocBiblioEntry) X(DocBibliography) X(DocBiblioRef) X(DocChapter) X(DocColophon) X(DocConclusion) \
  X(DocCover) X(DocCredit) X(DocCredits) X(DocDedication) X(DocEndnote) X(DocEndnotes) X(DocEpigraph) \
  X(DocEpilogue) X(DocErrata) X(DocExample) X(DocFootnote) X(DocForeword) X(DocGlossary) X(DocGlossRef) \
  X(DocIndex) X(DocIntroduction) X(DocNoteRef) X(DocNotice) X(DocPageBreak) X(DocPageFooter) X(DocPageHeader) \
  X(DocPageList) X(DocPart) X(DocPreface) X(DocPrologue) X(DocPullquote) X(DocQna) X(DocSubtitle) X(DocTip) \
  X(DocToc) X(ListGrid) X(Terminal)

enum class Role : uint8_t {
#define ZODA_ACCESSIBILITY_ROLE(name) name,
  ZODA_ACCESSIBILITY_ROLES(ZODA_ACCESSIBILITY_ROLE)
#undef ZODA_ACCESSIBILITY_ROLE
};
inline constexpr size_t ROLE_COUNT = static_cast<size_t>(Role::Terminal) + 1;
// The role's own name, as written above ("MenuItemCheckBox").
std::string_view role_name(Role role);

// What an assistive client may ask of a node, in the order clients number them.
enum class A11yAction : uint8_t {
  Click,
  Focus,
  Blur,
  Collapse,
  Expand,
  CustomAction,
  Decrement,
  Increment,
  HideTooltip,
  ShowTooltip,
  ReplaceSelectedText,
  ScrollDown,
  ScrollLeft,
  ScrollRight,
  ScrollUp,
  ScrollIntoView,
  ScrollToPoint,
  SetScrollOffset,
  SetTextSelection,
  SetSequentialFocusNavigationStartingPoint,
  SetValue,
  ShowContextMenu,
};

// "click", "focus", "scroll_into_view", …: the action's name in logs and for assistive clients.
std::string_view action_name(A11yAction action);
inline constexpr size_t A11Y_ACTION_COUNT = static_cast<size_t>(A11yAction::ShowContextMenu) + 1;

// A rectangle in device pixels: the top-left and the far corner.
struct Rect {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;

  // Logical bounds times the scale factor; sums and products in 32-bit floats as the layout
  // computes them, so equal layouts give equal rectangles.
  static Rect from_bounds(const geometry::Bounds<geometry::Pixels>& bounds, float scale_factor);
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class Toggled : uint8_t { False, True, Mixed };
enum class Orientation : uint8_t { Horizontal, Vertical };

struct Node {
  Role role = Role::Unknown;
  std::vector<NodeId> children;
  std::optional<Rect> bounds;
  std::optional<std::string> author_id;
  std::optional<std::string> label;
  std::optional<std::string> description;
  std::optional<std::string> keyboard_shortcut;
  std::optional<bool> selected;
  std::optional<bool> expanded;
  std::optional<Toggled> toggled;
  std::optional<double> numeric_value;
  std::optional<double> min_numeric_value;
  std::optional<double> max_numeric_value;
  std::optional<double> numeric_value_step;
  std::optional<std::string> value;
  std::optional<std::string> placeholder;
  std::optional<Orientation> orientation;
  std::optional<size_t> level;
  std::optional<size_t> position_in_set;
  std::optional<size_t> size_of_set;
  std::optional<size_t> row_index;
  std::optional<size_t> column_index;
  std::optional<size_t> row_count;
  std::optional<size_t> column_count;
  bool read_only = false;
  // Shown but not operable: clients announce it unavailable.
  bool disabled = false;

  Node() = default;
  explicit Node(Role role_) : role(role_) {}

  void add_action(A11yAction action) { actions_ |= bit(action); }
  bool supports_action(A11yAction action) const { return (actions_ & bit(action)) != 0; }

 private:
  static constexpr uint32_t bit(A11yAction action) { return uint32_t{1} << static_cast<uint8_t>(action); }
  uint32_t actions_ = 0;
};

}  // namespace zoda::accessibility::node

namespace zoda::accessibility {
using node::A11yAction;
using node::Node;
using node::NodeId;
using node::Orientation;
using node::Toggled;
using node::Rect;
using node::Role;
using node::ROLE_COUNT;
using node::role_name;
using node::ROOT_NODE_ID;
}  // namespace zoda::accessibility
