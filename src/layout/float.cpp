#include "src/layout/float.h"

#include "src/layout/read.h"

namespace mirvo_app::layout {

namespace {

using support::json::Value;

constexpr std::string_view kEdgeWords[] = {"top", "right", "bottom", "left"};
constexpr std::string_view kAlignWords[] = {"start", "center", "end"};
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
  Float out;
  auto e = read_record(v, kFloatForm, reading, [&](size_t i, const Value& field) -> std::optional<ReadError> {
    switch (i) {
      case 0: {
        auto id = read_string(field);
        if (!id) return std::move(id.error());
        out.id = std::move(*id);
        return std::nullopt;
      }
      case 1: {
        auto content = Content::deserialize(field);
        if (!content) return std::move(content.error());
        out.content = std::move(*content);
        return std::nullopt;
      }
      case 2: {
        auto edge = read_edge(field, reading);
        if (!edge) return std::move(edge.error());
        out.edge = *edge;
        return std::nullopt;
      }
      case 3: {
        auto align = read_align(field, reading);
        if (!align) return std::move(align.error());
        out.align = *align;
        return std::nullopt;
      }
      case 4: return read_optional(field, out.peek, read_f32);
      default: {
        auto hidden = read_bool(field);
        if (!hidden) return std::move(hidden.error());
        out.hidden = *hidden;
        return std::nullopt;
      }
    }
  });
  if (e) return std::unexpected(std::move(*e));
  return out;
}

ReadResult<Float> Float::deserialize(const Value& v) { return detail::read_float(v, {}); }

Value Float::serialize() const {
  Value out = Value::object();
  out.set("id", Value(id));
  out.set("content", content.serialize());
  out.set("edge", Value(edge_word(edge)));
  out.set("align", Value(align_word(align)));
  if (peek) out.set("peek", number_json(*peek));
  if (hidden) out.set("hidden", Value(true));
  return out;
}

}  // namespace mirvo_app::layout
