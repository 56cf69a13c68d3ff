#include "tools/zoda_demo/fields_highlighter.h"

#include <algorithm>
#include <array>
#include <utility>

#include "kit/base/input/base/rope.h"
#include "zoda/base/color.h"

namespace zoda_demo::fields {

namespace {

using dedo_rive::input::FoldRange;
using dedo_rive::input::InputEdit;
using dedo_rive::input::Rope;

// Sorted, for the binary search.
constexpr std::array<std::string_view, 62> kKeywords = {
    "alignas", "alignof", "auto", "bool", "break", "case", "catch", "char", "class", "co_await", "co_return",
    "concept", "const", "consteval", "constexpr", "continue", "decltype", "default", "delete", "do", "double",
    "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline",
    "int", "long", "mutable", "namespace", "new", "noexcept", "nullptr", "operator", "private", "protected",
    "public", "requires", "return", "short", "signed", "sizeof", "static", "struct", "switch", "template",
    "this", "throw", "true", "try", "typename", "unsigned", "using", "void", "while",
};
static_assert(std::ranges::is_sorted(kKeywords));

bool is_keyword(std::string_view word) { return std::binary_search(kKeywords.begin(), kKeywords.end(), word); }

bool word_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool word_char(char c) { return word_start(c) || (c >= '0' && c <= '9'); }

// Offset of the line's end (its line feed, or the text's end).
size_t line_end(const Rope& text, size_t row) {
  return row + 1 < text.line_count() ? text.line_to_offset(row + 1) - 1 : text.len();
}

// The folds closed by a stack of open lines: the outermost brace of a line is the one kept.
std::vector<FoldRange> outermost_per_line(std::vector<FoldRange> folds) {
  std::ranges::sort(folds, [](const FoldRange& a, const FoldRange& b) {
    return a.start_line != b.start_line ? a.start_line < b.start_line : a.end_line > b.end_line;
  });
  auto duplicates = std::ranges::unique(folds, [](const FoldRange& a, const FoldRange& b) {
    return a.start_line == b.start_line;
  });
  folds.erase(duplicates.begin(), duplicates.end());
  return folds;
}

class DemoStyles final : public dedo_rive::input::HighlightStyleResolver {
 public:
  std::optional<zoda::style::HighlightStyle> style(std::string_view name) const override {
    zoda::style::HighlightStyle style;
    if (name == kKeyword) {
      style.color = zoda::color::rgb(0x0b57d0).to_hsla();
    } else if (name == kString) {
      style.color = zoda::color::rgb(0x1a7f37).to_hsla();
    } else if (name == kComment) {
      style.color = zoda::color::rgb(0x6e7781).to_hsla();
    } else if (name == kLinkText) {
      // The editor draws the link's underline itself, straight and in the text's colour.
      style.color = zoda::color::rgb(0x0b57d0).to_hsla();
      style.underline = zoda::UnderlineStyle{zoda::px(1.0f), std::nullopt, false};
    } else {
      return std::nullopt;
    }
    return style;
  }
};

}  // namespace

LineScan scan_line(std::string_view line, bool in_comment, std::vector<Token>* tokens) {
  LineScan scan;
  scan.starts_in_comment = in_comment;
  auto add = [&](size_t start, size_t end, std::string_view name) {
    if (tokens && end > start) tokens->push_back({start, end, name});
  };
  size_t i = 0;
  const size_t n = line.size();
  if (in_comment) {
    const size_t close = line.find("*/");
    if (close == std::string_view::npos) {
      add(0, n, kComment);
      scan.ends_in_comment = true;
      return scan;
    }
    add(0, close + 2, kComment);
    i = close + 2;
  }
  while (i < n) {
    const char c = line[i];
    if (c == '/' && i + 1 < n && line[i + 1] == '/') {
      add(i, n, kComment);
      break;
    }
    if (c == '/' && i + 1 < n && line[i + 1] == '*') {
      const size_t close = line.find("*/", i + 2);
      if (close == std::string_view::npos) {
        add(i, n, kComment);
        scan.ends_in_comment = true;
        break;
      }
      add(i, close + 2, kComment);
      i = close + 2;
      continue;
    }
    if (c == '"' || c == '\'') {
      // To the closing quote; an unclosed literal ends with the line.
      size_t j = i + 1;
      while (j < n && line[j] != c) j += line[j] == '\\' ? 2 : 1;
      j = std::min(j + 1, n);
      add(i, j, kString);
      i = j;
      continue;
    }
    if (word_char(c)) {
      size_t j = i + 1;
      while (j < n && word_char(line[j])) ++j;
      if (word_start(c) && is_keyword(line.substr(i, j - i))) add(i, j, kKeyword);
      i = j;
      continue;
    }
    if (c == '{') {
      ++scan.opens;
    } else if (c == '}') {
      if (scan.opens > 0)
        --scan.opens;
      else
        ++scan.closes;
    }
    ++i;
  }
  return scan;
}

zoda::SharedString DemoHighlighter::language() const { return zoda::SharedString(kLanguage); }

void DemoHighlighter::update(const std::optional<InputEdit>& edit, const Rope& text, bool, zoda::Window&, zoda::App&) {
  read(edit, text);
}

void DemoHighlighter::read(const std::optional<InputEdit>& edit, const Rope& text) {
  const size_t rows = text.line_count();
  // Without an edit that fits what was read last, the whole text is read again.
  if (!edit || lines_.empty() || edit->start_point.row >= lines_.size() || edit->old_end_point.row >= lines_.size() ||
      edit->old_end_point.row < edit->start_point.row || edit->new_end_point.row < edit->start_point.row ||
      lines_.size() - (edit->old_end_point.row - edit->start_point.row) +
              (edit->new_end_point.row - edit->start_point.row) !=
          rows ||
      text_.len() - (edit->old_end_byte - edit->start_byte) + (edit->new_end_byte - edit->start_byte) != text.len()) {
    read_all(text);
    return;
  }
  const size_t first = edit->start_point.row;
  const size_t removed = edit->old_end_point.row - first + 1;
  const size_t added = edit->new_end_point.row - first + 1;
  const LineScan kept = lines_[first];
  if (added > removed)
    lines_.insert(lines_.begin() + std::ptrdiff_t(first), added - removed, kept);
  else
    lines_.erase(lines_.begin() + std::ptrdiff_t(first), lines_.begin() + std::ptrdiff_t(first + removed - added));
  text_ = text;
  read_from(text, first, added);
}

void DemoHighlighter::read_all(const Rope& text) {
  lines_.assign(text.line_count(), LineScan{});
  text_ = text;
  read_from(text, 0, lines_.size());
}

void DemoHighlighter::read_from(const Rope& text, size_t row, size_t count) {
  bool in_comment = row > 0 && lines_[row - 1].ends_in_comment;
  for (size_t r = row; r < lines_.size(); ++r) {
    // Past the edited lines, a line that starts as it did keeps what it had, and so do the rest.
    if (r >= row + count && lines_[r].starts_in_comment == in_comment) break;
    line_.clear();
    text.append_to(line_, {text.line_to_offset(r), line_end(text, r)});
    lines_[r] = scan_line(line_, in_comment, nullptr);
    ++lines_read_;
    in_comment = lines_[r].ends_in_comment;
  }
}

std::vector<zoda::style::Highlight> DemoHighlighter::styles(zoda::style::Range range,
                                                            const dedo_rive::input::HighlightStyleResolver& resolver) {
  std::vector<zoda::style::Highlight> out;
  const Rope& text = text_;
  const size_t end = std::min(range.end, text.len());
  if (range.start >= end) return out;
  const std::optional<zoda::style::HighlightStyle> keyword = resolver.style(kKeyword);
  const std::optional<zoda::style::HighlightStyle> string = resolver.style(kString);
  const std::optional<zoda::style::HighlightStyle> comment = resolver.style(kComment);
  std::vector<Token> tokens;
  for (size_t row = text.offset_to_line(range.start); row < text.line_count(); ++row) {
    const size_t start = text.line_to_offset(row);
    if (start >= end && row > text.offset_to_line(range.start)) break;
    line_.clear();
    text.append_to(line_, {start, line_end(text, row)});
    tokens.clear();
    const bool in_comment = row < lines_.size() && lines_[row].starts_in_comment;
    (void)scan_line(line_, in_comment, &tokens);
    for (const Token& t : tokens) {
      const std::optional<zoda::style::HighlightStyle>& style =
          t.name == kKeyword ? keyword : t.name == kString ? string : comment;
      const size_t a = std::max(start + t.start, range.start), b = std::min(start + t.end, end);
      if (style && a < b) out.push_back({{a, b}, *style});
    }
  }
  return out;
}

std::vector<FoldRange> DemoHighlighter::folds_from(size_t first, size_t last) const {
  std::vector<FoldRange> folds;
  std::vector<size_t> open;  // the line of each brace still open, innermost last
  for (size_t row = first; row < lines_.size(); ++row) {
    if (row > last && open.empty()) break;
    // Closes of braces opened before `first` belong to folds starting elsewhere.
    for (uint32_t c = 0; c < lines_[row].closes && !open.empty(); ++c) {
      folds.push_back({open.back(), row});
      open.pop_back();
    }
    if (row <= last) open.insert(open.end(), lines_[row].opens, row);
  }
  return outermost_per_line(std::move(folds));
}

std::vector<FoldRange> DemoHighlighter::fold_ranges() {
  if (lines_.empty()) return {};
  return folds_from(0, lines_.size() - 1);
}

std::vector<FoldRange> DemoHighlighter::fold_ranges_for_edit(size_t start, size_t end, const Rope& text) {
  if (lines_.size() != text.line_count() || text_.len() != text.len()) read_all(text);
  if (lines_.empty()) return {};
  const size_t first = text.offset_to_line(std::min(start, text.len()));
  const size_t last = text.offset_to_line(std::min(std::max(start, end), text.len()));
  return folds_from(first, last);
}

std::shared_ptr<const dedo_rive::input::HighlightStyleResolver> demo_highlight_styles() {
  static const std::shared_ptr<const dedo_rive::input::HighlightStyleResolver> styles = std::make_shared<DemoStyles>();
  return styles;
}

dedo_rive::input::HighlighterFactory demo_highlighter_factory() {
  using Make = zoda::Callback<std::unique_ptr<dedo_rive::input::InputHighlighter>(std::string_view) const>;
  return std::make_shared<const Make>([](std::string_view language) -> std::unique_ptr<dedo_rive::input::InputHighlighter> {
    if (language != kLanguage) return nullptr;
    return std::make_unique<DemoHighlighter>();
  });
}

}  // namespace zoda_demo::fields
