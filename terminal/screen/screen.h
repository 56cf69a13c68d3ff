#pragma once
// One screen of a terminal: a page list (the active area and its scrollback) and the cursor
// that writes into it. The cursor carries what printing needs at hand: its position, the
// pending wrap, the current style and hyperlink already interned in the cursor's page, and
// cached references to the row and cell under it.
//
// Styles and hyperlinks are interned per page, so the cursor's ids are valid only in the page
// that holds the cursor: whenever the cursor changes page, or its page is replaced by a
// larger copy, both are released in the old page and interned again in the new one.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "terminal/error.h"
#include "terminal/page/hyperlink.h"
#include "terminal/page/page.h"
#include "terminal/page/page_list.h"
#include "terminal/page/point.h"
#include "terminal/page/style.h"
#include "terminal/screen/charsets.h"
#include "terminal/screen/kitty/storage.h"
#include "terminal/screen/selection.h"

namespace terminal {

enum class CursorShape : uint8_t { bar = 0, block = 1, underline = 2, block_hollow = 3 };

// The kitty keyboard protocol's stack of flags: 8 entries of 5 bits and the current index.
struct KittyKeyboardFlags {
  std::array<uint8_t, 8> stack{};
  uint8_t index = 0;

  uint8_t current() const { return stack[index]; }
  void push(uint8_t flags) {
    index = static_cast<uint8_t>((index + 1) % 8);
    stack[index] = flags & 31;
  }
  void pop(size_t n) {
    for (size_t i = 0; i < n; ++i) {
      stack[index] = 0;
      index = static_cast<uint8_t>((index + 7) % 8);
    }
  }
  void clear() { *this = {}; }
  bool operator==(const KittyKeyboardFlags&) const = default;
};

// What a click on a prompt asks for (OSC 133 options).
struct PromptClick {
  enum class Kind : uint8_t { none, click_events, cursor_move };
  Kind kind = Kind::none;
  uint32_t value = 0;
  bool operator==(const PromptClick&) const = default;
};

struct Screen {
  enum class ProtectedMode : uint8_t { off = 0, iso = 1, dec = 2 };

  struct Cursor {
    uint16_t x = 0;
    uint16_t y = 0;
    bool pending_wrap = false;  // the last print filled the last column
    bool protected_ = false;
    CursorShape shape = CursorShape::block;
    style::Style style;
    uint16_t style_id = 0;                    // `style` in the cursor page's set; 0 = default
    std::optional<hyperlink::Hyperlink> link;  // the owned copy of the current hyperlink
    uint16_t link_id = 0;                     // `link` in the cursor page's set; 0 = none
    uint32_t next_implicit_link_id = 0;
    page::SemanticContent content_kind = page::SemanticContent::output;
    bool content_kind_resets_at_eol = false;
    PageList::Pin* pin = nullptr;  // tracked
    page::Row* row_ref = nullptr;
    page::Cell* cell_ref = nullptr;
  };

  struct SavedCursor {
    uint16_t x = 0;
    uint16_t y = 0;
    style::Style style;
    bool protected_ = false;
    bool pending_wrap = false;
    bool origin = false;
    charsets::State charset;
  };

  struct Options {
    std::optional<size_t> max_scrollback_bytes;
    std::optional<size_t> max_scrollback_lines;
    uint64_t image_limit = kitty::ImageStorage::default_limit;
    kitty::MediaSettings image_media;
    uint16_t cols = 80;
    uint16_t rows = 24;
    lib::Allocator page_alloc = lib::page_allocator();
  };

  // A selection whose ends are tracked pins of this screen's list.
  struct TrackedSelection {
    PageList::Pin* start = nullptr;
    PageList::Pin* end = nullptr;
    bool rectangle = false;
  };

  PageList pages;
  Cursor cursor;
  std::optional<SavedCursor> saved;
  charsets::State charset;
  ProtectedMode protected_mode = ProtectedMode::off;
  KittyKeyboardFlags kitty_keyboard;
  kitty::ImageStorage image_storage;
  std::optional<TrackedSelection> selection;
  bool selection_dropped = false;
  bool scrollback_off = false;
  bool prompt_seen = false;
  PromptClick prompt_click;
  // The strings of the last hyperlink the cursor ended, kept so that the next one reuses
  // their memory: output that links word after word allocates nothing per link.
  hyperlink::Hyperlink link_spare;

  static Result<std::unique_ptr<Screen>> init(const Options& options);
  Screen() = default;
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  ~Screen() { deinit(); }
  void deinit();
  // Back to the state of a new screen of the same size: its pages are laid out again in the
  // blocks it has, and the cursor, saved cursor, charsets, protection, keyboard flags,
  // selection and images start over.
  void reset();

  uint16_t cols() const { return pages.cols; }
  uint16_t rows() const { return pages.rows; }
  page::Page& cursor_page() const { return cursor.pin->node->page; }

  // The cell written into emptied cells: the cursor style's background colour, if any.
  page::Cell blank_cell() const;

  // Cursor motion ------------------------------------------------------------------------

  // Moves to active point (x, y), which must lie in the active area. Pending wrap stays.
  void cursor_absolute(uint16_t x, uint16_t y);
  // Moves `n` rows down; y + n must lie in the active area.
  void cursor_down(uint16_t n);
  void cursor_horizontal_absolute(uint16_t x);
  // The last cell of the row above the cursor's (which must exist).
  page::Cell& cursor_cell_end_of_prev() const;
  // The row above the cursor's row, or none on the list's first row.
  std::optional<PageList::Pin> cursor_row_above() const;
  // Clears pending wrap and undoes a soft wrap at the cursor's row.
  void cursor_reset_wrap();
  // Reloads the cached row and cell references from the pin.
  void cursor_reload_refs();

  // Styles, hyperlinks, graphemes --------------------------------------------------------

  // Interns the cursor's `style` in the cursor's page; call after every change of `style`.
  Result<void> manual_style_update();
  Result<void> start_hyperlink(std::string_view uri, std::optional<std::string_view> explicit_id);
  // One attempt to intern a hyperlink in the cursor's page. Errors: `OutOfMemory`,
  // `StringAllocOutOfMemory`, `HyperlinkSetOutOfMemory`, `HyperlinkSetNeedsRehash`.
  Result<void> start_hyperlink_once(const hyperlink::Hyperlink& link);
  // As `start_hyperlink_once`, taking over `link`'s strings when it succeeds.
  Result<void> start_hyperlink_owned(hyperlink::Hyperlink& link);
  void end_hyperlink();
  // Links the cursor's cell to the current hyperlink.
  Result<void> cursor_set_hyperlink();
  Result<void> append_grapheme(page::Cell& cell, uint32_t cp);
  // Appends a run of code points to the cell's grapheme at once.
  Result<void> append_graphemes(page::Cell& cell, std::span<const uint32_t> cps);
  Result<void> set_graphemes(page::Cell& cell, std::span<const uint32_t> cps);
  // Makes column boundary `x` of the cursor's row safe to edit at: no wide character or
  // spacer head is left in halves.
  void split_cell_boundary(uint16_t x);

  // Page capacity --------------------------------------------------------------------------

  Result<PageList::Node*> increase_capacity(PageList::Node* node, PageList::Dimension dimension);
  // Clones columns [x_start, x_end) of a row into row `y` of `node`, growing the node as
  // needed; the node the row ended up in.
  PageList::Node* clone_partial_row_grow_capacity(PageList::Node* node, uint16_t y, const page::Page& src_page,
                                                  const page::Row& src_row, uint16_t x_start, uint16_t x_end);
  // Splits the page under `pin` in two so that the part holding the pin has room.
  Result<void> split_for_capacity(const PageList::Pin& pin);
  // After the cursor's page was replaced by a copy: intern the style and hyperlink again.
  void cursor_page_replaced();
  // After the page list changed under the cursor.
  void cursor_reload();

  // Scrolling and clearing -----------------------------------------------------------------

  void clear_cells(page::Page& page, page::Row& row, uint16_t x, uint16_t count);
  // Clears whole rows from `top_left` through `bottom_right` (or the end of its coordinate
  // space). With `protected_only`, protected cells are kept.
  void clear_rows(point::Point top_left, std::optional<point::Point> bottom_right, bool protected_only);
  // Clears the prompt a shell is about to redraw; `redraw` as the OSC 133 setting.
  void clear_prompt_for_redraw(uint8_t redraw);
  // Scrolls the active area from its top through the cursor row up by one row.
  Result<void> cursor_scroll_above();
  // Scrolls rows y − n through y up by one; the cursor is on the region's bottom row y.
  void cursor_scroll_region_up(uint16_t n);
  // Erases the history (`PageList::erase_history`) with the kitty placements on it: those
  // wholly on erased rows go, their images left evictable; one reaching into the active area
  // loses its erased rows off its top and stays on the first active row. `grid` gives the
  // placements' sizes in cells.
  void erase_history(const kitty::GridGeometry& grid);

  // Resizing -------------------------------------------------------------------------------

  // Gives the screen a new grid size (neither count 0). The cursor, the saved cursor, the
  // cursor's style and hyperlink stay valid; a cursor waiting to wrap on a column that is no
  // longer the last moves one column right instead. `prompt_redraw` is the OSC 133 setting
  // (0 the shell redraws the prompt, 1 it does not, 2 it redraws the last line). On an error
  // the cursor keeps its style and hyperlink and follows whatever the page list became.
  // `grid` is the terminal's new size in cells and pixels, for the kitty placements on rows
  // that a screen without scrollback loses.
  Result<void> resize(uint16_t cols, uint16_t rows, bool reflow, uint8_t prompt_redraw, bool anchor_bottom,
                      const kitty::GridGeometry& grid);

  // Selection ------------------------------------------------------------------------------

  // Makes a selection current, tracking its pins; none clears it.
  Result<void> select(std::optional<Selection> sel);
  void clear_selection();
  std::optional<Selection> current_selection() const;

  std::optional<uint32_t> select_word_codepoint(const PageList::Pin& pin) const {
    return terminal::select_word_codepoint(pin);
  }
  std::optional<Selection> select_word(const PageList::Pin& pin, std::span<const uint32_t> boundaries) const {
    return terminal::select_word(pin, boundaries);
  }
  std::optional<Selection> select_word_between(const PageList::Pin& start, const PageList::Pin& end,
                                               std::span<const uint32_t> boundaries) const {
    return terminal::select_word_between(start, end, boundaries);
  }
  std::optional<Selection> select_line(const SelectLineOptions& options) const { return terminal::select_line(options); }
  std::optional<Selection> select_output(const PageList::Pin& pin) const { return terminal::select_output(pages, pin); }

 private:
  // The one procedure for moving the cursor's pin.
  void cursor_change_pin(const PageList::Pin& to);
  // Stores `to` in the cursor's pin when it lies in another page than `from`: releases the
  // cursor's style and hyperlink there and interns them again in the new page.
  void cursor_move_page_refs(page::Page& from, const PageList::Pin& to);
  void cursor_scroll_above_rotate(PageList::Node* new_node);
  // Removes the row at `at` and pulls the rows below it up by one, through `bottom` or the
  // end of the list; the row that ends last is emptied.
  void erase_row(const PageList::Pin& at, std::optional<PageList::Pin> bottom);
  void fill_cursor_row_with_blank();
};

// The terminal's screens: the primary one, and the alternate one once used.
struct ScreenSet {
  enum class Key : uint8_t { primary = 0, alternate = 1 };

  std::unique_ptr<Screen> primary;
  std::unique_ptr<Screen> alternate;
  // The alternate screen a full reset put aside: full-screen programs reset and switch
  // screens often, and laying its pages out again costs far less than mapping new ones.
  // Never active; it holds no images, selection or hyperlink.
  std::unique_ptr<Screen> retired;
  Key active_key = Key::primary;
  Screen* active = nullptr;
  uint64_t generation = 0;  // advanced when a full reset drops the alternate screen

  Screen* get(Key key) const { return key == Key::primary ? primary.get() : alternate.get(); }
};

}  // namespace terminal
