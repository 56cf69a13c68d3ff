#include "tools/zoda_demo/rich_text_page.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "kit/base/text/format/markdown.h"
#include "kit/base/text/format/markdown_html.h"
#include "tools/zoda_demo/text_file.h"
#include "zoda/base/utf8.h"

namespace rich_text_page {

namespace {

using namespace dedo_rive::text;

struct JsonWriter {
  std::string out;

  void string(std::string_view s) {
    out += '"';
    for (unsigned char c : s) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
          } else {
            out += char(c);
          }
      }
    }
    out += '"';
  }
  void key(std::string_view k) {
    out += ',';
    string(k);
    out += ':';
  }
  void number(uint64_t n) { out += std::to_string(n); }
  void boolean(bool b) { out += b ? "true" : "false"; }
  void optional_string(const std::optional<zoda::SharedString>& s) {
    if (s) string(s->view());
    else out += "null";
  }

  void span(const Span& s) {
    if (!s) {
      out += "null";
      return;
    }
    out += '[' + std::to_string(s->start) + ',' + std::to_string(s->end) + ']';
  }

  void length(zoda::Length l) {
    char buf[64];
    switch (l.kind) {
      case zoda::Length::Kind::Pixels: std::snprintf(buf, sizeof buf, "%gpx", double(l.value)); break;
      case zoda::Length::Kind::Rems: std::snprintf(buf, sizeof buf, "%grem", double(l.value)); break;
      case zoda::Length::Kind::Fraction: std::snprintf(buf, sizeof buf, "%g%%", double(l.value) * 100); break;
      default: std::snprintf(buf, sizeof buf, "auto"); break;
    }
    string(buf);
  }

  void link(const LinkMark& l) {
    out += "{\"url\":";
    string(l.url.view());
    key("reference");
    optional_string(l.reference);
    key("title");
    optional_string(l.title);
    out += '}';
  }

  void mark(const MarkedRange& m) {
    out += "{\"start\":" + std::to_string(m.first.start) + ",\"end\":" + std::to_string(m.first.end);
    const TextMark& t = m.second;
    if (t.bold) out += ",\"bold\":true";
    if (t.italic) out += ",\"italic\":true";
    if (t.strikethrough) out += ",\"strikethrough\":true";
    if (t.underline) out += ",\"underline\":true";
    if (t.code) out += ",\"code\":true";
    if (t.highlight) {
      zoda::Rgba c = t.highlight->to_rgb();
      auto byte = [](float v) { return unsigned(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
      char buf[16];
      std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
      key("highlight");
      string(buf);
    }
    if (t.link) {
      key("link");
      link(*t.link);
    }
    out += '}';
  }

  template <class T, class F>
  void list(const std::vector<T>& items, F&& each) {
    out += '[';
    for (size_t i = 0; i < items.size(); ++i) {
      if (i) out += ',';
      each(items[i]);
    }
    out += ']';
  }

  void segments(const std::vector<SourceSegment>& segs) {
    list(segs, [&](const SourceSegment& s) {
      out += '[' + std::to_string(s.text_start) + ',' + std::to_string(s.text_end) + ',' + std::to_string(s.source_start) +
             ',' + std::to_string(s.source_end) + ',' + (s.run ? "true" : "false") + ']';
    });
  }

  void custom(const MarkdownNode& n) {
    out += "{\"kind\":";
    string(n.kind.view());
    key("span");
    span(n.span);
    key("text");
    string(n.text.view());
    key("markdown");
    string(n.markdown.view());
    key("label");
    optional_string(n.label);
    out += '}';
  }

  void node(const InlineNode& n) {
    out += "{\"text\":";
    string(n.text.view());
    key("marks");
    list(n.marks, [&](const MarkedRange& m) { mark(m); });
    key("segments");
    segments(n.segments);
    if (n.image) {
      const ImageNode& i = *n.image;
      key("image");
      out += "{\"span\":";
      span(i.span);
      key("width");
      length(i.width);
      key("height");
      length(i.height);
      key("url");
      string(i.url.text.view());
      key("link");
      if (i.link) link(*i.link);
      else out += "null";
      key("title");
      optional_string(i.title);
      key("alt");
      optional_string(i.alt);
      out += '}';
    }
    if (n.custom) {
      key("custom");
      custom(*n.custom);
    }
    out += '}';
  }

  void paragraph(const Paragraph& p) {
    out += "{\"span\":";
    span(p.span);
    key("nodes");
    list(p.nodes, [&](const InlineNode& n) { node(n); });
    out += '}';
  }

  void blocks(const Blocks& bs) {
    list(bs, [&](const BlockNode& b) { block(b); });
  }

  void head(const char* kind, const Span& s) {
    out += "{\"kind\":";
    string(kind);
    key("span");
    span(s);
  }

  void block(const BlockNode& b) {
    if (auto* c = b.get<BlockNode::Container>()) {
      head("container", c->span);
      key("children");
      blocks(c->children);
    } else if (auto* p = b.get<Paragraph>()) {
      head("paragraph", p->span);
      key("paragraph");
      paragraph(*p);
    } else if (auto* h = b.get<BlockNode::Heading>()) {
      head("heading", h->span);
      key("level");
      number(h->level);
      key("paragraph");
      paragraph(h->paragraph);
    } else if (auto* q = b.get<BlockNode::BlockQuote>()) {
      head("block_quote", q->span);
      key("children");
      blocks(q->children);
    } else if (auto* l = b.get<BlockNode::List>()) {
      head("list", l->span);
      key("ordered");
      boolean(l->ordered);
      key("start");
      if (l->start) number(*l->start);
      else out += "null";
      key("children");
      blocks(l->children);
    } else if (auto* i = b.get<BlockNode::ListItem>()) {
      head("list_item", i->span);
      key("spread");
      boolean(i->spread);
      key("checked");
      if (i->checked) boolean(*i->checked);
      else out += "null";
      key("children");
      blocks(i->children);
    } else if (auto* code = b.get<CodeBlock>()) {
      head("code_block", code->span);
      key("language");
      optional_string(code->language);
      key("code");
      string(code->code().view());
      key("segments");
      segments(code->segments);
    } else if (auto* cu = b.get<BlockNode::Custom>()) {
      head("custom", cu->node.span);
      key("node");
      custom(cu->node);
    } else if (auto* t = b.get<Table>()) {
      head("table", t->span);
      key("alignments");
      list(t->alignments, [&](TableAlignment a) {
        string(a == TableAlignment::Center ? "center" : a == TableAlignment::Right ? "right" : "left");
      });
      key("rows");
      list(t->rows, [&](const TableRow& r) {
        list(r.cells, [&](const TableCell& c) {
          out += "{\"paragraph\":";
          paragraph(c.paragraph);
          key("width");
          length(c.width);
          out += '}';
        });
      });
    } else if (auto* br = b.get<BlockNode::LineBreak>()) {
      head("line_break", br->span);
      key("from_html");
      boolean(br->from_html);
    } else if (auto* hr = b.get<BlockNode::ThematicBreak>()) {
      head("thematic_break", hr->span);
    } else if (auto* d = b.get<BlockNode::Definition>()) {
      head("definition", d->span);
      key("identifier");
      string(d->identifier.view());
      key("url");
      string(d->url.view());
      key("title");
      optional_string(d->title);
    } else {
      head("empty", std::nullopt);
    }
    out += '}';
  }
};

// The offset of the first byte that is not UTF-8, if any.
std::optional<size_t> first_bad_byte(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    zoda::utf8::Decoded d = zoda::utf8::decode(s, i);
    if (d.ch == 0xFFFD && d.len == 1) return i;
    i += d.len;
  }
  return std::nullopt;
}

}  // namespace

int dump(const Options& options) {
  auto text = zoda_demo::read_text_file(options.file);
  if (!text) {
    std::fprintf(stderr, "zoda-demo: %s\n", text.error().c_str());
    return 2;
  }
  if (auto bad = first_bad_byte(*text)) {
    std::fprintf(stderr, "zoda-demo: %s: not UTF-8 at byte %zu\n", options.file.c_str(), *bad);
    return 2;
  }
  std::expected<ParsedDocument, zoda::SharedString> doc;
  if (options.html) {
    doc = format::markdown_html::import_html(*text);
  } else {
    NodeContext cx;
    doc = format::markdown::parse(*text, cx);
  }
  if (!doc) {
    std::fprintf(stderr, "zoda-demo: %s: %s\n", options.file.c_str(), doc.error().str().c_str());
    return 2;
  }
  JsonWriter json;
  json.out = "{\"blocks\":";
  json.blocks(*doc->blocks);
  json.out += "}\n";
  std::fwrite(json.out.data(), 1, json.out.size(), stdout);
  return 0;
}

}  // namespace rich_text_page
