#pragma once
// One terminal: its screens (primary, and alternate once used), modes, scrolling region, tab
// stops, colours, title and working directory. The sequence handler drives it; the C
// interface exposes it. Everything here runs on the thread that feeds the terminal.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "terminal/error.h"
#include "terminal/page/page_list.h"
#include "terminal/screen/glyph/glossary.h"
#include "terminal/screen/screen.h"
#include "terminal/screen/color.h"
#include "terminal/screen/kitty/dnd_drop.h"
#include "terminal/screen/modes.h"
#include "terminal/screen/semantic_prompt.h"
#include "terminal/screen/tabstops.h"

namespace terminal {

// Which mouse events a program asked for, and how they are encoded (the mouse modes).
enum class MouseEvent : uint8_t { none = 0, x10 = 1, normal = 2, button = 3, any = 4 };
enum class MouseFormat : uint8_t { x10 = 0, utf8 = 1, sgr = 2, urxvt = 3, sgr_pixels = 4 };

struct Terminal {
  struct Options {
    std::optional<size_t> max_scrollback_bytes;
    std::optional<size_t> max_scrollback_lines;
    color::Colors colors;
    modes::Packed default_modes = modes::builtin_defaults();
    uint64_t image_limit = kitty::ImageStorage::default_limit;
    kitty::MediaSettings image_media;
    uint16_t cols = 80;
    uint16_t rows = 24;
    CursorShape cursor_shape = CursorShape::block;
    std::optional<bool> cursor_blink;
    uint8_t checksum_extension = 0;  // XTCHECKSUM, 0 to 31
    lib::Allocator page_alloc = lib::page_allocator();
  };

  // Flags shared with the sequence handler, and change flags for the renderer.
  struct Flags {
    uint8_t prompt_redraw = 0;  // OSC 133: 0 the shell redraws the prompt, 1 it does not, 2 the last line
    MouseEvent mouse_event = MouseEvent::none;
    MouseFormat mouse_format = MouseFormat::x10;
    bool mouse_shift_capture = false;
    bool modify_other_keys = false;  // XTMODKEYS 4;2
    uint8_t checksum_extension = 0;
    bool visibility = true;     // reported by mode 2033
    bool anchor_bottom = true;  // a resize keeps the bottom of the screen
    bool screen_changed = false;
    bool palette_changed = false;
  };

  struct Region {
    uint16_t top = 0;
    uint16_t bottom = 0;
    uint16_t left = 0;
    uint16_t right = 0;
  };

  enum class ScreenMode : uint8_t { mode_47 = 0, mode_1047 = 1, mode_1049 = 2 };

  // One OSC 133 command with its option text (`;`-separated key=value pairs).
  struct SemanticPromptCommand {
    using Kind = osc::PromptAction;
    Kind kind = Kind::fresh_line;
    std::string_view options;
  };

  // What a viewport scroll asks for.
  struct ViewportScroll {
    enum class Kind : uint8_t { top, bottom, delta, row, delta_prompt };
    Kind kind = Kind::bottom;
    int64_t value = 0;
  };

  // A new grid size, and optionally a new cell size in pixels.
  struct Size {
    uint32_t cell_width_px = 0;
    uint32_t cell_height_px = 0;
    bool has_cell_size = false;
    uint16_t cols = 0;
    uint16_t rows = 0;
  };

  enum class EraseDisplay : uint8_t { below = 0, above = 1, complete = 2, scrollback = 3, scroll_complete = 22 };
  enum class EraseLine : uint8_t { right = 0, left = 1, complete = 2 };

  Flags flags;
  ScreenSet screens;
  Tabstops tab_stops;
  glyph::Glossary glyphs;  // registered by the program, shared by both screens
  std::string working_dir;
  std::string title_text;
  color::Colors colors;
  modes::ModeState mode_state;
  uint32_t status_line_active = 0;  // DECSASD: printing is off while 1
  uint32_t width_px = 0;
  uint32_t height_px = 0;
  std::optional<uint32_t> last_printed;
  uint32_t pointer_shape = 8;  // text
  uint16_t rows = 0;
  uint16_t cols = 0;
  Region region;
  bool shape_is_default = true;
  CursorShape default_shape = CursorShape::block;
  std::optional<bool> blink_setting;
  uint8_t checksum_default = 0;
  lib::Allocator page_alloc = lib::page_allocator();
  // The program's drop target, from its first registration until it unregisters.
  std::unique_ptr<kitty::DropState> drop;

  static Result<std::unique_ptr<Terminal>> init(const Options& options);
  // Builds a default-constructed terminal in place (for callers that own its memory).
  Result<void> setup(const Options& options);
  Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  Screen& screen() const { return *screens.active; }
  bool mode(modes::Mode m) const { return mode_state.get(m); }

  // Lifecycle ------------------------------------------------------------------------------

  void full_reset();
  Result<void> switch_screen_mode(ScreenMode variant, bool to_alternate);
  void save_cursor();
  void restore_cursor();
  Result<void> set_title(std::string_view text);
  Result<void> set_pwd(std::string_view text);
  Result<void> semantic_prompt(const SemanticPromptCommand& command);
  void scroll_viewport(const ViewportScroll& request);

  // Resizing ---------------------------------------------------------------------------------

  // Resizes both screens (the primary one rewrapped when autowrap is on), rebuilds the tab
  // stops, resets the scrolling region and ends synchronized output. `InvalidValue` for a
  // zero count (nothing changes). When the primary screen fails before its rows changed the
  // terminal keeps its old size; when it fails part way through a rewrap the terminal takes
  // the size the primary screen reached, and the error is still returned. An alternate screen
  // that cannot be resized is replaced by an empty one of the new size.
  Result<void> resize(const Size& size);
  Result<void> resize(uint16_t cols, uint16_t rows) { return resize(Size{0, 0, false, cols, rows}); }

  // Printing -------------------------------------------------------------------------------

  Result<void> print(uint32_t cp);
  Result<void> print_slice(std::span<const uint32_t> cps);
  Result<void> print_slice(std::span<const char32_t> cps);
  // Writes the longest run of narrow code points it can; how many it consumed (0: the next
  // one must go through `print`).
  template <class CodePoint>
  Result<size_t> print_slice_fill(std::span<const CodePoint> cps, bool grapheme_mode, bool widths);
  void write_cell(uint32_t cp, page::Wide wide);
  Result<void> print_wrap();

  // Editing ----------------------------------------------------------------------------------

  Result<void> index();
  // Before the active screen's rows `top` to `bottom` scroll up by `n`: clips or removes the
  // pin-located placements a region edge cuts (or whose row leaves the region), and records
  // the cell each other one must be on after the scroll, for `ScrollMargins::end`: its own
  // outside the region, `n` rows up inside it. With `inside_only`, only placements whose top
  // row lies inside the region are considered. Empty for a scroll of the whole screen.
  kitty::ScrollMargins kitty_scroll_margins_begin(uint16_t top, uint16_t bottom, uint16_t n, bool inside_only);
  Result<void> scroll_up(uint16_t n);
  void scroll_down(uint16_t n);
  void insert_lines(uint16_t n);
  void delete_lines(uint16_t n);
  void insert_blanks(uint16_t n);
  void row_will_be_shifted(page::Page& page, page::Row& row);
  void erase_display(EraseDisplay mode, bool protected_only);
  // Removes the kitty placements of either screen whose anchor row its page list discarded
  // (scrollback pruned at its limit), as `ImageStorage::remove_discarded` does.
  void remove_discarded_placements();
  void erase_line(EraseLine mode, bool protected_only);
  void set_cursor_pos(uint16_t row, uint16_t col);
  // The cursor's 1-based row and column as `set_cursor_pos` counts them: from the top and
  // left margins in origin mode (1 when the cursor lies above or left of them).
  uint16_t origin_row() const;
  uint16_t origin_col() const;
  void cursor_left(uint16_t n);
  void cursor_up(uint16_t n);
  void set_left_and_right_margin(uint16_t left, uint16_t right);
  void carriage_return();

 private:
  // A fresh alternate screen of the given size, as the first switch to it makes one, with the
  // image limit and media of the screen it follows or replaces.
  Result<std::unique_ptr<Screen>> make_alternate_screen(uint16_t cols, uint16_t rows, uint64_t image_limit,
                                                        const kitty::MediaSettings& image_media) const;
  bool full_width() const { return region.left == 0 && region.right + 1u >= cols; }
  // Where printing stops on the cursor's row.
  uint16_t right_limit() const;
  void insert_or_delete_lines(uint16_t n, bool insert);
  template <class CodePoint>
  Result<void> print_slice_run(std::span<const CodePoint> cps);
  template <class CodePoint>
  Result<size_t> print_wide_run(std::span<const CodePoint> cps);
  // After a fast path wrote cells up to column `end` of the cursor's row: the moved style
  // references, the row flags, `last_printed` and the cursor (pending wrap at the limit).
  void print_run_written(page::Page& p, page::Row& row, uint32_t moved, size_t end, uint16_t limit, uint32_t last);
  // Whether `cp` may join the cluster before the cursor.
  bool may_join_previous(uint32_t cp) const;
  // Appends the code points at the start of `cps` that join the cluster before the cursor
  // without changing its width, in one step; how many (0: the next goes through `print`).
  template <class CodePoint>
  Result<size_t> print_join_run(std::span<const CodePoint> cps);
  Result<void> print_cluster_join(uint32_t cp, uint16_t prev_x, uint16_t limit, bool& done);
};

}  // namespace terminal
