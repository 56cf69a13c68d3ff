#include "kit/shell/host/file_work.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/core.h>

#include "kit/shell/policy/confined.h"
#include "support/memory.h"
#include "support/text.h"

namespace rizi_vivuz::file_work {

namespace {

std::string failure(std::string_view verb, std::string_view path, std::string_view error) {
  return fmt::format("cannot {} `{}`: {}", verb, path, error);
}

std::string too_large(std::string_view path, uint64_t size) {
  return fmt::format(
      "`{}` is {} bytes, over the {}-byte limit for fs.readFile; read it in pieces or keep it out of the script", path,
      size, read_limit);
}

}  // namespace

std::optional<std::string> utf8_problem(std::string_view bytes) {
  if (support::text::is_utf8(bytes)) return std::nullopt;  // the vectorised check; the walk finds where
  return fmt::format("invalid UTF-8 sequence at byte {}", support::text::utf8_valid_prefix(bytes));
}

Outcome<FileContents> read_file(const capability::Grant& grant, const std::string& path, bool text) {
  auto fd = capability::open_granted(grant, O_RDONLY);
  if (!fd) return std::unexpected(failure("read", path, fd.error().message()));
  struct stat st{};
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(failure("read", path, std::strerror(errno)));
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size > read_limit) return std::unexpected(too_large(path, size));
  // One byte more than the file's size shows whether it grew while it was read. The buffer is
  // not zeroed first: every byte kept is one read. Text is read behind the room the engine's
  // string layout needs, so ASCII is used where it lies, and in pieces checked for ASCII while
  // they are still in the cache.
  using engine::quickjs::host::ScriptText;
  const size_t offset = text ? ScriptText::room : 0;
  const size_t piece = text ? size_t{1} << 20 : SIZE_MAX;
  std::string buffer;
  size_t filled = 0;
  bool ascii = true;
  std::optional<std::string> failed;
  size_t capacity = static_cast<size_t>(size) + 1;
  // Some standard libraries hand the operation more room than asked for: it fills only `capacity`.
  auto read_into = [&](char* data, size_t size) {
    support::memory::prefer_huge_pages(data, size);
    while (filled < capacity) {
      char* at = data + offset + filled;
      ssize_t n = ::read(fd->get(), at, std::min(capacity - filled, piece));
      if (n < 0) {
        if (errno == EINTR) continue;
        failed = failure("read", path, std::strerror(errno));
        break;
      }
      if (n == 0) break;
      if (text && ascii) ascii = ScriptText::is_ascii({at, static_cast<size_t>(n)});
      filled += static_cast<size_t>(n);
    }
    return offset + filled;
  };
  for (;;) {
    buffer.resize_and_overwrite(offset + capacity, read_into);
    if (failed) return std::unexpected(std::move(*failed));
    // Filled to the brim: the file grew (or reported no size, as a pipe does); read on.
    if (filled < capacity || filled > read_limit) break;
    capacity = std::min<size_t>(capacity + capacity / 2 + 4096, read_limit + 1);
  }
  if (filled > read_limit) return std::unexpected(too_large(path, filled));
  FileContents out;
  if (!text) {
    out.bytes = std::move(buffer);
    return out;
  }
  out.text = ScriptText::adopt(std::move(buffer), ascii);
  if (!out.text)
    return std::unexpected(fmt::format("cannot decode `{}` as UTF-8: {}", path,
                                       utf8_problem(std::string_view(buffer).substr(offset)).value_or("")));
  return out;
}

Outcome<void> write_file(const capability::Grant& grant, const std::string& path, std::string_view bytes) {
  auto fd = capability::open_granted(grant, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!fd) return std::unexpected(failure("write", path, fd.error().message()));
  while (!bytes.empty()) {
    ssize_t n = ::write(fd->get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(failure("write", path, std::strerror(errno)));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Outcome<std::vector<engine::quickjs::host::Dirent>> read_directory(const capability::Grant& grant,
                                                                  const std::string& path) {
  auto listing = engine::quickjs::host::read_dir(grant.root.get(), grant.relative_path);
  if (!listing) return std::unexpected(failure("list", path, listing.error()));
  return std::move(*listing);
}

bool exists(const capability::Grant& grant) {
  return capability::query_beneath(grant.root.get(), grant.relative_path, true).has_value();
}

Outcome<void> remove(const capability::Grant& grant, const std::string& path, bool folder) {
  auto removed = capability::remove_beneath(grant.root.get(), grant.relative_path, folder);
  if (!removed) return std::unexpected(failure("remove", path, removed.error().message()));
  return {};
}

Outcome<void> make_directory(const capability::Grant& grant, const std::string& path, bool recursive) {
  if (!recursive) {
    auto made = capability::make_folder_beneath(grant.root.get(), grant.relative_path, 0777);
    if (!made) return std::unexpected(failure("create", path, made.error().message()));
    return {};
  }
  // Each ancestor in turn, from the root down; one that exists as a folder is no error.
  std::string_view relative = grant.relative_path;
  size_t end = 0;
  while (end != std::string_view::npos) {
    end = relative.find('/', end + 1);
    std::string_view prefix = relative.substr(0, end);
    if (prefix.empty() || prefix == "." || prefix.ends_with("/.")) continue;
    auto made = capability::make_folder_beneath(grant.root.get(), prefix, 0777);
    if (made) continue;
    auto info = capability::query_beneath(grant.root.get(), prefix, true);
    if (info && info->kind == capability::FileKind::folder) continue;
    bool ancestor = end != std::string_view::npos;
    std::string error = info && ancestor ? std::string(std::strerror(ENOTDIR)) : made.error().message();
    return std::unexpected(failure("create", path, error));
  }
  return {};
}

}  // namespace rizi_vivuz::file_work
