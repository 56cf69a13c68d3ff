// Transmit, transmit-and-display and display: storing images (whole or in chunks), giving
// them ids, and placing them at the cursor, as virtual placements or relative to a parent.
#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "terminal/handler/kitty_graphics_actions.h"
#include "terminal/handler/kitty_graphics_exec.h"
#include "terminal/lib/log.h"
#include "terminal/screen/terminal.h"

namespace terminal::kitty {

namespace {

// The longest chain of parents a placement may hang from.
constexpr int kgt_max_parent_depth = 8;

void kgt_log_bytes(std::string_view message, uint64_t bytes, std::string_view tail) {
  // Returns before the strings are built, so a disabled log costs no allocation.
  if (!lib::log::enabled()) return;
  lib::log::write(lib::log::Level::warn, "kitty_gfx", std::string(message) + std::to_string(bytes) + std::string(tail));
}

// The smallest id from 1 up that no stored image has.
uint32_t kgt_smallest_free_id(const ImageStorage& storage) {
  std::vector<uint32_t> used;
  used.reserve(storage.images.size());
  for (size_t slot = 0; slot < storage.images.capacity(); ++slot) {
    if (storage.images.occupied(slot)) used.push_back(storage.images.key_at(slot));
  }
  // In sorted order the first gap is the answer: ids 1, 2, 4 give 3, ids 2, 3 give 1, and an empty
  // storage gives 1.
  std::sort(used.begin(), used.end());
  uint32_t id = 1;
  for (uint32_t u : used) {
    if (u > id) break;
    if (u == id) ++id;
  }
  return id;
}

// Ids for images the program gave neither id nor number. The counter moves on past each id it
// hands out, skipping 0, which means no id, and ids in use. After 4294967295 it wraps to 0, and
// the loop steps on to 1.
uint32_t kgt_next_implicit_id(ImageStorage& storage) {
  uint32_t id = storage.next_image_id;
  while (id == 0 || storage.image(id)) ++id;
  storage.next_image_id = id + 1;
  return id;
}

// Completes a load and stores the image, evicting others when the limit asks for it; then
// runs the display of a transmit-and-display.
Reply kgt_complete_and_store(Terminal& t, LoadingImage& loading) {
  Screen& screen = t.screen();
  ImageStorage& storage = screen.image_storage;
  const LoadReply ids = loading.reply;
  const uint32_t id = loading.image.id;
  LoadResult<Image> image = loading.complete();
  if (!image) return reply_with(encode_error(image.error()), ids);
  const uint64_t size = image->byte_size();
  // An image larger than the whole limit can never fit, so it is refused before others are evicted
  // for it.
  if (size > storage.limit) return reply_with(reply_out_of_memory, ids);
  const Image* old = storage.image(id);
  // The bytes that stay once this image replaces the one under the same id. With limit 100, total
  // 90, an old image of 30 and a new one of 50, kept is 60 and 10 bytes must be evicted.
  const uint64_t kept = storage.total_bytes - (old ? std::min(storage.total_bytes, old->byte_size()) : 0);
  if (kept + size > storage.limit) {
    const uint64_t required = kept + size - storage.limit;
    kgt_log_bytes("evicting images to make space for ", required, " bytes");
    // The image under this id is exempt, because its bytes were already left out of `kept`;
    // evicting it would free nothing more.
    if (!storage.evict_image_except(screen.pages, required, id)) {
      lib::log::write(lib::log::Level::warn, "kitty_gfx", "failed to evict enough images for required bytes");
      return reply_with(reply_out_of_memory, ids);
    }
  }
  // Read before the image is moved into the storage.
  const bool implicit = image->implicit_id();
  Result<Image*> stored = storage.put_image(screen.pages, std::move(*image));
  if (!stored) return reply_with(reply_out_of_memory, ids);
  Reply reply = reply_with(Reply::ok, id, ids.image_number, ids.placement_id);
  if (loading.pending_display) {
    Display d = *loading.pending_display;
    d.image_id = id;
    // The number is cleared so that display looks the image up by the id just stored. The reply
    // then gets back the number and placement id the transmit gave, while display's message stays.
    d.image_number = 0;
    reply = display(t, d);
    reply.image_id = id;
    reply.image_number = ids.image_number;
    reply.placement_id = ids.placement_id;
  }
  // An image the program did not name is never answered.
  if (implicit) return Reply{};
  return reply;
}

// The placement the display asks for, apart from its key: where it is and how it is cut.
// Fails with the reply when its parent chain is not acceptable.
struct KgtLocated {
  Placement placement;
  std::string_view error;
};

// Builds one of three kinds of placement: virtual, relative to a parent, or pinned at the cursor.
// An empty `error` means success. Only the last kind takes a tracked pin, and nothing after that
// can fail, so an error return here leaves no pin behind.
KgtLocated kgt_locate(Terminal& t, const Display& d, uint32_t image_id) {
  KgtLocated out;
  Placement& p = out.placement;
  ImageStorage& storage = t.screen().image_storage;
  if (d.virtual_) {
    p.location = Placement::Location::virtual_;
  } else if (d.parent_image_id != 0) {
    if (!storage.image(d.parent_image_id)) return {p, "ENOPARENT: parent image not found"};
    const PlacementKey parent{d.parent_image_id, d.parent_placement_id, false};
    // A parent must be given by its own placement id; 0 counts as not found.
    const Placement* ancestor = d.parent_placement_id ? storage.placements.find(parent) : nullptr;
    if (!ancestor) return {p, "ENOPARENT: parent placement not found"};
    const PlacementKey self{image_id, d.placement_id, false};
    // Without a placement id the new placement gets a fresh key, which no existing chain can
    // contain, so the tests against `self` apply only to named ones.
    if (d.placement_id != 0 && parent == self) return {p, "EINVAL: placement cannot be its own parent"};
    // Depth 1 is the parent itself. Up to eight ancestors are accepted if the eighth is not
    // relative; the limit also bounds the walk whatever the chain looks like.
    for (int depth = 1; ancestor->location == Placement::Location::relative; ++depth) {
      if (depth == kgt_max_parent_depth) return {p, "ETOODEEP: parent chain too deep"};
      const PlacementKey next = ancestor->parent;
      ancestor = storage.placements.find(next);
      if (!ancestor) return {p, "ENOENT: parent chain ancestor not found"};
      // Happens when an existing placement is displayed again under its id: if B hangs from A,
      // giving A the parent B leads back to A.
      if (d.placement_id != 0 && next == self) return {p, "ECYCLE: parent chain creates a cycle"};
    }
    p.location = Placement::Location::relative;
    p.parent = parent;
    p.parent_col_offset = d.parent_x_offset;
    p.parent_row_offset = d.parent_y_offset;
  } else {
    Screen& screen = t.screen();
    // The placement gets a pin of its own at the cursor's position, since the cursor's pin goes on
    // moving with the cursor.
    Result<PageList::Pin*> pin = screen.pages.track_pin(*screen.cursor.pin);
    if (!pin) return {p, "EINVAL: failed to prepare terminal state"};
    p.location = Placement::Location::pin;
    p.pin = *pin;
  }
  const GridGeometry grid = GridGeometry::of(t);
  // Kept inside the first cell, unless the pixel size is too small to know the cells.
  p.x_offset = grid.width_px < grid.cols ? d.x_offset : grid.limit_x_offset(d.x_offset);
  p.y_offset = grid.height_px < grid.rows ? d.y_offset : grid.limit_y_offset(d.y_offset);
  p.source_x = d.source_x;
  p.source_y = d.source_y;
  p.source_width = d.source_width;
  p.source_height = d.source_height;
  p.columns = d.columns;
  p.rows = d.rows;
  p.z = d.z;
  return out;
}

// After a placement at the cursor: the cursor moves past the image, to the cell after its
// last column on its last row.
void kgt_move_cursor(Terminal& t, uint16_t pin_col, GridSize size) {
  // An image of 3 rows and 5 columns at column 10 of 80 needs two feeds and ends at column 15. At
  // column 78 the end would be 83, past the edge, so there is one more feed and the column becomes
  // 0.
  uint32_t feeds = size.rows ? size.rows - 1 : 0;
  const uint64_t end_col = uint64_t{pin_col} + size.columns;
  if (end_col >= t.cols) ++feeds;
  const Screen::Cursor& cursor = t.screen().cursor;
  // Bounds the loop for images claiming huge row counts. On a screen of 24 rows with the cursor on
  // row 20 inside a region ending at row 23, at most 27 feeds are made.
  uint32_t cap = t.rows;
  if (cursor.y >= t.region.top && cursor.y <= t.region.bottom && cursor.x >= t.region.left &&
      cursor.x <= t.region.right) {
    cap += t.region.bottom - cursor.y;
  }
  feeds = std::min(feeds, cap);
  for (uint32_t i = 0; i < feeds; ++i) {
    if (!t.index()) break;
  }
  // A wrap still pending from text printed earlier belongs to the old position and must not apply
  // to the new one.
  t.screen().cursor.pending_wrap = false;
  t.screen().cursor_horizontal_absolute(end_col >= t.cols ? 0 : static_cast<uint16_t>(end_col));
}

}  // namespace

// Requires a transfer in progress, as it dereferences `storage.loading` unchecked. Returns nothing
// when the chunk was taken.
std::optional<Reply> take_chunk(ImageStorage& storage, std::span<const uint8_t> payload, uint8_t& quiet) {
  LoadingImage& loading = *storage.loading;
  // A chunk with a quiet setting replaces the transfer's, and one with 0 inherits it. A transfer
  // begun with 2 whose last chunk says 0 is thus answered under 2, because the value is written
  // back to the command.
  if (quiet >= 1) loading.quiet = quiet;
  quiet = loading.quiet;
  if (LoadResult<void> r = loading.add_data(payload); !r) {
    // The transfer cannot succeed any more: it ends here, and the next chunk starts a new one.
    const Reply reply = reply_with(encode_error(r.error()), loading.reply);
    // Ends the transfer that `loading` refers to, so the reply has to be built before this.
    storage.discard_loading();
    return reply;
  }
  return std::nullopt;
}

Reply continue_transfer(Terminal& t, bool more_chunks, std::span<const uint8_t> payload, uint8_t& quiet) {
  ImageStorage& storage = t.screen().image_storage;
  if (std::optional<Reply> failed = take_chunk(storage, payload, quiet)) return *failed;
  if (more_chunks) return Reply{};
  // Taken out before completing, so the storage holds no transfer while the image is stored and
  // displayed.
  const std::unique_ptr<LoadingImage> taken = std::move(storage.loading);
  return kgt_complete_and_store(t, *taken);
}

Reply transmit(Terminal& t, const Transmission& tx, const Display* d, std::span<const uint8_t> payload,
               uint8_t& quiet) {
  Screen& screen = t.screen();
  ImageStorage& storage = screen.image_storage;
  // A transfer in progress takes the payload first, and the ids and display of this command are
  // ignored. For a frame transfer a blank frame record is enough, as only its more_chunks is read.
  if (storage.loading) {
    if (storage.loading->is_frame) {
      AnimationFrame continuation;
      continuation.transmission.more_chunks = tx.more_chunks;
      return transmit_animation_frame(t, continuation, payload, quiet);
    }
    return continue_transfer(t, tx.more_chunks, payload, quiet);
  }
  // A new image under an id replaces the old one, whether or not the new one loads.
  if (tx.image_id != 0) {
    // Uses the ordinary delete by id; the placement id stays 0, so the old image's placements go
    // with it.
    Delete old;
    old.specifier = Delete::Specifier::by_id;
    old.image_id = tx.image_id;
    old.delete_images = true;
    delete_placements(t, old);
  }
  LoadResult<LoadingImage> loading = LoadingImage::init(tx, payload, storage.media, storage.limit);
  if (!loading) return reply_with(encode_error(loading.error()), tx.image_id, tx.image_number, tx.placement_id);
  // Ids are given out only after the load has started successfully. An image with a number gets
  // the smallest free id. One with neither gets a counter id and the implicit flag, which keeps it
  // from being answered.
  if (tx.image_id == 0) {
    if (tx.image_number != 0) {
      loading->image.id = kgt_smallest_free_id(storage);
    } else {
      loading->image.id = kgt_next_implicit_id(storage);
      loading->image.set_flag(Image::flag_implicit_id, true);
    }
  }
  loading->quiet = quiet;
  // Kept with the loader, so the display runs once the image is complete, even several chunks
  // later.
  if (d) loading->pending_display = *d;
  if (tx.more_chunks) {
    storage.loading.reset(new (std::nothrow) LoadingImage(std::move(*loading)));
    if (!storage.loading) return reply_with(reply_out_of_memory, tx.image_id, tx.image_number, tx.placement_id);
    return Reply{};
  }
  return kgt_complete_and_store(t, *loading);
}

Reply display(Terminal& t, const Display& d) {
  if (d.image_id == 0 && d.image_number == 0) {
    return reply_with(reply_id_or_number_required, 0, 0, d.placement_id);
  }
  if (d.virtual_ && d.parent_image_id != 0) {
    return reply_with("EINVAL: virtual placement cannot refer to a parent", d.image_id, d.image_number,
                      d.placement_id);
  }
  Screen& screen = t.screen();
  ImageStorage& storage = screen.image_storage;
  const Image* image = storage.image_by_id_or_number(d.image_id, d.image_number);
  if (!image) return reply_with(reply_image_not_found, d.image_id, d.image_number, d.placement_id);
  // Copied now because the calls below change the storage, after which the image pointer may no
  // longer be valid.
  const uint32_t id = image->id;
  const uint32_t width = image->width;
  const uint32_t height = image->height;
  // Done before kgt_locate, so a placement removed here cannot be accepted as a parent.
  storage.remove_discarded(screen.pages);

  KgtLocated located = kgt_locate(t, d, id);
  if (!located.error.empty()) return reply_with(located.error, id, d.image_number, d.placement_id);
  const bool at_cursor = located.placement.location == Placement::Location::pin;
  const uint16_t pin_col = screen.cursor.x;
  // Without a placement id each display gets a new internal key, so repeated displays add
  // placements. The true keeps these apart from ids the program chose, even when the numbers are
  // equal.
  const PlacementKey key = d.placement_id ? PlacementKey{id, d.placement_id, false}
                                          : PlacementKey{id, storage.next_placement_id++, true};
  Result<Placement*> placed = storage.put_placement(screen.pages, key, std::move(located.placement));
  if (!placed) return reply_with(reply_out_of_memory, id, d.image_number, d.placement_id);
  storage.changed();
  // Virtual and relative placements never move the cursor.
  if (at_cursor && !d.no_cursor_movement) {
    kgt_move_cursor(t, pin_col, (*placed)->grid_size(width, height, GridGeometry::of(t)));
  }
  return reply_with(Reply::ok, id, d.image_number, d.placement_id);
}

}  // namespace terminal::kitty
