// Block layout: children stacked vertically, auto widths filling the container, and adjoining
// vertical margins collapsing (between siblings, between a box and its first or last child, and
// through empty boxes) as in CSS 2.
#include <algorithm>
#include <vector>

#include "zoda_layout/engine_internal.h"

namespace zoda_layout {

using namespace detail;

namespace {
// A child in flow with its place in the container's border box. Layouts are written from these
// only once the container's own height is settled, because percentage insets of relative children
// need it.
struct Placed {
  uint32_t node;
  float x, y;
  Output out;
};
}  // namespace

Output Engine::Impl::block(uint32_t n, const Input& in) {
  const Style& s = styles[n];
  Box b = box(n, in.parent, in.content_sizing);
  float outer[2];
  fixed_outer(b, in, outer);
  // True when this box keeps its children's margins to itself: its parent didn't lay it out in
  // block flow, or it hides or scrolls overflow on either axis.
  const bool bfc = !in.block_flow || s.overflow_x == Overflow::Hidden || s.overflow_x == Overflow::Scroll ||
                   s.overflow_y == Overflow::Hidden || s.overflow_y == Overflow::Scroll;
  // A pure measurement with both sizes fixed can skip the children: no margin gets out of such a
  // box and no baseline was asked for. Without bfc the children must still be visited, as their
  // margins may escape.
  if (!in.perform && !in.need_baseline && bfc && has(outer[0]) && has(outer[1])) return sized(outer);

  // Width: given, or shrink-to-fit between the children's min-content and max-content widths.
  if (!has(outer[0])) {
    const float no_parent[2] = {kNone, kNone};
    auto intrinsic = [&](float constraint) {
      float widest = 0;
      for (uint32_t c : kids(n)) {
        const Style& k = styles[c];
        if (k.display == Display::None || k.position == Position::Absolute) continue;
        float known[2] = {kNone, kNone};
        float av[2] = {constraint, kMaxContent};
        float w = measure_axis(c, 0, known, no_parent, av);
        widest = std::max(widest, w + resolve0(k.margin.left, kNone) + resolve0(k.margin.right, kNone));
      }
      return widest;
    };
    float w;
    if (in.avail[0] == kMinContent) {
      w = intrinsic(kMinContent);
    } else {
      w = intrinsic(kMaxContent);
      // Shrink-to-fit: a max-content of 300 plus 20 of padding and border in 200 available gives
      // max(min-content, 180), so the box fills the 200 unless its min-content is wider than 180.
      if (definite(in.avail[0]) && w + b.pb[0] > in.avail[0])
        w = std::max(intrinsic(kMinContent), in.avail[0] - b.pb[0]);
    }
    outer[0] = std::max(clamp_opt(w + b.pb[0], b.min[0], b.max[0]), b.pb[0]);
    if (has(b.ratio) && !has(outer[1]))
      outer[1] = std::max(clamp_opt(outer[0] / b.ratio, b.min[1], b.max[1]), b.pb[1]);
  }
  const float inner_w = max0(outer[0] - b.pb[0]);
  // Bit 1 of `indefinite` marks a known height that came from the content; the children then get
  // no base for percentage heights, although outer[1] holds a value.
  const float cb[2] = {inner_w, has(outer[1]) && !(in.indefinite & 2) ? max0(outer[1] - b.pb[1]) : kNone};
  const float y0 = b.border[0] + b.padding[0];
  const float x0 = b.border[3] + b.padding[3];
  const bool height_auto = !has(in.known[1]) && !has(b.size[1]);
  const bool collapse_top = !bfc && b.padding[0] == 0 && b.border[0] == 0;
  // The last margin can leave through the bottom only where no padding, border, scrollbar, given
  // height or positive minimum height stands in its way.
  const bool collapse_bottom = !bfc && b.padding[2] == 0 && b.border[2] == 0 && b.gutter[1] == 0 && height_auto &&
                               !(has(b.min[1]) && b.min[1] > 0);

  Output out;
  // In scratch memory: a container allocates nothing here once the scratch chunks have grown.
  const size_t room = in.perform ? nodes[n].child_count : 0;
  ScratchArray<Placed> placed(scratch, room);
  ScratchArray<std::pair<uint32_t, float>> statics(scratch, room);  // absolutely positioned children and their static tops
  float cursor = y0;
  MarginSet pending;
  bool at_top = collapse_top;  // nothing yet separates the children's margins from ours
  for (uint32_t c : kids(n)) {
    const Style& k = styles[c];
    if (k.display == Display::None) {
      if (in.perform) hide(c);
      continue;
    }
    if (k.position == Position::Absolute) {  // stands where the next box in flow would
      // While at_top holds, the margins gathered so far belong to our own top and don't push the
      // static position down.
      if (in.perform) statics.add() = {c, at_top ? y0 : cursor + pending.value()};
      continue;
    }
    Box kb = box(c, cb, false);
    float ml = resolve0(k.margin.left, inner_w), mr = resolve0(k.margin.right, inner_w);
    float mt = resolve0(k.margin.top, inner_w), mb = resolve0(k.margin.bottom, inner_w);
    // Widths include padding, border and scrollbar, hence the floor of pb. An auto width takes
    // what the margins leave of inner_w.
    float w = has(kb.size[0]) ? std::max(clamp_opt(kb.size[0], kb.min[0], kb.max[0]), kb.pb[0])
                              : std::max(clamp_opt(inner_w - ml - mr, kb.min[0], kb.max[0]), kb.pb[0]);
    float free = inner_w - w - ml - mr;
    // With no other margins, a 120 wide box in 200 leaves 80: two auto margins put 40 on the left,
    // a lone auto left margin puts all 80 there. An overfull line gives 0, so the box sticks out
    // at the right.
    if (k.margin.left.is_auto()) ml = free <= 0 ? 0 : k.margin.right.is_auto() ? free / 2 : free;

    Input ci;
    ci.known[0] = w;
    ci.parent[0] = cb[0];
    ci.parent[1] = cb[1];
    ci.avail[0] = w;
    ci.avail[1] = kMaxContent;
    ci.block_flow = k.display == Display::Block;
    ci.perform = in.perform;
    // The first child that reports a baseline settles ours, so those after it aren't asked for
    // one.
    ci.need_baseline = in.need_baseline && !has(out.baseline);
    Output o = compute(c, ci);
    MarginSet top_set, bottom_set;
    top_set.add(mt);
    bottom_set.add(mb);
    if (ci.block_flow) {
      top_set.add(o.top_escape);
      bottom_set.add(o.bottom_escape);
    }
    float y;
    // An empty box adds both its margins to the pending set and leaves the cursor alone, so the
    // margins before and after it still meet. Its own y counts the margins down to its top one,
    // not its bottom one.
    if (ci.block_flow && o.collapses_through) {
      MarginSet before = pending;
      before.add(top_set);
      y = at_top ? y0 : cursor + before.value();
      pending = before;
      pending.add(bottom_set);
    } else {
      MarginSet before = pending;
      before.add(top_set);
      // The first box that doesn't collapse ends the run of margins at our top. They go out
      // through top_escape and the box starts at y0; adding them to y as well would count them
      // twice.
      if (at_top) {
        out.top_escape = before;
        y = y0;
        at_top = false;
      } else {
        y = cursor + before.value();
      }
      cursor = y + o.size[1];
      pending = bottom_set;
      if (ci.need_baseline && has(o.baseline)) out.baseline = y + o.baseline;
    }
    if (in.perform) placed.add() = {c, x0 + ml, y, o};
  }

  float content_end;
  if (at_top) {  // no child with any height: their margins all meet ours at the top
    out.top_escape = pending;
    content_end = y0;
    out.collapses_through = in.block_flow && !bfc && collapse_bottom && (!has(outer[1]) || outer[1] == 0) &&
                            b.pb[1] == 0;
    if (!out.collapses_through && collapse_bottom) out.bottom_escape = MarginSet{};
  } else if (collapse_bottom) {
    out.bottom_escape = pending;
    content_end = cursor;
  } else {
    // Something holds the last margin in, so it becomes part of the content height.
    content_end = cursor + pending.value();
  }
  if (!has(outer[1])) outer[1] = std::max(clamp_opt(content_end - y0 + b.pb[1], b.min[1], b.max[1]), b.pb[1]);
  if (!collapse_top) out.top_escape = MarginSet{};
  out.size[0] = outer[0];
  out.size[1] = outer[1];
  if (!in.perform) return out;

  const float inner[2] = {inner_w, max0(outer[1] - b.pb[1])};
  float content[2] = {0, 0};
  for (Placed& p : placed) {
    float x = p.x, y = p.y;
    relative_offset(styles[p.node], inner, x, y);
    set_layout(p.node, x, y, p.out);
    grow_content(content, layouts[p.node]);
  }
  for (auto [c, top] : statics) {
    // absolute() takes static positions from the padding box and adds the border back itself, so
    // the border comes off here.
    const float static_pos[2] = {b.padding[3], top - b.border[0]};
    absolute(c, b, outer, static_pos, kNoRoom, kNoAlign, content);
  }
  out.content[0] = content[0] + b.padding[1] + b.border[1];
  out.content[1] = content[1] + b.padding[2] + b.border[2];
  return out;
}

}  // namespace zoda_layout
