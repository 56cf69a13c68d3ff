// Pictures of release notes: downloaded in the background into the home folder's
// update-notes-media/ (or, for authors with MIRVO_NOTES_MEDIA_DIR, copied from a local folder into
// update-notes-preview/), each stored under the SHA-256 of its address, and handed out as files
// relative to the home folder with their pixel sizes.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/update_notes/notes.h"

namespace mirvo_app::update_notes {

// The release-media host's address followed by "/": only addresses below it map into a local
// media folder.
std::string media_base();

// Where a release-media address lies in `folder`: the rest after the base must be exactly a
// version folder and a file name, each of ASCII letters, digits, ".", "-" and "_" (never "." or
// "..").
std::optional<std::string> local_media_path(std::string_view address, std::string_view folder);

// The stored file of an address inside `home`.
std::string media_path(std::string_view address, const std::string& home);

// With MIRVO_NOTES_MEDIA_DIR set and the address mapping into it: copies the picture into the
// preview folder (removing the stored file when that fails) and answers true.
bool preview_media(std::string_view address, const std::string& home);

// A stored picture's size from its header, with its path relative to `home`; none when it is no
// picture we can read, has a side of 0, or lies outside `home`.
std::optional<Media> cached_media(const std::string& stored, const std::string& home);

// What is known of stored pictures, by stored file: an answer is kept, "no picture" included,
// until a download stores that file anew.
class MediaCache {
 public:
  std::optional<Media> lookup(const std::string& stored, const std::string& home);
  // The same for the download folder's file of an address, remembered by address.
  std::optional<Media> lookup_download(const std::string& address, const std::string& home);
  void forget(const std::string& stored);

 private:
  std::optional<Media> lookup_locked(const std::string& stored, const std::string& home);

  struct Download {
    std::string stored;
    std::optional<std::optional<Media>> known;
  };
  std::mutex lock_;
  std::unordered_map<std::string, std::optional<Media>> known_;
  std::string downloads_home_;
  std::unordered_map<std::string, Download> downloads_;
};

// Downloads every missing picture of the notes, one after another (https only, 16 MiB and 30 s
// each at most, through a temporary named after the thread and renamed into place). Silent.
void fetch_media(const std::vector<Note>& notes, const std::string& home, MediaCache& cache);

// The notes with each picture replaced by its stored copy; pictures without one are left out.
std::vector<Note> with_stored_media(const std::vector<Note>& notes, const std::string& home, MediaCache& cache);
// One note so, and one picture, with the local media folder as looked up once for a list.
Note with_stored_media(const Note& note, const std::string& home, MediaCache& cache,
                       const std::optional<std::string>& local);
std::optional<Media> stored_media(const std::string& address, const std::string& home, MediaCache& cache,
                                  const std::optional<std::string>& local);
std::optional<std::string> local_media_dir();

}  // namespace mirvo_app::update_notes
