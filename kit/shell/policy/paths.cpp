/*
 * Rewrites and compares slash-separated paths as strings, with realpath and mkdir as the two
 * file-system calls. resolved_root leans on the others: canonical resolves the deepest ancestor
 * that exists, join puts the missing names back, and normalize tidies the result. relative_to
 * needs paths already in that form, since it compares text and interprets neither "." nor "..".
 */
#include "kit/shell/policy/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace rizi_vivuz::capability::paths {

namespace {

std::optional<std::string> canonical(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // With a null buffer realpath allocates the result, which must go back through free.
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string out(real);
  std::free(real);
  return out;
}

}  // namespace

bool is_absolute(std::string_view path) { return path.starts_with('/'); }

std::string normalize(std::string_view path) {
  std::vector<std::string_view> parts;
  bool absolute = is_absolute(path);
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // "/a/../../b" gives "/b", while "../../a" stays as it is: a kept ".." is never popped by
      // the next one.
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!absolute) parts.push_back(part);  // a relative path keeps what climbs above it
      continue;
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

std::string join(std::string_view base, std::string_view path) {
  if (is_absolute(path) || base.empty()) return std::string(path);
  std::string out(base);
  if (!out.ends_with('/')) out += '/';
  out += path;
  return out;
}

std::optional<std::string> resolved_root(std::string_view path) {
  std::string rest(path);
  std::vector<std::string> missing;  // innermost first
  for (;;) {
    if (auto real = canonical(rest)) {
      std::string out = std::move(*real);
      // If only "/srv" exists, "/srv/a/b" collects "b" then "a"; walking backwards restores
      // "/srv/a/b".
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) out = join(out, *it);
      return normalize(out);
    }
    while (rest.size() > 1 && rest.ends_with('/')) rest.pop_back();
    size_t slash = rest.rfind('/');
    if (slash == std::string::npos) {
      if (rest.empty()) return std::nullopt;
      rest.clear();  // a relative path has no ancestor left to resolve
      continue;
    }
    if (rest == "/") return std::nullopt;
    missing.push_back(rest.substr(slash + 1));
    rest.resize(slash == 0 ? 1 : slash);
  }
}

std::optional<std::string> relative_to(std::string_view path, std::string_view root) {
  if (path == root) return ".";
  if (root == "/") return path.starts_with('/') ? std::optional<std::string>(std::string(path.substr(1))) : std::nullopt;
  // The slash check keeps "/ab" from counting as below "/a".
  if (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/')
    return std::string(path.substr(root.size() + 1));
  return std::nullopt;
}

void create_folders(const std::string& path) {
  // The search starts at 1 to skip a leading slash: "/a/b" makes "/a", then "/a/b".
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return;
    if (slash == std::string::npos) return;
  }
}

}  // namespace rizi_vivuz::capability::paths
