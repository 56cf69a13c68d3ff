/*
 * Parses the text of procfs files into memory, CPU and DRM figures. The parsers take text and not
 * paths, so reading stays separate in read_text; status and fdinfo share one "key: value" line
 * walker, while stat is split by field position. A missing figure comes back as an empty optional.
 */
#include "kit/fps/proc.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace vave_vav::proc {

namespace {

// Reads the leading digits and ignores what follows, so "1234 kB" gives 1234. A leading blank, an
// empty text or a value beyond 64 bits gives none.
std::optional<uint64_t> parse_u64(std::string_view text) {
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// Calls f(key, value) for each "key: value" line.
template <class F>
void for_each_entry(std::string_view text, F f) {
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    f(line.substr(0, colon), skip_blanks(line.substr(colon + 1)));
  }
}

// "1234 kB" as bytes.
std::optional<uint64_t> kilobytes(std::string_view value) {
  std::optional<uint64_t> kb = parse_u64(value);
  if (!kb) return std::nullopt;
  return *kb * 1024;
}

}  // namespace

std::optional<uint64_t> memory_bytes(std::string_view status) {
  std::optional<uint64_t> anon, shmem, swap, rss;
  for_each_entry(status, [&](std::string_view key, std::string_view value) {
    if (key == "RssAnon") anon = kilobytes(value);
    else if (key == "RssShmem") shmem = kilobytes(value);
    else if (key == "VmSwap") swap = kilobytes(value);
    else if (key == "VmRSS") rss = kilobytes(value);
  });
  // File-backed pages are left out of this sum. VmRSS, which includes them, serves only when
  // RssAnon is absent.
  if (anon) return *anon + shmem.value_or(0) + swap.value_or(0);
  return rss;
}

std::optional<uint64_t> cpu_ticks(std::string_view stat) {
  // The process name may itself contain blanks and parentheses, so fields are counted from the
  // last closing one: for "7 (a) b) S 1", the rest begins at S.
  size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  // After the name: state (field 3) ... utime is field 14, stime field 15.
  std::optional<uint64_t> utime, stime;
  // The pid and name are already passed, so the first token becomes field 3.
  int field = 2;
  while (!rest.empty()) {
    rest = skip_blanks(rest);
    size_t end = rest.find_first_of(" \t\n");
    std::string_view token = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    if (token.empty()) break;
    ++field;
    if (field == 14) utime = parse_u64(token);
    if (field == 15) {
      stime = parse_u64(token);
      break;
    }
  }
  if (!utime || !stime) return std::nullopt;
  return *utime + *stime;
}

std::optional<DrmClient> drm_client(std::string_view fdinfo) {
  bool drm = false;
  bool engines = false;
  DrmClient client;
  for_each_entry(fdinfo, [&](std::string_view key, std::string_view value) {
    if (key == "drm-driver") drm = true;
    else if (key == "drm-client-id") client.client_id = parse_u64(value).value_or(0);
    else if (key.starts_with("drm-engine-") && !key.starts_with("drm-engine-capacity-")) {
      if (std::optional<uint64_t> ns = parse_u64(value)) {
        client.engine_ns += *ns;
        engines = true;
      }
    }
  });
  // An engine counter of zero still counts as present; only a descriptor without any readable
  // counter is refused.
  if (!drm || !engines) return std::nullopt;
  return client;
}

std::optional<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(out).str();
}

}  // namespace vave_vav::proc
