#pragma once
// One screen's rows: a doubly linked list of pages, oldest first. The last `rows` rows are
// the active area (what the program writes to); everything above is history. The list
// grows a row at a time at the bottom, recycles or prunes its oldest pages at the scrollback
// limits, keeps the viewport, and keeps tracked pins pointing at their content.
#include <cstddef>
#include <cstdint>
#include "terminal/expected.h"
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "terminal/error.h"
#include "terminal/lib/allocator.h"
#include "terminal/page/block_cache.h"
#include "terminal/page/page.h"
#include "terminal/page/point.h"
#include "terminal/page/untouched_pool.h"

namespace terminal {

enum class Direction : uint8_t { left_up = 0, right_down = 1 };

struct PageList {
  struct Node {
    Node* prev = nullptr;
    Node* next = nullptr;
    page::Page page;
    uint64_t serial = 0;       // unique per page made; renewed when the rows are rearranged
    bool nonstandard = false;  // the block is larger than a pool block
  };

  struct PinOverflow;

  // A cell of the list: a node, a row inside its page and a column. `garbage` marks a
  // tracked pin whose content was removed and that was moved to a surviving row.
  struct Pin {
    Node* node = nullptr;
    uint16_t y = 0;
    uint16_t x = 0;
    bool garbage = false;

    // Pins compare by node, row and column.
    bool operator==(const Pin& o) const { return node == o.node && y == o.y && x == o.x; }

    page::Page& page() const { return node->page; }
    page::Row& row() const { return node->page.get_row(y); }
    page::Cell& cell() const { return node->page.get_cell(x, y); }

    // `n` rows down (up); the overflow holds the pin at the end reached and the rows left.
    Expected<Pin, PinOverflow> down_overflow(size_t n) const;
    Expected<Pin, PinOverflow> up_overflow(size_t n) const;
    std::optional<Pin> down(size_t n) const;
    std::optional<Pin> up(size_t n) const;
    // The next cell to the right, wrapping to column 0 of the next row; none after the
    // list's last cell. Row wrap flags are not consulted.
    std::optional<Pin> right_wrap() const;
    // True when this pin comes strictly before `other` in the list.
    bool before(const Pin& other) const;
  };

  struct PinOverflow {
    Pin end;
    size_t remaining;
  };

  // What a screen asks of its list when its grid changes size. Neither count is ever 0.
  struct ResizeRequest {
    struct Cursor {
      uint16_t x = 0;
      uint16_t y = 0;
    };
    Pin* cursor_pin = nullptr;     // the screen cursor's tracked pin; when null one is made from `cursor`
    std::optional<Cursor> cursor;  // the cursor's position in the active area
    std::optional<uint16_t> cols;  // none: unchanged
    std::optional<uint16_t> rows;  // none: unchanged
    bool reflow = false;           // rewrap soft-wrapped lines when the column count changes
    // A taller active area pulls history into view while the cursor is on the last row, and
    // a reflow keeps the rows below the cursor; when clear, the top row of the active area
    // stays where it is and new rows are blank rows at the bottom.
    bool anchor_bottom = true;
  };

  struct Limits {
    size_t max_bytes = SIZE_MAX;  // configured
    size_t min_bytes = 0;         // floor
    size_t max_lines = SIZE_MAX;  // configured
    size_t min_lines = 0;         // floor

    size_t bytes() const { return max_bytes > min_bytes ? max_bytes : min_bytes; }
    size_t lines() const { return max_lines > min_lines ? max_lines : min_lines; }
  };
  enum class LimitKind : uint8_t { bytes, lines };

  enum class Viewport : uint8_t { active = 0, top = 1, pin = 2 };

  // Where a viewport scroll goes.
  struct Scroll {
    enum class Kind : uint8_t { active, top, row, delta_row, delta_prompt, pin };
    Kind kind = Kind::active;
    int64_t value = 0;
    Pin target;

    static Scroll to_active() { return {Kind::active, 0, {}}; }
    static Scroll to_top() { return {Kind::top, 0, {}}; }
    // A row counted from the top of the list.
    static Scroll to_row(uint64_t row) { return {Kind::row, static_cast<int64_t>(row), {}}; }
    static Scroll delta_rows(int64_t delta) { return {Kind::delta_row, delta, {}}; }
    static Scroll delta_prompts(int64_t delta) { return {Kind::delta_prompt, delta, {}}; }
    static Scroll to_pin(const Pin& p) { return {Kind::pin, 0, p}; }
  };

  // The page pool (409,600-byte blocks), the node pool, and larger blocks that grown pages
  // left behind.
  struct MemoryPool {
    UntouchedPool nodes;
    UntouchedPool pages;
    BlockCache large;

    static Result<MemoryPool> init(lib::Allocator node_alloc, lib::Allocator page_alloc);
  };

  // Tracked pins live in slots owned by the list; their addresses stay valid until untracked.
  class TrackedPins {
   public:
    Result<Pin*> track(const Pin& pin);
    // Ignores an address that is not tracked.
    void untrack(Pin* pin);
    bool contains(const Pin* pin) const;
    std::span<Pin* const> pins() const { return members_; }
    size_t size() const { return members_.size(); }

   private:
    struct Slot {
      Pin pin;
      size_t index;
    };
    static constexpr size_t slots_per_chunk = 64;
    std::vector<std::unique_ptr<Slot[]>> chunks_;
    size_t used_in_last_chunk_ = slots_per_chunk;
    std::vector<Slot*> free_;
    std::vector<Pin*> members_;
  };

  struct Options {
    size_t max_bytes = SIZE_MAX;  // 0: no scrollback
    size_t max_lines = SIZE_MAX;
    lib::Allocator node_alloc = lib::c_allocator();
    lib::Allocator page_alloc = lib::page_allocator();  // must hand out zeroed memory
  };

  // A node and a range of its rows [start, end).
  struct Chunk {
    Node* node = nullptr;
    uint16_t start = 0;
    uint16_t end = 0;
    bool full_page() const { return start == 0 && end == node->page.size.rows; }
  };

  // Walks a row range page by page.
  struct PageIterator {
    struct Limit {
      enum class Kind : uint8_t { none, count, pin };
      Kind kind = Kind::none;
      size_t count = 0;
      Pin pin;
      static Limit none() { return {}; }
      static Limit rows(size_t n) { return {Kind::count, n, {}}; }
      static Limit until(const Pin& p) { return {Kind::pin, 0, p}; }
    };

    std::optional<Pin> row;
    Direction direction = Direction::right_down;
    Limit limit;

    static PageIterator init(const Pin& start, Direction direction, Limit limit) { return {start, direction, limit}; }
    std::optional<Chunk> next();
  };

  // Yields a pin (column 0) for each row from a start row, up to an inclusive limit row.
  struct RowIterator {
    PageIterator pages;
    std::optional<Chunk> chunk;
    uint32_t offset = 0;

    static RowIterator init(const Pin& start, Direction direction, std::optional<Pin> limit);
    std::optional<Pin> next();
  };

  // Yields every cell from a pin, crossing rows and pages; the limit bounds the rows.
  struct CellIterator {
    RowIterator rows;
    Direction direction = Direction::right_down;
    std::optional<Pin> cell;

    static CellIterator init(const Pin& start, Direction direction, std::optional<Pin> limit = std::nullopt);
    std::optional<Pin> next();
  };

  // Yields column 0 of the first row of each prompt, driven by the rows' prompt marks.
  struct PromptIterator {
    std::optional<Pin> current;
    std::optional<Pin> limit;
    Direction direction = Direction::right_down;

    static PromptIterator init(const Pin& start, Direction direction, std::optional<Pin> limit = std::nullopt) {
      return {start, limit, direction};
    }
    std::optional<Pin> next();

   private:
    bool is_limit(const Pin& p) const { return limit && *limit == p; }
  };

  // The list -----------------------------------------------------------------------------

  MemoryPool pool;
  Node* first = nullptr;
  Node* last = nullptr;
  uint64_t page_size = 0;   // bytes of all page blocks
  uint64_t generation = 0;  // advanced by every structural change; only grows
  uint64_t discarded_pins = 0;  // advanced whenever tracked pins were left garbage; only grows
  uint64_t page_serial = 0;  // the next node serial
  Node* spare = nullptr;    // a standard node kept for reuse
  Limits limits;
  uint64_t total_rows = 0;
  TrackedPins tracked_pins;
  Viewport viewport = Viewport::active;
  Pin* viewport_pin = nullptr;                    // tracked; meaningful when `viewport` is `pin`
  std::optional<uint64_t> viewport_pin_row_offset;  // rows above the viewport, when known
  uint16_t cols = 0;
  uint16_t rows = 0;

  static Result<PageList> init(uint16_t cols, uint16_t rows, const Options& options);
  static Result<PageList> init(uint16_t cols, uint16_t rows);

  PageList() = default;
  PageList(const PageList&) = delete;
  PageList& operator=(const PageList&) = delete;
  PageList(PageList&& o) noexcept { *this = static_cast<PageList&&>(o); }
  PageList& operator=(PageList&& o) noexcept;
  ~PageList() { deinit(); }
  void deinit();

  // The capacity new pages get: the standard block at the list's column count.
  page::Capacity page_capacity() const;
  // The standard block traded for `cols` columns, or the standard rows at that width when
  // not even one row of it fits the block.
  static page::Capacity standard_capacity(uint16_t cols);
  // The capacity of the page that follows `full` at the bottom: the standard one, raised with
  // some slack in each dimension `full` used beyond it, so output that outgrew one page does
  // not grow every following page again from the standard size.
  page::Capacity capacity_after(const page::Page& full) const;
  // Recomputes the limit floors from the column and row counts.
  void update_limit_floors() { set_limit_floors(cols, rows); }
  // The limit floors for a grid of `cols` × `rows`.
  void set_limit_floors(uint16_t cols, uint16_t rows);

  // Adds one row at the bottom. The new node when a page was added, else null.
  Result<Node*> grow();
  // `grow` when the last page is full: a recycled or new page at the bottom.
  Result<Node*> grow_page();
  // Prunes the oldest pages while the measure exceeds its effective limit. Pages holding
  // active rows are never pruned.
  void enforce_limit(LimitKind which);

  // Makes a node with a fresh page of `cap` (no rows in use), not yet linked.
  Result<Node*> create_page(const page::Capacity& cap);
  // Returns a node and its block to the pools (a larger block to the kept large blocks),
  // subtracting its bytes from `page_size` when they are counted there (the `spare` node's
  // are not).
  void destroy_node(Node* node, bool counted = true);
  // Keeps an unlinked node as the spare when it is standard and there is none yet (its bytes
  // leave `page_size`), else destroys it: the next new page then reuses the block as it is,
  // without handing its memory to the kernel and faulting it back in.
  void retire_node(Node* node);
  // Frees a chain of nodes (unlinked) and their blocks straight to the allocators.
  void release_pages(Node* chain);

  // Capacity ------------------------------------------------------------------------------

  // Which part of a page's capacity to grow; none only rebuilds the page, dropping dead
  // set entries.
  enum class Dimension : uint8_t { none, styles, grapheme_bytes, hyperlink_bytes, string_bytes };
  // The dimension that relieves a page container's error.
  static Dimension dimension_for(Error error);

  // Replaces a node's page by a copy with more room in one dimension; tracked pins move to
  // the copy. The new node; `OutOfSpace` when the dimension is at its maximum (the node is
  // then untouched), `OutOfMemory` when no block could be had.
  Result<Node*> increase_capacity(Node* node, Dimension dimension);
  // Clones a whole row into row `y` of a node, growing the node until it fits. Returns the
  // node holding the row (a replacement when it grew). When the page cannot grow further the
  // row is copied as far as it fits: cells lose the grapheme, link or style without room.
  Node* clone_row_grow_capacity(Node* node, uint16_t y, const page::Page& src_page, const page::Row& src_row);
  // Links `node` directly after `at`.
  void insert_node_after(Node* at, Node* node);
  // Lays an unlinked node's block out afresh for `layout` (which must fit it), with one row in
  // use and a new serial, and appends it as the last node.
  void append_relaid(Node* node, const page::Layout& layout);
  // A page's capacity traded for `cols` columns; when not even a row of that width fits the
  // block, the capacity at that width with `fallback_rows` rows (a larger block).
  static page::Capacity capacity_at_width(const page::Capacity& cap, uint16_t cols, uint16_t fallback_rows);

  // Back to fresh pages for the active area only, reusing the blocks the list already has.
  // Every tracked pin goes to the first cell and is marked garbage; the viewport follows the
  // active area.
  void reset();

  // Pins and points -----------------------------------------------------------------------

  Result<Pin*> track_pin(const Pin& pin) { return tracked_pins.track(pin); }
  void untrack_pin(Pin* pin) { tracked_pins.untrack(pin); }

  // Row 0, column 0 of a coordinate space.
  Pin get_top_left(point::Tag tag) const;
  // The last cell of a coordinate space; none for an empty history.
  std::optional<Pin> get_bottom_right(point::Tag tag) const;
  std::optional<Pin> pin(point::Point pt) const;
  std::optional<point::Coordinate> point_from_pin(point::Tag tag, const Pin& p) const;

  // Viewport and history ------------------------------------------------------------------

  void scroll(const Scroll& behavior);
  // Scrolls the active area's content into history, leaving the blank rows below it.
  Result<void> scroll_clear();
  void erase_history();

  // Every row of the list, from the first (right_down) or the last (left_up).
  RowIterator row_iterator(Direction direction) const;

  // Resizing ------------------------------------------------------------------------------

  // Changes the column count, the active area's row count or both: with `reflow`, a column
  // change rewraps soft-wrapped lines; otherwise rows are truncated and padded. Tracked pins
  // follow their content; a viewport that ends up inside the active area shows the active
  // area. On an error the limits are as before the call; see each step for what stays.
  Result<void> resize(const ResizeRequest& request);
  // Truncates or pads columns and adds or removes rows, never rewrapping. On an error the
  // list is as it was (pages already widened go back to the old width).
  Result<void> resize_without_reflow(const ResizeRequest& request);
  // Rewraps every row of the list into fresh pages of `cols` columns. On an error the list
  // keeps what was reflowed so far at the new width, refilled to the active area's height.
  Result<void> resize_cols(uint16_t cols, const ResizeRequest& request);

  struct ReflowCursor;

 private:
  Result<void> resize_grow_cols(uint16_t cols);
  void resize_shrink_cols(uint16_t cols);
  Result<void> resize_grow_rows(uint16_t rows, const ResizeRequest& request);
  // A list that holds nothing yet (one page, no history, blank rows without marks, every
  // tracked pin and the cursor at the first cell) is laid out afresh at the new size in its
  // own block, which is what any resize of it would give: nothing to rewrap, no page to make.
  // False, with nothing changed, when the list is not such or the new size needs more than
  // its block.
  bool resize_blank(const ResizeRequest& request);
  bool holds_nothing(const ResizeRequest& request) const;
  // Removes up to `max` rows from the bottom of the list while they hold no text and no
  // tracked pin; the number removed.
  uint64_t trim_blank_rows(uint64_t max);
  Result<void> init_pages();
  void append_node(Node* node);
  void unlink_node(Node* node);
  // Moves every tracked pin on `from` to row 0, column 0 of `to`; `garbage` marks them so (and
  // advances `discarded_pins` when there was one).
  void move_pins_to_row0(Node* from, Node* to, bool garbage);
  // The viewport after rows were removed from the top of the list.
  void fix_viewport_after_removal(uint64_t removed_rows);
  void set_viewport_pin(const Pin& p);
  void scroll_to_pin(const Pin& p);
  void scroll_to_row(uint64_t row);
  void scroll_delta(int64_t delta);
  void scroll_prompts(int64_t delta);
  bool in_active(const Pin& p) const { return point_from_pin(point::Tag::active, p).has_value(); }
};

}  // namespace terminal
