// A CSS layout engine: flexbox, block flow with margin collapsing, absolute and relative
// positioning, and the grid subset the framework emits, over a store of nodes.
//
// Units are whatever the caller uses (the framework hands in device pixels). Results are never
// rounded: snapping is the caller's job. Sizes follow `box-sizing: border-box`.
//
// Nodes are created bottom-up (children before their parent) and live until clear(); their ids
// are 64-bit values that clear() invalidates. Styles come from scripts, so every number is
// sanitised on the way in: non-finite values and absurd magnitudes never reach the algorithms,
// and every result is finite.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zoda_layout {

struct NodeId {
  uint64_t value = 0;
  friend bool operator==(NodeId, NodeId) = default;
};

template <class T>
struct Size {
  T width{};
  T height{};
  friend bool operator==(const Size&, const Size&) = default;
};

template <class T>
struct Edges {
  T top{};
  T right{};
  T bottom{};
  T left{};
  friend bool operator==(const Edges&, const Edges&) = default;
};

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(Point, Point) = default;
};

// A length: a number of units, a fraction of the reference size (0.5 is half), or auto. Fields
// that do not allow auto read it as zero.
struct Length {
  enum class Kind : uint8_t { Points, Percent, Auto };
  Kind kind = Kind::Auto;
  float value = 0;

  static constexpr Length points(float v) { return {Kind::Points, v}; }
  static constexpr Length percent(float fraction) { return {Kind::Percent, fraction}; }
  static constexpr Length auto_() { return {Kind::Auto, 0}; }
  static constexpr Length zero() { return {Kind::Points, 0}; }
  bool is_auto() const { return kind == Kind::Auto; }
  friend bool operator==(Length, Length) = default;
};

enum class Display : uint8_t { Block, Flex, Grid, None };
enum class Position : uint8_t { Relative, Absolute };
enum class Overflow : uint8_t { Visible, Clip, Hidden, Scroll };
enum class FlexDirection : uint8_t { Row, Column, RowReverse, ColumnReverse };
enum class FlexWrap : uint8_t { NoWrap, Wrap, WrapReverse };
enum class AlignItems : uint8_t { Start, End, FlexStart, FlexEnd, Center, Baseline, Stretch };
using AlignSelf = AlignItems;
enum class AlignContent : uint8_t { Start, End, FlexStart, FlexEnd, Center, Stretch, SpaceBetween, SpaceEvenly, SpaceAround };
using JustifyContent = AlignContent;

// One grid track: minmax(min, max). A min of Fr is not allowed and reads as auto.
struct TrackSize {
  enum class Kind : uint8_t { Fixed, MinContent, MaxContent, Auto, Fr };
  Kind min_kind = Kind::Auto;
  Length min_length = Length::zero();  // for Fixed (points or percent)
  Kind max_kind = Kind::Auto;
  Length max_length = Length::zero();  // for Fixed
  float max_fr = 0;                    // for Fr

  friend bool operator==(const TrackSize&, const TrackSize&) = default;
};

// `repeat(count, track)`; a count of zero is no template.
struct GridTemplate {
  uint16_t count = 0;
  TrackSize track{};
  friend bool operator==(const GridTemplate&, const GridTemplate&) = default;
};

// One end of a grid placement: auto, a line (negative counts from the end of the explicit grid;
// zero reads as auto) or a span of tracks.
struct GridLine {
  enum class Kind : uint8_t { Auto, Line, Span };
  Kind kind = Kind::Auto;
  int16_t line = 0;
  uint16_t span = 1;

  static constexpr GridLine auto_() { return {}; }
  static constexpr GridLine at(int16_t n) { return {Kind::Line, n, 1}; }
  static constexpr GridLine spanning(uint16_t n) { return {Kind::Span, 0, n}; }
  friend bool operator==(GridLine, GridLine) = default;
};

struct Style {
  Display display = Display::Flex;
  Position position = Position::Relative;
  Overflow overflow_x = Overflow::Visible;
  Overflow overflow_y = Overflow::Visible;
  float scrollbar_width = 0;

  Edges<Length> inset{Length::auto_(), Length::auto_(), Length::auto_(), Length::auto_()};
  Edges<Length> margin{Length::zero(), Length::zero(), Length::zero(), Length::zero()};
  Edges<Length> padding{Length::zero(), Length::zero(), Length::zero(), Length::zero()};
  Edges<Length> border{Length::zero(), Length::zero(), Length::zero(), Length::zero()};
  Size<Length> size{Length::auto_(), Length::auto_()};
  Size<Length> min_size{Length::auto_(), Length::auto_()};
  Size<Length> max_size{Length::auto_(), Length::auto_()};
  std::optional<float> aspect_ratio;  // width / height

  std::optional<AlignItems> align_items;
  std::optional<AlignSelf> align_self;
  std::optional<AlignContent> align_content;
  std::optional<JustifyContent> justify_content;
  Size<Length> gap{Length::zero(), Length::zero()};  // width: column gap, height: row gap

  FlexDirection flex_direction = FlexDirection::Row;
  FlexWrap flex_wrap = FlexWrap::NoWrap;
  Length flex_basis = Length::auto_();
  float flex_grow = 0;
  float flex_shrink = 1;

  GridTemplate grid_template_rows;
  GridTemplate grid_template_columns;
  GridLine grid_row_start, grid_row_end, grid_column_start, grid_column_end;

  friend bool operator==(const Style&, const Style&) = default;
};

// Space offered along one axis.
struct AvailableSpace {
  enum class Kind : uint8_t { Definite, MinContent, MaxContent };
  Kind kind = Kind::MaxContent;
  float value = 0;

  static constexpr AvailableSpace definite(float v) { return {Kind::Definite, v}; }
  static constexpr AvailableSpace min_content() { return {Kind::MinContent, 0}; }
  static constexpr AvailableSpace max_content() { return {Kind::MaxContent, 0}; }
  friend bool operator==(AvailableSpace, AvailableSpace) = default;
};

// What a measured leaf is asked: its content-box width and height where already fixed, and the
// space available to its content box otherwise.
struct MeasureInput {
  std::optional<float> known_width;
  std::optional<float> known_height;
  AvailableSpace available_width;
  AvailableSpace available_height;
};

// The one function that measures leaves, with the opaque context each leaf was created with.
// It returns the content-box size; negative and non-finite parts count as zero.
struct MeasureFunction {
  void* data = nullptr;
  Size<float> (*call)(void* data, NodeId node, void* context, const MeasureInput& input) = nullptr;

  template <class F>  // F: Size<float>(NodeId, void* context, const MeasureInput&)
  static MeasureFunction of(F& f) {
    return {&f, [](void* d, NodeId n, void* c, const MeasureInput& in) { return (*static_cast<F*>(d))(n, c, in); }};
  }
};

// A node's computed box: its border box relative to its parent's border box, the extent of its
// content (for scrolling), and the room its scrollbars take.
struct Layout {
  Point location;
  Size<float> size;
  Size<float> content_size;
  Size<float> scrollbar_size;  // width: vertical scrollbar, height: horizontal scrollbar
  friend bool operator==(const Layout&, const Layout&) = default;
};

// Called on a programming error (an id that is not a node of the tree); must not return. The
// default prints "fatal: <message>" and aborts. Returns the previous handler.
using FatalHandler = void (*)(const char* message);
FatalHandler set_fatal_handler(FatalHandler handler);

// Counters for benchmarks and tests, reset by compute_layout.
struct Stats {
  uint64_t measure_calls = 0;
  uint64_t node_computations = 0;  // cache misses
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  NodeId new_leaf(const Style& style);
  // A leaf whose content size comes from the measure function, which receives `context`.
  NodeId new_measured_leaf(const Style& style, void* context);
  // A node with exactly these children, in this order; each must not have a parent yet.
  NodeId new_node(const Style& style, std::span<const NodeId> children);
  // The same with the style last given to a new node, for callers that know theirs is equal: it
  // is neither compared nor sanitised again. Fatal before any style was given.
  struct PreviousStyle {};
  NodeId new_leaf(PreviousStyle);
  NodeId new_measured_leaf(PreviousStyle, void* context);
  NodeId new_node(PreviousStyle, std::span<const NodeId> children);
  // A name for the style given last to a new node. A node made later with the name and that
  // same style takes what was made of it without comparing or checking it again while the engine
  // still keeps it among its last few styles; else the style is taken as given.
  struct StyleName {
    uint64_t value = 0;
  };
  StyleName last_style_name() const;
  NodeId new_leaf(StyleName name, const Style& style);
  NodeId new_measured_leaf(StyleName name, const Style& style, void* context);
  NodeId new_node(StyleName name, const Style& style, std::span<const NodeId> children);

  // Replaces the style and discards the cached measurements of the node and its ancestors.
  void set_style(NodeId node, const Style& style);
  const Style& style(NodeId node) const;
  std::span<const NodeId> children(NodeId node) const;
  std::optional<NodeId> parent(NodeId node) const;
  void* measure_context(NodeId node) const;  // null for nodes not measured
  bool contains(NodeId node) const;
  size_t node_count() const;

  // Appends `root` and every node below it to `out`.
  void collect_subtree(NodeId root, std::vector<NodeId>& out) const;

  // Lays out the tree below `root` in the available space. The root is placed at its margins
  // and fills a definite available width when its own width is auto, as a block box does.
  // Unchanged subtrees are answered from the per-node caches.
  void compute_layout(NodeId root, Size<AvailableSpace> available, MeasureFunction measure = {});
  const Layout& layout(NodeId node) const;
  const Stats& stats() const;

  // Forgets every node; ids issued before become invalid. Storage is kept for reuse.
  void clear();

  struct Impl;

 private:
  Impl* impl_;
};

}  // namespace zoda_layout
