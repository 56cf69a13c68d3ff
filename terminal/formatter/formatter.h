#pragma once
// Terminal content as plain text, VT sequences or HTML. Three layers, each calling the one
// below: the page formatter writes one page or a range of it; the screen formatter walks a
// screen (or a selection of it) page by page and can follow the content with the cursor's
// state; the terminal formatter surrounds a screen with the terminal's palette, modes, tab
// stops, margins and working directory, so that a fresh terminal fed its VT output shows the
// same thing. Each can record, for every byte it writes, the cell that produced it.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "terminal/error.h"
#include "terminal/formatter/formatter_writer.h"
#include "terminal/lib/allocator.h"
#include "terminal/page/page_list.h"
#include "terminal/page/point.h"
#include "terminal/screen/color.h"
#include "terminal/screen/selection.h"

namespace terminal {
struct Screen;
struct Terminal;
}  // namespace terminal

namespace terminal::formatter {

enum class Format : uint32_t { plain = 0, vt = 1, html = 2 };

// Code points in [first, last] are written as another code point or as a UTF-8 string.
struct CodepointMapEntry {
  enum class Kind : uint8_t { codepoint, string };

  uint32_t first = 0;
  uint32_t last = 0;
  Kind kind = Kind::codepoint;
  uint32_t codepoint = 0;   // Kind::codepoint
  std::string_view string;  // Kind::string, UTF-8 (malformed sequences are written as U+FFFD)

  static CodepointMapEntry to_codepoint(uint32_t first, uint32_t last, uint32_t cp) {
    return {first, last, Kind::codepoint, cp, {}};
  }
  static CodepointMapEntry to_string(uint32_t first, uint32_t last, std::string_view utf8) {
    return {first, last, Kind::string, 0, utf8};
  }
};

// What the page, screen and terminal formatters share.
struct Options {
  // Searched from the last entry to the first; the first whose range holds a code point wins.
  std::span<const CodepointMapEntry> codepoint_map;
  // When given, palette colours are written as the RGB of their entry rather than as indices.
  const color::Palette* palette = nullptr;
  Format format = Format::plain;
  // Default colours written at the start of each page's output (VT and HTML).
  std::optional<color::RGB> background;
  std::optional<color::RGB> foreground;
  bool unwrap = false;  // soft-wrapped rows run on without a line break
  bool trim = false;    // plain only: a cell holding U+0020 counts as blank
};

using CoordinateList = GrowableList<point::Coordinate>;

// Where the page formatter records one coordinate (page-relative column and row) per byte.
struct PointMap {
  lib::Allocator alloc;
  CoordinateList* list = nullptr;
  size_t base_len = 0;  // the list's length when the call began; earlier entries are other pages'
};

struct PageFormatter {
  // Carried from one page's call to the next, so that a sequence of pages formats as one grid.
  struct State {
    uint64_t pending_newlines = 0;  // owed before the next non-blank row
    uint64_t pending_blanks = 0;    // owed before the next non-blank cell of a joined row
    bool operator==(const State&) const = default;
  };

  const page::Page* page = nullptr;
  Options options;
  std::optional<PointMap> point_map;
  std::optional<State> state;  // what the previous page's call returned
  uint16_t start_x = 0;
  uint16_t start_y = 0;
  std::optional<uint16_t> end_x;  // inclusive; none: the last column
  std::optional<uint16_t> end_y;  // inclusive; none: the last row
  // `start_x` and `end_x` bound every row, not only the first and the last.
  bool rectangle = false;

  // Writes the range. Owed line breaks and blanks at its end are returned, never written. A
  // range outside the page writes nothing and returns the incoming state.
  WriteExpected<State> formatWithState(Writer& writer) const;
};

// Which screen cell each byte came from: coordinates, and the runs of them that lie in one
// page node. Owned by the caller, who frees it with `deinit`; formatters only append.
struct PinMap {
  struct NodeRun {
    uint64_t start = 0;  // index of the run's first coordinate
    PageList::Node* node = nullptr;
  };

  struct Map {
    CoordinateList coordinates;
    GrowableList<NodeRun> nodes;

    // Makes `node` the page of the coordinates that follow; `OutOfMemory` leaves the map as
    // it was.
    Result<void> setNode(lib::Allocator alloc, PageList::Node* node);
    // Appends `count` copies of `coord` as coordinates within `node`; `OutOfMemory` when the
    // map cannot grow.
    Result<void> append_run(lib::Allocator alloc, PageList::Node* node, point::Coordinate coord, uint64_t count);
    // The node and coordinate of the last entry, or `fallback` and (0, 0) when there is none.
    std::pair<PageList::Node*, point::Coordinate> last_origin(PageList::Node* fallback) const;
    // `count` copies of the last entry's origin (see `last_origin`): for bytes that belong to
    // no cell.
    Result<void> repeat_last(lib::Allocator alloc, PageList::Node* fallback, uint64_t count) {
      const auto [node, coord] = last_origin(fallback);
      return append_run(alloc, node, coord, count);
    }
    void deinit(lib::Allocator alloc);
  };

  lib::Allocator alloc;
  Map* map = nullptr;
};

// Which cells of a screen to write.
struct Content {
  enum class Kind : uint8_t { none, selection };

  Kind kind = Kind::selection;
  // With `Kind::selection`: the selected cells, or the whole page list when absent.
  std::optional<Selection> selection;

  static Content none() { return {Kind::none, std::nullopt}; }
  static Content everything() { return {Kind::selection, std::nullopt}; }
  static Content of(const Selection& selection) { return {Kind::selection, selection}; }
};

// The cursor state a screen formatter writes after the content (VT only).
struct ScreenExtras {
  bool cursor = false;          // position, with a pending wrap
  bool style = false;           // the pen style
  bool hyperlink = false;       // the hyperlink being written into
  bool protection = false;      // character protection
  bool kitty_keyboard = false;  // the current kitty keyboard flags
  bool charsets = false;        // designated and invoked character sets

  bool any() const { return cursor || style || hyperlink || protection || kitty_keyboard || charsets; }
  static ScreenExtras all() { return {true, true, true, true, true, true}; }
};

struct ScreenFormatter {
  // Subtracted from the cursor position the `cursor` extra writes.
  struct Offset {
    uint16_t x = 0;
    uint16_t y = 0;
  };

  const Screen* screen = nullptr;
  Options options;
  Content content;
  std::optional<PinMap> pin_map;
  Offset origin_offset;
  ScreenExtras extras;

  WriteResult format(Writer& writer) const;
  // Only the content (nothing for `Content::none`): what the last page left owed, line breaks
  // and blanks, or none when no page was formatted.
  WriteExpected<std::optional<PageFormatter::State>> formatContent(Writer& writer) const;
};

// The terminal-level state a terminal formatter writes around the screen.
struct TerminalExtras {
  bool palette = false;            // VT and HTML
  bool modes = false;              // VT: modes that differ from their defaults
  bool scrolling_region = false;   // VT
  bool tabstops = false;           // VT
  bool pwd = false;                // VT
  bool modify_other_keys = false;  // VT
  ScreenExtras screen;

  static TerminalExtras all() { return {true, true, true, true, true, true, ScreenExtras::all()}; }
};

struct TerminalFormatter {
  const Terminal* terminal = nullptr;  // its active screen is formatted
  Options options;
  Content content;
  std::optional<PinMap> pin_map;
  TerminalExtras extras;

  WriteResult format(Writer& writer) const;
};

}  // namespace terminal::formatter
