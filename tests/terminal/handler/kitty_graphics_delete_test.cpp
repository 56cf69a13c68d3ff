// The kitty graphics delete action: what each specifier removes, which images an uppercase
// specifier frees, deleting animation frames, and the placements hanging from removed ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/terminal/kitty_fixture.h"

namespace {

using terminal_test::kg;
using terminal_test::KittyVt;
using terminal_test::rgba_pixels;
using terminal::kitty::PlacementKey;

// The client placement ids left, sorted, as "image:placement".
std::string placements_of(KittyVt& vt) {
  std::vector<std::string> out;
  const auto& table = vt.storage().placements;
  for (size_t slot = 0; slot < table.capacity(); ++slot) {
    if (!table.occupied(slot)) continue;
    const PlacementKey& k = table.key_at(slot);
    out.push_back(std::to_string(k.image_id) + ":" + (k.internal ? "-" : std::to_string(k.placement_id)));
  }
  std::sort(out.begin(), out.end());
  std::string joined;
  for (const std::string& s : out) joined += (joined.empty() ? "" : " ") + s;
  return joined;
}

std::string images_of(KittyVt& vt) {
  std::vector<uint32_t> ids;
  const auto& table = vt.storage().images;
  for (size_t slot = 0; slot < table.capacity(); ++slot) {
    if (table.occupied(slot)) ids.push_back(table.key_at(slot));
  }
  std::sort(ids.begin(), ids.end());
  std::string joined;
  for (uint32_t id : ids) joined += (joined.empty() ? "" : " ") + std::to_string(id);
  return joined;
}

// Images 1 to 5 of 10 x 20 pixels (one cell each); image 1 at (0, 0) as 1:1 and 1:2, image 2
// at (5, 2) with z = 4, image 3 at (0, 3) over 3 x 2 cells with z = -1, image 4 virtual, image
// 5 relative to 1:1; image 6 never placed, image 7 placed with number 3.
void scene(KittyVt& vt) {
  for (uint32_t id = 1; id <= 6; ++id) vt.put_image(id, 10, 20);
  vt.write(kg("a=t,q=2,I=3,s=1,v=1", rgba_pixels(1)));  // id 7
  vt.write("\x1b[1;1H" + kg("a=p,q=2,C=1,i=1,p=1") + kg("a=p,q=2,C=1,i=1,p=2"));
  vt.write("\x1b[3;6H" + kg("a=p,q=2,C=1,i=2,p=1,z=4"));
  vt.write("\x1b[4;1H" + kg("a=p,q=2,C=1,i=3,p=1,c=3,r=2,z=-1"));
  vt.write(kg("a=p,q=2,i=4,p=1,U=1"));
  vt.write(kg("a=p,q=2,i=5,p=1,P=1,Q=1"));
  vt.write("\x1b[10;10H" + kg("a=p,q=2,C=1,I=3,p=1"));
  vt.write("\x1b[1;1H");
}

constexpr std::string_view all_placements = "1:1 1:2 2:1 3:1 4:1 5:1 7:1";
constexpr std::string_view all_images = "1 2 3 4 5 6 7";

TEST(KittyDelete, Specifiers) {
  struct Case {
    std::string command;
    std::string placements;
    std::string images;
  } const cases[] = {
      // All visible: pin placements only; the relative one goes with its parent.
      {"d=a", "4:1", std::string(all_images)},
      {"", "4:1", std::string(all_images)},
      {"d=A", "4:1", "4 6"},
      {"d=i,i=1", "2:1 3:1 4:1 7:1", std::string(all_images)},
      {"d=I,i=1", "2:1 3:1 4:1 7:1", "2 3 4 6 7"},
      {"d=i,i=1,p=2", "1:1 2:1 3:1 4:1 5:1 7:1", std::string(all_images)},
      {"d=I,i=1,p=9", std::string(all_placements), std::string(all_images)},
      {"d=I,i=6", std::string(all_placements), "1 2 3 4 5 7"},
      // By number: the newest image with it; number 0 is the images sent without one.
      {"d=N,I=3", "1:1 1:2 2:1 3:1 4:1 5:1", "1 2 3 4 5 6"},
      {"d=N", std::string(all_placements), "1 2 3 4 5 7"},
      {"d=c", "2:1 3:1 4:1 7:1", std::string(all_images)},
      {"d=p,x=1,y=1", "2:1 3:1 4:1 7:1", std::string(all_images)},
      {"d=p,x=0,y=1", std::string(all_placements), std::string(all_images)},
      {"d=P,x=3,y=5", "1:1 1:2 2:1 4:1 5:1 7:1", "1 2 4 5 6 7"},
      {"d=p,x=4,y=5", std::string(all_placements), std::string(all_images)},
      {"d=q,x=6,y=3,z=4", "1:1 1:2 3:1 4:1 5:1 7:1", std::string(all_images)},
      {"d=q,x=6,y=3,z=3", std::string(all_placements), std::string(all_images)},
      {"d=r,x=5,y=3", std::string(all_placements), std::string(all_images)},
      {"d=r,x=0,y=0", std::string(all_placements), std::string(all_images)},
      {"d=R,x=3,y=6", "1:1 1:2 2:1 7:1", "1 2 7"},
      {"d=x,x=2", "1:1 1:2 2:1 4:1 5:1 7:1", std::string(all_images)},
      {"d=x,x=0", std::string(all_placements), std::string(all_images)},
      {"d=Y,y=5", "1:1 1:2 2:1 4:1 5:1 7:1", "1 2 4 5 6 7"},
      {"d=y,y=6", std::string(all_placements), std::string(all_images)},
      // z-index: pin and relative placements, never virtual ones.
      {"d=z", "2:1 3:1 4:1", std::string(all_images)},
      {"d=Z,z=-1", "1:1 1:2 2:1 4:1 5:1 7:1", "1 2 4 5 6 7"},
  };
  for (const auto& c : cases) {
    KittyVt vt;
    scene(vt);
    ASSERT_EQ(placements_of(vt), all_placements);
    const uint64_t stamp = vt.storage().stamp;
    vt.write(kg("a=d" + std::string(c.command.empty() ? "" : ",") + c.command));
    EXPECT_EQ(vt.take_replies(), "") << c.command;
    EXPECT_EQ(placements_of(vt), c.placements) << c.command;
    EXPECT_EQ(images_of(vt), c.images) << c.command;
    EXPECT_EQ(vt.storage().stamp != stamp, c.placements != all_placements || c.images != all_images) << c.command;
    uint64_t bytes = 0;
    for (uint32_t id = 1; id <= 7; ++id) bytes += vt.image(id) ? vt.image(id)->byte_size() : 0;
    EXPECT_EQ(vt.storage().total_bytes, bytes) << c.command;
  }
}

TEST(KittyDelete, AnImageKeepsBeingUsableAfterItsPlacementsGo) {
  KittyVt vt;
  vt.put_image(1, 2, 1);
  vt.write(kg("a=p,q=2,i=1") + kg("a=p,q=2,i=1"));
  EXPECT_EQ(vt.placements(), 2u);
  vt.write(kg("a=d,d=i,i=1"));
  EXPECT_EQ(vt.placements(), 0u);
  vt.write(kg("a=p,i=1"));
  EXPECT_EQ(vt.take_replies(), terminal_test::kg_reply("i=1"));
}

TEST(KittyDelete, MutuallyExclusiveIdsAreTheOnlyAnswer) {
  KittyVt vt;
  vt.write(kg("a=d,d=f,i=1,I=2"));
  EXPECT_EQ(vt.take_replies(), terminal_test::kg_reply("i=1,I=2", "EINVAL: image ID and number are mutually exclusive"));
}

// An image with extra frames loses one; the frame shown moves as the frames do.
TEST(KittyDelete, AnimationFrames) {
  struct Case {
    uint32_t frames;   // frames in all, the image's own included
    uint32_t current;  // 0-based index shown
    std::string command;
    uint32_t frames_left;
    uint32_t current_left;
    bool restarted;              // the shown picture changed: a new transmit time
    uint32_t first_pixel_left;  // red byte of frame 1 afterwards
  } const cases[] = {
      {3, 2, "d=f,i=1,r=3", 2, 1, true, 1},
      {3, 2, "d=f,i=1,r=9", 2, 1, true, 1},
      {3, 2, "d=f,i=1,r=1", 2, 1, true, 2},
      {3, 2, "d=f,i=1", 2, 1, true, 2},
      {4, 2, "d=f,i=1,r=3", 3, 2, true, 1},
      {4, 1, "d=f,i=1,r=3", 3, 1, false, 1},
      {4, 3, "d=f,i=1,r=2", 3, 2, true, 1},
      {5, 3, "d=F,i=1,r=2", 4, 2, false, 1},  // `F` with frames left deletes only the frame
      {3, 2, "d=F,r=2", 3, 2, false, 1},      // neither id nor number: nothing
  };
  for (const auto& c : cases) {
    KittyVt vt;
    vt.put_image(1, 1, 1, 0x01000000);
    for (uint32_t f = 2; f <= c.frames; ++f) {
      vt.write(kg("a=f,q=2,i=1,s=1,v=1,X=1", rgba_pixels(1, f << 24 | 0xFF)));
    }
    vt.write(kg("a=a,i=1,c=" + std::to_string(c.current + 1)));
    const terminal::kitty::Image* image = vt.image(1);
    ASSERT_EQ(image->extra_frames() + 1, c.frames);
    ASSERT_EQ(image->animation->current, c.current);
    const uint64_t before = image->transmit_time;
    vt.write(kg("a=d," + c.command));
    image = vt.image(1);
    ASSERT_NE(image, nullptr) << c.command;
    EXPECT_EQ(image->extra_frames() + 1, c.frames_left) << c.command;
    EXPECT_EQ(image->animation->current, c.current_left) << c.command;
    EXPECT_EQ(image->transmit_time != before, c.restarted) << c.command;
    EXPECT_EQ(image->data.bytes()[0], c.first_pixel_left) << c.command;
    EXPECT_EQ(vt.storage().total_bytes, image->byte_size()) << c.command;
  }
  // An image without extra frames: `F` deletes it with its placements, `f` does nothing.
  KittyVt vt;
  vt.put_image(1, 1, 1);
  vt.write(kg("a=p,q=2,i=1"));
  vt.write(kg("a=d,d=f,i=1"));
  EXPECT_NE(vt.image(1), nullptr);
  vt.write(kg("a=d,d=F,i=1"));
  EXPECT_EQ(vt.image(1), nullptr);
  EXPECT_EQ(vt.placements(), 0u);
  EXPECT_EQ(vt.storage().total_bytes, 0u);
}

TEST(KittyDelete, AChainOfRelativePlacementsGoesWithItsRoot) {
  KittyVt vt;
  vt.put_image(1, 2, 1);
  vt.put_image(2, 2, 1);
  vt.write(kg("a=p,q=2,i=1,p=1"));
  for (int p = 2; p <= 6; ++p) {
    vt.write(kg("a=p,q=2,i=2,p=" + std::to_string(p) + ",P=" + (p == 2 ? "1" : "2") + ",Q=" + std::to_string(p - 1)));
  }
  EXPECT_EQ(vt.placements(), 6u);
  vt.write(kg("a=d,d=i,i=1"));
  EXPECT_EQ(vt.placements(), 0u);
  EXPECT_NE(vt.image(1), nullptr);
  EXPECT_NE(vt.image(2), nullptr);
  // With `I` the images the chain leaves without placements go too.
  vt.write(kg("a=p,q=2,i=1,p=1") + kg("a=p,q=2,i=2,p=2,P=1,Q=1"));
  vt.write(kg("a=d,d=I,i=1"));
  EXPECT_EQ(vt.placements(), 0u);
  EXPECT_EQ(vt.image(1), nullptr);
  EXPECT_EQ(vt.image(2), nullptr);
  EXPECT_EQ(vt.storage().total_bytes, 0u);
}

}  // namespace
