// The kitty pictures of one screen as a replay draws them again on a fresh terminal: every stored
// image transmitted under its id, each placement anchored to a cell written right after the row
// that holds it (so that it scrolls with the text into the receiver's history), the placements
// shown through placeholder cells or placed beside another one after the rows, and the chunked
// transfer under way with the data received so far, which the output still to come completes.
// Everything goes quiet (q=2) but that transfer, which answers the program as it asked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "terminal/page/page_list.h"

namespace terminal {
struct Screen;
}
namespace terminal::kitty {
struct Placement;
struct PlacementKey;
}  // namespace terminal::kitty

namespace mirvo_core {

class ReplayPictures {
 public:
  explicit ReplayPictures(const terminal::Screen& screen);

  // The stored images: written before the screen's rows.
  void write_images(std::string& out) const;
  // Whether a placement's top-left cell lies on `row`.
  bool anchors(const terminal::PageList::Pin& row) const;
  // The placements anchored on `row`, which the receiver shows `up` rows above its cursor's row;
  // the cursor is left at the start of its own row. Nothing for a row the receiver's screen no
  // longer holds.
  void write_anchored(const terminal::PageList::Pin& row, uint32_t up, std::string& out) const;
  // Placements through placeholder cells, and those placed relative to another (once their
  // parent is written): after the rows.
  void write_unanchored(std::string& out) const;
  // The start of the screen's chunked transfer under way, if any: its keys and the data so far.
  void write_loading(std::string& out) const;

 private:
  struct Anchored {
    const terminal::PageList::Node* node;
    uint16_t y;
    uint16_t x;
    const terminal::kitty::PlacementKey* key;
    const terminal::kitty::Placement* placement;
  };

  const terminal::Screen& screen_;
  std::vector<Anchored> anchored_;  // in the order of their cells
};

}  // namespace mirvo_core
