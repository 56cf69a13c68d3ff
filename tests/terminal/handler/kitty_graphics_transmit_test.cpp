// Kitty graphics through the stream: queries, transmissions whole and in chunks, the ids given
// to images, displays with their parent chains and cursor movement, and the replies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/terminal/kitty_fixture.h"

namespace {

using terminal_test::kg;
using terminal_test::kg_reply;
using terminal_test::KittyVt;
using terminal_test::rgba_pixels;
using terminal::kitty::Placement;
using terminal::kitty::PlacementKey;

const std::string two_pixels = rgba_pixels(2);

TEST(KittyTransmit, QueriesStoreNothing) {
  KittyVt vt;
  struct Case {
    std::string command;
    std::string reply;
  } const cases[] = {
      {kg("a=q,i=1,s=2,v=1", two_pixels), kg_reply("i=1")},
      {kg("a=q,i=1,s=2,v=1,p=4", two_pixels), kg_reply("i=1,p=4")},
      {kg("a=q,i=1,s=2,v=1", "abc"), kg_reply("i=1", "EINVAL: invalid data")},
      {kg("a=q,i=1,s=0,v=1", ""), kg_reply("i=1", "EINVAL: dimensions required")},
      {kg("a=q,i=1,f=7,s=2,v=1", two_pixels), kg_reply("i=1", "EINVAL: unsupported format")},
      {kg("a=q,i=1,t=f,s=2,v=1", "/etc/hosts"), kg_reply("i=1", "EINVAL: unsupported medium")},
      {kg("a=q,s=2,v=1", two_pixels), ""},  // no id: "image ID required", never sent
      {kg("a=q,I=4,s=2,v=1", two_pixels), ""},
  };
  for (const auto& c : cases) {
    vt.write(c.command);
    EXPECT_EQ(vt.take_replies(), c.reply) << c.command;
  }
  EXPECT_EQ(vt.storage().images.size(), 0u);
  // A query in the middle of a chunked transfer leaves it alone.
  vt.write(kg("a=t,i=2,s=2,v=1,m=1", rgba_pixels(1)));
  vt.write(kg("a=q,i=1,s=2,v=1", two_pixels));
  EXPECT_EQ(vt.take_replies(), kg_reply("i=1"));
  vt.write(kg("m=0", rgba_pixels(1)));
  EXPECT_EQ(vt.take_replies(), kg_reply("i=2"));
  ASSERT_NE(vt.image(2), nullptr);
}

TEST(KittyTransmit, ImagesAndTheirIds) {
  KittyVt vt;
  // Image numbers take the smallest free ids; a display by number shows the newest.
  vt.write(kg("a=t,I=3,s=2,v=1", two_pixels));
  vt.write(kg("a=t,I=3,s=2,v=1", two_pixels));
  EXPECT_EQ(vt.take_replies(), kg_reply("i=1,I=3") + kg_reply("i=2,I=3"));
  vt.write(kg("a=p,I=3"));
  EXPECT_EQ(vt.take_replies(), kg_reply("i=2,I=3"));
  EXPECT_EQ(vt.image(2)->placement_count(), 1u);
  // Neither id nor number: ids from 2,147,483,647 up, never answered.
  vt.write(kg("a=t,s=2,v=1", two_pixels));
  vt.write(kg("a=t,s=2,v=1", two_pixels));
  EXPECT_EQ(vt.take_replies(), "");
  ASSERT_NE(vt.image(2'147'483'647u), nullptr);
  ASSERT_NE(vt.image(2'147'483'648u), nullptr);
  EXPECT_TRUE(vt.image(2'147'483'647u)->implicit_id());
  // An id and a number together: refused, nothing stored.
  vt.write(kg("a=t,i=9,I=9,s=2,v=1", two_pixels));
  EXPECT_EQ(vt.take_replies(), kg_reply("i=9,I=9", "EINVAL: image ID and number are mutually exclusive"));
  EXPECT_EQ(vt.image(9), nullptr);
}

TEST(KittyTransmit, ATransmitReplacesTheImageOfItsIdEvenWhenItFails) {
  KittyVt vt;
  vt.put_image(7, 2, 1);
  vt.write(kg("a=p,i=7"));
  EXPECT_EQ(vt.placements(), 1u);
  vt.write(kg("a=t,i=7,s=2,v=1", "abc"));
  EXPECT_EQ(vt.take_replies(), kg_reply("i=7") + kg_reply("i=7", "EINVAL: invalid data"));
  EXPECT_EQ(vt.image(7), nullptr);
  EXPECT_EQ(vt.placements(), 0u);
  EXPECT_EQ(vt.storage().total_bytes, 0u);
}

TEST(KittyTransmit, Chunks) {
  KittyVt vt;
  // Later chunks' ids count for nothing; only the last chunk is answered, with the first's ids.
  vt.write(kg("a=t,i=5,p=2,s=2,v=2,m=1", rgba_pixels(2)));
  vt.write(kg("a=t,i=9,m=1", rgba_pixels(1)));
  vt.write(kg("a=T,i=11,m=0", rgba_pixels(1)));
  EXPECT_EQ(vt.take_replies(), kg_reply("i=5,p=2"));
  ASSERT_NE(vt.image(5), nullptr);
  EXPECT_EQ(vt.image(9), nullptr);
  EXPECT_EQ(vt.image(11), nullptr);
  EXPECT_EQ(vt.placements(), 0u);

  // A chunked transmit-and-display is shown with the first chunk's display keys; a later `q`
  // of 1 or more counts.
  vt.write(kg("a=T,i=6,s=2,v=1,c=3,r=2,m=1", rgba_pixels(1)));
  vt.write(kg("c=9,q=1,m=0", rgba_pixels(1)));
  EXPECT_EQ(vt.take_replies(), "");
  const Placement* p = vt.storage().placements.find(PlacementKey{6, 0, true});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->columns, 3u);
  EXPECT_EQ(p->rows, 2u);

  // A delete between chunks ends the transfer: the next chunk starts a new one.
  vt.write(kg("a=t,i=8,s=2,v=1,m=1", rgba_pixels(1)));
  vt.write(kg("a=d,d=i,i=99"));
  vt.write(kg("a=t,i=4,s=1,v=1", rgba_pixels(1)));
  EXPECT_EQ(vt.take_replies(), kg_reply("i=4"));
  EXPECT_EQ(vt.image(8), nullptr);
  EXPECT_NE(vt.image(4), nullptr);
  EXPECT_EQ(vt.storage().loading, nullptr);
}

// A chunk that cannot be added ends the transfer at once: the next chunk is a new transfer
// rather than more of the failed one.
TEST(KittyTransmit, AFailedChunkEndsItsTransfer) {
  KittyVt vt;
  vt.storage().set_limit(vt.screen().pages, 64);
  vt.write(kg("a=t,i=3,s=4,v=4,m=1", rgba_pixels(8)));
  vt.write(kg("m=1", rgba_pixels(9)));
  EXPECT_EQ(vt.take_replies(), kg_reply("i=3", "ENOMEM: out of memory"));
  EXPECT_EQ(vt.storage().loading, nullptr);
  vt.write(kg("a=t,i=4,s=1,v=1", rgba_pixels(1)));
  EXPECT_EQ(vt.take_replies(), kg_reply("i=4"));
  EXPECT_EQ(vt.image(3), nullptr);
  ASSERT_NE(vt.image(4), nullptr);
}

TEST(KittyTransmit, StoringEvictsToStayWithinTheLimit) {
  KittyVt vt;
  vt.storage().set_limit(vt.screen().pages, 20);
  vt.put_image(1, 2, 1);
  vt.put_image(2, 2, 1);
  vt.put_image(3, 2, 1);
  EXPECT_EQ(vt.image(1), nullptr);
  EXPECT_NE(vt.image(2), nullptr);
  EXPECT_NE(vt.image(3), nullptr);
  EXPECT_EQ(vt.storage().total_bytes, 16u);
  // Replacing an image counts its old bytes as free.
  vt.put_image(3, 2, 1);
  EXPECT_NE(vt.image(2), nullptr);
  // Larger than the whole limit.
  vt.write(kg("a=t,i=5,s=3,v=2", rgba_pixels(6)));
  EXPECT_EQ(vt.take_replies(), kg_reply("i=5", "ENOMEM: out of memory"));
  EXPECT_NE(vt.image(2), nullptr);
}

TEST(KittyDisplay, PlacementKeys) {
  KittyVt vt;
  vt.put_image(1, 2, 1);
  vt.write(kg("a=p,i=1,p=5"));
  vt.write(kg("a=p,i=1,p=5,z=3"));
  EXPECT_EQ(vt.placements(), 1u);
  EXPECT_EQ(vt.storage().placements.find(PlacementKey{1, 5, false})->z, 3);
  vt.write(kg("a=p,i=1"));
  vt.write(kg("a=p,i=1"));
  EXPECT_EQ(vt.placements(), 3u);
  EXPECT_EQ(vt.image(1)->placement_count(), 3u);
  EXPECT_EQ(vt.take_replies(), kg_reply("i=1,p=5") + kg_reply("i=1,p=5") + kg_reply("i=1") + kg_reply("i=1"));
  vt.write(kg("a=p,i=2"));
  vt.write(kg("a=p,p=3"));
  EXPECT_EQ(vt.take_replies(), kg_reply("i=2", "ENOENT: image not found"));
}

// The cursor moves past a placement at the cursor: a 30 x 40 pixel image covers 3 x 2 cells.
TEST(KittyDisplay, CursorMovement) {
  struct Case {
    std::string at;
    std::string keys;
    uint16_t x, y;
  } const cases[] = {
      {"\x1b[1;79H", "", 0, 2},      // column 78: two line feeds, column 0
      {"\x1b[1;11H", "", 13, 1},     // column 10: one line feed, column 13
      {"\x1b[1;11H", ",C=1", 10, 0}, // stays
      {"\x1b[1;11H", ",U=1", 10, 0}, // virtual: never moves
      {"\x1b[1;11H", ",c=1,r=1", 11, 0},
      {"\x1b[24;11H", "", 13, 23},   // the bottom row: the screen scrolls
      {"\x1b[24;11H", ",r=40", 70, 23},  // 60 columns wide
  };
  for (const Case& c : cases) {
    KittyVt vt;
    vt.put_image(1, 30, 40);
    vt.write(c.at + kg("a=p,q=2,i=1" + c.keys));
    EXPECT_EQ(vt.cursor().x, c.x) << c.at << c.keys;
    EXPECT_EQ(vt.cursor().y, c.y) << c.at << c.keys;
    EXPECT_FALSE(vt.cursor().pending_wrap);
  }
}

TEST(KittyDisplay, ParentChains) {
  KittyVt vt;
  vt.put_image(1, 2, 1);
  vt.put_image(2, 2, 1);
  vt.write(kg("a=p,q=2,i=1,p=1"));
  // Placements (1, 2) to (1, 9), each hanging from the one before: (1, 9) has 8 ancestors.
  for (int p = 2; p <= 9; ++p) {
    vt.write(kg("a=p,i=1,p=" + std::to_string(p) + ",P=1,Q=" + std::to_string(p - 1) + ",H=1,V=-1"));
    EXPECT_EQ(vt.take_replies(), kg_reply("i=1,p=" + std::to_string(p))) << p;
  }
  const Placement* rel = vt.storage().placements.find(PlacementKey{1, 9, false});
  ASSERT_NE(rel, nullptr);
  EXPECT_EQ(rel->location, Placement::Location::relative);
  EXPECT_EQ(rel->parent, (PlacementKey{1, 8, false}));
  EXPECT_EQ(rel->parent_col_offset, 1);
  EXPECT_EQ(rel->parent_row_offset, -1);
  struct Case {
    std::string keys;
    std::string message;
  } const cases[] = {
      {"i=1,p=10,P=1,Q=9", "ETOODEEP: parent chain too deep"},
      {"i=1,p=1,P=1,Q=1", "EINVAL: placement cannot be its own parent"},
      {"i=1,p=1,P=1,Q=2", "ECYCLE: parent chain creates a cycle"},
      {"i=1,p=11,P=3,Q=1", "ENOPARENT: parent image not found"},
      {"i=1,p=11,P=2,Q=1", "ENOPARENT: parent placement not found"},
      {"i=1,p=11,P=1", "ENOPARENT: parent placement not found"},
      {"i=1,p=11,P=1,Q=1,U=1", "EINVAL: virtual placement cannot refer to a parent"},
  };
  for (const Case& c : cases) {
    vt.write(kg("a=p," + c.keys));
    const std::string p = c.keys.substr(c.keys.find("p=") + 2, c.keys.find(",P") - c.keys.find("p=") - 2);
    EXPECT_EQ(vt.take_replies(), kg_reply("i=1,p=" + p, c.message)) << c.keys;
  }
  EXPECT_EQ(vt.placements(), 9u);
  // Placing a child of image 2 keeps the parent's cursor where it is.
  vt.write("\x1b[5;5H" + kg("a=p,q=2,i=2,P=1,Q=1"));
  EXPECT_EQ(vt.cursor().x, 4);
}

TEST(KittyDisplay, OffsetsAreKeptInsideTheFirstCell) {
  KittyVt vt;
  vt.put_image(1, 2, 1);
  vt.write(kg("a=p,q=2,i=1,p=1,X=25,Y=7"));
  const Placement* p = vt.storage().placements.find(PlacementKey{1, 1, false});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->x_offset, 9u);
  EXPECT_EQ(p->y_offset, 7u);
  // Without a pixel size that gives cells, they are kept as given.
  vt.t().width_px = 10;
  vt.write(kg("a=p,q=2,i=1,p=2,X=25,Y=30"));
  p = vt.storage().placements.find(PlacementKey{1, 2, false});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->x_offset, 25u);
  EXPECT_EQ(p->y_offset, 19u);
}

}  // namespace
