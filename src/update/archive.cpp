/*
 * Streams the tar through two libarchive handles, a reader and a disk writer, and judges each
 * entry by its header before anything of it reaches the disk. unpack_archive drives the loop: the
 * helpers above it normalise names, judge link targets by their text and count contents against
 * one shared Budget, while sets of the names seen so far settle duplicates and hard links.
 * Symbolic links are looked at again at the end, when the whole tree exists and the file system
 * can resolve them. The first refusal ends the run.
 */
#include "src/update/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "support/text.h"

namespace mirvo_app::update {

namespace {

using ReadArchive = std::unique_ptr<struct archive, decltype(&archive_read_free)>;
using DiskArchive = std::unique_ptr<struct archive, decltype(&archive_write_free)>;

// libarchive gives a null string when it recorded no message, and a std::string must not be built
// from null.
std::string archive_says(struct archive* a) {
  const char* text = archive_error_string(a);
  return text ? std::string(text) : std::string("unknown error");
}

// The entry's name without "./" steps, or none when it is absolute, empty or climbs with "..".
std::optional<std::string> inner_name(std::string_view name) {
  // Different spellings of one path come out the same, which the sets in unpack_archive rely on:
  // "./mirvo-app//bin/" becomes "mirvo-app/bin".
  if (name.empty() || name.starts_with('/')) return std::nullopt;
  std::string out;
  while (!name.empty()) {
    const size_t slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    name = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    if (!out.empty()) out.push_back('/');
    out.append(part);
  }
  // A name made only of "./" steps ends up here, so an archive with an entry for the folder itself
  // is refused.
  if (out.empty()) return std::nullopt;
  return out;
}

// Whether a relative link target, read from the link's folder, stays inside by its own words.
// Whether a name is no longer and no deeper than names of a release are.
bool name_fits(std::string_view name) {
  // Depth is the number of slashes, so "a/b/c" counts 2. Pass a name from inner_name: there,
  // doubled and trailing slashes are gone and do not count.
  return name.size() <= max_name_bytes && size_t(std::count(name.begin(), name.end(), '/')) <= max_name_depth;
}

// Follows the target step by step, counting folders below the extraction folder. For the link
// "a/b/link" the count starts at 2: "../../x" goes 1, 0, 1 and passes, "../../../a" reaches -1 and
// fails. The test belongs inside the loop, since a later step down would hide an earlier climb.
// Other links on the way are not seen here; links_stay_inside covers those.
bool link_stays_inside(std::string_view link, std::string_view target) {
  if (target.empty() || target.starts_with('/')) return false;
  long depth = 0;
  for (char c : link) depth += c == '/';  // the folders above the link
  while (!target.empty()) {
    const size_t slash = target.find('/');
    const std::string_view part = target.substr(0, slash);
    target = slash == std::string_view::npos ? std::string_view() : target.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    depth += part == ".." ? -1 : 1;
    if (depth < 0) return false;
  }
  return true;
}

std::string refusal(std::string_view what, std::string_view name) {
  return "the archive holds " + std::string(what) + ": " + support::text::quote(name);
}

// realpath follows every link and needs the path to exist, so a dangling link gives none.
std::optional<std::string> real_path(const std::string& path) {
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return std::nullopt;
  return std::string(resolved);
}

// Links are checked again once everything is in place: one link may lead through another.
std::expected<void, std::string> links_stay_inside(const std::string& folder, const std::vector<std::string>& links) {
  // `folder` must already be resolved, because it is compared as a prefix of resolved paths. The
  // added slash keeps a sibling such as "/x/app-old" from passing for "/x/app". A link whose
  // target is missing is refused too.
  for (const std::string& name : links) {
    const std::optional<std::string> resolved = real_path(folder + "/" + name);
    if (!resolved || !(*resolved == folder || resolved->starts_with(folder + "/")))
      return std::unexpected(refusal("a link leading out of its folder", name));
  }
  return {};
}

// What may still be unpacked.
struct Budget {
  // `left` counts down over all entries; `limit` is kept for the message, where the shift turns
  // bytes into MiB (2 << 30 bytes reads as 2048).
  uint64_t limit = 0;
  uint64_t left = 0;
  std::string refusal() const { return "the archive unpacks to more than " + std::to_string(limit >> 20) + " MiB"; }
};

// Copies the contents of the entry whose header was read last. libarchive's codes fall from OK
// through RETRY and WARN to FAILED and FATAL, so "< ARCHIVE_WARN" stops at the last two and lets
// warnings pass, here and in unpack_archive.
std::expected<void, std::string> copy_data(struct archive* in, struct archive* disk, Budget& budget) {
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int read = archive_read_data_block(in, &block, &size, &offset);
    if (read == ARCHIVE_EOF) return {};
    if (read < ARCHIVE_WARN) return std::unexpected("the archive is damaged: " + archive_says(in));
    // Compared before subtracting, as `left` is unsigned and would wrap. What counts is the data
    // actually unpacked, whatever size the header declared.
    if (size > budget.left) return std::unexpected(budget.refusal());
    budget.left -= size;
    if (archive_write_data_block(disk, block, size, offset) < ARCHIVE_WARN)
      return std::unexpected("cannot unpack the archive: " + archive_says(disk));
  }
}

}  // namespace

std::expected<void, std::string> unpack_archive(const std::string& archive, const std::string& into,
                                                UnpackLimits limits) {
  // The resolved path goes in front of each name written: the disk writer then meets no link on
  // the way to the folder, and links_stay_inside can compare prefixes.
  const std::optional<std::string> folder = real_path(into);
  if (!folder) return std::unexpected("cannot unpack the archive: " + into + " is missing");
  ReadArchive in(archive_read_new(), &archive_read_free);
  DiskArchive disk(archive_write_disk_new(), &archive_write_free);
  if (!in || !disk) return std::unexpected(std::string("cannot unpack the archive: out of memory"));
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  // Names were checked here already; the disk writer refuses to write through a link on its own.
  archive_write_disk_set_options(disk.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                 ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
  if (archive_read_open_filename(in.get(), archive.c_str(), 64 * 1024) != ARCHIVE_OK)
    return std::unexpected("the archive is damaged: " + archive_says(in.get()));

  Budget budget{limits.bytes, limits.bytes};
  uint64_t entries = 0;
  std::set<std::string> named;  // a second entry of a name would replace or go through the first
  std::set<std::string> files;  // what a hard link may name
  std::vector<std::string> links;
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int next = archive_read_next_header(in.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    if (next < ARCHIVE_WARN) return std::unexpected("the archive is damaged: " + archive_says(in.get()));
    // Counts folders and links as well as files; exactly `limits.entries` of them are still
    // accepted.
    if (++entries > limits.entries) return std::unexpected(std::string("the archive holds too many entries"));
    const char* raw_name = archive_entry_pathname(entry);
    // A missing name becomes the empty string, which inner_name refuses.
    const std::string shown = raw_name ? raw_name : "";
    const std::optional<std::string> name = inner_name(shown);
    if (!name) return std::unexpected(refusal("an entry outside its folder", shown));
    if (!name_fits(*name)) return std::unexpected(refusal("a name too long or too deep", shown));
    if (!named.insert(*name).second) return std::unexpected(refusal("an entry twice", shown));
    const mode_t type = archive_entry_filetype(entry);
    // Tested before the type, since a hard link's entry may also carry the type of a regular file.
    const char* hardlink = archive_entry_hardlink(entry);
    if (hardlink) {
      const std::optional<std::string> target = inner_name(hardlink);
      // Only regular files that came earlier in the archive are in `files`, so a hard link to a
      // later entry, to a symbolic link or to another hard link is refused.
      if (!target || !files.contains(*target)) return std::unexpected(refusal("a hard link out of its folder", shown));
      // Made absolute because the disk writer would otherwise take the target from the working
      // directory of the process.
      archive_entry_set_hardlink(entry, (*folder + "/" + *target).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_stays_inside(*name, target))
        return std::unexpected(refusal("a link leading out of its folder", shown));
      links.push_back(*name);
    } else if (type == AE_IFREG) {
      // copy_data counts the blocks and not their offsets, so the holes of a sparse file would add
      // length that the budget does not see.
      if (archive_entry_sparse_count(entry) > 0) return std::unexpected(refusal("a sparse file", shown));
      // An early refusal by the declared size, before the file is created. Nothing is taken from
      // the budget here; copy_data does that.
      if (archive_entry_size_is_set(entry) && uint64_t(archive_entry_size(entry)) > budget.left)
        return std::unexpected(budget.refusal());
      files.insert(*name);
    } else if (type != AE_IFDIR) {
      return std::unexpected(refusal("a device or another special file", shown));
    }
    // From here on the entry names its place on disk. With the mask below, mode 04777 becomes 0755
    // and a file's 0044 becomes 0644.
    archive_entry_set_pathname(entry, (*folder + "/" + *name).c_str());
    // No set-id bits, nothing others may write, and nothing its owner cannot read and remove.
    archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0755) | (type == AE_IFDIR ? 0700 : 0600));
    if (archive_write_header(disk.get(), entry) < ARCHIVE_WARN)
      return std::unexpected("cannot unpack " + support::text::quote(shown) + ": " + archive_says(disk.get()));
    // A hard link shares the contents of its target, and folders and symbolic links are complete
    // with their header.
    if (type == AE_IFREG && !hardlink)
      if (auto copied = copy_data(in.get(), disk.get(), budget); !copied) return copied;
    if (archive_write_finish_entry(disk.get()) < ARCHIVE_WARN)
      return std::unexpected("cannot unpack " + support::text::quote(shown) + ": " + archive_says(disk.get()));
  }
  // libarchive puts off some work, such as the final modes of folders, until the close, so a
  // failure can still show up here.
  if (archive_write_close(disk.get()) < ARCHIVE_WARN)
    return std::unexpected("cannot unpack the archive: " + archive_says(disk.get()));
  return links_stay_inside(*folder, links);
}

}  // namespace mirvo_app::update
