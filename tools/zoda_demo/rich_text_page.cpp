/*
 * Loads a Markdown or HTML file into a text view inside a test application and prints the parsed
 * document as JSON. dump reads and checks the file, gives it to the view at once or in growing
 * prefixes, lets the pending work finish and then serialises the result. The serialisers mirror
 * the document tree: blocks call themselves for nested blocks and end in paragraphs, whose inline
 * nodes carry marks, links and source positions. The view's work runs on the test application's
 * scheduler, so each change must be followed by run_until_parked before its result is read.
 */
#include "tools/zoda_demo/rich_text_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <variant>

#include "kit/base/text/document.h"
#include "kit/base/text/format/html.h"
#include "kit/base/text/format/markdown.h"
#include "kit/base/text/node.h"
#include "kit/base/text/state.h"
#include "zoda/app/async_app.h"
#include "zoda_test/app.h"
#include "tools/zoda_demo/text_file.h"
#include "zoda/base/utf8.h"

namespace zoda_demo::rich_text_page {
namespace {

namespace text_node = dedo_rive::text::node;
using support::json::Value;

// A missing span becomes null, which keeps it distinct from an empty one such as [0, 0].
Value span_json(const std::optional<zoda::IndexRange>& span) {
  if (!span) return Value();
  return Value(Value::Array{Value(span->start), Value(span->end)});
}

// Gives a CSS-like string. Fractions are stored as parts of one, so 0.5 becomes "50%", and %g
// drops trailing zeros, so 12 pixels become "12px" and not "12.000000px". The automatic kind
// leaves the switch and reaches the final return.
Value length_json(zoda::Length length) {
  auto number = [](float v) {
    char out[32];
    std::snprintf(out, sizeof out, "%g", double(v));
    return std::string(out);
  };
  switch (length.kind) {
    case zoda::Length::Kind::Auto: break;
    case zoda::Length::Kind::Pixels: return Value(number(length.value) + "px");
    case zoda::Length::Kind::Rems: return Value(number(length.value) + "rem");
    case zoda::Length::Kind::Fraction: return Value(number(length.value * 100) + "%");
  }
  return Value("auto");
}

// An absent text is null and an empty one is "", so the two stay apart in the output.
Value optional_text(const std::optional<zoda::SharedString>& text) {
  return text ? Value(text->view()) : Value();
}

Value link_json(const text_node::LinkMark& link) {
  Value out = Value::object();
  out.set("url", Value(link.url.view()));
  out.set("reference", optional_text(link.reference));
  out.set("title", optional_text(link.title));
  return out;
}

// Writes #rrggbbaa. Each channel is clamped to 0..1 before rounding, which keeps it at two digits:
// 0.5 gives 127.5, rounded to 128 and written as 80. The buffer holds exactly the hash, eight
// digits and the terminator.
std::string hex_colour(zoda::Hsla colour) {
  const zoda::Rgba rgba = colour.to_rgb();
  auto byte = [](float v) { return unsigned(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255)); };
  char out[10];
  std::snprintf(out, sizeof out, "#%02x%02x%02x%02x", byte(rgba.r), byte(rgba.g), byte(rgba.b), byte(rgba.a));
  return out;
}

// Each segment is a bare array of five numbers, so their order is the format: text start, text
// end, source start, source end, run.
Value segments_json(const std::vector<text_node::SourceSegment>& segments) {
  Value out = Value::array();
  for (const text_node::SourceSegment& s : segments)
    out.push_back(Value(Value::Array{Value(s.text_start), Value(s.text_end), Value(s.source_start), Value(s.source_end),
                                     Value(s.run)}));
  return out;
}

Value node_json(const text_node::InlineNode& node) {
  Value out = Value::object();
  out.set("text", Value(node.text.view()));
  Value marks = Value::array();
  for (const text_node::MarkedRange& marked : node.marks) {
    const text_node::TextMark& mark = marked.second;
    Value m = Value::object();
    m.set("start", Value(marked.first.start));
    m.set("end", Value(marked.first.end));
    // Flags are written only when set, so a missing key means false. This keeps the marks short,
    // but a reader must not expect every key.
    if (mark.bold) m.set("bold", Value(true));
    if (mark.italic) m.set("italic", Value(true));
    if (mark.strikethrough) m.set("strikethrough", Value(true));
    if (mark.underline) m.set("underline", Value(true));
    if (mark.code) m.set("code", Value(true));
    if (mark.highlight) m.set("highlight", Value(hex_colour(*mark.highlight)));
    if (mark.link) m.set("link", link_json(*mark.link));
    marks.push_back(std::move(m));
  }
  out.set("marks", std::move(marks));
  out.set("segments", segments_json(node.segments));
  // The "image" and "custom" keys appear only on nodes that have one. Inside an image, however,
  // every key is present and missing values are null.
  if (node.image) {
    const text_node::ImageNode& image = *node.image;
    Value i = Value::object();
    i.set("span", span_json(image.span));
    i.set("url", Value(image.url.text.view()));
    i.set("width", length_json(image.width));
    i.set("height", length_json(image.height));
    i.set("link", image.link ? link_json(*image.link) : Value());
    i.set("title", optional_text(image.title));
    i.set("alt", optional_text(image.alt));
    out.set("image", std::move(i));
  }
  if (node.custom) {
    Value c = Value::object();
    c.set("span", span_json(node.custom->span));
    out.set("custom", std::move(c));
  }
  return out;
}

Value paragraph_json(const text_node::Paragraph& paragraph) {
  Value out = Value::object();
  out.set("span", span_json(paragraph.span));
  Value nodes = Value::array();
  for (const text_node::InlineNode& node : paragraph.nodes) nodes.push_back(node_json(node));
  out.set("nodes", std::move(nodes));
  return out;
}

// Declared ahead because blocks and their children call each other; the recursion goes as deep as
// the document is nested.
Value block_json(const text_node::BlockNode& block);

// Over a block's children or a document's top-level blocks.
template <class Blocks>
Value children_json(const Blocks& blocks) {
  Value out = Value::array();
  for (const text_node::BlockNode& b : blocks) out.push_back(block_json(b));
  return out;
}

Value block_json(const text_node::BlockNode& block) {
  using B = text_node::BlockNode;
  Value out = Value::object();
  // Writes the two keys that every block has; each branch below calls it, then adds its own.
  auto kind = [&out, &block](const char* name) {
    out.set("kind", Value(name));
    out.set("span", span_json(block.span()));
  };
  std::visit(
      [&](const auto& b) {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, B::Container>) {
          kind("container");
          out.set("children", children_json(b.children));
        } else if constexpr (std::is_same_v<T, text_node::Paragraph>) {
          kind("paragraph");
          // paragraph_json also builds a span, but kind() has already written the block's, so only
          // the nodes are taken from the temporary. The lookup cannot come back empty, because
          // paragraph_json sets "nodes" even for a paragraph without any.
          out.set("nodes", std::move(*paragraph_json(b).find("nodes")));
        } else if constexpr (std::is_same_v<T, B::Heading>) {
          kind("heading");
          out.set("level", Value(unsigned(b.level)));
          out.set("paragraph", paragraph_json(b.paragraph));
        } else if constexpr (std::is_same_v<T, B::BlockQuote>) {
          kind("block_quote");
          out.set("children", children_json(b.children));
        } else if constexpr (std::is_same_v<T, B::List>) {
          kind("list");
          out.set("ordered", Value(b.ordered));
          // Null when the list has no start number.
          out.set("start", b.start ? Value(unsigned(*b.start)) : Value());
          out.set("children", children_json(b.children));
        } else if constexpr (std::is_same_v<T, B::ListItem>) {
          kind("list_item");
          out.set("spread", Value(b.spread));
          // Three states: null for an item without a checkbox, otherwise true or false.
          out.set("checked", b.checked ? Value(*b.checked) : Value());
          out.set("children", children_json(b.children));
        } else if constexpr (std::is_same_v<T, text_node::CodeBlock>) {
          kind("code_block");
          out.set("language", optional_text(b.language));
          out.set("code", Value(b.code().view()));
          out.set("segments", segments_json(b.segments));
        } else if constexpr (std::is_same_v<T, B::Custom>) {
          kind("custom");
        } else if constexpr (std::is_same_v<T, text_node::Table>) {
          kind("table");
          Value alignments = Value::array();
          // Everything other than centre and right is written as "left".
          for (text_node::TableAlignment a : b.alignments)
            alignments.push_back(Value(a == text_node::TableAlignment::Center ? "center"
                                       : a == text_node::TableAlignment::Right ? "right"
                                                                                : "left"));
          out.set("alignments", std::move(alignments));
          Value rows = Value::array();
          for (const text_node::TableRow& row : b.rows) {
            Value cells = Value::array();
            for (const text_node::TableCell& cell : row.cells) {
              Value c = Value::object();
              c.set("paragraph", paragraph_json(cell.paragraph));
              c.set("width", length_json(cell.width));
              cells.push_back(std::move(c));
            }
            rows.push_back(std::move(cells));
          }
          out.set("rows", std::move(rows));
        } else if constexpr (std::is_same_v<T, B::LineBreak>) {
          kind("line_break");
          out.set("from_html", Value(b.from_html));
        } else if constexpr (std::is_same_v<T, B::ThematicBreak>) {
          kind("thematic_break");
        } else if constexpr (std::is_same_v<T, B::Definition>) {
          kind("definition");
          out.set("identifier", Value(b.identifier.view()));
          out.set("url", Value(b.url.view()));
          out.set("title", optional_text(b.title));
        } else {
          // Catches every alternative not named above. A new kind of block would therefore compile
          // without complaint and be printed as "empty" until it gets its own branch.
          kind("empty");
        }
      },
      block.kind);
  return out;
}

}  // namespace

// Takes the document's top-level blocks through the same path as nested ones. The block pointer is
// dereferenced unchecked, so the document must have its block list.
Value document_json(const dedo_rive::text::document::ParsedDocument& document) {
  Value out = Value::object();
  out.set("blocks", children_json(*document.blocks));
  return out;
}

// Returns 0 on success, 1 when the view reports a parse error and 2 when the file cannot be read
// or is not UTF-8. Messages go to stderr, so stdout holds nothing but JSON.
int dump(const std::string& path, const DumpOptions& options) {
  using dedo_rive::text::TextViewState;
  auto text = read_text_file(path);
  if (!text) {
    std::fprintf(stderr, "zoda-demo: %s\n", text.error().c_str());
    return 2;
  }
  for (size_t i = 0; i < text->size();) {
    const zoda::utf8::Decoded d = zoda::utf8::decode(*text, i);
    // The decoder answers U+FFFD for malformed input too. A real one takes three bytes in UTF-8,
    // so only a length of one means a bad byte, and files that contain the character itself are
    // accepted.
    if (d.ch == 0xFFFD && d.len == 1) {
      std::fprintf(stderr, "zoda-demo: %s: not UTF-8 at byte %zu\n", path.c_str(), i);
      return 2;
    }
    i += d.len;
  }

  zoda_test::TestApp t;
  // Kept outside the update callback, since the subscription ends when this object goes away. It
  // and the view are declared after the application and so never outlive it.
  std::optional<zoda::Subscription> events;
  std::optional<zoda::Entity<TextViewState>> view = t.update([&](zoda::App& app) {
    auto state = app.new_entity<TextViewState>([&](zoda::Context<TextViewState>& cx) {
      // When streaming, the view starts empty and receives its text in the loop below; otherwise
      // it gets the whole file here.
      return TextViewState(options.html, options.stream_chunk ? std::string_view() : std::string_view(*text), cx);
    });
    // Subscribed in the same update that creates the view, before the scheduler runs, so that the
    // first parse is reported as well.
    if (options.print_events) {
      events = app.subscribe<dedo_rive::text::state::ContentApplied>(
          state, [](zoda::Entity<TextViewState>, const dedo_rive::text::state::ContentApplied& e, zoda::App&) {
            Value line = Value::object();
            line.set("revision", Value(e.revision));
            line.set("blocks", Value(e.blocks));
            line.set("incremental", Value(e.incremental));
            line.set("parsed_bytes", Value(e.parsed_bytes));
            const std::string json = support::json::to_string(line);
            std::printf("%s\n", json.c_str());
          });
    }
    return state;
  });
  auto update = [&](auto f) {
    t.update([&](zoda::App& app) { view->update(app, f); });
  };
  if (options.stream_chunk) {
    // A chunk of zero would never move the end forward and the loop would not finish, so it is
    // raised to one.
    const size_t chunk = std::max<size_t>(*options.stream_chunk, 1);
    for (size_t end = 0; end < text->size();) {
      end = std::min(end + chunk, text->size());
      // Each step hands over the whole prefix and not just the new bytes: a 10-byte text in chunks
      // of 4 is set as its first 4, 8 and then 10 bytes.
      update([&](TextViewState& s, zoda::Context<TextViewState>& cx) { s.set_text(std::string_view(*text).substr(0, end), cx); });
      // Lets the work for this prefix finish before the next one arrives, so that the steps are
      // handled one by one. The clock moves only by advance_clock, so the delay below costs no
      // real waiting.
      t.run_until_parked();
      if (options.stream_ms > 0) t.advance_clock(zoda::Duration::milliseconds(int64_t(options.stream_ms)));
    }
  }
  // Needed for the unstreamed case, where nothing has run yet, and for work that the last clock
  // step has made due.
  t.run_until_parked();

  int status = 0;
  t.update([&](zoda::App& app) {
    view->update(app, [&](TextViewState& s, zoda::Context<TextViewState>& cx) {
      if (s.parse_error) {
        std::fprintf(stderr, "zoda-demo: %s: %s\n", path.c_str(), s.parse_error->str().c_str());
        status = 1;
        // Leaves only the inner callback; the status is carried out by reference and the cleanup
        // below still runs.
        return;
      }
      Value out = document_json(s.document());
      out.set("text", Value(s.document().text()));
      if (options.select_all) {
        // Set before the selected text is read, so that it applies to the "copied" value.
        s.copy_as_markdown = options.copy_as_markdown;
        s.select_all(cx);
        out.set("copied", Value(s.selected_text_in(std::nullopt)));
      }
      const std::string json = support::json::to_string(out);
      std::fwrite(json.data(), 1, json.size(), stdout);
      std::fputc('\n', stdout);
    });
  });
  // Released in this order, subscription first and then the view, while the application still
  // exists. The last run lets the work caused by the release finish before the application itself
  // is destroyed.
  events.reset();
  view.reset();
  t.run_until_parked();
  return status;
}

}  // namespace zoda_demo::rich_text_page
