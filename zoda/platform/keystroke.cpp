#include "zoda/platform/keystroke.h"

#include <fmt/core.h>

#include <vector>

#include "support/text.h"

namespace zoda::platform::keystroke {

namespace {

std::string keystroke_ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The flag a modifier word sets, without regard to ASCII case; null for any other word.
bool* keystroke_modifier_flag(std::string_view word, Modifiers& m) {
  if (word.size() > 9) return nullptr;
  std::string lowered = keystroke_ascii_lower(word);
  if (lowered == "ctrl" || lowered == "secondary") return &m.control;
  if (lowered == "alt") return &m.alt;
  if (lowered == "shift") return &m.shift;
  if (lowered == "fn") return &m.function;
  if (lowered == "cmd" || lowered == "super" || lowered == "win") return &m.platform;
  return nullptr;
}

}  // namespace

std::string InvalidKeystrokeError::message() const {
  return fmt::format(
      "Invalid keystroke \"{}\". Expected a sequence of modifiers (`ctrl`, `alt`, `shift`, `fn`, `cmd`, `super`, or "
      "`win`) followed by a key, separated by `-`.",
      keystroke);
}

std::string InvalidKeystrokeError::debug() const {
  return "InvalidKeystrokeError { keystroke: " + support::text::quote(keystroke) + " }";
}

std::expected<Keystroke, InvalidKeystrokeError> Keystroke::parse(std::string_view text) {
  std::vector<std::string_view> parts;
  for (size_t at = 0;;) {
    size_t dash = text.find('-', at);
    if (dash == std::string_view::npos) {
      parts.push_back(text.substr(at));
      break;
    }
    parts.push_back(text.substr(at, dash - at));
    at = dash + 1;
  }

  Keystroke k;
  std::optional<std::string> key;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (bool* flag = keystroke_modifier_flag(parts[i], k.modifiers)) {
      *flag = true;
      continue;
    }
    if (i + 1 < parts.size()) {
      std::string_view next = parts[i + 1];
      if (next.empty() && text.ends_with('-')) {  // "ctrl--": the key is the minus
        key = "-";
        break;
      }
      if (next.size() > 1 && next.front() == '>') {  // "alt-a->å": the key as written and what it types
        key = std::string(parts[i]);
        k.key_char = std::string(next.substr(1));
        ++i;
        continue;
      }
      return std::unexpected(InvalidKeystrokeError{std::string(text)});
    }
    std::string_view last = parts[i];
    if (last.size() == 1 && last[0] >= 'A' && last[0] <= 'Z') k.modifiers.shift = true;  // "A" is shift-a
    key = keystroke_ascii_lower(last);
  }
  if (!key) {
    // Modifiers alone: the first of them is the key ("cmd-shift" is shift with Super held).
    std::pair<bool*, const char*> order[] = {{&k.modifiers.shift, "shift"},
                                             {&k.modifiers.control, "control"},
                                             {&k.modifiers.alt, "alt"},
                                             {&k.modifiers.platform, "platform"},
                                             {&k.modifiers.function, "function"}};
    for (auto [flag, name] : order)
      if (*flag) {
        *flag = false;
        key = name;
        break;
      }
  }
  k.key = std::move(key).value_or("");
  return k;
}

bool Keystroke::should_match(const Keystroke& target) const {
  const Modifiers& m = modifiers;
  const Modifiers& t = target.modifiers;
  // A binding written as the produced character matches whatever Alt or Shift combination
  // produced it, as long as Control and Super agree.
  if (key_char && *key_char != key && target.key == *key_char &&
      t == Modifiers{.control = m.control, .platform = m.platform})
    return true;
  if (unshifted_key && m.control == t.control && m.alt == t.alt && t.shift && m.platform == t.platform &&
      m.function == t.function && target.key == *unshifted_key)
    return true;  // shift-2 matches "@" typed with the shift folded in
  if (m.control != t.control || m.alt != t.alt) return false;
  return m.shift == t.shift && m.platform == t.platform && m.function == t.function && key == target.key;
}

}  // namespace zoda::platform::keystroke
