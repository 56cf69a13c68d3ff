// mirvo-highlight: a file as the code editor's highlighter colours it, for a terminal.
//   mirvo-highlight [--language NAME] FILE   the file in 24-bit ANSI colours from the built-in
//                                            palette (the language: NAME, else the file's extension)
//   mirvo-highlight --scopes ... FILE        each token with its scopes, outermost first
// Lines over the editor's limit (10,000 bytes) stay plain, as in the editor. Exit status 2 for an
// unknown language, an unreadable file or a bad command line.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/input/base/rope.h"
#include "kit/base/input/editor/highlighter.h"
#include "kit/shell/syntax/syntax_highlighter.h"
#include "kit/shell/syntax/syntax_styles.h"
#include "kit/syntax/grammar.h"

namespace {

constexpr std::string_view kUsage = "usage: mirvo-highlight [--language NAME] [--scopes] FILE\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "mirvo-highlight: %s\n", message.c_str());
  return 2;
}

// The colour of a run as an SGR sequence, or empty for the terminal's own.
std::string sgr(const std::optional<zoda::style::HighlightStyle>& style) {
  if (!style || !style->color) return {};
  const zoda::Rgba c = style->color->to_rgb();
  const auto channel = [](float v) { return int(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return "\x1b[38;2;" + std::to_string(channel(c.r)) + ";" + std::to_string(channel(c.g)) + ";" +
         std::to_string(channel(c.b)) + "m";
}

void print_colours(rizi_vivuz::syntax::SyntaxHighlighter& h, const dedo_rive::input::Rope& text) {
  const rizi_vivuz::syntax::SyntaxStyles palette;
  const std::string all = text.to_string();
  std::string out;
  for (const zoda::style::Highlight& piece : h.styles({0, text.len()}, palette)) {
    const std::string colour = sgr(piece.second);
    const std::string_view part = std::string_view(all).substr(piece.first.start, piece.first.end - piece.first.start);
    if (colour.empty()) {
      out.append(part);
      continue;
    }
    // Colour each line's part on its own, so a pager or a cut keeps it.
    size_t i = 0;
    while (i < part.size()) {
      const size_t nl = part.find('\n', i);
      const size_t stop = nl == std::string_view::npos ? part.size() : nl;
      if (stop > i) out += colour + std::string(part.substr(i, stop - i)) + "\x1b[0m";
      if (nl == std::string_view::npos) break;
      out += '\n';
      i = nl + 1;
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

void print_scopes(const kit_syntax::Grammar& grammar, const dedo_rive::input::Rope& text) {
  const std::string all = text.to_string();
  const kit_syntax::State* state = grammar.initial_state();
  std::vector<kit_syntax::Token> tokens;
  // As the editor does: longer lines stay plain.
  kit_syntax::TokenizeLimits limits;
  limits.max_line_bytes = dedo_rive::input::kMaxHighlightedLineBytes;
  size_t start = 0;
  for (size_t row = 0; row < text.line_count(); ++row) {
    const size_t end = row + 1 < text.line_count() ? text.line_to_offset(row + 1) - 1 : text.len();
    const std::string_view line = std::string_view(all).substr(start, end - start);
    const kit_syntax::LineResult r = grammar.tokenize_line(line, state, row == 0, tokens, limits);
    std::printf("%zu:%s\n", row + 1, r.plain ? " (plain)" : "");
    for (size_t i = 0; i < tokens.size(); ++i) {
      const size_t a = tokens[i].start, b = i + 1 < tokens.size() ? tokens[i + 1].start : line.size();
      if (a >= line.size() || a >= b) continue;
      std::vector<std::string_view> names;
      for (const kit_syntax::ScopeStack* s = tokens[i].scopes; s; s = s->parent) names.push_back(s->name);
      std::string scopes;
      for (size_t k = names.size(); k-- > 0;) scopes += std::string(names[k]) + (k ? " " : "");
      std::printf("  %-24s %s\n", ("\"" + std::string(line.substr(a, b - a)) + "\"").c_str(), scopes.c_str());
    }
    state = r.end;
    start = end + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> language;
  std::optional<std::string> file;
  bool scopes = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--language" && i + 1 < argc) language = argv[++i];
    else if (arg == "--scopes") scopes = true;
    else if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage.data(), stdout);
      return 0;
    } else if (!arg.starts_with("--") && !file) file = std::string(arg);
    else {
      std::fputs(kUsage.data(), stderr);
      return 2;
    }
  }
  if (!file) {
    std::fputs(kUsage.data(), stderr);
    return 2;
  }
  std::ifstream in(*file, std::ios::binary);
  if (!in) return fail("cannot read " + *file + ": " + std::strerror(errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return fail("cannot read " + *file);
  const std::string name = language.value_or(*file);
  const kit_syntax::Grammar* grammar = kit_syntax::Grammar::find(name);
  std::unique_ptr<rizi_vivuz::syntax::SyntaxHighlighter> h = rizi_vivuz::syntax::SyntaxHighlighter::make(name);
  if (!grammar || !h) {
    return fail(language ? "unknown language \"" + *language + "\""
                         : "no language for " + *file + " (name one with --language)");
  }
  // The rope repairs text that is not UTF-8, as an editor would.
  const dedo_rive::input::Rope text(bytes.str());
  if (scopes) {
    print_scopes(*grammar, text);
    return 0;
  }
  h->apply(std::nullopt, text, false);
  print_colours(*h, text);
  return 0;
}
