/*
 * Maps each picture address to a file in the home folder named after the address's SHA-256, fills
 * those files and reads their pixel sizes back. fetch_media is the filling side: it tries the
 * local folder first, downloads what is still missing, then makes the MediaCache forget its old
 * answer. with_stored_media is the reading side: it starts no download and drops a picture whose
 * file is absent or unreadable. Both sides meet only in the files and the MediaCache, so a
 * downloaded picture shows up at the first look after its rename.
 */
#include "src/update_notes/media.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <span>

#include "src/build_info/build_info.h"
#include "src/update/fetch.h"
#include "src/update/sha256.h"
#include "support/text.h"
#include "zoda/image/image.h"

namespace mirvo_app::update_notes {

namespace {

namespace fs = std::filesystem;

constexpr uint64_t media_limit = 16'777'216;
constexpr uint32_t media_timeout_ms = 30'000;
// A picture's header lies in its first bytes (a JPEG's may follow a large EXIF block).
constexpr size_t header_bytes = size_t(1) << 20;

bool media_name_part(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return false;
  for (char c : part) {
    // A slash is not allowed, so a part cannot reach into another folder; "?" and "%" fail too,
    // which leaves addresses with a query or escapes to the download path.
    const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                         c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

std::string preview_dir(const std::string& home) { return home + "/update-notes-preview"; }
std::string download_dir(const std::string& home) { return home + "/update-notes-media"; }

// A sibling of the stored file that only this thread writes.
std::string temporary_of(const std::string& stored) { return stored + "." + std::to_string(::gettid()) + ".new"; }

bool regular_file(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Returns at most the first `limit` bytes of a regular file, and an empty string when it cannot be
// opened or is of another kind. A read error midway keeps the bytes read before it.
std::string read_prefix(const std::string& path, size_t limit) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before fstat can tell
  // what kind of file it is.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st{};
  std::string out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    out.resize(limit);
    size_t have = 0;
    while (have < limit) {
      const ssize_t n = ::read(fd, out.data() + have, limit - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      have += size_t(n);
    }
    out.resize(have);
  }
  ::close(fd);
  return out;
}

}  // namespace

std::optional<std::string> local_media_dir() {
  const char* folder = std::getenv("MIRVO_NOTES_MEDIA_DIR");
  if (!folder) return std::nullopt;
  return std::string(folder);
}

std::string media_base() {
  std::string base(build_info::release_media_base());
  // The closing slash makes the prefix test in local_media_path end at a whole path segment: a
  // base ending in "/media" cannot match "/media-old/a.png".
  if (!base.ends_with('/')) base.push_back('/');
  return base;
}

// With the folder "/m", the base followed by "1.2.0/a.png" gives "/m/1.2.0/a.png". "a.png" alone
// has no version folder and gives none; in "1.2.0/x/a.png" the file part is "x/a.png", refused for
// its slash.
std::optional<std::string> local_media_path(std::string_view address, std::string_view folder) {
  const std::string base = media_base();
  if (!address.starts_with(base)) return std::nullopt;
  const std::string_view rest = address.substr(base.size());
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view version = rest.substr(0, slash);
  const std::string_view file = rest.substr(slash + 1);
  if (!media_name_part(version) || !media_name_part(file)) return std::nullopt;
  return std::string(folder) + "/" + std::string(rest);
}

std::string media_path(std::string_view address, const std::string& home) {
  const std::optional<std::string> local = local_media_dir();
  // The same mapping test as in preview_media, so the copy is written where readers look for it.
  // Only the address decides; whether a file exists plays no part.
  const bool preview = local && local_media_path(address, *local);
  return (preview ? preview_dir(home) : download_dir(home)) + "/" + update::sha256(address);
}

namespace {

// Whether the address is copied from the local media folder (one look at the variable per list).
bool previewed(std::string_view address, const std::optional<std::string>& local) {
  return local && local_media_path(address, *local);
}

}  // namespace

// True means that the address belongs to the local folder, even when the copy failed; fetch_media
// then leaves it alone instead of downloading it.
bool preview_media(std::string_view address, const std::string& home) {
  const std::optional<std::string> local = local_media_dir();
  if (!local) return false;
  const std::optional<std::string> source = local_media_path(address, *local);
  if (!source) return false;
  const std::string stored = media_path(address, home);
  const std::string temporary = temporary_of(stored);
  std::error_code failed;
  fs::create_directories(preview_dir(home), failed);
  if (!failed) fs::copy_file(*source, temporary, fs::copy_options::overwrite_existing, failed);
  // The temporary lies in the same folder, so the rename swaps the picture in whole and a reader
  // never meets a half-written one.
  if (!failed) fs::rename(temporary, stored, failed);
  if (failed) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    // An earlier copy goes as well; otherwise a picture deleted from the local folder would still
    // be shown.
    fs::remove(stored, ignored);
  }
  return true;
}

std::optional<Media> cached_media(const std::string& stored, const std::string& home) {
  // Comparing with the slash included keeps "/home/ab/x" from counting as inside "/home/a".
  if (home.empty() || !stored.starts_with(home + "/")) return std::nullopt;
  const std::string bytes = read_prefix(stored, header_bytes);
  const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const std::optional<zoda::ImageFormat> format = zoda::image::guess_format(data);
  if (!format || *format == zoda::ImageFormat::Svg) return std::nullopt;
  auto decoder = zoda::image::ImageDecoder::open(data, *format);
  if (!decoder || decoder->width() == 0 || decoder->height() == 0) return std::nullopt;
  // The path loses the home folder and its slash: "/h/update-notes-media/f" in "/h" becomes
  // "update-notes-media/f".
  return Media{support::text::from_utf8_lossy(std::string_view(stored).substr(home.size() + 1)), decoder->width(),
               decoder->height()};
}

// The caller holds lock_, which is not recursive: lookup_download must come here rather than
// through lookup. A missing file is remembered as none, so it is not opened again until forget.
std::optional<Media> MediaCache::lookup_locked(const std::string& stored, const std::string& home) {
  auto known = known_.find(stored);
  if (known == known_.end()) known = known_.emplace(stored, cached_media(stored, home)).first;
  return known->second;
}

std::optional<Media> MediaCache::lookup(const std::string& stored, const std::string& home) {
  std::lock_guard hold(lock_);
  return lookup_locked(stored, home);
}

std::optional<Media> MediaCache::lookup_download(const std::string& address, const std::string& home) {
  std::lock_guard hold(lock_);
  // The remembered paths contain the home folder, so another home makes all of them void.
  if (home != downloads_home_) {
    downloads_.clear();
    downloads_home_ = home;
  }
  auto [download, fresh] = downloads_.try_emplace(address);
  if (fresh) download->second.stored = download_dir(home) + "/" + update::sha256(address);
  // The outer optional says whether the file was looked at, the inner one whether it held a
  // picture. The address is hashed just once, when its entry is made.
  if (!download->second.known) download->second.known = lookup_locked(download->second.stored, home);
  return *download->second.known;
}

// Both layers must be cleared: with known_ alone, a download entry would go on answering "no
// picture" after its file arrived.
void MediaCache::forget(const std::string& stored) {
  std::lock_guard hold(lock_);
  known_.erase(stored);
  for (auto& [address, download] : downloads_)
    if (download.stored == stored) download.known.reset();
}

void fetch_media(const std::vector<Note>& notes, const std::string& home, MediaCache& cache) {
  std::error_code failed;
  fs::create_directories(download_dir(home), failed);
  if (failed) return;
  for (const Note& note : notes)
    for (const Item& item : note.items)
      for (const Media& picture : item.media) {
        if (preview_media(picture.path, home)) continue;
        const std::string stored = media_path(picture.path, home);
        // A file already there is never fetched again, whatever it contains; its name depends on
        // the address alone.
        if (regular_file(stored)) continue;
        const std::string temporary = temporary_of(stored);
        ::unlink(temporary.c_str());
        // forget comes after the rename. In the other order, a lookup in between could store "no
        // picture" again and hide the new file. The closing unlink clears up after a failed
        // download or rename and finds nothing after a success.
        if (update::download(picture.path, temporary, media_limit, media_timeout_ms) &&
            ::rename(temporary.c_str(), stored.c_str()) == 0)
          cache.forget(stored);
        ::unlink(temporary.c_str());
      }
}

std::optional<Media> stored_media(const std::string& address, const std::string& home, MediaCache& cache,
                                  const std::optional<std::string>& local) {
  // A picture of the local folder is read afresh every time: its author may have just changed it.
  if (previewed(address, local) && preview_media(address, home)) return cached_media(media_path(address, home), home);
  return cache.lookup_download(address, home);
}

Note with_stored_media(const Note& note, const std::string& home, MediaCache& cache,
                       const std::optional<std::string>& local) {
  // Items start empty and are rebuilt one by one, so the addresses in the source note never reach
  // the result.
  Note out{note.version, note.date, {}, note.spotlight};
  out.items.reserve(note.items.size());
  for (const Item& item : note.items) {
    Item& copy = out.items.emplace_back(Item{item.headline, item.detail, item.fixed, {}});
    copy.media.reserve(item.media.size());
    for (const Media& picture : item.media)
      if (std::optional<Media> found = stored_media(picture.path, home, cache, local)) copy.media.push_back(std::move(*found));
  }
  return out;
}

std::vector<Note> with_stored_media(const std::vector<Note>& notes, const std::string& home, MediaCache& cache) {
  // Looked up once here and passed down, so pictures in the download folder cost no further look
  // at the environment.
  const std::optional<std::string> local = local_media_dir();
  std::vector<Note> out;
  out.reserve(notes.size());
  for (const Note& note : notes) out.push_back(with_stored_media(note, home, cache, local));
  return out;
}

}  // namespace mirvo_app::update_notes
