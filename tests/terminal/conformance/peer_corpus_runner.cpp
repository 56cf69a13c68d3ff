// Drives our terminal through the test corpus of a peer terminal library: sequences pushed
// into an 80×25 terminal, followed by assertions on the cursor, the pen, screen text, cells,
// line ends, attribute runs and the replies written back to the program.
//
// The corpus also records the peer's own callback traces (glyphs, damage, moved rectangles,
// parser events), its input encoders and its UTF-8 decoder's interface: those lines say how
// that library reports its work, not what the screen holds, and are skipped. Where our
// terminal deliberately differs, the difference is listed, with its reason, in
// expected_differences.txt; every other assertion must hold, and a listed difference that no
// longer differs fails too, so the list stays short and true.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/handler/stream_terminal.h"
#include "terminal/screen/terminal.h"
#include "tests/terminal/screen_check.h"

namespace {

namespace fs = std::filesystem;
namespace st = terminal::stream_terminal;
using terminal::Terminal;

// The colours the corpus's screen assertions are written against.
constexpr terminal::color::RGB corpus_default_fg{240, 240, 240};
constexpr terminal::color::RGB corpus_default_bg{0, 0, 0};
constexpr terminal::color::RGB corpus_basic_colors[8] = {{0, 0, 0},   {224, 0, 0},   {0, 224, 0},   {224, 224, 0},
                                                         {0, 0, 224}, {224, 0, 224}, {0, 224, 224}, {224, 224, 224}};

// ---- Reading the corpus ------------------------------------------------------------------

// A double-quoted Perl string literal, optionally repeated ("ab"x3), as bytes.
std::optional<std::string> corpus_string(std::string_view s) {
  // Works on one cursor, i, that the lambdas and the escape cases move forward. A missing opening
  // or closing quote gives nullopt, so a caller can tell an unreadable literal from an empty
  // string, which comes back as "".
  size_t i = 0;
  auto skip_space = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  };
  skip_space();
  if (i >= s.size() || s[i] != '"') return std::nullopt;
  ++i;
  std::string out;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  while (true) {
    if (i >= s.size()) return std::nullopt;
    char c = s[i++];
    if (c == '"') break;
    // Bytes other than a backslash or the closing quote are copied unchanged, so UTF-8 text typed
    // directly in a corpus string reaches the terminal byte for byte.
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (i >= s.size()) return std::nullopt;
    char e = s[i++];
    switch (e) {
      case 'e': out.push_back('\x1b'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'b': out.push_back('\b'); break;
      case 'a': out.push_back('\a'); break;
      case 'x': {
        // Two spellings end here: braces read up to the closing brace, while the bare form takes
        // at most two hex digits, so \x410 is the byte 0x41 followed by the character 0. Either
        // way one escape yields one byte.
        unsigned v = 0;
        if (i < s.size() && s[i] == '{') {
          ++i;
          while (i < s.size() && s[i] != '}') v = v * 16 + static_cast<unsigned>(std::max(hex(s[i++]), 0));
          ++i;
        } else {
          for (int n = 0; n < 2 && i < s.size() && hex(s[i]) >= 0; ++n) v = v * 16 + static_cast<unsigned>(hex(s[i++]));
        }
        out.push_back(static_cast<char>(v));
        break;
      }
      default:
        // Octal takes up to three digits including the one already read: \033 is 0, then 3, then
        // 3*8+3 = 27, the escape character. A lone \0 gives a NUL byte, which std::string holds
        // without ending there.
        if (e >= '0' && e <= '7') {
          unsigned v = static_cast<unsigned>(e - '0');
          for (int n = 0; n < 2 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++n) v = v * 8 + static_cast<unsigned>(s[i++] - '0');
          out.push_back(static_cast<char>(v));
        } else {
          out.push_back(e);  // \\ \" \$ and the like stand for themselves
        }
    }
  }
  skip_space();
  // The repeat count sits outside the quotes: "ab"x3 becomes ababab. A count of zero, or one that
  // atoi cannot read, leaves the string empty.
  if (i < s.size() && s[i] == 'x') {
    int count = std::atoi(std::string(s.substr(i + 1)).c_str());
    std::string once = out;
    out.clear();
    for (int n = 0; n < count; ++n) out += once;
  }
  return out;
}

// One command or expectation after expansion. The number is that of the source line, so several
// entries share it when they come from one $SEQ or $REP line.
struct CorpusLine {
  int number = 0;
  std::string text;
};

std::string_view corpus_trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  // The result is a view into the argument, so the text passed in must outlive it. A carriage
  // return is dropped only at the end, which lets files with CRLF line ends parse like the others.
  return s;
}

// Expands the corpus's "$SEQ lo hi: line" (with \# standing for the number) and "$REP n: line".
void corpus_expand(int number, std::string_view line, std::vector<CorpusLine>& out) {
  if (line.starts_with("$SEQ")) {
    int lo = 0, hi = 0, used = 0;
    std::string head(line.substr(4));
    // sscanf does not count %n in its result, so two converted numbers make a match; used then
    // holds the offset just past the colon, where the repeated line starts.
    if (std::sscanf(head.c_str(), " %d %d:%n", &lo, &hi, &used) < 2) return;
    std::string body(corpus_trim(std::string_view(head).substr(static_cast<size_t>(used))));
    // Both ends are included: $SEQ 1 3: PUSH "\#" yields PUSH "1", PUSH "2" and PUSH "3". When lo
    // is above hi nothing is added.
    for (int v = lo; v <= hi; ++v) {
      std::string inner = body;
      for (size_t p; (p = inner.find("\\#")) != std::string::npos;) inner.replace(p, 2, std::to_string(v));
      // Recursion lets the body itself be a $SEQ or $REP line; the source line number is handed
      // down unchanged.
      corpus_expand(number, inner, out);
    }
  } else if (line.starts_with("$REP")) {
    int count = 0, used = 0;
    std::string head(line.substr(4));
    if (std::sscanf(head.c_str(), " %d:%n", &count, &used) < 1) return;
    std::string body(corpus_trim(std::string_view(head).substr(static_cast<size_t>(used))));
    for (int n = 0; n < count; ++n) corpus_expand(number, body, out);
  } else {
    out.push_back({number, std::string(line)});
  }
}

std::vector<CorpusLine> corpus_read(const fs::path& file) {
  std::ifstream in(file);
  std::vector<CorpusLine> out;
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    // Counted before blank lines and comments are skipped, so the number is the line's position in
    // the file. The keys in the list of differences depend on this.
    ++number;
    std::string_view line = corpus_trim(raw);
    if (line.empty() || line.front() == '#') continue;
    if (line == "__END__") break;
    corpus_expand(number, line, out);
  }
  return out;
}

// Bytes as the corpus writes them in its strings: printable ASCII as is, the rest escaped.
std::string corpus_escape(std::string_view bytes) {
  // Expected and actual replies both pass through here before they are compared, which keeps
  // control bytes readable in a failure message. The bytes 1b 5b 30 6e come out as \e[0n. A
  // backslash is itself written as \x5c, so literal text cannot be mistaken for an escape.
  std::string out;
  char buf[8];
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c >= 0x20 && c < 0x7f && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

// ---- Expected differences ----------------------------------------------------------------

// "file:line  reason" or "file:first-last  reason"; '#' starts a comment line.
struct Differences {
  // Filled once by differences_read and then only looked up; the two sets below are filled while
  // the files run and compared with it at the end of the test.
  std::map<std::string, std::string> reason;  // "file:line" → reason
  std::set<std::string> differed;             // listed lines that did differ
  std::set<std::string> agreed;               // listed lines that held
};

Differences differences_read(const fs::path& file) {
  Differences d;
  std::ifstream in(file);
  std::string raw;
  while (std::getline(in, raw)) {
    std::string_view line = corpus_trim(raw);
    if (line.empty() || line.front() == '#') continue;
    size_t colon = line.find(':');
    size_t space = line.find_first_of(" \t");
    // The colon has to come before the first blank, otherwise the line is not an entry and is
    // skipped; a colon inside the reason text therefore does no harm.
    if (colon == std::string_view::npos || space == std::string_view::npos || colon > space) continue;
    std::string name(line.substr(0, colon));
    std::string range(line.substr(colon + 1, space - colon - 1));
    // atoi stops at the dash, so 12-15 gives first = 12, and the text after the dash gives last =
    // 15. Without a dash the range is the single line.
    int first = std::atoi(range.c_str()), last = first;
    if (size_t dash = range.find('-'); dash != std::string::npos) last = std::atoi(range.c_str() + dash + 1);
    std::string why(corpus_trim(line.substr(space)));
    // A range becomes one entry per line, and each entry is judged on its own at the end: a range
    // that covers a line with no checked assertion makes the test fail. A later entry for the same
    // line replaces the earlier reason.
    for (int n = first; n <= last; ++n) d.reason[name + ":" + std::to_string(n)] = why;
  }
  return d;
}

// ---- Our terminal as the corpus sees it -----------------------------------------------------

struct CorpusTerminal {
  std::unique_ptr<Terminal> term;
  // Built on the raw pointer of term, so it is declared after it: members are destroyed in reverse
  // order, and the stream goes before the terminal it points to.
  std::unique_ptr<st::Stream> stream;
  // Bytes the terminal has written back since the runner last cleared this; writePty appends to
  // it.
  std::string replies;

  CorpusTerminal() {
    Terminal::Options options;
    options.cols = 80;
    options.rows = 25;
    terminal::color::Palette palette = terminal::color::default_palette();
    // Replaces only the first eight palette entries; the rest keep the library's defaults. It must
    // happen before init, which receives the palette through the options.
    std::copy(std::begin(corpus_basic_colors), std::end(corpus_basic_colors), palette.begin());
    options.colors.palette.change_default(palette);
    options.colors.foreground.default_ = corpus_default_fg;
    options.colors.background.default_ = corpus_default_bg;
    auto made = Terminal::init(options);
    if (!made) std::abort();
    term = std::move(*made);
    stream = std::make_unique<st::Stream>(term.get());
    // The callback captures nothing and receives only the handler, so it finds its CorpusTerminal
    // by the handler's address through owner().
    stream->handler.effects.writePty = [](st::Handler& h, const uint8_t* bytes, size_t length) {
      owner(h).replies.append(reinterpret_cast<const char*>(bytes), length);
    };
    // Registration has to precede the first feed: a reply from a handler that is not in the list
    // ends in the abort in owner().
    owners().push_back(this);
  }
  // The destructor body runs before the members are destroyed, so no entry is left pointing at a
  // stream that is gone.
  ~CorpusTerminal() { std::erase(owners(), this); }
  // The owners list holds this object's address, so it must stay where it was built. Deleting the
  // copies also suppresses the implicit moves.
  CorpusTerminal(const CorpusTerminal&) = delete;
  CorpusTerminal& operator=(const CorpusTerminal&) = delete;

  static std::vector<CorpusTerminal*>& owners() {
    static std::vector<CorpusTerminal*> list;
    return list;
  }
  static CorpusTerminal& owner(st::Handler& h) {
    for (CorpusTerminal* t : owners()) {
      if (&t->stream->handler == &h) return *t;
    }
    std::abort();
  }

  Terminal& t() { return *term; }

  const terminal::page::Cell* cell_at(int row, int col, const terminal::page::Page** page) {
    // Rows and columns count from zero within the active area. Outside it, or when no pin is
    // found, the result is nullptr and *page is left untouched, so callers test the cell before
    // they use the page.
    if (row < 0 || col < 0 || row >= t().rows || col >= t().cols) return nullptr;
    auto pin = t().screen().pages.pin(
        terminal::point::Point::active(static_cast<uint16_t>(col), static_cast<uint32_t>(row)));
    if (!pin) return nullptr;
    *page = &pin->page();
    return &pin->cell();
  }

  std::vector<uint32_t> cell_chars(const terminal::page::Page& page, const terminal::page::Cell& c) {
    std::vector<uint32_t> out;
    // An empty result means an erased cell, and screen_chars relies on that to count padding. A
    // cell with combining marks gives its base character first: e with an acute accent is 0x65,
    // 0x301.
    if (!c.has_text()) return out;
    out.push_back(c.codepoint());
    if (c.has_grapheme()) {
      for (uint32_t cp : page.lookup_grapheme(c)) out.push_back(cp);
    }
    return out;
  }

  // The characters of a rectangle: erased cells as spaces only before later text, the second
  // half of a wide character left out, rows joined by line feeds.
  std::vector<uint32_t> screen_chars(int r0, int c0, int r1, int c1) {
    // r1 and c1 are exclusive. Erased cells are only counted until text follows: A, erased,
    // erased, B, erased gives A, two spaces, B, and the last cell leaves no trace because the
    // count restarts with each row.
    std::vector<uint32_t> out;
    for (int r = r0; r < r1; ++r) {
      size_t padding = 0;
      for (int c = c0; c < c1; ++c) {
        const terminal::page::Page* page = nullptr;
        const terminal::page::Cell* cell = cell_at(r, c, &page);
        if (!cell) break;
        // Skipped before the padding count; otherwise text after a wide character would gain a
        // space that is not on the screen.
        if (cell->wide() == terminal::page::Wide::spacer_tail) continue;
        std::vector<uint32_t> chars = cell_chars(*page, *cell);
        if (chars.empty()) {
          ++padding;
          continue;
        }
        out.insert(out.end(), padding, U' ');
        padding = 0;
        out.insert(out.end(), chars.begin(), chars.end());
      }
      // Written between rows even when they are blank, but not after the last one, so a single-row
      // rectangle has no line feed.
      if (r < r1 - 1) out.push_back(U'\n');
    }
    return out;
  }

  terminal::style::Style cell_style(const terminal::page::Page& page, const terminal::page::Cell& c) {
    terminal::style::Style s;
    // Style id 0 stands for the default style and is not looked up. The local copy can then take a
    // background held in the cell's own content without touching the page's shared style.
    if (c.style_id() != 0) s = page.styles.get(page.memory, c.style_id());
    using terminal::page::ContentTag;
    if (c.content_tag() == ContentTag::bg_color_palette) s.bg_color = terminal::style::Color::palette(c.color_palette());
    if (c.content_tag() == ContentTag::bg_color_rgb) {
      // Red is in the lowest byte, then green, then blue: 0x0000e0 reads as rgb(224,0,0).
      uint32_t v = c.color_rgb();
      s.bg_color = terminal::style::Color::rgb(static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                               static_cast<uint8_t>(v >> 16));
    }
    return s;
  }

  std::string rgb_text(const terminal::style::Color& c, terminal::color::RGB fallback) {
    terminal::color::RGB v = fallback;
    // Resolved through the current palette, not the default one, so a colour changed by a sequence
    // shows in the answer. With the palette untouched, index 1 gives rgb(224,0,0).
    if (c.tag == terminal::style::ColorTag::palette) v = t().colors.palette.current[c.index()];
    if (c.tag == terminal::style::ColorTag::rgb) v = {c.r(), c.g(), c.b()};
    return "rgb(" + std::to_string(v.r) + "," + std::to_string(v.g) + "," + std::to_string(v.b) + ")";
  }

  static std::string attrs_text(const terminal::style::Style& s) {
    namespace flag = terminal::style::flag;
    // Answers are compared as text, so the order of the letters matters: bold, reverse and an
    // underline of value 1 must read BU1R.
    std::string out;
    if (s.has(flag::bold)) out += "B";
    if (s.underline() != terminal::style::Underline::none) out += "U" + std::to_string(static_cast<int>(s.underline()));
    if (s.has(flag::italic)) out += "I";
    if (s.has(flag::blink)) out += "K";
    if (s.has(flag::inverse)) out += "R";
    return out;
  }

  static std::string pen_color(const terminal::style::Color& c, bool foreground) {
    // Unlike rgb_text, this reports how the pen's colour was chosen: a palette colour stays an
    // index such as idx(1) and is not resolved. An unset colour gives the corpus's fixed default
    // text, whose numbers match corpus_default_fg and corpus_default_bg.
    switch (c.tag) {
      case terminal::style::ColorTag::palette: return "idx(" + std::to_string(c.index()) + ")";
      case terminal::style::ColorTag::rgb:
        return "rgb(" + std::to_string(c.r()) + "," + std::to_string(c.g()) + "," + std::to_string(c.b()) + ")";
      case terminal::style::ColorTag::none: break;
    }
    return foreground ? "rgb(240,240,240,is_default_fg)" : "rgb(0,0,0,is_default_bg)";
  }

  // The answer to one assertion, as the corpus writes it; nullopt for an unknown assertion.
  std::optional<std::string> query(std::string_view q) {
    const terminal::Screen& screen = t().screen();
    auto hex_list = [](const std::vector<uint32_t>& v) {
      std::string s;
      char buf[16];
      for (size_t i = 0; i < v.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%s0x%02x", i ? "," : "", v[i]);
        s += buf;
      }
      return s;
    };
    int a = 0, b = 0, c = 0, d = 0;
    // Copied because sscanf needs a terminated string. It starts at the first space, or is empty
    // when there is none, and the formats below begin with a space to match.
    std::string args(q.substr(std::min(q.find(' '), q.size())));
    // Row first, then column, both from zero.
    if (q == "cursor") return std::to_string(screen.cursor.y) + "," + std::to_string(screen.cursor.x);
    if (q.starts_with("pen ")) {
      namespace flag = terminal::style::flag;
      const terminal::style::Style& s = screen.cursor.style;
      std::string_view what = corpus_trim(q.substr(4));
      auto on = [](bool v) { return std::string(v ? "on" : "off"); };
      if (what == "bold") return on(s.has(flag::bold));
      if (what == "italic") return on(s.has(flag::italic));
      if (what == "blink") return on(s.has(flag::blink));
      if (what == "reverse") return on(s.has(flag::inverse));
      if (what == "underline") return std::to_string(static_cast<int>(s.underline()));
      // Answered as a constant; no terminal state is read for it.
      if (what == "font") return std::string("0");
      if (what == "foreground") return pen_color(s.fg_color, true);
      if (what == "background") return pen_color(s.bg_color, false);
      return std::nullopt;
    }
    if (q.starts_with("screen_chars ") && std::sscanf(args.c_str(), " %d,%d,%d,%d", &a, &b, &c, &d) == 4) {
      return hex_list(screen_chars(a, b, c, d));
    }
    if (q.starts_with("screen_text ") && std::sscanf(args.c_str(), " %d,%d,%d,%d", &a, &b, &c, &d) == 4) {
      std::string utf8;
      for (uint32_t cp : screen_chars(a, b, c, d)) terminal_test::append_utf8(utf8, cp);
      std::vector<uint32_t> bytes(utf8.begin(), utf8.end());
      // Where char is signed, a byte such as 0xc3 widens to 0xffffffc3; the mask restores 0xc3. An
      // é on the screen is then listed as 0xc3,0xa9.
      for (uint32_t& v : bytes) v &= 0xFF;
      return hex_list(bytes);
    }
    if (q.starts_with("screen_cell ") && std::sscanf(args.c_str(), " %d,%d", &a, &b) == 2) {
      const terminal::page::Page* page = nullptr;
      const terminal::page::Cell* cell = cell_at(a, b, &page);
      // A position off the screen gets an answer that goes through the normal comparison, whereas
      // nullopt would be reported as an unknown assertion.
      if (!cell) return std::string("?");
      std::string out = "{";
      char buf[16];
      for (uint32_t cp : cell_chars(*page, *cell)) {
        // out already holds the opening brace, so a size above 1 means a character came before and
        // a comma is due.
        std::snprintf(buf, sizeof buf, "%s0x%x", out.size() > 1 ? "," : "", cp);
        out += buf;
      }
      out += "}";
      terminal::style::Style s = cell_style(*page, *cell);
      out += " width=" + std::string(cell->wide() == terminal::page::Wide::wide ? "2" : "1");
      out += " attrs={" + attrs_text(s) + "}";
      out += " fg=" + rgb_text(s.fg_color, corpus_default_fg);
      out += " bg=" + rgb_text(s.bg_color, corpus_default_bg);
      return out;
    }
    if (q.starts_with("screen_eol ") && std::sscanf(args.c_str(), " %d,%d", &a, &b) == 2) {
      // Only text counts: an erased cell with a background colour still leaves the answer at 1,
      // meaning nothing is written from column b to the right edge.
      for (int col = b; col < t().cols; ++col) {
        const terminal::page::Page* page = nullptr;
        const terminal::page::Cell* cell = cell_at(a, col, &page);
        if (cell && cell->has_text()) return std::string("0");
      }
      return std::string("1");
    }
    if (q.starts_with("screen_attrs_extent ") && std::sscanf(args.c_str(), " %d,%d", &a, &b) == 2) {
      const terminal::page::Page* page = nullptr;
      const terminal::page::Cell* cell = cell_at(a, b, &page);
      if (!cell) return std::string("?");
      // The run is found by comparing styles alone, so erased cells belong to it when their style
      // matches. It grows left and right from the queried column and stays within the row.
      terminal::style::Style want = cell_style(*page, *cell);
      auto same = [&](int col) {
        const terminal::page::Page* p = nullptr;
        const terminal::page::Cell* other = cell_at(a, col, &p);
        return other && cell_style(*p, *other) == want;
      };
      int first = b, last = b;
      while (first > 0 && same(first - 1)) --first;
      while (last + 1 < t().cols && same(last + 1)) ++last;
      // The end row is exclusive but the end column is inclusive: a run over columns 2 to 5 of row
      // 0 is written 0,2-1,5.
      return std::to_string(a) + "," + std::to_string(first) + "-" + std::to_string(a + 1) + "," + std::to_string(last);
    }
    return std::nullopt;
  }
};

// ---- The run -----------------------------------------------------------------------------

struct RunCounts {
  int checked = 0;
  int differing = 0;
  int skipped = 0;
};

bool corpus_is_trace(std::string_view line) {
  static constexpr std::string_view traces[] = {"putglyph", "movecursor", "scrollrect", "moverect", "erase",
                                                "damage",   "sb_pushline", "sb_popline", "settermprop", "setmousefunc",
                                                "control",  "csi",         "escape",     "osc",        "dcs",
                                                "text",     "encout"};
  // Takes the whole first word, or the whole line when it has no space, so a longer word that
  // merely starts like a listed one does not match.
  std::string_view word = line.substr(0, line.find(' '));
  return std::find(std::begin(traces), std::end(traces), word) != std::end(traces);
}

// Commands that work another interface than the terminal's output: the peer's input encoders,
// its damage merging and its UTF-8 decoder's own entry point.
bool corpus_is_other_interface(std::string_view line) {
  static constexpr std::string_view words[] = {"INCHAR", "INKEY",       "PASTE",        "FOCUS",       "MOUSEMOVE",
                                               "MOUSEBTN", "DAMAGEMERGE", "DAMAGEFLUSH", "WANTENCODING", "ENCIN"};
  std::string_view word = line.substr(0, line.find(' '));
  return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

void run_corpus_file(const fs::path& file, Differences& diffs, RunCounts& counts) {
  const std::string name = file.filename().string();
  std::vector<CorpusLine> lines = corpus_read(file);
  // Local to the file being run, so no screen state, mode or pen carries over from one corpus file
  // to the next.
  std::unique_ptr<CorpusTerminal> vt;

  auto verdict = [&](int number, const std::string& what, const std::string& want, const std::string& got) {
    // Counts listed differences too. A mismatch on a listed line is recorded and tolerated, and a
    // match there is noted as agreed; only an unlisted mismatch fails here, and the run goes on
    // after it.
    ++counts.checked;
    std::string key = name + ":" + std::to_string(number);
    auto listed = diffs.reason.find(key);
    if (want == got) {
      if (listed != diffs.reason.end()) diffs.agreed.insert(key);
      return;
    }
    if (listed != diffs.reason.end()) {
      diffs.differed.insert(key);
      ++counts.differing;
      return;
    }
    ADD_FAILURE() << key << ": " << what << "\n  expected: " << want << "\n  actual:   " << got;
  };

  // The command whose replies are being collected, and the replies the corpus expects of it.
  int command_line = 0;
  bool command_is_push = false;
  std::string expected_output;
  // Replies cannot be judged right after a PUSH, because the output lines that describe them come
  // later. The check waits for the next assertion, the next command or the end of the file. Its
  // key is the PUSH line's number, not that of the output line.
  auto finish_command = [&] {
    if (command_is_push && vt) {
      // With no output line the expected text is empty, so a reply the corpus does not mention
      // counts as a mismatch.
      verdict(command_line, "replies", corpus_escape(expected_output),
              corpus_escape(vt->replies));
    }
    // Cleared after other commands as well, so bytes written during a RESET or RESIZE are not
    // charged to the next PUSH.
    if (vt) vt->replies.clear();
    command_is_push = false;
    expected_output.clear();
  };

  for (const CorpusLine& l : lines) {
    std::string_view line = l.text;
    if (line.front() == '!') continue;  // a section title
    if (line.front() == '?') {
      finish_command();
      // The first equals sign splits the line, since wanted values can hold more of them, as in
      // {0x41} width=1 attrs={}.
      size_t eq = line.find('=');
      if (!vt || eq == std::string_view::npos) {
        ADD_FAILURE() << name << ":" << l.number << ": assertion before INIT or without '='";
        continue;
      }
      std::string question(corpus_trim(line.substr(1, eq - 1)));
      std::string want(corpus_trim(line.substr(eq + 1)));
      if (question.starts_with("screen_row")) {
        int row = std::atoi(question.c_str() + 10);
        std::optional<std::string> text = corpus_string(want);
        // Reads at most 80 columns; on a narrower screen screen_chars stops at the edge. Trailing
        // erased cells are absent from the result, so the wanted string has no trailing spaces for
        // them.
        std::vector<uint32_t> chars = vt->screen_chars(row, 0, row + 1, 80);
        std::string got;
        for (uint32_t cp : chars) terminal_test::append_utf8(got, cp);
        // A wanted value that is not a quoted literal is compared as it stands.
        verdict(l.number, "?" + question, text ? *text : want, got);
        continue;
      }
      std::optional<std::string> got = vt->query(question);
      if (!got) {
        ADD_FAILURE() << name << ":" << l.number << ": unknown assertion ?" << question;
        continue;
      }
      verdict(l.number, "?" + question, want, *got);
      continue;
    }
    // Case decides the kind of line: lower-case words are expectations about the command before
    // them, the rest are commands.
    if (std::islower(static_cast<unsigned char>(line.front()))) {
      if (line.starts_with("output ")) {
        // Several output lines add up to one expected reply, in file order.
        if (std::optional<std::string> bytes = corpus_string(line.substr(7))) expected_output += *bytes;
      } else if (!corpus_is_trace(line)) {
        ADD_FAILURE() << name << ":" << l.number << ": unknown expectation " << line;
      } else {
        ++counts.skipped;
      }
      continue;
    }

    // A command.
    finish_command();
    command_line = l.number;
    if (line == "INIT") {
      // A second INIT keeps the existing terminal and its contents; RESET is the command that
      // clears it.
      if (!vt) vt = std::make_unique<CorpusTerminal>();
    } else if (line.starts_with("WANTSTATE") || line.starts_with("WANTSCREEN") || line == "WANTPARSER" ||
               line.starts_with("UTF8")) {
      // Which callbacks the peer traces (skipped here); UTF-8 is always on in our terminal.
    } else if (corpus_is_other_interface(line)) {
      ++counts.skipped;
    } else if (!vt) {
      ADD_FAILURE() << name << ":" << l.number << ": command before INIT: " << line;
    } else if (line == "RESET") {
      vt->t().full_reset();
    } else if (line.starts_with("RESIZE ")) {
      // The corpus gives rows first while resize takes columns first: RESIZE 30,100 becomes 100
      // columns by 30 rows. Unreadable numbers stay 0.
      int rows = 0, cols = 0;
      std::sscanf(std::string(line.substr(7)).c_str(), " %d, %d", &rows, &cols);
      if (!vt->t().resize(static_cast<uint16_t>(cols), static_cast<uint16_t>(rows))) {
        ADD_FAILURE() << name << ":" << l.number << ": resize failed";
      }
    } else if (line.starts_with("PUSH ")) {
      std::optional<std::string> bytes = corpus_string(line.substr(5));
      if (!bytes) {
        ADD_FAILURE() << name << ":" << l.number << ": unreadable string " << line;
        continue;
      }
      vt->stream->feedSlice(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
      command_is_push = true;
      // Checked after each PUSH and reported directly instead of through verdict, so an entry in
      // the list of differences cannot excuse a problem found here.
      std::string problem = terminal_test::screen_problem(vt->t().screen());
      if (!problem.empty()) ADD_FAILURE() << name << ":" << l.number << ": " << problem;
    } else {
      ADD_FAILURE() << name << ":" << l.number << ": unknown command " << line;
    }
  }
  // Without this call the replies to a PUSH that ends the file would go unchecked.
  finish_command();
}

fs::path corpus_dir() {
  // The environment variable takes precedence over the directory compiled in; the tests are then
  // looked for in its subdirectory t.
  if (const char* env = std::getenv("MIRVO_PEER_CORPUS")) return env;
  return MIRVO_PEER_CORPUS_DIR;
}

TEST(PeerCorpus, EveryAssertionHoldsOrIsAListedDifference) {
  fs::path dir = corpus_dir() / "t";
  std::vector<fs::path> files;
  // With an error code the iterator does not throw on a missing directory but yields nothing, so
  // the assertion below can explain what to do.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".test") files.push_back(entry.path());
  }
  ASSERT_FALSE(files.empty()) << "the peer corpus is missing in " << dir
                              << ": the fetch step (fetch_peer_corpus.sh) did not run or failed; "
                                 "run ctest again with network access to Debian's package archive";
  // Directory order is unspecified; sorting makes failures appear in the same order on each run.
  std::sort(files.begin(), files.end());
  Differences diffs = differences_read(MIRVO_PEER_DIFFERENCES);
  ASSERT_FALSE(diffs.reason.empty()) << "cannot read " << MIRVO_PEER_DIFFERENCES;
  RunCounts counts;
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.filename().string());
    run_corpus_file(f, diffs, counts);
  }
  for (const auto& [key, why] : diffs.reason) {
    // Looked at first because one line can be checked several times, for instance through $SEQ,
    // and land in both sets. Differing once is enough to keep its entry.
    if (diffs.differed.contains(key)) continue;
    if (diffs.agreed.contains(key)) {
      ADD_FAILURE() << key << " is listed as a difference but now agrees with the peer: drop it from the list";
    } else {
      ADD_FAILURE() << key << " is listed as a difference but no assertion there was checked";
    }
  }
  std::printf("peer corpus: %zu files, %d assertions checked, %d listed differences, %d trace or other-interface lines skipped\n",
              files.size(), counts.checked, counts.differing, counts.skipped);
}

}  // namespace
