// Reading kitty images through the C interface: the storage's generation, image fields and
// pixels, the placement walk, and render information (sizes, source rectangle, viewport
// position and visibility, parent chains).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "dededoz/dededoz.h"
#include "terminal/c/terminal.h"
#include "terminal/screen/kitty/storage.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

using terminal::kitty::Image;
using terminal::kitty::Placement;
using terminal::kitty::PlacementKey;
using Location = terminal::kitty::Placement::Location;

// A terminal of 20 × 10 cells of 10 × 20 pixels.
struct KittyHandles {
  dededoz_terminal t = nullptr;
  dededoz_kitty_graphics_placement_iterator it = nullptr;

  // The checks here are EXPECT because gtest's ASSERT macros return from the function, which a
  // constructor does not allow.
  KittyHandles() {
    EXPECT_EQ(dededoz_terminal_new(nullptr, &t, 20, 10), DEDEDOZ_OK);
    // The handle was created with columns and rows alone. The cell size in pixels is set through
    // the model, and the size and offset results below depend on it.
    EXPECT_TRUE(model().resize(terminal::Terminal::Size{10, 20, true, 20, 10}).has_value());
    EXPECT_EQ(dededoz_kitty_graphics_placement_iterator_new(nullptr, &it), DEDEDOZ_OK);
  }
  // Releases in reverse order of creation: the iterator first, then the terminal whose storage it
  // was aimed at.
  ~KittyHandles() {
    dededoz_kitty_graphics_placement_iterator_free(it);
    dededoz_terminal_free(t);
  }
  // Goes behind the C handle to the C++ model, so tests can build images and placements directly
  // instead of feeding escape sequences.
  terminal::Terminal& model() const { return *t->model; }
  terminal::kitty::ImageStorage& store() const { return model().screen().image_storage; }

  // Asks the terminal for the storage handle on each call instead of keeping one in the fixture.
  dededoz_kitty_graphics storage() const {
    void* s = nullptr;
    EXPECT_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_KITTY_IMAGE_STORAGE, &s), DEDEDOZ_OK);
    return static_cast<dededoz_kitty_graphics>(s);
  }
  uint64_t generation() const {
    uint64_t g = 0;
    EXPECT_EQ(dededoz_kitty_graphics_get(storage(), DEDEDOZ_KITTY_GRAPHICS_DATA_GENERATION, &g), DEDEDOZ_OK);
    return g;
  }
  // Returns void because the ASSERT macros need it; a failed one ends this helper but not the test
  // that called it.
  void add_image(uint32_t id, uint32_t w, uint32_t h) {
    Image img;
    img.id = id;
    img.width = w;
    img.height = h;
    // Four bytes per pixel. size_t{w} makes the whole product size_t, so it does not wrap at 32
    // bits.
    std::vector<uint8_t> px(size_t{w} * h * 4, 0x7f);
    ASSERT_TRUE(img.data.append(px));
    ASSERT_TRUE(store().put_image(model().screen().pages, std::move(img)).has_value());
  }
  // A placement at an active cell.
  void place(PlacementKey key, Placement p, uint16_t x = 0, uint32_t y = 0) {
    // Overrides whatever location the caller set: a placement made here is pinned to a cell.
    p.location = Location::pin;
    const auto pin = model().screen().pages.pin(terminal::point::Point::active(x, y));
    ASSERT_TRUE(pin.has_value());
    // A tracked pin follows its cell when lines scroll. ViewportPositionAndVisibility needs this,
    // as it places first and scrolls afterwards.
    auto tracked = model().screen().pages.track_pin(*pin);
    ASSERT_TRUE(tracked.has_value());
    p.pin = *tracked;
    ASSERT_TRUE(store().put_placement(model().screen().pages, key, std::move(p)).has_value());
    // Announces the direct edit to the storage. add_image has no such call: the generation test
    // sees the number rise after put_image alone.
    store().changed();
  }
  // For relative and virtual placements, which have no pin of their own; the location set by the
  // caller is kept.
  void place_other(PlacementKey key, Placement p) {
    ASSERT_TRUE(store().put_placement(model().screen().pages, key, std::move(p)).has_value());
    store().changed();
  }
  // Passes the address of the iterator handle. The iterator must already exist, since the call
  // refuses a null handle instead of creating one. Aiming again restarts the walk.
  void aim() { ASSERT_EQ(dededoz_kitty_graphics_get(storage(), DEDEDOZ_KITTY_GRAPHICS_DATA_PLACEMENT_ITERATOR, &it), DEDEDOZ_OK); }
  // Aims the iterator and moves it to the placement with `key`.
  void select(PlacementKey key) {
    // An iterator aimed before the last change of the storage yields nothing, so each search
    // starts with a new aim.
    aim();
    while (dededoz_kitty_graphics_placement_next(it)) {
      uint32_t image = 0;
      uint32_t id = 0;
      ASSERT_EQ(dededoz_kitty_graphics_placement_get(it, DEDEDOZ_KITTY_PLACEMENT_DATA_IMAGE_ID, &image), DEDEDOZ_OK);
      ASSERT_EQ(dededoz_kitty_graphics_placement_get(it, DEDEDOZ_KITTY_PLACEMENT_DATA_PLACEMENT_ID, &id), DEDEDOZ_OK);
      // Returning here leaves the iterator on the match, ready for the placement_get or
      // render_info call that follows.
      if (image == key.image_id && id == key.placement_id) return;
    }
    FAIL() << "no placement " << key.image_id << "/" << key.placement_id;
  }
  // Selects the placement, then asks for its render record. The image id is a separate argument
  // because the C call takes the image handle itself. A failed select marks the test as failed but
  // does not stop this function.
  dededoz_kitty_graphics_render_info render(PlacementKey key, uint32_t image_id) {
    select(key);
    dededoz_kitty_graphics_render_info info{};
    // The caller states the record's size before the call; one that is too small is refused.
    info.size = sizeof(info);
    EXPECT_EQ(dededoz_kitty_graphics_placement_render_info(it, dededoz_kitty_graphics_image(storage(), image_id), t, &info),
              DEDEDOZ_OK);
    return info;
  }
};

TEST(CKittyGraphics, EmptyStorageAndArgumentErrors) {
  KittyHandles h;
  EXPECT_EQ(dededoz_kitty_graphics_image(h.storage(), 1), nullptr);
  EXPECT_EQ(dededoz_kitty_graphics_image(nullptr, 1), nullptr);
  h.aim();
  EXPECT_FALSE(dededoz_kitty_graphics_placement_next(h.it));
  uint32_t v = 0;
  // No successful next has come before, so there is no current placement to read.
  EXPECT_EQ(dededoz_kitty_graphics_placement_get(h.it, DEDEDOZ_KITTY_PLACEMENT_DATA_IMAGE_ID, &v), DEDEDOZ_INVALID_VALUE);

  EXPECT_EQ(dededoz_kitty_graphics_placement_iterator_new(nullptr, nullptr), DEDEDOZ_INVALID_VALUE);
  dededoz_kitty_graphics_placement_iterator_free(nullptr);
  EXPECT_FALSE(dededoz_kitty_graphics_placement_next(nullptr));
  uint64_t g = 0;
  EXPECT_EQ(dededoz_kitty_graphics_get(nullptr, DEDEDOZ_KITTY_GRAPHICS_DATA_GENERATION, &g), DEDEDOZ_INVALID_VALUE);
  // Key 3 is not a known field and is refused, although the storage and the output pointer are
  // valid.
  EXPECT_EQ(dededoz_kitty_graphics_get(h.storage(), static_cast<dededoz_kitty_graphics_data>(3), &g),
            DEDEDOZ_INVALID_VALUE);
  // The output address is valid but holds a null iterator: a get fills an existing iterator and
  // does not allocate one.
  dededoz_kitty_graphics_placement_iterator none = nullptr;
  EXPECT_EQ(dededoz_kitty_graphics_get(h.storage(), DEDEDOZ_KITTY_GRAPHICS_DATA_PLACEMENT_ITERATOR, &none),
            DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_kitty_graphics_image_get(nullptr, DEDEDOZ_KITTY_IMAGE_DATA_ID, &v), DEDEDOZ_INVALID_VALUE);
}

TEST(CKittyGraphics, ImageFieldsPixelsAndGenerations) {
  KittyHandles h;
  const uint64_t g0 = h.generation();
  EXPECT_EQ(h.generation(), g0);  // reading changes nothing

  Image img;
  img.id = 7;
  img.number = 3;
  img.width = 2;
  img.height = 1;
  img.format = terminal::kitty::Format::rgb;
  // Two pixels by one at three bytes each: 6 bytes.
  const uint8_t px[] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(img.data.append(px));
  const uint8_t frame[] = {9, 9, 9, 8, 8, 8};
  img.animation = std::make_unique<terminal::kitty::Animation>();
  img.animation->frames.emplace_back();
  ASSERT_TRUE(img.animation->frames.back().data.append(frame));
  // Number 1 picks the first entry of `frames`, so the data read back below is `frame` and not
  // `px`.
  img.animation->current = 1;
  ASSERT_TRUE(h.store().put_image(h.model().screen().pages, std::move(img)).has_value());
  const uint64_t g1 = h.generation();
  EXPECT_GT(g1, g0);

  dededoz_kitty_image image = dededoz_kitty_graphics_image(h.storage(), 7);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(dededoz_kitty_graphics_image(h.storage(), 8), nullptr);
  struct {
    dededoz_kitty_graphics_image_data key;
    uint32_t want;
  } fields[] = {{DEDEDOZ_KITTY_IMAGE_DATA_ID, 7},     {DEDEDOZ_KITTY_IMAGE_DATA_NUMBER, 3},
                {DEDEDOZ_KITTY_IMAGE_DATA_WIDTH, 2},  {DEDEDOZ_KITTY_IMAGE_DATA_HEIGHT, 1},
                {DEDEDOZ_KITTY_IMAGE_DATA_FORMAT, DEDEDOZ_KITTY_IMAGE_FORMAT_RGB},
                {DEDEDOZ_KITTY_IMAGE_DATA_COMPRESSION, 0}};
  for (const auto& f : fields) {
    // 99 is none of the wanted values, so a field left unwritten fails the comparison.
    uint32_t v = 99;
    EXPECT_EQ(dededoz_kitty_graphics_image_get(image, f.key, &v), DEDEDOZ_OK);
    EXPECT_EQ(v, f.want) << "key " << f.key;
  }
  // These three fields are wider than the uint32_t ones in the table: a pointer, a 64-bit length
  // and a 64-bit generation.
  const uint8_t* data = nullptr;
  uint64_t len = 0;
  uint64_t image_gen = 0;
  ASSERT_EQ(dededoz_kitty_graphics_image_get(image, DEDEDOZ_KITTY_IMAGE_DATA_DATA, &data), DEDEDOZ_OK);
  ASSERT_EQ(dededoz_kitty_graphics_image_get(image, DEDEDOZ_KITTY_IMAGE_DATA_DATA_LEN, &len), DEDEDOZ_OK);
  ASSERT_EQ(dededoz_kitty_graphics_image_get(image, DEDEDOZ_KITTY_IMAGE_DATA_GENERATION, &image_gen), DEDEDOZ_OK);
  ASSERT_EQ(len, sizeof(frame));
  EXPECT_TRUE(std::equal(data, data + len, frame));  // the frame on show
  // The image carries the generation of the change that stored it, and nothing has changed in the
  // storage since.
  EXPECT_EQ(image_gen, g1);
  uint32_t v = 0;
  EXPECT_EQ(dededoz_kitty_graphics_image_get(image, static_cast<dededoz_kitty_graphics_image_data>(10), &v),
            DEDEDOZ_INVALID_VALUE);

  // Bytes that are not in memory have a length but no pointer.
  Image remote;
  remote.id = 8;
  remote.data_absent = true;
  remote.absent_len = 64;
  ASSERT_TRUE(h.store().put_image(h.model().screen().pages, std::move(remote)).has_value());
  dededoz_kitty_image other = dededoz_kitty_graphics_image(h.storage(), 8);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(dededoz_kitty_graphics_image_get(other, DEDEDOZ_KITTY_IMAGE_DATA_DATA, &data), DEDEDOZ_NO_VALUE);
  ASSERT_EQ(dededoz_kitty_graphics_image_get(other, DEDEDOZ_KITTY_IMAGE_DATA_DATA_LEN, &len), DEDEDOZ_OK);
  EXPECT_EQ(len, 64u);
  EXPECT_GT(h.generation(), g1);

  // A deleted image's handle is refused rather than read.
  ASSERT_TRUE(h.store().delete_image(h.model().screen().pages, 8));
  EXPECT_EQ(dededoz_kitty_graphics_image_get(other, DEDEDOZ_KITTY_IMAGE_DATA_DATA_LEN, &len), DEDEDOZ_INVALID_VALUE);
}

TEST(CKittyGraphics, PlacementWalkVisitsEachOnceWithItsFields) {
  KittyHandles h;
  h.add_image(1, 10, 10);
  // The nine numbers set here all differ, so a getter that returned a neighbouring field would be
  // noticed.
  Placement p;
  p.x_offset = 1;
  p.y_offset = 2;
  p.source_x = 3;
  p.source_y = 4;
  p.source_width = 5;
  p.source_height = 6;
  p.columns = 7;
  p.rows = 8;
  p.z = -9;
  h.place({1, 10}, p);
  h.place({1, 11}, Placement{}, 2, 2);
  Placement v;
  v.location = Location::virtual_;
  h.place_other({1, 12}, v);

  h.aim();
  std::set<uint32_t> seen;
  while (dededoz_kitty_graphics_placement_next(h.it)) {
    uint32_t id = 0;
    ASSERT_EQ(dededoz_kitty_graphics_placement_get(h.it, DEDEDOZ_KITTY_PLACEMENT_DATA_PLACEMENT_ID, &id), DEDEDOZ_OK);
    // insert().second is false for an id already in the set, which catches a placement visited
    // twice. The comparison after the loop catches one that was missed.
    EXPECT_TRUE(seen.insert(id).second);
    bool is_virtual = false;
    ASSERT_EQ(dededoz_kitty_graphics_placement_get(h.it, DEDEDOZ_KITTY_PLACEMENT_DATA_VIRTUAL, &is_virtual), DEDEDOZ_OK);
    EXPECT_EQ(is_virtual, id == 12);
  }
  EXPECT_EQ(seen, (std::set<uint32_t>{10, 11, 12}));
  // At the end the last placement stays current.
  uint32_t image = 0;
  EXPECT_EQ(dededoz_kitty_graphics_placement_get(h.it, DEDEDOZ_KITTY_PLACEMENT_DATA_IMAGE_ID, &image), DEDEDOZ_OK);
  EXPECT_FALSE(dededoz_kitty_graphics_placement_next(h.it));

  // The walk above has ended, so the iterator has to be aimed again to get back to the first
  // placement.
  h.select({1, 10});
  struct {
    dededoz_kitty_graphics_placement_data key;
    uint32_t want;
  } fields[] = {{DEDEDOZ_KITTY_PLACEMENT_DATA_IMAGE_ID, 1},     {DEDEDOZ_KITTY_PLACEMENT_DATA_X_OFFSET, 1},
                {DEDEDOZ_KITTY_PLACEMENT_DATA_Y_OFFSET, 2},     {DEDEDOZ_KITTY_PLACEMENT_DATA_SOURCE_X, 3},
                {DEDEDOZ_KITTY_PLACEMENT_DATA_SOURCE_Y, 4},     {DEDEDOZ_KITTY_PLACEMENT_DATA_SOURCE_WIDTH, 5},
                {DEDEDOZ_KITTY_PLACEMENT_DATA_SOURCE_HEIGHT, 6}, {DEDEDOZ_KITTY_PLACEMENT_DATA_COLUMNS, 7},
                {DEDEDOZ_KITTY_PLACEMENT_DATA_ROWS, 8}};
  for (const auto& f : fields) {
    uint32_t v32 = 99;
    EXPECT_EQ(dededoz_kitty_graphics_placement_get(h.it, f.key, &v32), DEDEDOZ_OK);
    EXPECT_EQ(v32, f.want) << "key " << f.key;
  }
  // z can be negative, so it is read as int32_t, apart from the unsigned fields in the table.
  int32_t z = 0;
  EXPECT_EQ(dededoz_kitty_graphics_placement_get(h.it, DEDEDOZ_KITTY_PLACEMENT_DATA_Z, &z), DEDEDOZ_OK);
  EXPECT_EQ(z, -9);
  EXPECT_EQ(dededoz_kitty_graphics_placement_get(h.it, static_cast<dededoz_kitty_graphics_placement_data>(13), &z),
            DEDEDOZ_INVALID_VALUE);

  // A change of the storage stops a walk aimed before it.
  h.aim();
  // place() changes the storage after the aim. next then returns false although four placements
  // are stored.
  h.place({1, 13}, Placement{});
  EXPECT_FALSE(dededoz_kitty_graphics_placement_next(h.it));
}

TEST(CKittyGraphics, RenderSizesAndSourceRectangle) {
  struct Case {
    const char* name;
    uint32_t img_w, img_h;
    Placement p;
    // The size drawn in pixels, then the cells covered. With one grid dimension given the other
    // follows the aspect: 4 columns are 4 * 10 = 40 wide and 40 * 50 / 100 = 20 high, one row; 2
    // rows are 40 high and 80 wide, eight columns.
    uint32_t px_w, px_h, cols, rows;
    // The part of the image that is drawn, in image pixels, after clamping to the image.
    uint32_t src_x, src_y, src_w, src_h;
  };
  // Builds a placement from a function that sets fields, so a case names just what differs from
  // the defaults.
  auto with = [](auto&& set) {
    Placement p;
    set(p);
    return p;
  };
  // Cells are rounded up with the offset included: (100 + 5) / 10 gives 11 columns and 50 / 20
  // gives 3 rows. An offset of 25 is capped at cell width - 1 = 9, and 109 / 10 gives 11 again;
  // uncapped it would be 13. A source x of 150 is held at the image's edge, 100, which leaves a
  // width of 0 and no columns.
  const Case cases[] = {
      {"natural size with an x offset", 100, 50, with([](Placement& p) { p.x_offset = 5; }), 100, 50, 11, 3, 0, 0, 100, 50},
      {"offset beyond the cell", 100, 50, with([](Placement& p) { p.x_offset = 25; }), 100, 50, 11, 3, 0, 0, 100, 50},
      {"source beyond the image", 100, 50, with([](Placement& p) { p.source_x = 150; }), 0, 50, 0, 3, 100, 0, 0, 50},
      {"source part", 100, 50, with([](Placement& p) {
         // From x = 10, 100 - 10 = 90 pixels remain, so the width of 200 is cut to 90: 9 columns.
         // The height of 10 fits and takes one row.
         p.source_x = 10;
         p.source_y = 20;
         p.source_width = 200;
         p.source_height = 10;
       }),
       90, 10, 9, 1, 10, 20, 90, 10},
      {"cells given", 100, 50, with([](Placement& p) {
         // The offsets come off the area of the given cells: 3 * 10 - 4 = 26 wide. The y offset of
         // 50 is capped at 19, so 2 * 20 - 19 = 21 high. The grid stays 3 by 2.
         p.columns = 3;
         p.rows = 2;
         p.x_offset = 4;
         p.y_offset = 50;  // capped at the cell height - 1
       }),
       26, 21, 3, 2, 0, 0, 100, 50},
      {"columns only keep the aspect", 100, 50, with([](Placement& p) { p.columns = 4; }), 40, 20, 4, 1, 0, 0, 100, 50},
      {"rows only keep the aspect", 100, 50, with([](Placement& p) { p.rows = 2; }), 80, 40, 8, 2, 0, 0, 100, 50},
  };
  for (const Case& c : cases) {
    // A new terminal for each case, so no earlier image or placement can affect the result.
    KittyHandles h;
    h.add_image(1, c.img_w, c.img_h);
    h.place({1, 1}, c.p);
    const dededoz_kitty_graphics_render_info info = h.render({1, 1}, 1);
    EXPECT_EQ(info.pixel_width, c.px_w) << c.name;
    EXPECT_EQ(info.pixel_height, c.px_h) << c.name;
    EXPECT_EQ(info.grid_columns, c.cols) << c.name;
    EXPECT_EQ(info.grid_rows, c.rows) << c.name;
    EXPECT_EQ(info.source_x, c.src_x) << c.name;
    EXPECT_EQ(info.source_y, c.src_y) << c.name;
    EXPECT_EQ(info.source_width, c.src_w) << c.name;
    EXPECT_EQ(info.source_height, c.src_h) << c.name;
    EXPECT_EQ(info.visible, c.cols > 0) << c.name;  // no columns: nothing to draw
  }
}

TEST(CKittyGraphics, ViewportPositionAndVisibility) {
  KittyHandles h;
  h.add_image(1, 10, 20);  // one cell
  Placement three;
  three.columns = 1;
  three.rows = 3;
  // Copies the one-column setting; the two placements differ in height alone and share the same
  // top-left cell.
  Placement six = three;
  six.rows = 6;
  h.place({1, 1}, three, 4, 0);
  h.place({1, 2}, six, 4, 0);
  h.place({1, 3}, Placement{}, 19, 9);
  // Five more lines push row 0 five rows above the viewport.
  for (int i = 0; i < 9 + 5; ++i) terminal_test::put(h.model(), "\r\n");

  auto a = h.render({1, 1}, 1);
  EXPECT_EQ(a.viewport_col, 4);
  EXPECT_EQ(a.viewport_row, -5);
  // Three rows from -5 end at row -3, above the viewport.
  EXPECT_FALSE(a.visible);
  auto b = h.render({1, 2}, 1);
  EXPECT_EQ(b.viewport_row, -5);
  // Six rows from -5 reach row 0, so the last one still shows. Visibility depends on the whole
  // area, not on the top-left cell.
  EXPECT_TRUE(b.visible);
  auto c = h.render({1, 3}, 1);
  EXPECT_EQ(c.viewport_col, 19);
  // Placed in row 9, then moved up by the five scrolled lines: 9 - 5 = 4.
  EXPECT_EQ(c.viewport_row, 4);
  EXPECT_TRUE(c.visible);

  // Scrolled to the top, the viewport starts at row 0.
  h.model().scroll_viewport({terminal::Terminal::ViewportScroll::Kind::top, 0});
  EXPECT_EQ(h.render({1, 1}, 1).viewport_row, 0);

  // Right of the last column: not visible.
  Placement right;
  right.location = Location::relative;
  right.parent = {1, 3};
  // The parent is in column 19, the last one, so the child starts at 19 + 1 = 20, outside columns
  // 0 to 19. The position is still reported.
  right.parent_col_offset = 1;
  h.place_other({1, 4}, right);
  h.model().scroll_viewport({terminal::Terminal::ViewportScroll::Kind::bottom, 0});
  auto d = h.render({1, 4}, 1);
  EXPECT_EQ(d.viewport_col, 20);
  EXPECT_FALSE(d.visible);
}

TEST(CKittyGraphics, ParentChainsVirtualPlacementsAndRecordSize) {
  KittyHandles h;
  h.add_image(1, 10, 20);
  h.place({1, 100}, Placement{}, 2, 3);
  // Placements 101 … 109, each relative to the one before, one column further right.
  for (uint32_t id = 101; id <= 109; ++id) {
    Placement p;
    p.location = Location::relative;
    // The parent is the placement from the previous round; for 101 it is the pinned placement 100.
    p.parent = {1, id - 1};
    p.parent_col_offset = 1;
    h.place_other({1, id}, p);
  }
  auto eighth = h.render({1, 108}, 1);
  EXPECT_TRUE(eighth.visible);
  // Eight steps lead from 108 to 100, at one column each from column 2. The row offset stays at
  // its default, so the row is that of placement 100.
  EXPECT_EQ(eighth.viewport_col, 2 + 8);
  EXPECT_EQ(eighth.viewport_row, 3);
  // Nine steps are one more than a chain may have. The call still returns OK, but as not visible
  // and at position 0, 0.
  auto ninth = h.render({1, 109}, 1);
  EXPECT_FALSE(ninth.visible);
  EXPECT_EQ(ninth.viewport_col, 0);
  EXPECT_EQ(ninth.viewport_row, 0);

  Placement orphan;
  orphan.location = Location::relative;
  // No placement 999 exists. The storage accepts the child all the same, and rendering reports it
  // as not visible instead of failing.
  orphan.parent = {1, 999};
  h.place_other({1, 200}, orphan);
  auto o = h.render({1, 200}, 1);
  EXPECT_FALSE(o.visible);
  EXPECT_EQ(o.viewport_row, 0);

  Placement v;
  v.location = Location::virtual_;
  h.place_other({1, 201}, v);
  // render() also expects OK here: a virtual placement is not an error, it just has no visible
  // position of its own.
  EXPECT_FALSE(h.render({1, 201}, 1).visible);

  // Errors, in order; a short record is left untouched.
  h.select({1, 100});
  dededoz_kitty_image image = dededoz_kitty_graphics_image(h.storage(), 1);
  dededoz_kitty_graphics_render_info info;
  std::memset(&info, 0xAB, sizeof(info));
  // Set after the memset, which overwrites this field too. 55 is below the size that the call
  // accepts, and the 0xAB pattern in pixel_width shows that nothing was written.
  info.size = 55;
  EXPECT_EQ(dededoz_kitty_graphics_placement_render_info(h.it, image, h.t, &info), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(info.pixel_width, 0xABABABABu);
  // With the right size back in place, the null argument is the one thing left to refuse in each
  // of the next calls.
  info.size = sizeof(info);
  EXPECT_EQ(dededoz_kitty_graphics_placement_render_info(h.it, image, nullptr, &info), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_kitty_graphics_placement_render_info(h.it, nullptr, h.t, &info), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_kitty_graphics_placement_render_info(nullptr, image, h.t, &info), DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_kitty_graphics_placement_render_info(h.it, image, h.t, nullptr), DEDEDOZ_INVALID_VALUE);
  dededoz_kitty_graphics_placement_iterator fresh = nullptr;
  ASSERT_EQ(dededoz_kitty_graphics_placement_iterator_new(nullptr, &fresh), DEDEDOZ_OK);
  // This iterator exists but was never aimed, so it has no current placement.
  EXPECT_EQ(dededoz_kitty_graphics_placement_render_info(fresh, image, h.t, &info), DEDEDOZ_INVALID_VALUE);
  dededoz_kitty_graphics_placement_iterator_free(fresh);
}

TEST(CKittyGraphics, StorageOfAFreedTerminalIsRefused) {
  dededoz_terminal t = nullptr;
  ASSERT_EQ(dededoz_terminal_new(nullptr, &t, 10, 5), DEDEDOZ_OK);
  void* s = nullptr;
  ASSERT_EQ(dededoz_terminal_get(t, DEDEDOZ_TERMINAL_DATA_KITTY_IMAGE_STORAGE, &s), DEDEDOZ_OK);
  // `s` keeps its value after the free. Both calls below must report it through their ordinary
  // failure results, an error code and a null image.
  dededoz_terminal_free(t);
  uint64_t g = 0;
  EXPECT_EQ(dededoz_kitty_graphics_get(static_cast<dededoz_kitty_graphics>(s), DEDEDOZ_KITTY_GRAPHICS_DATA_GENERATION, &g),
            DEDEDOZ_INVALID_VALUE);
  EXPECT_EQ(dededoz_kitty_graphics_image(static_cast<dededoz_kitty_graphics>(s), 1), nullptr);
}

}  // namespace
