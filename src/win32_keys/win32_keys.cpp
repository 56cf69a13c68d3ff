#include "src/win32_keys/win32_keys.h"

#include <algorithm>
#include <optional>

#include <fmt/core.h>

namespace mirvo_app::win32_keys {

namespace {

constexpr std::string_view win32_on = "\x1b[?9001h";
constexpr std::string_view win32_off = "\x1b[?9001l";
constexpr size_t win32_keep = win32_on.size() - 1;

// The state the last switch in `bytes` sets, or nothing when there is none. One forward pass:
// the search skips from escape to escape, which output full of colours makes the common case.
std::optional<bool> win32_last_switch(std::string_view bytes) {
  constexpr std::string_view prefix = win32_on.substr(0, win32_keep);  // ESC [ ? 9 0 0 1
  std::optional<bool> last;
  for (size_t at = bytes.find(prefix); at != std::string_view::npos; at = bytes.find(prefix, at + 1)) {
    if (at + win32_keep >= bytes.size()) break;
    char last_byte = bytes[at + win32_keep];
    if (last_byte == win32_on.back()) last = true;
    if (last_byte == win32_off.back()) last = false;
  }
  return last;
}

}  // namespace

void Win32Input::watch(std::string_view chunk) {
  std::string joined = std::move(carry);
  carry.clear();
  joined.append(chunk.substr(0, std::min(win32_keep, chunk.size())));
  if (auto last = win32_last_switch(chunk)) {
    mode = *last;
  } else if (auto split = win32_last_switch(joined)) {
    mode = *split;
  }
  if (chunk.size() >= win32_keep) {
    carry.assign(chunk.substr(chunk.size() - win32_keep));
  } else {
    size_t keep = std::min(win32_keep, joined.size());
    carry.assign(joined, joined.size() - keep, keep);
  }
}

std::string enter(bool shift, bool ctrl, bool alt) {
  int unicode = ctrl ? 10 : 13;
  int state = (shift ? 16 : 0) + (ctrl ? 8 : 0) + (alt ? 2 : 0);
  return fmt::format("\x1b[13;28;{0};1;{1};1_\x1b[13;28;{0};0;{1};1_", unicode, state);
}

}  // namespace mirvo_app::win32_keys
