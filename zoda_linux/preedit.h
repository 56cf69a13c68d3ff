// The composition an input method server draws in the focused text element ("on the spot"), kept
// as the server edits it and shown as marked text: each change marks the whole composition with
// the caret as its selection, committed text replaces it, and the end of the composition unmarks
// what is still marked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zoda/window/input/utf16_range.h"

namespace zoda_linux::preedit {

using zoda::Utf16Range;

// Where a composition goes: the window's input handler (a recorder in tests).
class CompositionTarget {
 public:
  virtual ~CompositionTarget() = default;
  // Replaces the marked text (or the selection) with `text` and marks it; `selected` is
  // relative to it, in UTF-16 units.
  virtual void mark(const std::string& text, std::optional<Utf16Range> selected) = 0;
  // Replaces the marked text (or the selection) with `text`, unmarked.
  virtual void commit(const std::string& text) = 0;
  virtual void unmark() = 0;
};

class Preedit {
 public:
  // The server began a composition.
  void start();
  // The server replaced `length` characters from `first` (counted in characters) with `text`,
  // or deleted them when there is none, and put the caret before character `caret`. Positions
  // past the end are clamped; text that is not UTF-8 counts as none.
  void draw(int caret, int first, int length, std::optional<std::string_view> text, CompositionTarget& target);
  // The caret moved within the composition.
  void move_caret(int caret, CompositionTarget& target);
  // The server ended the composition.
  void done(CompositionTarget& target);
  // Text the server committed: it replaces the composition.
  void commit(const std::string& text, CompositionTarget& target);

  bool composing() const { return !text_.empty(); }
  size_t caret() const { return caret_; }
  const std::u32string& text() const { return text_; }

 private:
  void show(CompositionTarget& target);

  std::u32string text_;
  size_t caret_ = 0;
  bool marked_ = false;  // the target shows marked text of ours
};

}  // namespace zoda_linux::preedit
