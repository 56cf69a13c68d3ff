// Floating blocks: blocks that sit over a node against one of its sides instead of taking room
// in it.
#pragma once

#include "src/layout/values.h"

namespace mirvo_app::layout {

// The side of the node a floating block sits against.
enum class Edge : uint8_t { Top, Right, Bottom, Left };
// Where along that side: its start, its centre or its end.
enum class Align : uint8_t { Start, Center, End };

ReadResult<Edge> read_edge(const support::json::Value& v);
ReadResult<Align> read_align(const support::json::Value& v);
const char* edge_word(Edge e);    // "top", "right", "bottom", "left"
const char* align_word(Align a);  // "start", "center", "end"

struct Float {
  std::string id;
  Content content;
  Edge edge = Edge::Right;
  Align align = Align::Center;
  std::optional<float> peek;  // a drawer: only this many pixels show until the pointer is over it
  bool hidden = false;

  // An object, or an array of the fields in order (id and content required).
  static ReadResult<Float> deserialize(const support::json::Value& v);
  support::json::Value serialize() const;
  friend bool operator==(const Float&, const Float&) = default;
};

}  // namespace mirvo_app::layout
