#pragma once
// Helpers for tests of the C interface that need terminal content: a terminal handle fed
// through the library's own stream, an allocator table that fails on cue, and a render state
// read back into plain values.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dededoz/dededoz.h"
#include "terminal/c/render.h"
#include "terminal/c/selection_gesture.h"
#include "terminal/c/terminal.h"
#include "terminal/handler/stream_terminal.h"

namespace terminal_test {

// The grid reference of a cell named by a point; the test fails when there is none.
inline dededoz_grid_ref grid_ref_at(dededoz_terminal t, uint32_t tag, uint16_t x, uint32_t y) {
  dededoz_point p{};
  p.tag = tag;
  p.x = x;
  p.y = y;
  dededoz_grid_ref r{};
  EXPECT_EQ(dededoz_terminal_grid_ref(t, &p, &r), DEDEDOZ_OK) << "tag " << tag << " at " << x << "," << y;
  return r;
}

// A terminal handle whose model is fed bytes as a program would write them.
struct VtHandle {
  dededoz_terminal t = nullptr;
  std::unique_ptr<terminal::stream_terminal::Stream> stream;

  explicit VtHandle(uint16_t cols = 80, uint16_t rows = 24) {
    EXPECT_EQ(dededoz_terminal_new(nullptr, &t, cols, rows), DEDEDOZ_OK);
    stream = std::make_unique<terminal::stream_terminal::Stream>(t->model);
  }
  ~VtHandle() {
    stream.reset();
    dededoz_terminal_free(t);
  }
  VtHandle(const VtHandle&) = delete;
  VtHandle& operator=(const VtHandle&) = delete;

  void write(std::string_view bytes) { stream->feedSlice(bytes); }
  terminal::Terminal& model() const { return *t->model; }

  dededoz_grid_ref ref(uint32_t tag, uint16_t x, uint32_t y) const { return grid_ref_at(t, tag, x, y); }
  dededoz_grid_ref viewport(uint16_t x, uint32_t y) const { return ref(DEDEDOZ_POINT_TAG_VIEWPORT, x, y); }
  // A selection record's corner as a viewport point.
  std::pair<int, int> where(const dededoz_grid_ref& r) const {
    dededoz_point_coordinate c{};
    EXPECT_EQ(dededoz_terminal_point_from_grid_ref(t, &r, DEDEDOZ_POINT_TAG_VIEWPORT, &c), DEDEDOZ_OK);
    return {c.x, static_cast<int>(c.y)};
  }
};

// An allocator table that counts what is live and can refuse the n-th allocation and every
// one after it until told otherwise.
struct FailingTable {
  size_t allocations = 0;
  size_t fail_from = 0;  // 1-based; 0: never
  size_t live = 0;
  dededoz_allocator table{this, &vtable};

  const dededoz_allocator* get() { return &table; }

 private:
  static void* alloc(void* ctx, size_t len, uint8_t align, uintptr_t) {
    auto* self = static_cast<FailingTable*>(ctx);
    ++self->allocations;
    if (self->fail_from != 0 && self->allocations >= self->fail_from) return nullptr;
    void* p = nullptr;
    const size_t a = std::max<size_t>(size_t{1} << align, sizeof(void*));
    if (posix_memalign(&p, a, len ? len : 1) != 0) return nullptr;
    ++self->live;
    return p;
  }
  static bool resize(void*, void*, size_t, uint8_t, size_t, uintptr_t) { return false; }
  static void* remap(void*, void*, size_t, uint8_t, size_t, uintptr_t) { return nullptr; }
  static void free(void* ctx, void* p, size_t, uint8_t, uintptr_t) {
    --static_cast<FailingTable*>(ctx)->live;
    std::free(p);
  }
  static constexpr dededoz_allocator_vtable vtable{alloc, resize, remap, free};
};

// A render state with one row iterator and one row-cells cursor, read into plain values.
struct Render {
  dededoz_render_state state = nullptr;
  dededoz_render_state_row_iterator rows = nullptr;
  dededoz_render_state_row_cells cells = nullptr;

  explicit Render(const dededoz_allocator* alloc = nullptr) {
    EXPECT_EQ(dededoz_render_state_new(alloc, &state), DEDEDOZ_OK);
    EXPECT_EQ(dededoz_render_state_row_iterator_new(alloc, &rows), DEDEDOZ_OK);
    EXPECT_EQ(dededoz_render_state_row_cells_new(alloc, &cells), DEDEDOZ_OK);
  }
  ~Render() {
    dededoz_render_state_row_cells_free(cells);
    dededoz_render_state_row_iterator_free(rows);
    dededoz_render_state_free(state);
  }
  Render(const Render&) = delete;
  Render& operator=(const Render&) = delete;

  dededoz_result update(const VtHandle& vt) { return dededoz_render_state_update(state, vt.t); }
  void clean() { EXPECT_EQ(dededoz_render_state_clean(state), DEDEDOZ_OK); }
  uint32_t dirty() const {
    uint32_t d = 99;
    EXPECT_EQ(dededoz_render_state_get(state, DEDEDOZ_RENDER_STATE_DATA_DIRTY, &d), DEDEDOZ_OK);
    return d;
  }
  const terminal::render::RenderState& model() const { return state->state; }

  struct Row {
    int32_t number = -1;
    bool dirty = false;
    std::string text;  // spacer cells skipped, empty cells as spaces, trailing spaces dropped
    std::optional<std::pair<uint16_t, uint16_t>> selection;
    uint32_t cell_count = 0;
  };

  // Aims the iterator and reads every row.
  std::vector<Row> walk() {
    std::vector<Row> out;
    EXPECT_EQ(dededoz_render_state_get(state, DEDEDOZ_RENDER_STATE_DATA_ROW_ITERATOR, &rows), DEDEDOZ_OK);
    while (dededoz_render_state_row_iterator_next(rows)) {
      Row row;
      EXPECT_EQ(dededoz_render_state_row_get(rows, DEDEDOZ_RENDER_STATE_ROW_DATA_NUMBER, &row.number), DEDEDOZ_OK);
      EXPECT_EQ(dededoz_render_state_row_get(rows, DEDEDOZ_RENDER_STATE_ROW_DATA_DIRTY, &row.dirty), DEDEDOZ_OK);
      dededoz_render_state_row_selection sel{sizeof(sel), 0, 0, 0};
      if (dededoz_render_state_row_get(rows, DEDEDOZ_RENDER_STATE_ROW_DATA_SELECTION, &sel) == DEDEDOZ_OK) {
        row.selection = std::pair<uint16_t, uint16_t>{sel.start, sel.end};
      }
      EXPECT_EQ(dededoz_render_state_row_get(rows, DEDEDOZ_RENDER_STATE_ROW_DATA_CELLS, &cells), DEDEDOZ_OK);
      while (dededoz_render_state_row_cells_next(cells)) {
        ++row.cell_count;
        uint64_t raw = 0;
        EXPECT_EQ(dededoz_render_state_row_cells_get(cells, DEDEDOZ_RENDER_STATE_CELL_DATA_RAW, &raw), DEDEDOZ_OK);
        uint32_t wide = 0;
        dededoz_cell_get(raw, DEDEDOZ_CELL_DATA_WIDE, &wide);
        if (wide >= 2) continue;
        char buf[64];
        dededoz_render_state_cell_text text{reinterpret_cast<uint8_t*>(buf), sizeof(buf), 0};
        EXPECT_EQ(dededoz_render_state_row_cells_get(cells, DEDEDOZ_RENDER_STATE_CELL_DATA_TEXT, &text), DEDEDOZ_OK);
        row.text += text.len == 0 ? std::string(" ") : std::string(buf, text.len);
      }
      while (!row.text.empty() && row.text.back() == ' ') row.text.pop_back();
      out.push_back(std::move(row));
    }
    return out;
  }

  // Aims the cells cursor at cell `x` of row `y`.
  void at(uint32_t y, uint32_t x) {
    ASSERT_EQ(dededoz_render_state_get(state, DEDEDOZ_RENDER_STATE_DATA_ROW_ITERATOR, &rows), DEDEDOZ_OK);
    for (uint32_t i = 0; i <= y; ++i) ASSERT_TRUE(dededoz_render_state_row_iterator_next(rows));
    ASSERT_EQ(dededoz_render_state_row_get(rows, DEDEDOZ_RENDER_STATE_ROW_DATA_CELLS, &cells), DEDEDOZ_OK);
    for (uint32_t i = 0; i <= x; ++i) ASSERT_TRUE(dededoz_render_state_row_cells_next(cells));
  }
  template <class T>
  dededoz_result cell(dededoz_render_state_cell_data key, T& out) {
    return dededoz_render_state_row_cells_get(cells, key, &out);
  }
  std::vector<int> dirty_rows() {
    std::vector<int> out;
    for (const Row& r : walk()) {
      if (r.dirty) out.push_back(r.number);
    }
    return out;
  }
};

// A colour as three numbers, for comparing and printing.
inline std::array<int, 3> rgb3(const dededoz_rgb& c) { return {c.r, c.g, c.b}; }

}  // namespace terminal_test
