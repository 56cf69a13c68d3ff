// The small highlighter of the demo's code editor: C-family source with keywords, string and
// character literals, line and block comments, and each brace pair that spans lines as a fold
// range. It keeps one record per buffer line (whether the line starts inside a block comment and
// the braces it leaves unmatched), so an edit re-reads only the lines it touched and those whose
// starting state it changed, and styling a run of visible lines reads only those lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/input/base/rope.h"
#include "kit/base/input/editor/highlighter.h"

namespace zoda_demo::fields {

// The highlight names it gives.
inline constexpr std::string_view kKeyword = "keyword";
inline constexpr std::string_view kString = "string";
inline constexpr std::string_view kComment = "comment";
// The code editor's definition link under the pointer while Ctrl is held.
inline constexpr std::string_view kLinkText = "link_text";
// The language it is made for.
inline constexpr std::string_view kLanguage = "cpp";

// What one buffer line leaves behind.
struct LineScan {
  bool starts_in_comment = false;
  bool ends_in_comment = false;
  uint32_t closes = 0;  // closing braces matching opens of earlier lines (they all come first)
  uint32_t opens = 0;   // opening braces not closed on the line
  friend bool operator==(const LineScan&, const LineScan&) = default;
};

// A named stretch of a line, in bytes from the line's start.
struct Token {
  size_t start = 0;
  size_t end = 0;
  std::string_view name;
  friend bool operator==(const Token&, const Token&) = default;
};

// Reads one line (without its line feed) from the state a block comment left; adds the named
// stretches to `tokens` when given.
LineScan scan_line(std::string_view line, bool in_comment, std::vector<Token>* tokens);

class DemoHighlighter final : public dedo_rive::input::InputHighlighter {
 public:
  zoda::SharedString language() const override;
  void update(const std::optional<dedo_rive::input::InputEdit>& edit, const dedo_rive::input::Rope& text, bool folding,
              zoda::Window& window, zoda::App& cx) override;
  std::vector<zoda::style::Highlight> styles(zoda::style::Range range,
                                             const dedo_rive::input::HighlightStyleResolver& resolver) override;
  std::vector<dedo_rive::input::FoldRange> fold_ranges() override;
  std::vector<dedo_rive::input::FoldRange> fold_ranges_for_edit(size_t start, size_t end,
                                                                const dedo_rive::input::Rope& text) override;

  // The same as `update`, without a window: what the tests and benchmarks drive.
  void read(const std::optional<dedo_rive::input::InputEdit>& edit, const dedo_rive::input::Rope& text);
  // The lines read since the highlighter was made.
  size_t lines_read() const { return lines_read_; }

 private:
  void read_all(const dedo_rive::input::Rope& text);
  // Re-reads `count` new lines from `row`, then later lines until one starts as it did before.
  void read_from(const dedo_rive::input::Rope& text, size_t row, size_t count);
  // The fold ranges starting on lines first..last: each brace opened there with its match.
  std::vector<dedo_rive::input::FoldRange> folds_from(size_t first, size_t last) const;

  std::vector<LineScan> lines_;
  dedo_rive::input::Rope text_;  // the text last read (a cheap snapshot)
  std::string line_;             // one line's bytes, reused
  size_t lines_read_ = 0;
};

// Styles for the names: keywords, strings and comments in colours of their own.
std::shared_ptr<const dedo_rive::input::HighlightStyleResolver> demo_highlight_styles();
// Makes a `DemoHighlighter` for `kLanguage`, none for any other language.
dedo_rive::input::HighlighterFactory demo_highlighter_factory();

}  // namespace zoda_demo::fields
