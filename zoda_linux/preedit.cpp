/*
 * Keeps the composition as UTF-32, so the server's character positions index it directly, and
 * converts it only for the target. Edits from draw and move_caret reach the target through show,
 * and marked_ records whether there is marked text left for done to unmark.
 */
#include "zoda_linux/preedit.h"

#include <algorithm>
#include <utility>

#include "zoda/base/utf8.h"

namespace zoda_linux::preedit {

namespace {

std::string to_utf8(std::u32string_view text) {
  std::string out;
  char buffer[4];
  for (char32_t c : text) out.append(buffer, zoda::utf8::encode(c, buffer));
  return out;
}

// Characters above 0xffff take a surrogate pair: "a" followed by U+1F600 is 3 units.
size_t utf16_units(std::u32string_view text) {
  size_t units = 0;
  for (char32_t c : text) units += c > 0xffff ? 2 : 1;
  return units;
}

size_t clamp_position(int position, size_t size) { return position < 0 ? 0 : std::min(size_t(position), size); }

}  // namespace

void Preedit::start() {
  text_.clear();
  caret_ = 0;
}

void Preedit::draw(int caret, int first, int length, std::optional<std::string_view> text, CompositionTarget& target) {
  size_t from = clamp_position(first, text_.size());
  // Limiting the length to what remains avoids adding first and length: 5 characters with first 3
  // and length 10 remove 2.
  size_t count = std::min(length < 0 ? size_t(0) : size_t(length), text_.size() - from);
  std::u32string inserted;
  if (text && zoda::utf8::is_valid(*text)) {
    for (size_t i = 0; i < text->size();) {
      zoda::utf8::Decoded d = zoda::utf8::decode(*text, i);
      inserted.push_back(d.ch);
      i += d.len;
    }
  }
  text_.replace(from, count, inserted);
  caret_ = clamp_position(caret, text_.size());
  show(target);
}

void Preedit::move_caret(int caret, CompositionTarget& target) {
  size_t moved = clamp_position(caret, text_.size());
  if (moved == caret_) return;
  caret_ = moved;
  if (!text_.empty()) show(target);
}

void Preedit::done(CompositionTarget& target) {
  text_.clear();
  caret_ = 0;
  if (std::exchange(marked_, false)) target.unmark();
}

void Preedit::commit(const std::string& text, CompositionTarget& target) {
  text_.clear();
  caret_ = 0;
  // No unmark is needed, as the target's commit replaces the marked text, and a later done then
  // leaves the target alone.
  marked_ = false;
  target.commit(text);
}

void Preedit::show(CompositionTarget& target) {
  if (text_.empty()) {
    // An emptied composition leaves nothing behind: the marked text goes, and nothing is marked.
    if (std::exchange(marked_, false)) {
      target.mark("", std::nullopt);
      target.unmark();
    }
    return;
  }
  size_t caret = utf16_units(std::u32string_view(text_).substr(0, caret_));
  target.mark(to_utf8(text_), Utf16Range{caret, caret});
  marked_ = true;
}

}  // namespace zoda_linux::preedit
