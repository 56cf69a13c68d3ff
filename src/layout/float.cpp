/*
 * Turns floating blocks and their edge and align words into JSON and back. For a Float,
 * read_record walks the record form and hands each field's position to a switch, which fills the
 * matching member. The word tables serve both directions, because a word's position is the enum's
 * value. The public readers run the detail ones with a default Reading, while the node reader
 * passes its own.
 */
#include "src/layout/float.h"

#include "src/layout/read.h"

namespace mirvo_app::layout {

namespace {

using support::json::Value;

// In the order of Edge: read_edge casts the position it finds and edge_word indexes with the
// value, so "bottom" is 2 both ways.
constexpr std::string_view kEdgeWords[] = {"top", "right", "bottom", "left"};
constexpr std::string_view kAlignWords[] = {"start", "center", "end"};
// A position here is the case number in read_float; the two required fields come first.
constexpr std::string_view kFloatFields[] = {"id", "content", "edge", "align", "peek", "hidden"};
constexpr detail::RecordForm kFloatForm{"Float", kFloatFields, 2};

}  // namespace

ReadResult<Edge> detail::read_edge(const Value& v, Reading reading) {
  auto i = read_word(v, kEdgeWords, reading);
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<Edge>(*i);
}

ReadResult<Align> detail::read_align(const Value& v, Reading reading) {
  auto i = read_word(v, kAlignWords, reading);
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<Align>(*i);
}

ReadResult<Edge> read_edge(const Value& v) { return detail::read_edge(v, {}); }
ReadResult<Align> read_align(const Value& v) { return detail::read_align(v, {}); }

const char* edge_word(Edge e) { return kEdgeWords[static_cast<size_t>(e)].data(); }
const char* align_word(Align a) { return kAlignWords[static_cast<size_t>(a)].data(); }

ReadResult<Float> detail::read_float(const Value& v, Reading reading) {
  return read_record<Float>(v, kFloatForm, reading, [&](Float& out, size_t i, const Value& f) {
    switch (i) {
      case 0: return assign(out.id, read_string(f));
      case 1: return assign(out.content, Content::deserialize(f));
      case 2: return assign(out.edge, read_edge(f, reading));
      case 3: return assign(out.align, read_align(f, reading));
      case 4: return read_optional(f, out.peek, read_f32);
      default: return assign(out.hidden, read_bool(f));
    }
  });
}

ReadResult<Float> Float::deserialize(const Value& v) { return detail::read_float(v, {}); }

Value Float::serialize() const {
  Value out = Value::object();
  out.set("id", Value(id));
  out.set("content", content.serialize());
  out.set("edge", Value(edge_word(edge)));
  out.set("align", Value(align_word(align)));
  // Left out when unset or false, which is what a fresh Float holds.
  if (peek) out.set("peek", number_json(*peek));
  if (hidden) out.set("hidden", Value(true));
  return out;
}

}  // namespace mirvo_app::layout
