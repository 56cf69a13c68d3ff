// The folder-confined opener every file operation of a script goes through. Paths are resolved
// beneath a folder handle by the kernel itself (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_MAGICLINKS), so neither "..", nor an absolute path, nor a symbolic link, nor a
// folder swapped for a link while the path is walked can reach anything outside the folder.
// Making, removing, listing and querying use the *at calls on a parent folder opened that way.
// A kernel without openat2 refuses file access; there is no fallback to a plain open.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/policy/owned_fd.h"
#include "support/error.h"

namespace rizi_vivuz::capability {

struct Grant;

template <class T>
using FileResult = std::expected<T, support::Error>;

enum class FileKind : uint8_t { file, folder, link, other };

struct FileInfo {
  FileKind kind = FileKind::other;
  uint64_t size = 0;
  int64_t modified_ns = 0;  // since the Unix epoch
  uint32_t mode = 0;        // permission bits
};

struct FolderEntry {
  std::string name;
  FileKind kind = FileKind::other;
  friend bool operator==(const FolderEntry&, const FolderEntry&) = default;
};

// `relative` ("." or empty for the folder itself) opened beneath `folder` with the open(2)
// `flags` (O_CLOEXEC is always added) and `mode` for a file it creates.
FileResult<OwnedFd> open_beneath(int folder, std::string_view relative, int flags, uint32_t mode = 0);

// A folder made at `relative`, whose parent must exist beneath `folder`.
FileResult<void> make_folder_beneath(int folder, std::string_view relative, uint32_t mode = 0777);
// The file, link or empty folder at `relative` removed (a link itself, never what it points to).
FileResult<void> remove_beneath(int folder, std::string_view relative, bool is_folder);
// The entries of the folder at `relative`, sorted by name, without "." and "..".
FileResult<std::vector<FolderEntry>> list_beneath(int folder, std::string_view relative);
// What lies at `relative`: what a final link points to when `follow_link`, else the link itself.
FileResult<FileInfo> query_beneath(int folder, std::string_view relative, bool follow_link);

// The granted path opened beneath the granted folder.
FileResult<OwnedFd> open_granted(const Grant& grant, int flags, uint32_t mode = 0);

}  // namespace rizi_vivuz::capability
