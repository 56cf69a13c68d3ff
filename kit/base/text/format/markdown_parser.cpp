#include "kit/base/text/format/markdown_parser.h"

#include "kit/base/text/ascii.h"
#include "zoda/base/utf8.h"

#include <simdutf.h>
#include <unicode/ucasemap.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

extern "C" {
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <private/houdini.h>
#include <private/node.h>
}

namespace dedo_rive::text::format::markdown_parser {

using markdown_ast::AlignKind;
using markdown_ast::NodeKind;
using markdown_ast::Point;
using markdown_ast::Position;
using markdown_ast::SyntaxNode;
using markdown_ast::SyntaxTree;
using markdown_ast::TextStore;

namespace {

// ---- the `$` math extension --------------------------------------------------------------------

cmark_node_type g_math_type = CMARK_NODE_NONE;
cmark_syntax_extension* g_math_extension = nullptr;

const char* math_type_string(cmark_syntax_extension*, cmark_node*) { return "math"; }

// A run of n dollars opens inline math that a run of exactly n dollars closes, as backticks do
// for code spans; without a closing run the dollars are text.
cmark_node* match_math(cmark_syntax_extension*, cmark_parser*, cmark_node* parent, unsigned char c,
                       cmark_inline_parser* inline_parser) {
  if (c != '$') return nullptr;
  cmark_chunk* chunk = cmark_inline_parser_get_chunk(inline_parser);
  const int start = cmark_inline_parser_get_offset(inline_parser);
  const int size = chunk->len;
  const unsigned char* data = chunk->data;
  int open = 0;
  while (start + open < size && data[start + open] == '$') ++open;
  int pos = start + open;
  while (pos < size) {
    if (data[pos] != '$') {
      ++pos;
      continue;
    }
    int run = 0;
    while (pos + run < size && data[pos + run] == '$') ++run;
    if (run == open) break;
    pos += run;
  }
  if (pos >= size) return nullptr;
  // From the parser's allocator, as the rest of the tree.
  cmark_node* node =
      cmark_node_new_with_mem(g_math_type, parent ? cmark_node_mem(parent) : cmark_get_default_mem_allocator());
  cmark_node_set_syntax_extension(node, g_math_extension);
  node->start_line = cmark_inline_parser_get_line(inline_parser);
  node->start_column = cmark_inline_parser_get_column(inline_parser);
  // Lines inside the span move the end to the line of the closing run.
  int newlines = 0, last_newline = -1;
  for (int i = start; i < pos + open; ++i) {
    if (data[i] == '\n') {
      ++newlines;
      last_newline = i;
    }
  }
  // The text between the runs travels with the node: positions inside paragraphs that span
  // lines are only approximate.
  std::string content(reinterpret_cast<const char*>(data + start + open), size_t(pos - start - open));
  cmark_node_set_string_content(node, content.c_str());
  node->end_line = node->start_line + newlines;
  node->end_column = newlines == 0 ? node->start_column + (pos + open - start) - 1 : (pos + open - last_newline - 1);
  cmark_inline_parser_set_offset(inline_parser, pos + open);
  return node;
}

cmark_syntax_extension* make_math_extension() {
  cmark_syntax_extension* ext = cmark_syntax_extension_new("math");
  g_math_type = cmark_syntax_extension_add_node(1);
  cmark_syntax_extension_set_get_type_string_func(ext, math_type_string);
  cmark_syntax_extension_set_match_inline_func(ext, match_math);
  cmark_llist* chars = cmark_llist_append(cmark_get_default_mem_allocator(), nullptr, reinterpret_cast<void*>('$'));
  cmark_syntax_extension_set_special_inline_chars(ext, chars);
  return ext;
}

// The core extensions and our own, registered once before any parse on any thread.
void ensure_extensions() {
  static std::once_flag once;
  std::call_once(once, [] {
    cmark_gfm_core_extensions_ensure_registered();
    g_math_extension = make_math_extension();
  });
}

// ---- allocation ------------------------------------------------------------------------------

// The library allocates and frees thousands of small blocks per parse, all of which die with the
// tree. For short texts they come from a per-thread arena instead: freeing is a no-op, and each
// scope gives back what was taken within it. Long texts keep the library's allocator, as the
// arena would hold every temporary block until the end.
struct CmarkArena {
  static constexpr size_t kBlockSize = 32 * 1024;
  static constexpr size_t kKeptBlocks = 8;  // kept for the next parse on the thread
  static constexpr size_t kHeader = 16;     // the allocation's size, keeping blocks 16-byte aligned

  std::vector<std::unique_ptr<std::byte[]>> blocks;     // standard blocks, the last one in use
  std::vector<std::unique_ptr<std::byte[]>> oversized;  // one allocation each
  size_t used = kBlockSize;                             // in the last standard block
  size_t in_use = 0;                                    // standard blocks handed out so far
  std::byte* last = nullptr;                            // the latest allocation, which may grow in place

  static size_t& size_of(void* p) { return *reinterpret_cast<size_t*>(static_cast<std::byte*>(p) - kHeader); }

  void* allocate(size_t size) {
    const size_t total = kHeader + ((size + 15) & ~size_t(15));
    std::byte* base = nullptr;
    if (total > kBlockSize / 4) {
      oversized.push_back(std::make_unique_for_overwrite<std::byte[]>(total));
      base = oversized.back().get();
    } else {
      if (used + total > kBlockSize) {
        if (in_use == blocks.size()) blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(kBlockSize));
        ++in_use;
        used = 0;
      }
      base = blocks[in_use - 1].get() + used;
      used += total;
      last = base + kHeader;
    }
    *reinterpret_cast<size_t*>(base) = size;
    return base + kHeader;
  }

  void* reallocate(void* p, size_t size) {
    if (!p) return allocate(size);
    const size_t old = size_of(p);
    if (p == last) {
      const size_t start = size_t(static_cast<std::byte*>(p) - blocks[in_use - 1].get());
      const size_t end = start + ((size + 15) & ~size_t(15));
      if (end <= kBlockSize) {
        used = end;
        size_of(p) = size;
        return p;
      }
    }
    void* q = allocate(size);
    std::memcpy(q, p, std::min(old, size));
    return q;
  }

  struct Mark {
    size_t in_use, used, oversized;
  };
  Mark mark() const { return {in_use, used, oversized.size()}; }
  // Gives back everything allocated since `m`; none of it may still be in use.
  void release(const Mark& m) {
    oversized.resize(m.oversized);
    in_use = m.in_use;
    used = m.used;
    last = nullptr;
    if (in_use == 0 && blocks.size() > kKeptBlocks) blocks.resize(kKeptBlocks);
  }
};

thread_local CmarkArena t_arena;

void* arena_calloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / 2 / size) {
    std::fputs("markdown: allocation size overflow\n", stderr);
    std::abort();
  }
  const size_t bytes = count * size;
  void* p = t_arena.allocate(bytes);
  std::memset(p, 0, bytes);
  return p;
}
void* arena_realloc(void* p, size_t size) { return t_arena.reallocate(p, size); }
void arena_free(void*) {}

cmark_mem g_arena_mem{arena_calloc, arena_realloc, arena_free};

// Texts up to this size are parsed with the arena.
constexpr size_t kArenaTextLimit = 64 * 1024;

// Every tree taken from the arena within the scope must be freed before the scope ends.
struct ArenaScope {
  CmarkArena::Mark mark = t_arena.mark();
  ArenaScope() = default;
  ~ArenaScope() { t_arena.release(mark); }
  ArenaScope(const ArenaScope&) = delete;
  ArenaScope& operator=(const ArenaScope&) = delete;
};

// ---- positions -------------------------------------------------------------------------------

// Line starts of the text as the parser counts lines (LF, CR LF and CR end a line), and its NUL
// bytes, which the parser reads as U+FFFD: its columns count three bytes for each.
struct LineTable {
  std::vector<size_t> starts;
  std::vector<size_t> content_ends;  // where each line's ending begins
  std::vector<size_t> nuls;

  explicit LineTable(std::string_view text) {
    // Every line ending holds a line feed or a carriage return.
    const bool only_line_feeds = text.find('\r') == std::string_view::npos && text.find('\0') == std::string_view::npos;
    const size_t endings = size_t(std::count(text.begin(), text.end(), '\n')) +
                           (only_line_feeds ? 0 : size_t(std::count(text.begin(), text.end(), '\r')));
    starts.reserve(endings + 1);
    content_ends.reserve(endings + 1);
    starts.push_back(0);
    if (only_line_feeds) {
      for (size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
        content_ends.push_back(i);
        starts.push_back(i + 1);
      }
    } else {
      for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
          content_ends.push_back(i);
          if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
          starts.push_back(i + 1);
        } else if (text[i] == '\0') {
          nuls.push_back(i);
        }
      }
    }
    content_ends.push_back(text.size());
  }

  // The end of a line's content, before its line ending (lines count from 1).
  Point end_of(size_t line) const { return Point{line, content_ends[line - 1] - starts[line - 1] + 1, content_ends[line - 1]}; }

  // The offset of the parser's byte `column` (from 0) of a line; inside a NUL's three bytes,
  // the offset past the NUL. Never past the line's end: the parser counts columns of inline
  // nodes on a paragraph's later lines from the paragraph's first column.
  size_t offset_at(size_t line, size_t column) const {
    const size_t start = starts[line - 1];
    size_t shift = 0;  // the parser's extra bytes before the NUL looked at
    for (auto it = std::lower_bound(nuls.begin(), nuls.end(), start); it != nuls.end() && *it < content_ends[line - 1]; ++it) {
      const size_t at = *it - start + shift;
      if (column <= at) break;
      if (column < at + 3) return *it + 1;
      shift += 2;
    }
    return std::min(start + column - std::min(shift, column), content_ends[line - 1]);
  }
  Point point_at(size_t line, size_t column) const {
    const size_t offset = offset_at(line, column);
    return Point{line, offset - std::min(offset, starts[line - 1]) + 1, offset};
  }

  std::optional<Position> position(int start_line, int start_column, int end_line, int end_column) const {
    if (start_line <= 0 || end_line < 0 || (end_line == 0 && end_column > 0) || start_column <= 0) return std::nullopt;
    size_t sl = size_t(start_line), el = size_t(end_line);
    if (sl > starts.size() || el > starts.size()) return std::nullopt;
    const Point start = point_at(sl, size_t(start_column) - 1);
    // Column 0 is the end of the line before the end line (line 0 when that is the first).
    Point end = end_column > 0 ? point_at(el, size_t(end_column)) : el >= 2 ? end_of(el - 1) : Point{0, 0, 0};
    // A block the parser closes on the line it starts is reported ending before its start: an
    // HTML block ending there ends with the line before, an empty heading ("#" after a quote
    // marker or an indent) before its marker. It ends with that line.
    if (end.line < sl || (end.line == sl && end.offset < start.offset)) {
      end = end_of(sl);
      end.offset = std::max(end.offset, start.offset);
    }
    return Position{start, end};
  }
};

std::string_view slice(std::string_view text, const std::optional<Position>& p) {
  if (!p || p->start.offset > p->end.offset || p->end.offset > text.size()) return {};
  return text.substr(p->start.offset, p->end.offset - p->start.offset);
}

// Texts the library builds itself (an unresolved footnote reference is one) can be cut inside
// a character: such bytes become U+FFFD, as the parser does with bytes that are not UTF-8.
bool is_valid_utf8(std::string_view s) {
  // Most texts are short and ASCII: a plain look at their bytes is quicker than the vector checker.
  unsigned char high = 0;
  for (char c : s) high |= static_cast<unsigned char>(c);
  return high < 0x80 || simdutf::validate_utf8(s.data(), s.size());
}

void append_valid_utf8(std::string& out, std::string_view s) {
  if (is_valid_utf8(s)) {
    out += s;
    return;
  }
  for (size_t i = 0; i < s.size();) {
    zoda::utf8::Decoded d = zoda::utf8::decode(s, i);
    if (d.ch == 0xFFFD && d.len == 1) out += "\xEF\xBF\xBD";
    else out.append(s, i, d.len);
    i += d.len;
  }
}

std::string_view chunk_text(const cmark_chunk& chunk) {
  return {reinterpret_cast<const char*>(chunk.data), size_t(chunk.len)};
}

// The node's literal bytes as the library holds them, read from its chunk: asking for the
// literal would copy it once more to end it with a NUL.
std::string_view literal(cmark_node* node) {
  switch (node->type) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_FOOTNOTE_REFERENCE:
    case CMARK_NODE_FOOTNOTE_DEFINITION: return chunk_text(node->as.literal);
    case CMARK_NODE_CODE_BLOCK: return chunk_text(node->as.code.literal);
    default: {
      const char* s = cmark_node_get_literal(node);
      return s ? std::string_view(s) : std::string_view();
    }
  }
}

// Lines of a block's text, each ended by LF, CR LF or CR but maybe the last; at least one.
size_t line_count(std::string_view s) {
  size_t lines = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    if (s[i] == '\n' || s[i] == '\r') ++lines;
  }
  return s.empty() || s.back() == '\n' || s.back() == '\r' ? std::max<size_t>(lines, 1) : lines + 1;
}

void drop_final_line_feed(std::string& s) {
  if (!s.empty() && s.back() == '\n') s.pop_back();
}

std::string_view without_final_line_feed(std::string_view s) {
  return !s.empty() && s.back() == '\n' ? s.substr(0, s.size() - 1) : s;
}


// The plain text of inline children (an image's alt text).
void plain_text(cmark_node* node, std::string& out) {
  for (cmark_node* c = node->first_child; c; c = c->next) {
    switch (cmark_node_type(c->type)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE: append_valid_utf8(out, literal(c)); break;
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK: out += '\n'; break;
      default: plain_text(c, out);
    }
  }
}

// How a bracketed link or image was written.
struct ReferenceForm {
  bool reference = false;
  std::string_view label;  // a slice of the source
};

// Tells `[t](u)` from `[t][ref]`, `[t][]` and `[t]` by the node's source.
ReferenceForm reference_form(std::string_view source, bool image) {
  size_t open = image ? 1 : 0;
  if (source.size() < open + 2 || source[open] != '[' || source.back() != ']') return {};
  // The last unescaped "[" opens the final bracket group: labels hold no unescaped brackets.
  size_t last_open = std::string_view::npos;
  for (size_t i = source.size() - 1; i-- > open;) {
    if (source[i] == '[' && (i == 0 || source[i - 1] != '\\')) {
      last_open = i;
      break;
    }
    if (source[i] == ']' && (i == 0 || source[i - 1] != '\\')) break;
  }
  if (last_open != std::string_view::npos && last_open > open && source[last_open - 1] == ']') {
    std::string_view label = source.substr(last_open + 1, source.size() - last_open - 2);
    std::string_view text = source.substr(open + 1, last_open - open - 2);
    return {true, label.empty() ? text : label};
  }
  return {true, source.substr(open + 1, source.size() - open - 2)};
}

// A definition's label may go on over further lines: `line(k)` is the text of line k (empty
// where no label may continue).
template <class LineText>
std::optional<size_t> definition_label_end(const LineText& line, size_t first, size_t end);

// Nesting deeper than this is flattened into the last level, text kept; the library itself
// accepts any depth.
constexpr int kMaxDepth = 256;

// ---- the tree --------------------------------------------------------------------------------

struct Converter {
  std::string_view text;
  const LineTable& lines;
  const ParseOptions& options;
  TextStore& store;

  // Texts are kept as they come; the few that are not UTF-8 (see `append_valid_utf8`) repaired.
  std::string_view keep(std::string_view s) { return store.keep(valid_text(s)); }

  // A position whose offsets fall inside a character is no position.
  std::optional<Position> position_of(cmark_node* node) const {
    auto p = lines.position(node->start_line, node->start_column,
                            node->end_line, node->end_column);
    if (p && (!zoda::utf8::is_char_boundary(text, p->start.offset) || !zoda::utf8::is_char_boundary(text, p->end.offset))) {
      return std::nullopt;
    }
    return p;
  }

  void children_of(cmark_node* node, SyntaxNode& out, int depth) {
    size_t count = 0;
    for (cmark_node* c = node->first_child; c; c = c->next) ++count;
    out.children.reserve(count);
    for (cmark_node* c = node->first_child; c; c = c->next) {
      append(c, out, depth);
    }
    place_split_paragraphs(out);
  }

  // The table extension makes a table of a paragraph's last lines and leaves the lines before
  // them a paragraph of their own, which the parser gives no position (its inline nodes get
  // positions counted from nowhere) while the table starts where the paragraph did. The paragraph
  // gets the lines before the header row and the table the rest; the paragraph's inline nodes
  // keep no position.
  void place_split_paragraphs(SyntaxNode& parent) const {
    for (size_t i = 0; i + 1 < parent.children.size(); ++i) {
      SyntaxNode& paragraph = parent.children[i];
      SyntaxNode& table = parent.children[i + 1];
      if (paragraph.kind != NodeKind::Paragraph || paragraph.position || table.kind != NodeKind::Table ||
          !table.position) {
        continue;
      }
      for (SyntaxNode& child : paragraph.children) clear_positions(child);
      // The header row is the line before the first delimiter row of the table's columns.
      const Point start = table.position->start;
      size_t header_line = 0;
      for (size_t l = start.line + 1; l <= table.position->end.line && l <= lines.starts.size(); ++l) {
        const std::string_view line = text.substr(lines.starts[l - 1], lines.content_ends[l - 1] - lines.starts[l - 1]);
        if (delimiter_row_cells(line) == table.align.size()) {
          header_line = l - 1;
          break;
        }
      }
      if (header_line <= start.line) continue;
      // The same container markers come before the header row as before the paragraph's first line.
      const std::string_view header = text.substr(lines.starts[header_line - 1]);
      const size_t markers = std::min(start.column - 1, std::min(header.size(), header.find_first_not_of(" \t>")));
      const size_t line = header_line - 1;  // the paragraph's last line
      paragraph.position = Position{start, lines.end_of(line)};
      table.position->start = Point{header_line, markers + 1, lines.starts[header_line - 1] + markers};
    }
  }

  // The cells of a table's delimiter row («| :-- | --: |», container markers before it), or 0
  // when the line is none. Inside the row the table extension takes vertical tabs and form feeds
  // for spaces too.
  static size_t delimiter_row_cells(std::string_view line) {
    size_t i = line.find_first_not_of(" \t>");
    if (i == std::string_view::npos) return 0;
    size_t cells = 0;
    bool open = false;  // inside a cell that has dashes
    if (line[i] == '|') ++i;
    for (; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '|') {
        if (!open) return 0;
        open = false;
      } else if (c == '-') {
        if (!open) ++cells;
        open = true;
      } else if (c != ':' && c != ' ' && c != '\t' && c != '\v' && c != '\f') {
        return 0;
      }
    }
    return cells;
  }

  static void clear_positions(SyntaxNode& node) {
    node.position.reset();
    for (SyntaxNode& child : node.children) clear_positions(child);
  }

  // Nesting past the last level: the subtree's text, read without recursion, as one text node
  // (inside a paragraph when the subtree is a block).
  void flatten(cmark_node* node, SyntaxNode& parent) {
    std::string value;
    cmark_iter* iter = cmark_iter_new(node);
    for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
      if (ev != CMARK_EVENT_ENTER) continue;
      cmark_node* cur = cmark_iter_get_node(iter);
      switch (cmark_node_type(cur->type)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE: append_valid_utf8(value, literal(cur)); break;
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_BLOCK:
          if (!value.empty()) value += '\n';
          append_valid_utf8(value, literal(cur));
          break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING:
          if (!value.empty() && value.back() != '\n') value += '\n';
          break;
        default: break;
      }
    }
    cmark_iter_free(iter);
    const std::optional<Position> pos = position_of(node);
    if ((cmark_node_type(node->type) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_INLINE) {
      append_text(parent, value, pos);
      return;
    }
    SyntaxNode p;
    p.kind = NodeKind::Paragraph;
    p.position = pos;
    SyntaxNode t;
    t.kind = NodeKind::Text;
    t.value = store.keep(value);
    t.position = pos;
    p.children.push_back(std::move(t));
    parent.children.push_back(std::move(p));
  }

  // Adjacent text and soft breaks become one text node, a line feed per soft break. `value` is
  // valid UTF-8.
  bool merge_text(SyntaxNode& parent, std::string_view value, const std::optional<Position>& pos) {
    if (parent.children.empty() || parent.children.back().kind != NodeKind::Text) return false;
    SyntaxNode& last = parent.children.back();
    last.value = store.join(last.value, value);
    if (pos && last.position && pos->end.offset >= last.position->end.offset) last.position->end = pos->end;
    return true;
  }

  void append_text(SyntaxNode& parent, std::string_view value, const std::optional<Position>& pos) {
    if (merge_text(parent, value, pos)) return;
    SyntaxNode& n = parent.children.emplace_back();
    n.kind = NodeKind::Text;
    n.value = store.keep(value);
    n.position = pos;
  }

  // A text node's bytes, repaired in `repaired_` when they are not UTF-8.
  std::string_view valid_text(std::string_view s) {
    if (is_valid_utf8(s)) return s;
    repaired_.clear();
    append_valid_utf8(repaired_, s);
    return repaired_;
  }
  std::string repaired_;

  void append(cmark_node* node, SyntaxNode& parent, int depth) {
    if (depth >= kMaxDepth - 1 && node->first_child) {
      flatten(node, parent);
      return;
    }
    const cmark_node_type type = cmark_node_type(node->type);
    // Text, the most common kind, joins the text before it or becomes a node of its own.
    if (type == CMARK_NODE_TEXT || type == CMARK_NODE_SOFTBREAK) {
      append_text(parent, type == CMARK_NODE_TEXT ? valid_text(literal(node)) : std::string_view("\n"), position_of(node));
      return;
    }
    SyntaxNode n;
    n.position = position_of(node);
    switch (type) {
      case CMARK_NODE_BLOCK_QUOTE: n.kind = NodeKind::BlockQuote; break;
      case CMARK_NODE_LIST:
        n.kind = NodeKind::List;
        n.ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
        if (n.ordered) n.start = uint32_t(std::max(0, cmark_node_get_list_start(node)));
        n.spread = !cmark_node_get_list_tight(node);
        break;
      case CMARK_NODE_ITEM:
        n.kind = NodeKind::ListItem;
        n.spread = !cmark_node_get_list_tight(cmark_node_parent(node));
        // Task items are the only items an extension claims.
        if (const char* type_name = node->extension ? cmark_node_get_type_string(node) : nullptr;
            type_name && std::strcmp(type_name, "tasklist") == 0) {
          n.checked = cmark_gfm_extensions_get_tasklist_item_checked(node);
        }
        break;
      case CMARK_NODE_HEADING:
        n.kind = NodeKind::Heading;
        n.depth = uint8_t(cmark_node_get_heading_level(node));
        break;
      case CMARK_NODE_PARAGRAPH:
        n.kind = NodeKind::Paragraph;
        break;
      case CMARK_NODE_THEMATIC_BREAK: n.kind = NodeKind::ThematicBreak; break;
      case CMARK_NODE_CODE_BLOCK: {
        n.kind = NodeKind::Code;
        n.value = keep(without_final_line_feed(literal(node)));
        if (!node->as.code.fenced) include_code_indent(n);
        // Bytes that are not UTF-8 are never spaces: the first word is the same before and after repair.
        std::string_view info = ascii::trim(chunk_text(node->as.code.info));
        if (!info.empty()) n.lang = keep(info.substr(0, std::min(info.size(), info.find_first_of(" \t"))));
        parent.children.push_back(std::move(n));
        return;
      }
      case CMARK_NODE_HTML_BLOCK: {
        std::string_view value = valid_text(literal(node));
        // A block closed by its end condition ("-->", "?>", "</pre>" ...) is reported ending with
        // the line before the one that closes it: it takes as many lines as its text has.
        if (n.position) {
          const size_t last = std::min(n.position->start.line + line_count(value) - 1, lines.starts.size());
          n.position->end = lines.end_of(last);
          n.position->end.offset = std::max(n.position->end.offset, n.position->start.offset);
        }
        value = store.keep(without_final_line_feed(value));
        if (!options.html) {
          n.kind = NodeKind::Paragraph;
          SyntaxNode t;
          t.kind = NodeKind::Text;
          t.value = value;
          t.position = n.position;
          n.children.push_back(std::move(t));
        } else {
          n.kind = NodeKind::Html;
          n.value = value;
        }
        parent.children.push_back(std::move(n));
        return;
      }
      case CMARK_NODE_FOOTNOTE_DEFINITION:
        n.kind = NodeKind::FootnoteDefinition;
        n.label = keep(literal(node));
        n.identifier = store.keep(normalize_identifier(*n.label));
        break;
      case CMARK_NODE_LINEBREAK:
        n.kind = NodeKind::Break;
        if (!n.position) n.position = hard_break_position(parent);
        break;
      case CMARK_NODE_CODE:
        n.kind = NodeKind::InlineCode;
        n.value = keep(literal(node));
        parent.children.push_back(std::move(n));
        return;
      case CMARK_NODE_HTML_INLINE:
        if (!options.html) {
          append_text(parent, valid_text(literal(node)), n.position);
          return;
        }
        n.kind = NodeKind::Html;
        n.value = keep(literal(node));
        parent.children.push_back(std::move(n));
        return;
      case CMARK_NODE_EMPH: n.kind = NodeKind::Emphasis; break;
      case CMARK_NODE_STRONG: n.kind = NodeKind::Strong; break;
      case CMARK_NODE_LINK:
      case CMARK_NODE_IMAGE: {
        const bool image = type == CMARK_NODE_IMAGE;
        repair_autolink(node, parent, n);
        ReferenceForm form = reference_form(slice(text, n.position), image);
        n.url = keep(chunk_text(node->as.link.url));
        if (node->as.link.title.len > 0) n.title = keep(chunk_text(node->as.link.title));
        if (form.reference) {
          n.kind = image ? NodeKind::ImageReference : NodeKind::LinkReference;
          n.identifier = store.keep(normalize_identifier(form.label));
          n.label = store.keep(form.label);
        } else {
          n.kind = image ? NodeKind::Image : NodeKind::Link;
        }
        if (image) {
          std::string alt;
          plain_text(node, alt);
          n.value = store.keep(alt);
          parent.children.push_back(std::move(n));
          return;
        }
        break;
      }
      case CMARK_NODE_FOOTNOTE_REFERENCE: {
        // The parser numbers references; the identifier is read back from the source "[^id]".
        n.kind = NodeKind::FootnoteReference;
        std::string_view s = slice(text, n.position);
        if (s.size() >= 3 && s.substr(0, 2) == "[^" && s.back() == ']') {
          n.label = store.keep(s.substr(2, s.size() - 3));
        } else {
          n.label = keep(literal(node));
        }
        n.identifier = store.keep(normalize_identifier(*n.label));
        parent.children.push_back(std::move(n));
        return;
      }
      default: {
        if (type == g_math_type && g_math_type != CMARK_NODE_NONE) {
          n.kind = NodeKind::InlineMath;
          const char* content = cmark_node_get_string_content(node);
          n.value = keep(math_value(content ? content : ""));
          parent.children.push_back(std::move(n));
          return;
        }
        // The extensions' kinds are told by name.
        const char* type_name = cmark_node_get_type_string(node);
        if (type_name && std::strcmp(type_name, "strikethrough") == 0) {
          n.kind = NodeKind::Delete;
        } else if (type_name && std::strcmp(type_name, "table") == 0) {
          n.kind = NodeKind::Table;
          uint16_t columns = cmark_gfm_extensions_get_table_columns(node);
          uint8_t* align = cmark_gfm_extensions_get_table_alignments(node);
          for (uint16_t i = 0; i < columns; ++i) {
            uint8_t a = align ? align[i] : 0;
            n.align.push_back(a == 'l'   ? AlignKind::Left
                              : a == 'c' ? AlignKind::Center
                              : a == 'r' ? AlignKind::Right
                                         : AlignKind::None);
          }
        } else if (type_name && (std::strcmp(type_name, "table_row") == 0 || std::strcmp(type_name, "table_header") == 0)) {
          n.kind = NodeKind::TableRow;
        } else if (type_name && std::strcmp(type_name, "table_cell") == 0) {
          // Cells the parser pads short rows with have no place in the source: the importer pads
          // rows itself, within a budget.
          if (!n.position) return;
          n.kind = NodeKind::TableCell;
        } else {
          return;  // nothing else is produced with our options
        }
      }
    }
    children_of(node, n, depth + 1);
    if (n.kind == NodeKind::Link && repaired_link_) {
      for (SyntaxNode& c : n.children) c.position = repaired_link_;
      repaired_link_.reset();
    }
    if (n.kind == NodeKind::Paragraph) skip_leading_definitions(node, n);
    if (n.kind == NodeKind::Heading) place_setext_heading(node, n);
    if (n.kind == NodeKind::Paragraph && options.math) paragraph_as_flow_math(n);
    if (n.kind == NodeKind::FootnoteDefinition && n.position) {
      // Reported from its content: the definition starts at its "[^" label.
      size_t line_start = lines.starts[n.position->start.line - 1];
      size_t label = text.substr(line_start, n.position->start.offset - line_start).rfind("[^");
      if (label != std::string_view::npos) {
        n.position->start.offset = line_start + label;
        n.position->start.column = label + 1;
      }
    }
    parent.children.push_back(std::move(n));
  }

  // Autolink literals are reported from column 0: their start is found again from the text.
  void repair_autolink(cmark_node* node, const SyntaxNode& parent, SyntaxNode& n) {
    std::string_view written = slice(text, n.position);
    if (n.position && node->start_column > 0 && (written.starts_with("[") || written.starts_with("!["))) {
      return;
    }
    if (written.starts_with("<")) return;
    std::string shown;
    plain_text(node, shown);
    if (shown.empty() || node->end_line <= 0) return;
    size_t from = 0;
    if (!parent.children.empty() && parent.children.back().position) from = parent.children.back().position->end.offset;
    else if (parent.position) from = parent.position->start.offset;
    size_t at = text.find(shown, from);
    if (at == std::string_view::npos) return;
    size_t end = at + shown.size();
    auto line_of = [&](size_t offset) {
      return size_t(std::upper_bound(lines.starts.begin(), lines.starts.end(), offset) - lines.starts.begin());
    };
    size_t sl = line_of(at), el = line_of(end == 0 ? 0 : end - 1);
    n.position = Position{Point{sl, at - lines.starts[sl - 1] + 1, at}, Point{el, end - lines.starts[el - 1] + 1, end}};
    repaired_link_ = n.position;
  }
  std::optional<Position> repaired_link_;  // the children of a repaired autolink take its place

  // Moves a paragraph's inline node `lines_down` lines. The parser counts its columns on every
  // line from the paragraph's first column, `from_column`, as if each line's text started there;
  // on the line it moves to, the text starts past the container markers and indentation.
  void relocate(SyntaxNode& node, size_t lines_down, size_t from_column) const {
    auto move = [&](Point& p) {
      p.line = std::min(p.line + lines_down, lines.starts.size());
      p.column = text_start(p.line).column + (p.column > from_column ? p.column - from_column : 0);
      p.offset = std::min(lines.starts[p.line - 1] + p.column - 1, lines.content_ends[p.line - 1]);
    };
    if (node.position) {
      move(node.position->start);
      move(node.position->end);
    }
    for (SyntaxNode& c : node.children) relocate(c, lines_down, from_column);
  }

  // An indented code block is reported from after its four columns of indentation; it starts at
  // them, so that a block re-read from its start is code again.
  void include_code_indent(SyntaxNode& n) const {
    if (!n.position) return;
    Point& start = n.position->start;
    const size_t line_start = lines.starts[start.line - 1];
    size_t columns = 0;
    while (columns < 4 && start.offset > line_start) {
      char c = text[start.offset - 1];
      if (c == '\t') {
        columns = 4;
      } else if (c == ' ') {
        ++columns;
      } else {
        break;
      }
      --start.offset;
      --start.column;
    }
  }

  // Where a paragraph's text on a line starts: past container markers and indentation.
  Point text_start(size_t line) const {
    const size_t start = lines.starts[line - 1];
    const std::string_view content = text.substr(start, lines.content_ends[line - 1] - start);
    const size_t at = std::min(content.find_first_not_of(" \t>"), content.size());
    return Point{line, at + 1, start + at};
  }

  // Definitions at the start of a paragraph are consumed by the parser, which still counts the
  // paragraph and its inline positions from the first definition line: the paragraph moves down
  // to its text, and the freed lines are read as definitions later. The lines the text takes are
  // those of the paragraph's content the parser kept (its inline lines miss some line ends:
  // those of backslash breaks, code spans and inline HTML).
  void skip_leading_definitions(cmark_node* node, SyntaxNode& n) const {
    if (!n.position || n.children.empty() || !opens_definition(n.position->start)) return;
    const char* content = cmark_node_get_string_content(node);
    const size_t spanned = n.position->end.line - n.position->start.line + 1;
    const size_t kept = content && *content ? line_count(content) : spanned;
    if (kept >= spanned) return;
    move_to_text(n, spanned - kept);
  }

  // Moves a paragraph or heading whose first `lines_down` lines were definitions down to its text.
  void move_to_text(SyntaxNode& n, size_t lines_down) const {
    for (SyntaxNode& c : n.children) relocate(c, lines_down, n.position->start.column);
    n.position->start = text_start(n.position->start.line + lines_down);
  }

  // Whether a definition's label opens at `at`, on its line or over the lines after it.
  bool opens_definition(const Point& at) const {
    auto line = [&](size_t k) {
      if (k + 1 == at.line) return text.substr(at.offset, lines.content_ends[k] - at.offset);
      const Point from = text_start(k + 1);
      return text.substr(from.offset, lines.content_ends[k] - from.offset);
    };
    return definition_label_end(line, at.line - 1, lines.starts.size()).has_value();
  }

  // A setext heading is reported from its first line to the end of whatever block follows it,
  // its inline nodes counted from that first line, which may be definitions the parser took: it
  // covers the lines of its text and its underline, moved down to its text. The underline is
  // the first line past as many lines as the text kept that is one (a line of the text that
  // read as one would have ended the heading there).
  void place_setext_heading(cmark_node* node, SyntaxNode& n) const {
    if (!n.position || !node->as.heading.setext) return;
    const char* content = cmark_node_get_string_content(node);
    const size_t start = n.position->start.line;
    const size_t kept = content && *content ? line_count(content) : 1;
    for (size_t l = start + kept; l <= n.position->end.line && l <= lines.starts.size(); ++l) {
      const Point from = text_start(l);
      if (!is_setext_underline(text.substr(from.offset, lines.content_ends[l - 1] - from.offset))) continue;
      if (l - kept > start) move_to_text(n, l - kept - start);
      n.position->end = lines.end_of(l);
      return;
    }
  }

  // "===" or "---" (any number of one of them, at least one), then only spaces and tabs.
  static bool is_setext_underline(std::string_view line) {
    if (line.empty() || (line[0] != '=' && line[0] != '-')) return false;
    const size_t run = std::min(line.size(), line.find_first_not_of(line[0]));
    return ascii::trim(line.substr(run)).empty();
  }

  // Hard breaks come without a position: the break is the trailing spaces or backslash and the
  // line ending after the text before it, which gives those bytes up.
  std::optional<Position> hard_break_position(SyntaxNode& parent) const {
    if (parent.children.empty() || !parent.children.back().position) return std::nullopt;
    Position& prev = *parent.children.back().position;
    size_t line = prev.end.line;
    if (line >= lines.starts.size()) return std::nullopt;
    size_t line_start = lines.starts[line - 1], e = lines.content_ends[line - 1], b = e;
    while (b > line_start && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    if (b == e && b > line_start && text[b - 1] == '\\') --b;
    b = std::max(b, prev.start.offset);
    if (prev.end.offset > b) {
      prev.end.offset = b;
      prev.end.column = b - line_start + 1;
    }
    return Position{Point{line, b - line_start + 1, b}, Point{line + 1, 1, lines.starts[line]}};
  }

  // Inline math's text: the content between the dollar runs, line endings as spaces, and one
  // space stripped from each side when both sides have one and the content is not all spaces.
  static std::string math_value(std::string_view content) {
    std::string v(content);
    for (size_t i = 0; i < v.size(); ++i) {
      if (v[i] == '\r' && i + 1 < v.size() && v[i + 1] == '\n') v.erase(i, 1);
      if (v[i] == '\r' || v[i] == '\n') v[i] = ' ';
    }
    if (v.size() >= 2 && v.front() == ' ' && v.back() == ' ' && v.find_first_not_of(' ') != std::string::npos) {
      v = v.substr(1, v.size() - 2);
    }
    return v;
  }

  // A paragraph that is one `$$` span whose runs stand on lines of their own is a math block.
  void paragraph_as_flow_math(SyntaxNode& n) {
    if (n.children.size() != 1 || n.children[0].kind != NodeKind::InlineMath) return;
    std::string_view s = slice(text, n.position);
    if (s.size() < 4 || s.substr(0, 2) != "$$") return;
    size_t first_end = s.find('\n');
    size_t last_start = s.rfind('\n');
    if (first_end == std::string_view::npos) return;  // "$$x$$" on one line stays inline
    if (ascii::trim(s.substr(last_start + 1)).find_first_not_of('$') != std::string_view::npos) return;
    if (ascii::trim(s.substr(0, first_end)).find_first_not_of('$') != std::string_view::npos) return;
    std::string_view value = first_end < last_start ? s.substr(first_end + 1, last_start - first_end - 1) : "";
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    n.kind = NodeKind::Math;
    n.value = store.keep(value);
    n.children.clear();
  }
};

cmark_parser* new_parser(const ParseOptions& options, cmark_mem* mem) {
  cmark_parser* parser = cmark_parser_new_with_mem(CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE, mem);
  for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) cmark_parser_attach_syntax_extension(parser, ext);
  }
  if (options.math) cmark_parser_attach_syntax_extension(parser, g_math_extension);
  return parser;
}

struct ParserDeleter {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
  // A tree taken from the arena goes with the arena's scope: walking it to free nothing is skipped.
  void operator()(cmark_node* n) const {
    if (cmark_node_mem(n) != &g_arena_mem) cmark_node_free(n);
  }
};
using ParserPtr = std::unique_ptr<cmark_parser, ParserDeleter>;
using NodePtr = std::unique_ptr<cmark_node, NodeDeleter>;

// The library enters its extensions' inline characters into one process-wide table when a
// parse starts its inline pass and clears them when the pass ends, so an inline pass on another
// thread would lose them midway. Inline passes take turns; block parsing runs side by side.
std::mutex g_inline_pass;

// Callers hold an `ArenaScope` for as long as the tree lives.
NodePtr parse_cmark(std::string_view text, const ParseOptions& options) {
  ParserPtr parser(new_parser(options, text.size() <= kArenaTextLimit ? &g_arena_mem : cmark_get_default_mem_allocator()));
  cmark_parser_feed(parser.get(), text.data(), text.size());
  std::lock_guard lock(g_inline_pass);
  return NodePtr(cmark_parser_finish(parser.get()));
}

// A front matter block: "---" (YAML) or "+++" (TOML) on the first line, up to the same fence on
// a line of its own. Its extent in bytes, or 0.
size_t front_matter_size(std::string_view text, NodeKind& kind, std::string& value) {
  std::string_view fence;
  if (text.starts_with("---")) fence = "---", kind = NodeKind::Yaml;
  else if (text.starts_with("+++")) fence = "+++", kind = NodeKind::Toml;
  else return 0;
  size_t first_end = text.find('\n');
  if (first_end == std::string_view::npos || ascii::trim(text.substr(0, first_end)) != fence) return 0;
  size_t pos = first_end + 1;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, (end == std::string_view::npos ? text.size() : end) - pos);
    if (ascii::trim(line) == fence) {
      std::string_view content = text.substr(first_end + 1, pos - first_end - 1);
      value = std::string(content);
      drop_final_line_feed(value);
      if (!value.empty() && value.back() == '\r') value.pop_back();
      return pos + line.size();
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return 0;
}

// ---- definitions: consumed by the parser, found again on the lines no block covers -----------

// Where the label of a definition that opens on line `first` ("[" after at most three spaces)
// closes with "]:": that line's index, among the lines before `end`; none when a blank line or
// more than a label's 999 characters come first.
template <class LineText>
std::optional<size_t> definition_label_end(const LineText& line, size_t first, size_t end) {
  const std::string_view head = line(first);
  size_t open = 0;
  while (open < head.size() && open < 3 && head[open] == ' ') ++open;
  if (open >= head.size() || head[open] != '[') return std::nullopt;
  size_t length = 0;
  for (size_t k = first; k < end && length <= 1000; ++k) {
    const std::string_view l = k == first ? head.substr(open + 1) : line(k);
    if (k != first && ascii::trim(l).empty()) return std::nullopt;
    if (l.find("]:") != std::string_view::npos) return k;
    length += l.size() + 1;
  }
  return std::nullopt;
}

// The label of a definition over lines `first` to `close` (where it closes), as written: its
// lines joined by line feeds.
template <class LineText>
std::string definition_label(const LineText& line, size_t first, size_t close) {
  std::string label;
  for (size_t k = first; k <= close; ++k) {
    std::string_view l = line(k);
    if (k == first) l.remove_prefix(l.find('[') + 1);
    if (k == close) l = l.substr(0, l.find("]:"));
    if (k != first) label += '\n';
    label += l;
  }
  return label;
}

// Marks the lines of `node` among those from line index `first` on.
void mark_covered(const SyntaxNode& node, std::vector<bool>& covered, size_t first) {
  if (!node.position) return;
  size_t from = std::max(node.position->start.line - 1, first), to = node.position->end.line;
  for (size_t l = from; l < to && l - first < covered.size(); ++l) covered[l - first] = true;
}

// Footnote definitions come last from the parser and recovered definitions after them: blocks
// are put back in source order (blocks without a position keep their order, at the end).
void sort_by_source(SyntaxNode& root) {
  std::vector<std::pair<size_t, size_t>> keys;  // (start offset or max, index)
  keys.reserve(root.children.size());
  for (size_t i = 0; i < root.children.size(); ++i) {
    const auto& p = root.children[i].position;
    keys.emplace_back(p ? p->start.offset : SIZE_MAX, i);
  }
  if (std::is_sorted(keys.begin(), keys.end())) return;
  std::sort(keys.begin(), keys.end());
  std::vector<SyntaxNode> sorted;
  sorted.reserve(keys.size());
  for (const auto& k : keys) sorted.push_back(std::move(root.children[k.second]));
  root.children = std::move(sorted);
}

// How a container's lines hold its content: behind one block quote marker, or indented by a list
// item's content width (its first line behind the item's marker).
struct ContentPrefix {
  bool quote = false;
  size_t item_line = 0;    // line index of the item's marker
  size_t item_column = 0;  // where that line's content starts, from the line start
  size_t item_width = 0;   // indentation of the item's further lines
};

// Past one block quote marker (up to three spaces, ">", one optional space) from `pos`.
size_t strip_quote(std::string_view line, size_t pos) {
  size_t p = pos, spaces = 0;
  while (p < line.size() && line[p] == ' ' && spaces < 3) ++p, ++spaces;
  if (p >= line.size() || line[p] != '>') return pos;
  ++p;
  if (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
  return p;
}

// Where line `index` (its text `line`) holds the content of the innermost container of `chain`.
// A lazy continuation line keeps what it has.
size_t content_start(std::string_view line, size_t index, std::span<const ContentPrefix> chain) {
  size_t pos = 0;
  for (const ContentPrefix& p : chain) {
    if (p.quote) {
      pos = strip_quote(line, pos);
    } else if (index == p.item_line) {
      pos = std::clamp(p.item_column, pos, line.size());
    } else {
      size_t spaces = 0;
      while (pos < line.size() && line[pos] == ' ' && spaces < p.item_width) ++pos, ++spaces;
    }
  }
  return pos;
}

// The content of a list item starts after its marker and one to four spaces; five or more spaces
// (indented code) or nothing after the marker count as one.
std::optional<ContentPrefix> item_prefix(std::string_view line, size_t index, size_t outer, size_t marker) {
  if (marker < outer || marker >= line.size()) return std::nullopt;
  size_t end = marker;
  if (line[end] == '-' || line[end] == '+' || line[end] == '*') {
    ++end;
  } else {
    while (end < line.size() && end - marker < 9 && line[end] >= '0' && line[end] <= '9') ++end;
    if (end == marker || end >= line.size() || (line[end] != '.' && line[end] != ')')) return std::nullopt;
    ++end;
  }
  size_t spaces = 0;
  while (end + spaces < line.size() && line[end + spaces] == ' ') ++spaces;
  const bool blank = end + spaces == line.size();
  const size_t padding = blank || spaces == 0 || spaces >= 5 ? 1 : spaces;
  const size_t column = std::min(end + padding, line.size());
  return ContentPrefix{false, index, column, end + padding - outer};
}

// Moves a node parsed from the content of lines [first, ...) of the source, each line with its
// container prefix of `prefixes[k]` bytes left out, to its place in the source.
void place_probe(SyntaxNode& node, const LineTable& lines, size_t first, const std::vector<size_t>& prefixes) {
  if (node.position) {
    for (Point* p : {&node.position->start, &node.position->end}) {
      const size_t k = std::min(p->line, prefixes.size()) - 1;
      p->line = first + k + 1;
      p->column += prefixes[k];
      p->offset = std::min(lines.starts[first + k] + p->column - 1, lines.content_ends[first + k]);
    }
  }
  for (SyntaxNode& c : node.children) place_probe(c, lines, first, prefixes);
}

bool holds_blocks(const SyntaxNode& n) { return n.kind == NodeKind::BlockQuote || n.kind == NodeKind::ListItem; }

// The child of `parent` whose range holds `offset`, found by its start among children in source order.
SyntaxNode* child_at(SyntaxNode& parent, size_t offset) {
  auto& kids = parent.children;
  auto it = std::partition_point(kids.begin(), kids.end(), [offset](const SyntaxNode& c) {
    return !c.position || c.position->start.offset <= offset;
  });
  if (it == kids.begin()) return nullptr;
  SyntaxNode& c = *std::prev(it);
  return c.position && offset < c.position->end.offset ? &c : nullptr;
}

// The parser moves the footnote definitions it keeps to the end of the document: one written in
// a quote or a list item goes back into it.
void place_footnotes(SyntaxNode& root) {
  std::vector<SyntaxNode> footnotes;
  std::erase_if(root.children, [&footnotes](SyntaxNode& c) {
    if (c.kind != NodeKind::FootnoteDefinition || !c.position) return false;
    footnotes.push_back(std::move(c));
    return true;
  });
  if (footnotes.empty()) return;
  sort_by_source(root);
  for (SyntaxNode& f : footnotes) {
    const size_t offset = f.position->start.offset;
    SyntaxNode* target = &root;
    for (SyntaxNode* at = child_at(root, offset); at; at = child_at(*at, offset)) {
      if (holds_blocks(*at)) target = at;
      else if (at->kind != NodeKind::List) break;
    }
    target->children.push_back(std::move(f));
    if (target != &root) sort_by_source(*target);
  }
}

// A link definition on one line written plainly: a label of letters, digits, spaces, "-" and "#",
// a destination of printable ASCII that needs no unescaping, an optional quoted title without
// escapes or references. Such a line defines its label with that destination and title,
// whatever the lines around it, so the parser need not be asked; anything else is left to it.
struct PlainDefinition {
  std::string_view url;  // slices of the line
  std::optional<std::string_view> title;
};

std::optional<PlainDefinition> plain_definition(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && i < 3 && line[i] == ' ') ++i;
  if (i >= line.size() || line[i] != '[') return std::nullopt;
  const size_t label_start = ++i;
  bool blank = true;
  for (; i < line.size() && line[i] != ']'; ++i) {
    const char c = line[i];
    if (!ascii::is_alnum(c) && c != ' ' && c != '-' && c != '#') return std::nullopt;
    blank = blank && c == ' ';
  }
  if (blank || i - label_start > 999 || i + 1 >= line.size() || line[i + 1] != ':') return std::nullopt;
  i += 2;
  auto skip_blanks = [&] {
    const size_t from = i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    return i > from;
  };
  skip_blanks();
  const size_t url_start = i;
  for (; i < line.size() && line[i] > ' ' && line[i] < 0x7F; ++i) {
    if (std::string_view("<>()\\&\"'").find(line[i]) != std::string_view::npos) return std::nullopt;
  }
  if (i == url_start || (i < line.size() && line[i] != ' ' && line[i] != '\t')) return std::nullopt;
  PlainDefinition out{line.substr(url_start, i - url_start), std::nullopt};
  if (skip_blanks() && i < line.size()) {
    const char quote = line[i];
    if (quote != '"' && quote != '\'') return std::nullopt;
    const size_t title_start = ++i;
    for (; i < line.size() && line[i] != quote; ++i) {
      if (line[i] == '\\' || line[i] == '&' || static_cast<unsigned char>(line[i]) < 0x20) return std::nullopt;
    }
    if (i == line.size()) return std::nullopt;
    if (i > title_start) out.title = line.substr(title_start, i - title_start);
    ++i;
    skip_blanks();
  }
  if (i != line.size()) return std::nullopt;
  return out;
}

// Definitions among the lines of a container that none of its blocks covers: each candidate is
// checked by letting the parser resolve a probe reference to it; footnote definitions the parser
// dropped, not being referenced, come back whole. Quotes and list items at any depth are searched
// with their lines' container prefixes left out.
void recover_definitions(std::string_view text, const LineTable& lines, const ParseOptions& options, TextStore& store,
                         SyntaxNode& container, std::vector<ContentPrefix>& chain) {
  auto raw_line = [&](size_t i) { return text.substr(lines.starts[i], lines.content_ends[i] - lines.starts[i]); };
  for (SyntaxNode& c : container.children) {
    if (!c.position) continue;
    if (c.kind == NodeKind::BlockQuote) {
      chain.push_back(ContentPrefix{.quote = true});
      recover_definitions(text, lines, options, store, c, chain);
      chain.pop_back();
    } else if (c.kind == NodeKind::List) {
      for (SyntaxNode& item : c.children) {
        if (item.kind != NodeKind::ListItem || !item.position) continue;
        const size_t line = item.position->start.line - 1;
        const std::string_view raw = raw_line(line);
        const size_t outer = content_start(raw, line, chain);
        auto prefix = item_prefix(raw, line, outer, item.position->start.offset - lines.starts[line]);
        if (!prefix) continue;
        chain.push_back(*prefix);
        recover_definitions(text, lines, options, store, item, chain);
        chain.pop_back();
      }
    }
  }
  size_t first = 0, last = lines.starts.size();  // line indices [first, last)
  if (!chain.empty()) {
    if (!container.position) return;
    first = container.position->start.line - 1;
    last = std::min(container.position->end.line, lines.starts.size());
  }
  // A definition's first line holds "]:": lines without one are not looked at any further.
  if (first >= last) return;
  const std::string_view lines_text = text.substr(lines.starts[first], lines.content_ends[last - 1] - lines.starts[first]);
  if (lines_text.find("]:") == std::string_view::npos) return;
  std::vector<bool> covered(last - first, false);
  for (const SyntaxNode& c : container.children) mark_covered(c, covered, first);
  auto prefix_of = [&](size_t i) { return content_start(raw_line(i), i, chain); };
  auto line_text = [&](size_t i) { return raw_line(i).substr(prefix_of(i)); };
  // A label goes on over lines no block covers.
  auto free_line = [&](size_t i) { return covered[i - first] ? std::string_view() : line_text(i); };
  auto label_end = [&](size_t i) { return covered[i - first] ? std::nullopt : definition_label_end(free_line, i, last); };
  std::vector<SyntaxNode> found;
  size_t i = first;
  while (i < last) {
    const std::optional<size_t> close = label_end(i);
    if (!close) {
      ++i;
      continue;
    }
    size_t j = *close + 1;
    while (j < last && !covered[j - first] && !ascii::trim(line_text(j)).empty() && !label_end(j)) ++j;
    const std::string label = definition_label(free_line, i, *close);
    const bool footnote = label.starts_with("^");
    // A footnote goes on past blank lines with every indented line after them.
    for (size_t k = j; footnote && k < last && !covered[k - first]; ++k) {
      const std::string_view t = line_text(k);
      if (ascii::trim(t).empty()) continue;
      if (!t.starts_with("    ") && !t.starts_with("\t")) break;
      j = k + 1;
    }
    const size_t start_offset = lines.starts[i] + prefix_of(i);
    auto definition = [&](std::string_view url, std::optional<std::string_view> title) {
      SyntaxNode d;
      d.kind = NodeKind::Definition;
      d.identifier = store.keep(normalize_identifier(label));
      d.label = store.keep(label);
      d.url = store.keep(url);
      if (title) d.title = store.keep(*title);
      d.position = Position{Point{i + 1, start_offset - lines.starts[i] + 1, start_offset}, lines.end_of(j)};
      found.push_back(std::move(d));
    };
    if (!footnote && j == i + 1) {
      if (auto plain = plain_definition(line_text(i))) {
        definition(plain->url, plain->title);
        i = j;
        continue;
      }
    }
    std::string probe;
    std::vector<size_t> prefixes;
    for (size_t k = i; k < j; ++k) {
      prefixes.push_back(prefix_of(k));
      probe += raw_line(k).substr(prefixes.back());
      probe += '\n';
    }
    probe += "\n[";
    probe += label;
    probe += "]\n";
    ParseOptions plain = options;
    plain.frontmatter = false;
    LineTable probe_lines(probe);
    const ArenaScope arena;  // outlives the probe's tree
    NodePtr doc = parse_cmark(probe, plain);
    Converter conv{probe, probe_lines, plain, store};
    SyntaxNode probe_root;
    if (doc) conv.children_of(doc.get(), probe_root, 0);
    for (SyntaxNode& c : probe_root.children) {
      if (footnote && c.kind == NodeKind::FootnoteDefinition && c.position && c.position->start.line == 1) {
        place_probe(c, lines, i, prefixes);
        found.push_back(std::move(c));
        break;
      }
      // A reference over lines is reported where it cannot be told from a link: either is the probe resolved.
      if (!footnote && c.kind == NodeKind::Paragraph && !c.children.empty() &&
          (c.children.front().kind == NodeKind::LinkReference || c.children.front().kind == NodeKind::Link)) {
        definition(c.children.front().url, c.children.front().title);
        break;
      }
    }
    i = j;
  }
  if (found.empty()) return;
  // The definitions come in source order: merged into blocks in source order, nothing is sorted.
  auto key = [](const SyntaxNode& n) { return n.position ? n.position->start.offset : SIZE_MAX; };
  auto before = [&](const SyntaxNode& a, const SyntaxNode& b) { return key(a) < key(b); };
  std::vector<SyntaxNode>& kids = container.children;
  if (std::is_sorted(kids.begin(), kids.end(), before)) {
    std::vector<SyntaxNode> merged;
    merged.reserve(kids.size() + found.size());
    std::merge(std::make_move_iterator(kids.begin()), std::make_move_iterator(kids.end()),
               std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()), std::back_inserter(merged),
               before);
    kids = std::move(merged);
    return;
  }
  for (SyntaxNode& d : found) kids.push_back(std::move(d));
  sort_by_source(container);
}

// The known definitions written as Markdown ahead of the text: footnotes first, each on its own
// paragraph, then the links, which close the last footnote so that an indented first line of the
// text is not taken into it; a blank line ends the prelude.
void escape_into(std::string& out, std::string_view text, std::string_view specials) {
  for (char c : text) {
    if (specials.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
}

std::string definitions_prelude(const KnownDefinitions& known) {
  std::string out;
  for (std::string_view id : known.footnotes) {
    out += "[^";
    out += id;  // a label as written, so it needs no escapes
    out += "]: .\n\n";
  }
  for (const KnownLink& link : known.links) {
    out += '[';
    out += link.identifier;
    out += "]: <";
    escape_into(out, link.url, "\\<>&");
    out += '>';
    if (link.title) {
      out += " \"";
      escape_into(out, *link.title, "\\\"&");
      out += '"';
    }
    out += '\n';
  }
  if (known.links.empty()) out += ".\n";
  out += '\n';
  return out;
}

void unshift(SyntaxNode& node, size_t lines_by, size_t offset_by) {
  if (node.position) {
    node.position->start.line -= lines_by;
    node.position->end.line -= lines_by;
    node.position->start.offset -= offset_by;
    node.position->end.offset -= offset_by;
  }
  for (SyntaxNode& c : node.children) unshift(c, lines_by, offset_by);
}

// The text parsed after the prelude of what is known; the prelude's own blocks are dropped and
// every position is moved back onto the text.
void parse_after_prelude(std::string_view text, const ParseOptions& options, TextStore& store, SyntaxNode& root,
                         bool& failed) {
  const std::string prelude = definitions_prelude(*options.known);
  const size_t prelude_lines = size_t(std::count(prelude.begin(), prelude.end(), '\n'));
  std::string combined = prelude;
  combined += text;
  ParseOptions plain = options;
  plain.frontmatter = false;
  NodePtr doc = parse_cmark(combined, plain);
  if (!doc) {
    failed = true;
    return;
  }
  LineTable lines(combined);
  Converter conv{combined, lines, plain, store};
  SyntaxNode all;
  conv.children_of(doc.get(), all, 0);
  for (SyntaxNode& c : all.children) {
    if (c.position && c.position->start.offset < prelude.size()) continue;
    unshift(c, prelude_lines, prelude.size());
    root.children.push_back(std::move(c));
  }
}

}  // namespace

std::expected<SyntaxTree, std::string> parse(std::string_view text, const ParseOptions& options) {
  ensure_extensions();
  SyntaxTree root;
  root.kind = NodeKind::Root;
  TextStore& store = options.store ? *options.store : root.store;
  // The texts come to about the text's size: one block of that is all most texts take.
  store.expect(text.size() + text.size() / 4);
  if (options.known && !options.known->empty()) {
    const ArenaScope arena;
    bool failed = false;
    parse_after_prelude(text, options, store, root, failed);
    if (failed) return std::unexpected(std::string("the Markdown parser failed"));
    LineTable lines(text);
    ParseOptions plain = options;
    plain.frontmatter = false;
    plain.known = nullptr;
    place_footnotes(root);
    std::vector<ContentPrefix> chain;
    recover_definitions(text, lines, plain, store, root, chain);
    sort_by_source(root);
    root.position = Position{Point{1, 1, 0}, Point{lines.starts.size(),
                                                   lines.content_ends.back() - lines.starts.back() + 1, text.size()}};
    return root;
  }
  const ArenaScope arena;  // outlives every tree parsed below
  LineTable lines(text);
  std::string blanked;
  std::string_view parsed = text;
  if (options.frontmatter) {
    NodeKind kind = NodeKind::Yaml;
    std::string value;
    if (size_t size = front_matter_size(text, kind, value)) {
      SyntaxNode fm;
      fm.kind = kind;
      fm.value = store.keep(value);
      fm.position = lines.position(1, 1, 1, 1);
      size_t end_line = size_t(std::upper_bound(lines.starts.begin(), lines.starts.end(), size - 1) - lines.starts.begin());
      fm.position->end = Point{end_line, size - lines.starts[end_line - 1] + 1, size};
      root.children.push_back(std::move(fm));
      // The parser sees the front matter as blank lines, so lines and columns stay those of the text.
      blanked.assign(text);
      for (size_t k = 0; k < size; ++k) {
        if (blanked[k] != '\n' && blanked[k] != '\r') blanked[k] = ' ';
      }
      parsed = blanked;
    }
  }
  NodePtr doc = parse_cmark(parsed, options);
  if (!doc) return std::unexpected(std::string("the Markdown parser failed"));
  Converter conv{text, lines, options, store};
  conv.children_of(doc.get(), root, 0);
  place_footnotes(root);
  std::vector<ContentPrefix> chain;
  recover_definitions(text, lines, options, store, root, chain);
  sort_by_source(root);
  root.position = Position{Point{1, 1, 0}, Point{lines.starts.size(), lines.content_ends.back() - lines.starts.back() + 1,
                                                 text.size()}};
  return root;
}

size_t decode_character_reference(std::string_view text, std::string& out) {
  if (text.size() < 3 || text[0] != '&') return 0;
  cmark_strbuf buf = CMARK_BUF_INIT(cmark_get_default_mem_allocator());
  bufsize_t taken = houdini_unescape_ent(&buf, reinterpret_cast<const uint8_t*>(text.data() + 1),
                                         bufsize_t(std::min<size_t>(text.size() - 1, 64)));
  if (taken > 0) out.append(reinterpret_cast<const char*>(buf.ptr), size_t(buf.size));
  cmark_strbuf_free(&buf);
  return taken > 0 ? size_t(taken) + 1 : 0;
}

std::string normalize_identifier(std::string_view label) {
  std::string collapsed;
  collapsed.reserve(label.size());
  bool space = false;
  for (char c : ascii::trim(label)) {
    if (ascii::is_space(c)) {
      space = true;
      continue;
    }
    if (space) collapsed += ' ';
    space = false;
    collapsed += c;
  }
  if (std::all_of(collapsed.begin(), collapsed.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (char& c : collapsed) c = ascii::to_lower(c);  // ASCII folds to lower case
    return collapsed;
  }
  UErrorCode status = U_ZERO_ERROR;
  UCaseMap* map = ucasemap_open(nullptr, U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) return collapsed;
  std::string folded(collapsed.size() * 3 + 4, '\0');
  status = U_ZERO_ERROR;
  int32_t n = ucasemap_utf8FoldCase(map, folded.data(), int32_t(folded.size()), collapsed.data(),
                                    int32_t(collapsed.size()), &status);
  ucasemap_close(map);
  if (U_FAILURE(status)) return collapsed;
  folded.resize(size_t(n));
  return folded;
}

}  // namespace dedo_rive::text::format::markdown_parser
