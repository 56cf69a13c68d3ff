#include "kit/base/text/format/source_segments.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

#include "kit/base/text/format/markdown_parser.h"
#include "zoda/base/utf8.h"

namespace dedo_rive::text::format::source_segments {

namespace {

size_t char_length(std::string_view s, size_t i) { return zoda::utf8::decode(s, i).len; }

bool is_break_rest(std::string_view rest) {
  size_t i = 0;
  while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t' || rest[i] == '\\')) ++i;
  rest.remove_prefix(i);
  return rest == "\n" || rest == "\r\n";
}

// The local slice of a range: its offsets less `source_offset` (stopping at 0), on character
// boundaries of the parsed text.
std::optional<std::pair<size_t, size_t>> local_range(std::string_view parsed, Span range, size_t source_offset) {
  if (!range) return std::nullopt;
  size_t start = range->start > source_offset ? range->start - source_offset : 0;
  size_t end = range->end > source_offset ? range->end - source_offset : 0;
  if (start > end || end > parsed.size() || !zoda::utf8::is_char_boundary(parsed, start) || !zoda::utf8::is_char_boundary(parsed, end)) {
    return std::nullopt;
  }
  return std::pair{start, end};
}

// Appends a node's segments after those already in `out`, its text offsets moved by `shift`;
// runs merge only with the node's own.
struct SegmentWriter {
  std::vector<SourceSegment>& out;
  size_t shift = 0;
  size_t first = out.size();

  void push(SourceSegment seg) {
    seg.text_start += shift;
    seg.text_end += shift;
    if (seg.run && out.size() > first) {
      SourceSegment& last = out.back();
      if (last.run && last.text_end == seg.text_start && last.source_end == seg.source_start) {
        last.text_end = seg.text_end;
        last.source_end = seg.source_end;
        return;
      }
    }
    out.push_back(seg);
  }
};

// The segments of one node are gathered here and handed out in a vector of their exact size;
// room grown for a very long node is let go at the next.
std::vector<SourceSegment>& scratch_segments() {
  thread_local std::vector<SourceSegment> scratch;
  if (scratch.capacity() > 4096) scratch = std::vector<SourceSegment>();
  scratch.clear();
  return scratch;
}

// Positions of every character of the source from some point on, built after the first failed
// forward search.
struct CharIndex {
  std::unordered_map<std::string_view, std::vector<size_t>> positions;

  CharIndex(std::string_view slice, size_t from) {
    for (size_t i = from; i < slice.size();) {
      size_t len = char_length(slice, i);
      positions[slice.substr(i, len)].push_back(i);
      i += len;
    }
  }
  std::optional<size_t> find(std::string_view c, size_t from) const {
    auto it = positions.find(c);
    if (it == positions.end()) return std::nullopt;
    auto p = std::lower_bound(it->second.begin(), it->second.end(), from);
    if (p == it->second.end()) return std::nullopt;
    return *p;
  }
};

void append_aligned(SegmentWriter out, std::string_view slice, std::string_view text, size_t base,
                    bool decode_entities, bool allow_escapes) {
  const bool ends_with_line_feed = !slice.empty() && slice.back() == '\n';
  size_t last_line_start = 0;
  if (ends_with_line_feed) {
    size_t previous = slice.size() >= 2 ? slice.rfind('\n', slice.size() - 2) : std::string_view::npos;
    last_line_start = previous == std::string_view::npos ? 0 : previous + 1;
  }
  std::optional<CharIndex> index;
  std::string decoded;
  size_t t = 0, s = 0;
  // Plain ASCII that reads the same in text and source, none of it taking part in entities,
  // escapes or line breaks, is one run: taken in one step rather than a character at a time. A
  // space is plain unless more blanks or a line ending follow it in the source.
  auto plain = [&](size_t ti, size_t si) {
    const char c = text[ti];
    if (si >= slice.size() || slice[si] != c || static_cast<unsigned char>(c) >= 0x80 || c == '\n') return false;
    if (c == ' ') {
      const char next = si + 1 < slice.size() ? slice[si + 1] : '\0';
      return next != ' ' && next != '\t' && next != '\n' && next != '\r';
    }
    return !(decode_entities && c == '&') && !(allow_escapes && c == '\\');
  };
  while (t < text.size()) {
    if (plain(t, s)) {
      size_t k = 1;
      while (t + k < text.size() && plain(t + k, s + k)) ++k;
      out.push({t, t + k, base + s, base + s + k, true});
      t += k;
      s += k;
      continue;
    }
    if (decode_entities && s < slice.size() && slice[s] == '&') {
      decoded.clear();
      size_t taken = markdown_parser::decode_character_reference(slice.substr(s), decoded);
      if (taken > 0 && !decoded.empty() && text.substr(t).starts_with(decoded)) {
        out.push({t, t + decoded.size(), base + s, base + s + taken, false});
        t += decoded.size();
        s += taken;
        continue;
      }
    }
    const size_t len = char_length(text, t);
    const std::string_view c = text.substr(t, len);
    // A line feed stands for the rest of the slice when that rest is what a hard break is made
    // of (spaces or a backslash, then the line ending); other text is matched as usual.
    if (c == "\n" && ends_with_line_feed && s >= last_line_start && s < slice.size() && is_break_rest(slice.substr(s))) {
      out.push({t, t + 1, base + s, base + slice.size(), slice.size() - s == 1});
      s = slice.size();
    } else if (c == " " && [&] {
                 size_t p = s;
                 while (p < slice.size() && (slice[p] == ' ' || slice[p] == '\t')) ++p;
                 size_t ending = slice.substr(p).starts_with("\r\n") ? 2 : (p < slice.size() && slice[p] == '\n') ? 1 : 0;
                 if (ending == 0) return false;
                 out.push({t, t + 1, base + p, base + p + ending, ending == 1});
                 s = p + ending;
                 return true;
               }()) {
      // a soft break shown as a space
    } else if (allow_escapes && s + 1 < slice.size() && slice[s] == '\\' && slice.substr(s + 1).starts_with(c)) {
      out.push({t, t + len, base + s, base + s + 1 + len, false});
      s += 1 + len;
    } else if (slice.substr(s).starts_with(c)) {
      out.push({t, t + len, base + s, base + s + len, true});
      s += len;
    } else {
      std::optional<size_t> found;
      if (!index) {
        size_t p = s < slice.size() ? slice.find(c, s) : std::string_view::npos;
        if (p != std::string_view::npos) found = p;
        else index.emplace(slice, s);
      } else {
        found = index->find(c, s);
      }
      if (found) {
        out.push({t, t + len, base + *found, base + *found + len, true});
        s = *found + len;
      }
    }
    t += len;
  }
}

}  // namespace

std::vector<SourceSegment> aligned_source_segments(std::string_view slice, std::string_view text, size_t base,
                                                   bool decode_entities, bool allow_escapes) {
  std::vector<SourceSegment>& out = scratch_segments();
  append_aligned(SegmentWriter{out}, slice, text, base, decode_entities, allow_escapes);
  return {out.begin(), out.end()};
}

void append_source_segments(std::vector<SourceSegment>& out, size_t text_shift, std::string_view parsed,
                            std::string_view text, Span range, size_t source_offset, bool text_node) {
  auto local = local_range(parsed, range, source_offset);
  if (!local) return;
  auto [start, end] = *local;
  const size_t first = out.size();
  append_aligned(SegmentWriter{out, text_shift}, parsed.substr(start, end - start), text, start + source_offset, true,
                 true);
  // The escaping backslash is taken in only when the first segment starts the slice: a first
  // character found further on was not the escaped one.
  if (text_node && start > 0 && parsed[start - 1] == '\\' && out.size() > first && !text.empty() &&
      out[first].text_start == text_shift && out[first].source_start == start + source_offset) {
    const size_t first_char = char_length(text, 0);
    SourceSegment& head = out[first];
    if (head.run && head.text_end - head.text_start > first_char) {
      SourceSegment rest{head.text_start + first_char, head.text_end, head.source_start + first_char, head.source_end,
                         true};
      head.text_end = head.text_start + first_char;
      head.source_end = head.source_start + first_char;
      out.insert(out.begin() + std::ptrdiff_t(first) + 1, rest);
    }
    out[first].source_start -= 1;
    out[first].run = false;
  }
}

std::vector<SourceSegment> source_segments(std::string_view parsed, std::string_view text, Span range,
                                           size_t source_offset, bool text_node) {
  std::vector<SourceSegment>& out = scratch_segments();
  append_source_segments(out, 0, parsed, text, range, source_offset, text_node);
  return {out.begin(), out.end()};
}

void append_code_source_segments(std::vector<SourceSegment>& out, size_t text_shift, std::string_view parsed,
                                 std::string_view code, Span range, size_t source_offset) {
  auto local = local_range(parsed, range, source_offset);
  if (!local) return;
  auto [start, end] = *local;
  std::string_view slice = parsed.substr(start, end - start);
  size_t content_start = 0, content_end = slice.size();
  size_t lead = 0;
  while (lead < slice.size() && (slice[lead] == ' ' || slice[lead] == '\t' || slice[lead] == '\n' || slice[lead] == '\r')) {
    ++lead;
  }
  if (lead < slice.size() && (slice[lead] == '`' || slice[lead] == '~')) {
    const char fence = slice[lead];
    size_t run = 0;
    while (lead + run < slice.size() && slice[lead + run] == fence) ++run;
    if (run >= 3) {
      size_t first_nl = slice.find('\n');
      content_start = first_nl == std::string_view::npos ? slice.size() : first_nl + 1;
      size_t last_nl = slice.rfind('\n');
      size_t last_line = last_nl == std::string_view::npos ? 0 : last_nl + 1;
      std::string_view closing = slice.substr(last_line);
      while (!closing.empty() && (closing.front() == ' ' || closing.front() == '\t')) closing.remove_prefix(1);
      while (!closing.empty() && (closing.back() == ' ' || closing.back() == '\t' || closing.back() == '\r')) {
        closing.remove_suffix(1);
      }
      if (closing.size() >= run && closing.find_first_not_of(fence) == std::string_view::npos) content_end = last_line;
      if (content_end < content_start) content_end = content_start;
    }
  }
  append_aligned(SegmentWriter{out, text_shift}, slice.substr(content_start, content_end - content_start), code,
                 start + content_start + source_offset, false, false);
}

std::vector<SourceSegment> code_source_segments(std::string_view parsed, std::string_view code, Span range,
                                                size_t source_offset) {
  std::vector<SourceSegment>& out = scratch_segments();
  append_code_source_segments(out, 0, parsed, code, range, source_offset);
  return {out.begin(), out.end()};
}

void shift_positions(markdown_ast::SyntaxNode& node, const markdown_ast::Point& start) {
  if (node.position) {
    for (markdown_ast::Point* p : {&node.position->start, &node.position->end}) {
      const bool first_line = p->line == 1;
      p->offset += start.offset;
      p->line += start.line - 1;
      if (first_line) p->column += start.column - 1;
    }
  }
  for (markdown_ast::SyntaxNode& c : node.children) shift_positions(c, start);
}

}  // namespace dedo_rive::text::format::source_segments
