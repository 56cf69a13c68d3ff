#include "kit/shell/watch/scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "kit/shell/policy/owned_fd.h"

namespace rizi_vivuz::watch {

namespace {

// Folders wait by path, not open: a folder of many subfolders must not use up descriptors.
struct Pending {
  std::string path;
  uint32_t depth = 0;
};

bool is_source(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view extension = name.substr(dot + 1);
  return extension == "js" || extension == "mjs";
}

// The watched folder itself may be reached through a link; nothing below it is.
int open_folder(const std::string& path, bool follow) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
}

}  // namespace

std::expected<SourceSnapshot, support::Error> scan(const std::filesystem::path& folder) {
  SourceSnapshot out;
  std::vector<Pending> stack;
  stack.push_back({folder.string(), 0});
  while (!stack.empty()) {
    Pending current = std::move(stack.back());
    stack.pop_back();
    capability::OwnedFd opened(open_folder(current.path, current.depth == 0));
    DIR* listing = opened ? ::fdopendir(opened.get()) : nullptr;
    if (!listing) continue;  // a folder that cannot be listed is passed over
    const int dir_fd = opened.release();  // the stream owns it now
    while (const dirent* entry = ::readdir(listing)) {
      std::string_view name = entry->d_name;
      if (name.starts_with('.')) continue;  // ".", "..", and every hidden entry
      unsigned char type = entry->d_type;
      struct stat st{};
      bool have_stat = false;
      if (type == DT_UNKNOWN) {
        if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        have_stat = true;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
      }
      if (type == DT_DIR) {
        if (current.depth < scan_depth_limit && name != "target" && name != "node_modules")
          stack.push_back({current.path + "/" + std::string(name), current.depth + 1});
        continue;
      }
      if (type != DT_REG || !is_source(name)) continue;
      if (!have_stat && ::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (!S_ISREG(st.st_mode)) continue;  // swapped for something else since it was listed
      if (out.files == source_file_limit) {
        ::closedir(listing);
        return std::unexpected(support::Error(
            fmt::format("source watch for `{}` exceeds the {}-file limit", folder.string(), source_file_limit)));
      }
      const uint64_t size = static_cast<uint64_t>(st.st_size);
      out.bytes = size > std::numeric_limits<uint64_t>::max() - out.bytes ? std::numeric_limits<uint64_t>::max()
                                                                          : out.bytes + size;
      std::pair<int64_t, int64_t> modified{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
      if (!out.newest || modified > *out.newest) out.newest = modified;
      ++out.files;
    }
    ::closedir(listing);
  }
  return out;
}

}  // namespace rizi_vivuz::watch
