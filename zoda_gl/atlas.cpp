/*
 * Packs images into shared GL textures in two stages: callers reserve room and leave their pixels
 * in CPU memory, and flush later moves them to GL. On a miss, get_or_insert_with hands the built
 * pixels to insert, which finds room and queues an Upload whose offset points into staging_. Both
 * removal methods free room through remove_tile, which queues the GL name of an emptied texture
 * for deletion. flush deletes, creates and uploads, in that order. Because slots are reused, an
 * upload also carries its texture's serial, by which flush tells that the texture it was meant for
 * is gone.
 */
#include "zoda_gl/atlas.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstring>

#include "zoda_gl/device_internal.h"

namespace zoda_gl::atlas {

namespace {

// Compared with the capacity of staging_, not with the bytes in use, at the end of each flush.
constexpr size_t staging_kept_bytes = 256 * 1024;

size_t bytes_per_pixel(AtlasTextureKind kind) { return kind == AtlasTextureKind::Polychrome ? 4 : 1; }

}  // namespace

GlAtlas::GlAtlas(int32_t max_texture_size) : max_texture_size_(max_texture_size) {}

// The limit only goes down and stops at MIN_TEXTURE_SIZE: from 16384, a device limit of 8192 gives
// 8192, and one of 512 gives 1024. Textures already laid out keep their size.
void GlAtlas::limit_texture_size(int32_t max_texture_size) {
  std::lock_guard lock(mutex_);
  max_texture_size_ = std::min(max_texture_size_, std::max(max_texture_size, MIN_TEXTURE_SIZE));
}

GlAtlas::~GlAtlas() {
  // GL names are made only in flush, which also sets device_, so without a device there is nothing
  // to delete. The pointer is not owned: the device of the last flush must outlive the atlas.
  if (!device_ || !device_->make_current(EGL_NO_SURFACE)) return;
  for (uint32_t name : doomed_) glDeleteTextures(1, &name);
  for (TextureList* list : {&monochrome_, &polychrome_}) {
    for (auto& texture : list->textures) {
      if (texture && texture->gl_name) glDeleteTextures(1, &texture->gl_name);
    }
  }
}

// Inserting or removing a Subpixel tile ends the program here, while the const overload answers
// null, so that the queries on a texture id can report nothing instead.
GlAtlas::TextureList& GlAtlas::list_for(AtlasTextureKind kind) {
  switch (kind) {
    case AtlasTextureKind::Monochrome: return monochrome_;
    case AtlasTextureKind::Polychrome: return polychrome_;
    case AtlasTextureKind::Subpixel: break;
  }
  zoda::fatal("internal error: entered unreachable code");
}

const GlAtlas::TextureList* GlAtlas::list_for(AtlasTextureKind kind) const {
  if (kind == AtlasTextureKind::Monochrome) return &monochrome_;
  if (kind == AtlasTextureKind::Polychrome) return &polychrome_;
  return nullptr;
}

// The mutex is held while build runs, so two threads asking for one key build it once. It is not
// recursive: build must not call back into this atlas.
zoda::Result<std::optional<AtlasTile>> GlAtlas::get_or_insert_with(const AtlasKey& key,
                                                                   zoda::FnRef<zoda::platform::atlas::AtlasBuildResult()> build) {
  std::lock_guard lock(mutex_);
  if (auto found = tiles_.find(key); found != tiles_.end()) return found->second;
  auto built = build();
  // Neither an error nor an empty result is recorded, so the next request for the key runs build
  // again.
  if (!built) return std::unexpected(built.error());
  if (!*built) return std::nullopt;
  auto tile = insert(zoda::platform::atlas::texture_kind(key), (*built)->size, (*built)->bytes);
  if (!tile) return std::unexpected(tile.error());
  tiles_.emplace(key, *tile);
  return *tile;
}

// The caller holds mutex_. Surplus bytes are accepted, but only the first `needed` are copied.
zoda::Result<AtlasTile> GlAtlas::insert(AtlasTextureKind kind, zoda::Size<zoda::DevicePixels> size,
                                        const std::vector<uint8_t>& bytes) {
  TextureList& list = list_for(kind);
  int32_t width = size.width.value, height = size.height.value;
  // Widened before multiplying, so large sides do not overflow 32 bits. A 10x12 polychrome tile
  // needs 480 bytes, a monochrome one 120.
  size_t needed = size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * bytes_per_pixel(kind);
  if (width < 0 || height < 0 || bytes.size() < needed) {
    return zoda::err(zoda::Errc::invalid_data,
                     fmt::format("atlas tile of {}x{} needs {} bytes, got {}", width, height, needed, bytes.size()));
  }
  // A tile no texture can hold is refused before an empty texture is made for it.
  if (width > max_texture_size_ || height > max_texture_size_) return zoda::err(zoda::Errc::gpu, "failed to allocate");

  Texture* texture = nullptr;
  std::optional<shelf_allocator::Allocation> allocation;
  // Tries the highest slot first and stops at the first texture with room; emptied slots are
  // skipped.
  for (size_t slot = list.textures.size(); slot-- > 0 && !allocation;) {
    if (!list.textures[slot]) continue;
    allocation = list.textures[slot]->allocator.allocate(width, height);
    if (allocation) texture = &*list.textures[slot];
  }
  if (!allocation) {
    // A side longer than the minimum stretches the texture: a 600x40 tile gets 600x512 if
    // polychrome and 1024x1024 if monochrome, as far as the device limit allows.
    const int32_t least = kind == AtlasTextureKind::Polychrome ? MIN_POLYCHROME_TEXTURE_SIZE : MIN_TEXTURE_SIZE;
    int32_t w = std::min(std::max(width, least), max_texture_size_);
    int32_t h = std::min(std::max(height, least), max_texture_size_);
    uint32_t slot;
    if (!list.free_list.empty()) {
      slot = list.free_list.back();
      list.free_list.pop_back();
    } else {
      slot = static_cast<uint32_t>(list.textures.size());
      list.textures.emplace_back();
    }
    list.textures[slot].emplace(Texture{AtlasTextureId{slot, kind}, next_serial_++, BucketedShelfAllocator(w, h), 0, 0});
    // Taken only now, since emplace_back may have moved the textures.
    texture = &*list.textures[slot];
    allocation = texture->allocator.allocate(width, height);
    if (!allocation) return zoda::err(zoda::Errc::gpu, "failed to allocate");
  }
  // Counts tiles, those of no area included; remove_tile takes one off for each and drops the
  // texture at zero.
  ++texture->live_keys;

  AtlasTile tile;
  tile.texture_id = texture->id;
  tile.tile_id = allocation->id;
  tile.bounds = {{zoda::DevicePixels{allocation->x}, zoda::DevicePixels{allocation->y}}, size};
  if (needed > 0) {
    // The offset is the size of staging_ before the pixels are appended, so the upload must be
    // queued first. An offset stays good when staging_ grows and moves; a pointer would not.
    uploads_.push_back(Upload{kind, texture->id.index, texture->serial, tile.bounds, staging_.size()});
    staging_.insert(staging_.end(), bytes.begin(), bytes.begin() + ptrdiff_t(needed));
  }
  return tile;
}

// The generation rises even when the key has no tile.
void GlAtlas::remove(const AtlasKey& key) {
  bump_generation();
  std::lock_guard lock(mutex_);
  auto found = tiles_.find(key);
  if (found == tiles_.end()) return;
  // Copied out, because erasing the entry destroys the tile it holds.
  AtlasTile tile = found->second;
  tiles_.erase(found);
  remove_tile(tile);
}

void GlAtlas::remove_svg(std::string_view path) {
  bump_generation();
  std::lock_guard lock(mutex_);
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    const auto* svg = std::get_if<zoda::platform::atlas::SvgKey>(&it->first);
    if (svg && zoda::platform::atlas::path_starts_with(svg->path.view(), path)) {
      // The tile is released before erase, which would leave the reference to it dangling.
      remove_tile(it->second);
      it = tiles_.erase(it);
    } else {
      ++it;
    }
  }
}

// The caller holds mutex_ and drops the key from tiles_ itself. Uploads still queued for the tile
// stay in uploads_.
void GlAtlas::remove_tile(const AtlasTile& tile) {
  TextureList& list = list_for(tile.texture_id.kind);
  uint32_t slot = tile.texture_id.index;
  if (slot >= list.textures.size() || !list.textures[slot]) return;
  Texture& texture = *list.textures[slot];
  texture.allocator.deallocate(tile.tile_id);
  if (--texture.live_keys > 0) return;
  // This may run on a thread without a GL context, so the name waits for flush or the destructor
  // to delete it.
  if (texture.gl_name) doomed_.push_back(texture.gl_name);
  list.textures[slot].reset();
  list.free_list.push_back(slot);
}

// The id names a slot, not a serial: once the slot is reused, an old id answers with the newer
// texture.
std::optional<GlTexture> GlAtlas::texture(AtlasTextureId id) const {
  std::lock_guard lock(mutex_);
  const TextureList* list = list_for(id.kind);
  if (!list || id.index >= list->textures.size() || !list->textures[id.index]) return std::nullopt;
  const Texture& texture = *list->textures[id.index];
  if (!texture.gl_name) return std::nullopt;
  return GlTexture{texture.gl_name, texture.allocator.width(), texture.allocator.height()};
}

std::optional<zoda::Size<zoda::DevicePixels>> GlAtlas::texture_size(AtlasTextureId id) const {
  std::lock_guard lock(mutex_);
  const TextureList* list = list_for(id.kind);
  if (!list || id.index >= list->textures.size() || !list->textures[id.index]) return std::nullopt;
  const Texture& texture = *list->textures[id.index];
  return zoda::Size<zoda::DevicePixels>{{texture.allocator.width()}, {texture.allocator.height()}};
}

// When the answer is false, `into` is left as it was. A tile of no area has no upload, so it gets
// false as well.
bool GlAtlas::waiting_coverage(const AtlasTile& tile, std::vector<uint8_t>& into) const {
  if (tile.texture_id.kind != AtlasTextureKind::Monochrome) return false;
  std::lock_guard lock(mutex_);
  const uint32_t slot = tile.texture_id.index;
  if (slot >= monochrome_.textures.size() || !monochrome_.textures[slot]) return false;
  // Without the serial, pixels queued for an earlier texture of this slot could match. Going
  // backwards also matters when a rectangle was freed and filled again before a flush: the later
  // pixels are the right ones.
  const uint64_t serial = monochrome_.textures[slot]->serial;
  // The latest uploads first: a frame mostly asks for the tiles it just made.
  for (auto upload = uploads_.rbegin(); upload != uploads_.rend(); ++upload) {
    if (upload->kind != AtlasTextureKind::Monochrome || upload->slot != slot || upload->serial != serial ||
        !(upload->rect == tile.bounds)) {
      continue;
    }
    const size_t bytes = size_t(tile.bounds.size.width.value) * size_t(tile.bounds.size.height.value);
    into.assign(staging_.begin() + ptrdiff_t(upload->offset), staging_.begin() + ptrdiff_t(upload->offset + bytes));
    return true;
  }
  return false;
}

size_t GlAtlas::tile_count() const {
  std::lock_guard lock(mutex_);
  return tiles_.size();
}

// Holds the mutex throughout, so inserts and removals on other threads wait until the uploads are
// done.
uint64_t GlAtlas::flush(device::Device* device) {
  std::lock_guard lock(mutex_);
  device_ = device;
  for (uint32_t name : doomed_) glDeleteTextures(1, &name);
  doomed_.clear();
  std::vector<uint8_t> zeros;
  for (TextureList* list : {&monochrome_, &polychrome_}) {
    for (auto& texture : list->textures) {
      // A texture with a name was made by an earlier flush and keeps its texels.
      if (!texture || texture->gl_name) continue;
      bool mono = texture->id.kind == AtlasTextureKind::Monochrome;
      int32_t w = texture->allocator.width(), h = texture->allocator.height();
      glGenTextures(1, &texture->gl_name);
      glBindTexture(GL_TEXTURE_2D, texture->gl_name);
      set_linear_clamped();
      // Cleared, so filtering at a tile's edge never reads stale texels. Coverage takes one byte a
      // texel, read in all four channels (the sprite programs read it as alpha); colour is stored
      // blue first.
      zeros.assign(size_t(w) * size_t(h) * (mono ? 1 : 4), 0);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      if (mono) {
        const GLint red[] = {GL_RED, GL_RED, GL_RED, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, red);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, zeros.data());
      } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, zeros.data());
      }
    }
  }
  // Set again because the loop above may have made no texture. Rows are packed tightly: with GL's
  // default alignment of 4, a coverage tile 5 wide would be read as 8 bytes a row.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Runs in the order of insertion, so where freed room was filled again, the later tile's pixels
  // land last.
  for (const Upload& upload : uploads_) {
    TextureList& list = list_for(upload.kind);
    if (upload.slot >= list.textures.size()) continue;
    const auto& texture = list.textures[upload.slot];
    if (!texture || texture->serial != upload.serial) continue;  // emptied before it was drawn
    glBindTexture(GL_TEXTURE_2D, texture->gl_name);
    const uint8_t* texels = staging_.data() + upload.offset;
    const bool mono = upload.kind == AtlasTextureKind::Monochrome;
    glTexSubImage2D(GL_TEXTURE_2D, 0, upload.rect.origin.x.value, upload.rect.origin.y.value, upload.rect.size.width.value,
                    upload.rect.size.height.value, mono ? GL_RED : GL_BGRA, GL_UNSIGNED_BYTE, texels);
  }
  // Cleared together with staging_, into which the offsets point.
  uploads_.clear();
  // A start or a new zoom uploads megabytes at once; what one frame's new glyphs take is kept.
  if (staging_.capacity() > staging_kept_bytes) std::vector<uint8_t>().swap(staging_);
  else staging_.clear();
  // Read under the lock: a tile is freed, with the generation raised first, before anything
  // uploaded in its place.
  return generation();
}

}  // namespace zoda_gl::atlas
