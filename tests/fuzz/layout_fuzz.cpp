// Random trees of up to 200 nodes with random styles (negative, NaN, infinite and huge values
// among them) in random available spaces: every layout must be finite, and laying out the
// tree again, after a subtree was laid out on its own, must give the same boxes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "zoda_layout/layout.h"

namespace {

using namespace zoda_layout;

// Builds a random layout tree from the fuzz input, lays it out three times and aborts on a box
// that is not finite or not repeatable. Bytes is the one source of choices: each read moves its
// cursor, and past the end byte() gives 0, so a half-built style or node can still be completed.
// random_style draws a node's style from it, and the entry point joins nodes bottom-up under one
// root. The boxes of the first pass are kept, a subtree is laid out in another space, and the last
// pass must match the kept boxes.
struct Bytes {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  uint16_t u16() { return uint16_t(byte() | byte() << 8); }
  bool done() const { return at >= size; }
  float number() {
    static const float special[] = {0, 1, 10, 100, -10, 0.5f, 1e6f, -1e9f, 3e38f, -3e38f, 1e-30f,
                                    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity()};
    // The first byte picks the source: below 128 a table entry, 128 to 191 a whole number from 0
    // to 499, the rest raw float bits. The table has 14 entries, so 25 gives index 11, the NaN.
    // Exhausted input gives index 0, the value 0.
    uint8_t pick = byte();
    if (pick < 128) return special[pick % (sizeof special / sizeof special[0])];
    if (pick < 192) return float(u16() % 500);
    float f;
    uint32_t bits = uint32_t(u16()) | uint32_t(u16()) << 16;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  Length length() {
    // Remainders 2 and 3 both give points, so half of the byte values lead to a plain length.
    switch (byte() % 4) {
      case 0: return Length::auto_();
      case 1: return Length::percent(number() / 100);
      default: return Length::points(number());
    }
  }
  template <class E>
  E pick(int count) {  // one beyond the last value too: the engine must refuse it
    return E(byte() % (count + 1));
  }
  AvailableSpace space() {
    switch (byte() % 3) {
      case 0: return AvailableSpace::min_content();
      case 1: return AvailableSpace::max_content();
      default: return AvailableSpace::definite(number());
    }
  }
};

// Two mask bytes decide which optional fields are drawn; a clear bit leaves the field at its Style
// default and reads no bytes for it. The lengths stand in braces, which C++ evaluates left to
// right, so one input gives the same style on each run.
Style random_style(Bytes& in) {
  Style s;
  s.display = in.pick<Display>(4);
  s.position = in.byte() % 5 == 0 ? Position::Absolute : Position::Relative;
  s.overflow_x = in.pick<Overflow>(4);
  s.overflow_y = in.pick<Overflow>(4);
  s.scrollbar_width = in.number();
  uint8_t fields = in.byte();
  if (fields & 1) s.size = {in.length(), in.length()};
  if (fields & 2) s.min_size = {in.length(), in.length()};
  if (fields & 4) s.max_size = {in.length(), in.length()};
  if (fields & 8) s.margin = {in.length(), in.length(), in.length(), in.length()};
  if (fields & 16) s.padding = {in.length(), in.length(), in.length(), in.length()};
  if (fields & 32) s.border = {in.length(), in.length(), in.length(), in.length()};
  if (fields & 64) s.inset = {in.length(), in.length(), in.length(), in.length()};
  if (fields & 128) s.gap = {in.length(), in.length()};
  uint8_t more = in.byte();
  if (more & 1) s.aspect_ratio = in.number();
  if (more & 2) s.align_items = in.pick<AlignItems>(7);
  if (more & 4) s.align_self = in.pick<AlignItems>(7);
  if (more & 8) s.align_content = in.pick<AlignContent>(9);
  if (more & 16) s.justify_content = in.pick<AlignContent>(9);
  s.flex_direction = in.pick<FlexDirection>(4);
  s.flex_wrap = in.pick<FlexWrap>(3);
  if (more & 32) {
    s.flex_basis = in.length();
    s.flex_grow = in.number();
    s.flex_shrink = in.number();
  }
  if (more & 64) {
    for (GridTemplate* t : {&s.grid_template_rows, &s.grid_template_columns}) {
      // At most 39 repeats for each axis, which bounds the size of the grid that a template asks
      // for.
      t->count = in.u16() % 40;
      t->track.min_kind = in.pick<TrackSize::Kind>(5);
      t->track.max_kind = in.pick<TrackSize::Kind>(5);
      t->track.min_length = in.length();
      t->track.max_length = in.length();
      t->track.max_fr = in.number();
    }
  }
  if (more & 128) {
    for (GridLine* g : {&s.grid_row_start, &s.grid_row_end, &s.grid_column_start, &s.grid_column_end}) {
      g->kind = in.pick<GridLine::Kind>(3);
      g->line = int16_t(in.u16());
      g->span = in.u16();
    }
  }
  return s;
}

bool finite(const Layout& l) {
  for (float v : {l.location.x, l.location.y, l.size.width, l.size.height, l.content_size.width, l.content_size.height,
                  l.scrollbar_size.width, l.scrollbar_size.height})
    if (!std::isfinite(v)) return false;
  return true;
}

// The number printed is the index into nodes, that is the order of creation, with the root last.
[[noreturn]] void fail(const char* what, size_t node) {
  std::fprintf(stderr, "layout fuzz: %s (node %zu)\n", what, node);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in{data, size};
  Engine engine;
  std::vector<NodeId> nodes, open;  // open: nodes without a parent yet
  const size_t count = 1 + in.byte() % 200;
  // Input is tested only between nodes: one that starts on the last byte is still finished, with
  // zeros for the rest.
  for (size_t i = 0; i < count && !in.done(); i++) {
    Style s = random_style(in);
    // Anything from no children to all open nodes. With 3 open and a byte of 6, 6 % 4 = 2: the
    // last two become children, and with the new node 2 remain open.
    size_t kids = open.empty() ? 0 : in.byte() % (open.size() + 1);
    NodeId id;
    if (kids == 0) {
      // The context carries the creation index plus one, so it is not null for the first leaf, and
      // measure can derive its answer from it.
      id = in.byte() % 4 == 0 ? engine.new_measured_leaf(s, reinterpret_cast<void*>(uintptr_t(i + 1))) : engine.new_leaf(s);
    } else {
      // The children must be copied out before the resize below drops them from open. Dropping
      // them keeps a node from getting a second parent.
      std::vector<NodeId> children(open.end() - long(kids), open.end());
      open.resize(open.size() - kids);
      id = engine.new_node(s, children);
    }
    nodes.push_back(id);
    open.push_back(id);
  }
  // Happens for inputs of zero or one byte, since the count takes the first one.
  if (nodes.empty()) return 0;
  // All nodes still open become children of the final root, so one compute_layout call on it
  // covers the whole tree.
  std::vector<NodeId> roots = open;
  NodeId root = engine.new_node(random_style(in), roots);
  nodes.push_back(root);
  const Size<AvailableSpace> space{in.space(), in.space()};
  // Text-like answers, with nonsense for some leaves.
  auto measure = [](NodeId, void* context, const MeasureInput& m) -> Size<float> {
    // The answer depends only on the leaf's number and the measure input, with no state between
    // calls; the comparison of the first and last pass relies on that.
    uintptr_t k = reinterpret_cast<uintptr_t>(context);
    if (k % 7 == 0) return {-1, std::numeric_limits<float>::quiet_NaN()};
    if (k % 11 == 0) return {std::numeric_limits<float>::infinity(), 1e38f};
    // A known width wins; otherwise the leaf's own width, capped by a definite available width.
    // Leaf 5 wants 5 * 13 % 300 = 65; with 40 available it gets 40 and a height of 2000 / 40 = 50.
    // fmin ignores a NaN available width.
    float w = m.known_width.value_or(m.available_width.kind == AvailableSpace::Kind::Definite
                                         ? std::fmin(m.available_width.value, float(k * 13 % 300))
                                         : float(k * 13 % 300));
    // A width of zero, below zero or NaN takes the fixed height instead of being divided by.
    return {w, w > 0 ? 2000.0f / w : 20.0f};
  };
  engine.compute_layout(root, space, MeasureFunction::of(measure));
  std::vector<Layout> first;
  for (size_t i = 0; i < nodes.size(); i++) {
    // Checked before it is stored, because a NaN does not equal itself and would make the later
    // comparison meaningless.
    if (!finite(engine.layout(nodes[i]))) fail("a layout is not finite", i);
    first.push_back(engine.layout(nodes[i]));
  }
  // A subtree on its own in another space, then the whole tree again: the same boxes.
  NodeId sub = nodes[in.byte() % nodes.size()];
  // The subtree may be a single leaf or the root itself. This run puts other boxes into the
  // engine, so the last pass shows whether anything left from it leaks into a full layout.
  engine.compute_layout(sub, {in.space(), in.space()}, MeasureFunction::of(measure));
  for (size_t i = 0; i < nodes.size(); i++)
    if (!finite(engine.layout(nodes[i]))) fail("a subtree layout is not finite", i);
  // Same root, space and measure function as the first pass; with any of them changed, the boxes
  // could rightly differ.
  engine.compute_layout(root, space, MeasureFunction::of(measure));
  for (size_t i = 0; i < nodes.size(); i++)
    if (!(engine.layout(nodes[i]) == first[i])) fail("laying out again gave another box", i);
  return 0;
}
