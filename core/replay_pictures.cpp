#include "core/replay_pictures.h"

#include <algorithm>
#include <span>

#include "terminal/screen/kitty/storage.h"
#include "terminal/screen/screen.h"
#include "terminal/simd/codepoint.h"

namespace mirvo_core {

namespace {

namespace kitty = terminal::kitty;

// Base64 characters of one chunk: the protocol's largest, a whole number of 3-byte groups.
constexpr size_t chunk_chars = 4096;
constexpr size_t chunk_bytes = chunk_chars / 4 * 3;

// One key of a command, left out at its default of 0.
void picture_key(std::string& out, char key, int64_t value) {
  if (value == 0) return;
  out += ',';
  out += key;
  out += '=';
  out += std::to_string(value);
}

// `keys` (starting with the action) and `data` as one command or a chunked transfer of several.
// `more` keeps the last chunk open for chunks that follow elsewhere.
void picture_command(std::string& out, std::string_view keys, std::span<const uint8_t> data, bool more) {
  size_t at = 0;
  do {
    const size_t n = std::min(chunk_bytes, data.size() - at);
    const bool last = at + n == data.size();
    out += "\x1b_G";
    if (at == 0) {
      out += keys;
      out += ',';
    }
    out += !last || more ? "m=1;" : "m=0;";
    const size_t start = out.size();
    out.resize(start + terminal::simd::base64_encoded_length(n));
    out.resize(start + terminal::simd::base64_encode(data.data() + at, n, out.data() + start));
    out += "\x1b\\";
    at += n;
  } while (at < data.size());
}

int64_t format_key(kitty::Format format) {
  switch (format) {
    case kitty::Format::rgb: return 24;
    case kitty::Format::rgba: return 32;
    case kitty::Format::png: return 100;
  }
  return 32;
}

// Where and how a placement shows its image, as the keys of a display command.
void placement_keys(std::string& out, const kitty::PlacementKey& key, const kitty::Placement& p) {
  out += "a=p,q=2,C=1";
  picture_key(out, 'i', key.image_id);
  if (!key.internal) picture_key(out, 'p', key.placement_id);
  picture_key(out, 'x', p.source_x);
  picture_key(out, 'y', p.source_y);
  picture_key(out, 'w', p.source_width);
  picture_key(out, 'h', p.source_height);
  picture_key(out, 'X', p.x_offset);
  picture_key(out, 'Y', p.y_offset);
  picture_key(out, 'c', p.columns);
  picture_key(out, 'r', p.rows);
  picture_key(out, 'z', p.z);
  if (p.location == kitty::Placement::Location::virtual_) picture_key(out, 'U', 1);
  if (p.location == kitty::Placement::Location::relative) {
    picture_key(out, 'P', p.parent.image_id);
    picture_key(out, 'Q', p.parent.placement_id);
    picture_key(out, 'H', p.parent_col_offset);
    picture_key(out, 'V', p.parent_row_offset);
  }
}

void placement_command(std::string& out, const kitty::PlacementKey& key, const kitty::Placement& p) {
  out += "\x1b_G";
  placement_keys(out, key, p);
  out += "\x1b\\";
}

}  // namespace

ReplayPictures::ReplayPictures(const terminal::Screen& screen) : screen_(screen) {
  const kitty::PlacementTable& placements = screen.image_storage.placements;
  for (size_t slot = 0; slot < placements.capacity(); ++slot) {
    if (!placements.occupied(slot)) continue;
    const kitty::Placement& p = placements.value_at(slot);
    if (p.location != kitty::Placement::Location::pin || !p.pin || p.pin->garbage) continue;
    anchored_.push_back({p.pin->node, p.pin->y, p.pin->x, &placements.key_at(slot), &p});
  }
  std::sort(anchored_.begin(), anchored_.end(), [](const Anchored& a, const Anchored& b) {
    if (a.x != b.x) return a.x < b.x;
    return std::pair(a.key->image_id, a.key->placement_id) < std::pair(b.key->image_id, b.key->placement_id);
  });
}

void ReplayPictures::write_images(std::string& out) const {
  const kitty::ImageTable& images = screen_.image_storage.images;
  std::vector<const kitty::Image*> stored;
  for (size_t slot = 0; slot < images.capacity(); ++slot)
    if (images.occupied(slot)) stored.push_back(images.value_at(slot).get());
  std::sort(stored.begin(), stored.end(), [](const kitty::Image* a, const kitty::Image* b) { return a->id < b->id; });
  for (const kitty::Image* image : stored) {
    if (image->data_absent || image->data.size() == 0 || image->format == kitty::Format::png) continue;
    std::string keys = "a=t,q=2";
    picture_key(keys, 'f', format_key(image->format));
    picture_key(keys, 's', image->width);
    picture_key(keys, 'v', image->height);
    picture_key(keys, 'i', image->id);
    picture_command(out, keys, image->data.bytes(), false);
  }
}

bool ReplayPictures::anchors(const terminal::PageList::Pin& row) const {
  return std::any_of(anchored_.begin(), anchored_.end(),
                     [&](const Anchored& a) { return a.node == row.node && a.y == row.y; });
}

void ReplayPictures::write_anchored(const terminal::PageList::Pin& row, uint32_t up, std::string& out) const {
  if (up >= screen_.rows()) return;
  bool moved = false;
  for (const Anchored& a : anchored_) {
    if (a.node != row.node || a.y != row.y) continue;
    out += '\r';
    if (up > 0) out += "\x1b[" + std::to_string(up) + "A";
    if (a.x > 0) out += "\x1b[" + std::to_string(a.x) + "C";
    placement_command(out, *a.key, *a.placement);
    if (up > 0) out += "\x1b[" + std::to_string(up) + "B";
    moved = true;
  }
  if (moved) out += '\r';
}

void ReplayPictures::write_unanchored(std::string& out) const {
  const kitty::PlacementTable& placements = screen_.image_storage.placements;
  struct Waiting {
    const kitty::PlacementKey* key;
    const kitty::Placement* placement;
  };
  std::vector<Waiting> waiting;
  for (size_t slot = 0; slot < placements.capacity(); ++slot) {
    if (!placements.occupied(slot)) continue;
    const kitty::Placement& p = placements.value_at(slot);
    if (p.location != kitty::Placement::Location::pin) waiting.push_back({&placements.key_at(slot), &p});
  }
  std::sort(waiting.begin(), waiting.end(), [](const Waiting& a, const Waiting& b) {
    return std::pair(a.key->image_id, a.key->placement_id) < std::pair(b.key->image_id, b.key->placement_id);
  });
  // A placement beside another follows it: written once its parent was (anchored parents were).
  std::vector<kitty::PlacementKey> written;
  for (const Anchored& a : anchored_) written.push_back(*a.key);
  for (bool progress = true; progress && !waiting.empty();) {
    progress = false;
    for (auto it = waiting.begin(); it != waiting.end();) {
      const kitty::Placement& p = *it->placement;
      if (p.location == kitty::Placement::Location::relative &&
          std::find(written.begin(), written.end(), p.parent) == written.end()) {
        ++it;
        continue;
      }
      placement_command(out, *it->key, p);
      written.push_back(*it->key);
      it = waiting.erase(it);
      progress = true;
    }
  }
}

void ReplayPictures::write_loading(std::string& out) const {
  const kitty::LoadingImage* loading = screen_.image_storage.loading.get();
  if (!loading || loading->is_frame) return;
  const kitty::Image& image = loading->image;
  std::string keys = loading->pending_display ? "a=T" : "a=t";
  picture_key(keys, 'q', loading->quiet);
  picture_key(keys, 'f', format_key(image.format));
  picture_key(keys, 's', image.width);
  picture_key(keys, 'v', image.height);
  if (image.compression == kitty::Compression::zlib) keys += ",o=z";
  // As the program named it: an id the terminal chose is chosen again by the receiver.
  if (image.number != 0)
    picture_key(keys, 'I', image.number);
  else if (!image.implicit_id())
    picture_key(keys, 'i', image.id);
  if (const std::optional<kitty::Display>& d = loading->pending_display) {
    picture_key(keys, 'p', d->placement_id);
    picture_key(keys, 'x', d->source_x);
    picture_key(keys, 'y', d->source_y);
    picture_key(keys, 'w', d->source_width);
    picture_key(keys, 'h', d->source_height);
    picture_key(keys, 'X', d->x_offset);
    picture_key(keys, 'Y', d->y_offset);
    picture_key(keys, 'c', d->columns);
    picture_key(keys, 'r', d->rows);
    picture_key(keys, 'z', d->z);
    picture_key(keys, 'C', d->no_cursor_movement ? 1 : 0);
    picture_key(keys, 'U', d->virtual_ ? 1 : 0);
    picture_key(keys, 'P', d->parent_image_id);
    picture_key(keys, 'Q', d->parent_placement_id);
    picture_key(keys, 'H', d->parent_x_offset);
    picture_key(keys, 'V', d->parent_y_offset);
  }
  picture_command(out, keys, loading->data.bytes(), true);
}

}  // namespace mirvo_core
