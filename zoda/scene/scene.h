// A window's frame as a display list of GPU primitives in device pixels (`ScaledPixels`).
//
// Painting hands primitives to `Scene::insert_primitive`: each is clipped against its content
// mask (dropped when nothing is left), given a draw order by the bounds tree (or the innermost
// open layer's order), filed into the list of its kind and logged, so that a cached view's
// output can be copied into the next frame with `Scene::replay`. `Scene::finish` sorts the lists
// by draw order; the renderer then walks them through `Scene::batches`. The scene is cleared and
// refilled every frame and keeps its storage.
//
// The shadow, quad, underline and sprite records are also the GPU instance records: the renderer
// copies each list into an instance buffer unchanged. They hold no undefined bytes: booleans are
// 32-bit words holding 0 or 1 and `pad` words are zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <span>
#include <variant>
#include <vector>

#include "zoda/scene/bounds_tree.h"
#include "zoda/scene/record_list.h"
#include "zoda/base/color.h"
#include "zoda/base/geometry.h"
#include "zoda/platform/atlas_tile.h"

namespace zoda::scene {

using bounds_tree::DrawOrder;

// The visible part of the window for what is painted under it.
template <class T>
struct ContentMask {
  Bounds<T> bounds;
  // The overlap of two masks; disjoint masks give a zero extent at the larger origin.
  constexpr ContentMask intersect(const ContentMask& other) const { return {bounds.intersect(other.bounds)}; }
  friend constexpr bool operator==(const ContentMask&, const ContentMask&) = default;
};

// Primitive kinds in rank order: among equal draw orders, lower ranks are drawn first.
enum class PrimitiveKind : uint8_t {
  Shadow = 0,
  Quad = 1,
  Path = 2,
  Underline = 3,
  MonochromeSprite = 4,
  SubpixelSprite = 5,
  PolychromeSprite = 6,
  Surface = 7,
};
inline constexpr size_t PRIMITIVE_KIND_COUNT = 8;

// A 2x2 rotation and scale (row-major) and a translation: p maps to rotation_scale * p + translation.
struct TransformationMatrix {
  float rotation_scale[2][2] = {{1, 0}, {0, 1}};
  float translation[2] = {0, 0};

  static TransformationMatrix unit() { return {}; }
  // Each composes an elementary matrix applied first, in the sprite's own coordinates.
  TransformationMatrix scale(Size<float> factors) const;
  TransformationMatrix rotate(float radians) const;
  TransformationMatrix translate(Point<ScaledPixels> offset) const;
  Point<ScaledPixels> apply(Point<ScaledPixels> p) const;

  friend bool operator==(const TransformationMatrix&, const TransformationMatrix&) = default;
};

// A drop shadow (drawn outside the element, over `bounds` grown by three blur radii) or an inset
// shadow (the complement of the blurred rectangle, inside the element box).
struct Shadow {
  DrawOrder order = 0;
  ScaledPixels blur_radius;
  Bounds<ScaledPixels> bounds;
  Corners<ScaledPixels> corner_radii;
  ContentMask<ScaledPixels> content_mask;
  Hsla color;
  Bounds<ScaledPixels> element_bounds;
  Corners<ScaledPixels> element_corner_radii;
  uint32_t inset = 0;
  uint32_t pad = 0;
};

enum class BorderStyle : uint32_t { Solid = 0, Dashed = 1 };

// A filled, optionally bordered and rounded rectangle.
struct Quad {
  DrawOrder order = 0;
  BorderStyle border_style = BorderStyle::Solid;
  Bounds<ScaledPixels> bounds;
  ContentMask<ScaledPixels> content_mask;
  Background background;
  Hsla border_color;
  Corners<ScaledPixels> corner_radii;
  Edges<ScaledPixels> border_widths;
};

// A straight underline or a sine wave of the given thickness inside `bounds`.
struct Underline {
  DrawOrder order = 0;
  uint32_t pad = 0;
  Bounds<ScaledPixels> bounds;
  ContentMask<ScaledPixels> content_mask;
  Hsla color;
  ScaledPixels thickness;
  uint32_t wavy = 0;
};

// A coverage tile tinted with `color` (glyphs, svg icons), transformed when drawn.
struct MonochromeSprite {
  DrawOrder order = 0;
  uint32_t pad = 0;
  Bounds<ScaledPixels> bounds;
  ContentMask<ScaledPixels> content_mask;
  Hsla color;
  AtlasTile tile;
  TransformationMatrix transformation;
};

// The same record for a tile of the subpixel kind. No window of this system produces one.
struct SubpixelSprite : MonochromeSprite {};

// A colour tile (images, colour emoji), cut to a rounded rectangle.
struct PolychromeSprite {
  DrawOrder order = 0;
  uint32_t pad = 0;
  uint32_t grayscale = 0;
  float opacity = 1;
  Bounds<ScaledPixels> bounds;
  ContentMask<ScaledPixels> content_mask;
  Corners<ScaledPixels> corner_radii;
  AtlasTile tile;
};

template <class T>
struct PathVertex {
  Point<T> xy_position;
  // Curve coordinates; (0, 1) on all three vertices marks a solid triangle.
  Point<float> st_position;
  ContentMask<T> content_mask;
};

// A filled shape as a list of triangles, built in `Pixels` and scaled to `ScaledPixels` to paint.
template <class T>
struct Path {
  DrawOrder order = 0;
  Bounds<T> bounds;
  ContentMask<T> content_mask;
  std::vector<PathVertex<T>> vertices;
  Background color;

  // A path starting at `start` with zero size.
  static Path starting_at(Point<T> start) {
    Path path;
    path.bounds.origin = start;
    return path;
  }
  // Widens the bounds to the three points and appends their vertices.
  void push_triangle(Point<T> a, Point<T> b, Point<T> c, Point<float> st_a, Point<float> st_b, Point<float> st_c);
  // Positions, bounds and masks times the factor; curve coordinates, fill and order unchanged.
  Path<ScaledPixels> scale(float factor) const;
};

// A frame in two planes, full-range BT.601: Y at full size and interleaved CbCr at half size
// (the rounded-up half of each side). Shown by `PaintSurface`.
struct SurfaceImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> y;
  std::vector<uint8_t> cbcr;
};

// An image shown directly from a two-plane frame. Nothing in this system paints one yet; the
// renderer can draw it.
struct PaintSurface {
  Bounds<ScaledPixels> bounds;
  ContentMask<ScaledPixels> content_mask;
  std::shared_ptr<const SurfaceImage> image_buffer;
  DrawOrder order = 0;
};

using Primitive = std::variant<Shadow, Quad, Path<ScaledPixels>, Underline, MonochromeSprite, SubpixelSprite,
                               PolychromeSprite, PaintSurface>;

struct PushLayer {
  Bounds<ScaledPixels> bounds;
};
struct PopLayer {};
// One entry of the scene's log.
using PaintOperation = std::variant<Primitive, PushLayer, PopLayer>;

// A run of one list that draws in one call: [start, end) of the kind's list, never empty; for a
// sprite kind every sprite of the run lies in `texture_id`.
struct SceneBatch {
  PrimitiveKind kind = PrimitiveKind::Quad;
  AtlasTextureId texture_id;
  uint32_t start = 0;
  uint32_t end = 0;
  friend bool operator==(const SceneBatch&, const SceneBatch&) = default;
};

// The eight lists of a finished scene, in rank order.
struct SceneLists {
  std::span<const Shadow> shadows;
  std::span<const Quad> quads;
  std::span<const Path<ScaledPixels>> paths;
  std::span<const Underline> underlines;
  std::span<const MonochromeSprite> monochrome_sprites;
  std::span<const SubpixelSprite> subpixel_sprites;
  std::span<const PolychromeSprite> polychrome_sprites;
  std::span<const PaintSurface> surfaces;
};

// Merges the finished lists by (draw order, kind rank) into the longest runs that keep the
// drawing order, cutting sprite runs where the atlas texture changes. Borrows the scene, which
// must not change while the iterator lives; allocates nothing.
class BatchIterator {
 public:
  explicit BatchIterator(const SceneLists& lists);
  std::optional<SceneBatch> next();

 private:
  struct Cursor {
    const std::byte* base = nullptr;
    uint32_t stride = 0;
    uint32_t order_offset = 0;
    uint32_t tile_offset = 0;  // 0: not a sprite list
    uint32_t taken = 0;
    uint32_t size = 0;
    DrawOrder order_at(uint32_t i) const;
    AtlasTextureId texture_at(uint32_t i) const;
  };
  Cursor cursors_[PRIMITIVE_KIND_COUNT];
};

class Scene {
 public:
  void insert_primitive(const Shadow& shadow);
  void insert_primitive(const Quad& quad);
  void insert_primitive(Path<ScaledPixels> path);
  void insert_primitive(const Underline& underline);
  void insert_primitive(const MonochromeSprite& sprite);
  void insert_primitive(const SubpixelSprite& sprite);
  void insert_primitive(const PolychromeSprite& sprite);
  void insert_primitive(PaintSurface surface);
  void insert_primitive(Primitive primitive);
  // A monochrome sprite (a subpixel one when `subpixel`) with the identity transformation, built
  // in its list: what painters of many glyphs insert.
  void insert_sprite(bool subpixel, const Bounds<ScaledPixels>& bounds, const ContentMask<ScaledPixels>& mask,
                     const Hsla& color, const AtlasTile& tile);
  // Pieces of one quad, each the quad under one of `masks` (a border split around its hole):
  // they share the draw order of the whole quad, found once.
  void insert_quad_pieces(const Quad& quad, std::span<const ContentMask<ScaledPixels>> masks);

  // The primitives painted between `begin_group` and `end_group` (an element's shadows and
  // background) take the orders they would take painted one by one, found in one search beneath
  // them all at `end_group`, which writes them into their records (order 0 until then). Inside
  // a layer there is nothing to find, and grouping does nothing. Layers, replays, `finish` and
  // `clear` end an open group first.
  void begin_group();
  void end_group();
  // A box's records beneath its content, in painting order: drop shadows, the background (if
  // any), inset shadows. Each is filed as `insert_primitive` would file it, in the order it
  // would take, found as a group's are; an open group ends first.
  void insert_box(std::span<const Shadow> drop_shadows, const Quad* background, std::span<const Shadow> inset_shadows);

  // The same box written straight into the lists, as the window paints a styled element:
  // `box_room` hands out room at the ends of the lists for `shadows` shadow records (the drop
  // shadows, then the inset ones) and, with `background`, one quad; the caller writes each
  // record whole, and `file_box` files them as `insert_box` would, leaving out those their masks
  // clip away. Nothing else may reach the scene in between.
  struct BoxRoom {
    Shadow* shadows;
    Quad* background;
  };
  BoxRoom box_room(size_t shadows, bool background) {
    if (grouping_) end_group();
    return BoxRoom{shadows_.extend(shadows), background ? quads_.extend(1) : nullptr};
  }
  // Answers what `border_room` takes for the box's border: 0 when there will be no room for it
  // (no background was filed, or the box lies in a layer).
  size_t file_box(size_t drops, size_t insets, bool background);
  // Room for the border of the box `file_box` answered `box` for, painted next with exactly
  // the background's bounds and mask, as `pieces` quads told apart by their masks (a border
  // split around its hole, or the whole quad): they are filed and logged with the order the
  // border takes, found without a search, and the caller writes them whole with that order.
  // None when anything reached the scene since the box; the border is then inserted as any
  // quad.
  struct BorderRoom {
    Quad* quads;
    DrawOrder order;
  };
  std::optional<BorderRoom> border_room(size_t box, size_t pieces) {
    if (!box_is_last(box)) return std::nullopt;
    return take_border_room(pieces);
  }
  // Whether `border_room` would give room for the border of the box `file_box` answered `box`
  // for: nothing reached the scene since.
  bool box_is_last(size_t box) const { return box != 0 && box == box_end_ && log_.size() == box && !grouping_; }

  // Everything painted until the matching `pop_layer` shares the layer's one draw order.
  void push_layer(const Bounds<ScaledPixels>& bounds);
  // Pops the innermost layer, if any; logged in any case.
  void pop_layer();

  // Paints the log entries [start, end) of an earlier scene again, as if the view that painted
  // them painted again in the same place: orders come from this frame. A range outside the
  // earlier log is a programming error.
  //
  // A range that nothing beneath it tells apart (it overlaps nothing, or lies wholly on one
  // rectangle of the greatest order it overlaps) keeps its orders among itself, raised by that
  // order: it is filed in one pass and kept as a whole beside the bounds tree, so later
  // rectangles find it without it being inserted again. Its records are copied in the order
  // `finish` sorts them into, so a frame of such ranges needs no sorting. The orders are those
  // of replaying it primitive by primitive. Layers inside the range count as the rectangles
  // they are; a range that closes a layer it did not open, or leaves one open, is replayed
  // primitive by primitive.
  void replay(size_t start, size_t end, const Scene& previous);

  // Sorts the lists by draw order (sprites by order, then tile id); equal orders keep their
  // painting order. The last change before the scene is drawn.
  void finish();
  // Tells finished contents apart: each finish, of any scene, gives a number no other finish
  // gave; 0 from a clear to the next finish. A renderer that shows revision N need not draw a
  // scene of revision N again.
  uint64_t revision() const { return revision_; }
  BatchIterator batches() const { return BatchIterator(lists()); }
  SceneLists lists() const;
  // Empties the scene for the next frame; every list keeps its storage.
  void clear();

  // The length of the log: the window notes it before and after a view paints.
  size_t paint_index() const { return log_.size(); }
  // A copy of a log entry.
  PaintOperation operation(size_t index) const;
  size_t layer_depth() const { return layers_.size(); }
  size_t primitive_count() const;

  std::span<const Shadow> shadows() const { return drawn(shadows_, sorted_shadows_, PrimitiveKind::Shadow); }
  std::span<const Quad> quads() const { return drawn(quads_, sorted_quads_, PrimitiveKind::Quad); }
  std::span<const Path<ScaledPixels>> paths() const { return paths_; }
  std::span<const Underline> underlines() const {
    return drawn(underlines_, sorted_underlines_, PrimitiveKind::Underline);
  }
  std::span<const MonochromeSprite> monochrome_sprites() const {
    return drawn(monochrome_sprites_, sorted_monochrome_sprites_, PrimitiveKind::MonochromeSprite);
  }
  std::span<const SubpixelSprite> subpixel_sprites() const {
    return drawn(subpixel_sprites_, sorted_subpixel_sprites_, PrimitiveKind::SubpixelSprite);
  }
  std::span<const PolychromeSprite> polychrome_sprites() const {
    return drawn(polychrome_sprites_, sorted_polychrome_sprites_, PrimitiveKind::PolychromeSprite);
  }
  std::span<const PaintSurface> surfaces() const { return surfaces_; }

 private:
  // A log entry: a primitive by its kind and its painting index in that kind's list, or a layer.
  enum class LogKind : uint8_t { Primitive, PushLayer, PopLayer };
  struct LogEntry {
    LogKind what;
    PrimitiveKind kind;
    uint32_t index;  // the painting index, or the layer's rectangle in layer_bounds_
  };

  // The order for a primitive, or 0 when its clipped rectangle is empty (orders start at 1), or
  // GROUPED when it is found at the end of the open group.
  DrawOrder order_for(const Bounds<ScaledPixels>& bounds, const ContentMask<ScaledPixels>& mask);
  static constexpr DrawOrder GROUPED = UINT32_MAX;
  // The order a rectangle takes: above the bounds tree's rectangles and the placed ranges'.
  DrawOrder insert_rect(const Bounds<ScaledPixels>& bounds);
  // A rectangle painted right after a box (`insert_box`) over exactly its background, as a
  // border is: nothing else lies beneath it but the background and the box's inset shadows, so
  // its order is known without a search. `box_end_` is the log's length after the box (SIZE_MAX
  // when no box was the last thing painted).
  size_t box_end_ = SIZE_MAX;
  BoundsTree<ScaledPixels>::Rect box_background_{};
  DrawOrder box_beneath_ = 0;
  // The background's place among the rectangles the box's search took.
  size_t box_member_ = 0;

  // A replayed range's orders among its own primitives, kept from frame to frame while the range
  // is replayed (zoda/scene/scene.cpp).
  struct RangeOrders;
  using Rect = BoundsTree<ScaledPixels>::Rect;
  // A stretch of this scene's log that came from a replayed range.
  struct PlacedRange {
    uint32_t start, end;  // in log_
    std::shared_ptr<RangeOrders> orders;
    // Whether the range was filed as a whole, its orders raised by `base`; when not, its
    // primitives went through the bounds tree one by one.
    bool whole;
    DrawOrder base;
    // Filed as a whole: where each kind's records begin in its list (they lie side by side).
    uint32_t firsts[PRIMITIVE_KIND_COUNT] = {};
  };
  // This scene's placement of the log range, if it came from a replay.
  const PlacedRange* placed_at(size_t start, size_t end) const;
  // The orders of a range of the previous scene: found among its placed ranges, else worked out.
  // None when a layer opens or closes outside the range.
  std::shared_ptr<RangeOrders> range_orders(size_t start, size_t end) const;
  // Files the range as a whole when it may be (see `replay`), given how the previous scene placed
  // it: answers the order it was raised by, and where each kind's records begin.
  std::optional<DrawOrder> replay_whole(RangeOrders& orders, size_t start, const Scene& previous,
                                        const PlacedRange* before, uint32_t (&firsts)[PRIMITIVE_KIND_COUNT]);
  // The greatest order among the placed ranges' rectangles that overlap (or, with `containing`,
  // contain) the rectangle.
  DrawOrder placed_max(const Rect& r, bool containing) const;
  // `border_room` once the box is known to be the last thing filed.
  BorderRoom take_border_room(size_t pieces);
  template <class List, class R>
  void file(List& list, PrimitiveKind kind, R&& record, DrawOrder order);
  // Puts a list in drawing order: in place from the first record that must move (through
  // `sorted` for a list of plain records, null for any other), or, for a list of plain records
  // most of which must move, into `sorted` whole.
  template <class List>
  void finish_list(List& list, std::type_identity_t<List>* sorted, PrimitiveKind kind, bool by_tile);
  // The list in drawing order: its sorted copy when `finish` made one.
  template <class R>
  std::span<const R> drawn(const RecordList<R>& filed, const RecordList<R>& sorted, PrimitiveKind kind) const {
    return {sorted_[static_cast<size_t>(kind)] ? sorted.data() : filed.data(), filed.size()};
  }
  // Where a primitive painted as `index` of its kind sits now.
  uint32_t position_of(PrimitiveKind kind, uint32_t index) const;
  // Whether `finish` may have moved any of the records painted as [first, first + count) of the kind.
  bool moved(PrimitiveKind kind, size_t first, size_t count) const {
    const size_t k = static_cast<size_t>(kind);
    return !position_of_[k].empty() && first + count > moved_from_[k];
  }
  // Calls `f` with the logged primitive's record and its list kind.
  template <class F>
  void visit_logged(const LogEntry& entry, F&& f) const;

  RecordList<LogEntry> log_;
  uint64_t revision_ = 0;
  // The open group: where its primitives start in the log, and per rectangle searched for its
  // order, how many records take that order (the pieces of a quad share one).
  bool grouping_ = false;
  uint32_t group_start_ = 0;
  std::vector<Bounds<ScaledPixels>> group_bounds_;
  std::vector<uint32_t> group_records_;
  std::vector<DrawOrder> group_orders_;
  std::vector<Bounds<ScaledPixels>> layer_bounds_;
  BoundsTree<ScaledPixels> order_tree_;
  std::vector<PlacedRange> placed_;
  std::vector<DrawOrder> layers_;

  RecordList<Shadow> shadows_;
  RecordList<Quad> quads_;
  std::vector<Path<ScaledPixels>> paths_;
  RecordList<Underline> underlines_;
  RecordList<MonochromeSprite> monochrome_sprites_;
  RecordList<SubpixelSprite> subpixel_sprites_;
  RecordList<PolychromeSprite> polychrome_sprites_;
  std::vector<PaintSurface> surfaces_;

  // `finish` sorts a list in place from the first record that must move: the records before it
  // (most of a frame of replayed views drawn over what lies beneath, whose ranges come in
  // sorted) stay where they were filed, so a replay still finds those ranges' records side by
  // side, and nothing is copied for them. Per kind: where the reordered stretch begins and, for
  // each record of it by painting index, where it went (empty when nothing moved in place).
  uint32_t moved_from_[PRIMITIVE_KIND_COUNT] = {};
  std::vector<uint32_t> position_of_[PRIMITIVE_KIND_COUNT];
  // A list of plain records most of which must move is instead copied in drawing order into its
  // sorted list (which only grows: its first records, as many as the filed list holds, are the
  // drawn ones) and keeps the order it was filed in. Sorting in place, the sorted list holds the
  // stretch being merged back. Scratch storage of the sort is kept too.
  bool sorted_[PRIMITIVE_KIND_COUNT] = {};
  RecordList<Shadow> sorted_shadows_;
  RecordList<Quad> sorted_quads_;
  RecordList<Underline> sorted_underlines_;
  RecordList<MonochromeSprite> sorted_monochrome_sprites_;
  RecordList<SubpixelSprite> sorted_subpixel_sprites_;
  RecordList<PolychromeSprite> sorted_polychrome_sprites_;
  struct SortKey {
    uint64_t key;
    uint32_t index;
  };
  std::vector<SortKey> sort_keys_;
  std::vector<SortKey> sort_scratch_;
  void radix_sort();
  template <class R, class Key>
  void merge_runs(const R* in, R* out, uint32_t count, uint32_t first, const Key& key_of, uint32_t* positions);
  // The ascending runs of a list being finished: where each begins, then the merge's run heads.
  struct RunHead {
    uint64_t key;  // of the record at `at`
    uint32_t at, end, run;
  };
  std::vector<uint32_t> run_starts_;
  std::vector<RunHead> run_heads_;
};

// The GPU reads these records as they are: their layouts must not change.
static_assert(sizeof(Shadow) == 112 && offsetof(Shadow, color) == 56 && offsetof(Shadow, inset) == 104);
static_assert(sizeof(Quad) == 160 && offsetof(Quad, background) == 40 && offsetof(Quad, border_widths) == 144);
static_assert(sizeof(Underline) == 64 && offsetof(Underline, thickness) == 56);
static_assert(sizeof(MonochromeSprite) == 112 && offsetof(MonochromeSprite, tile) == 56 &&
              offsetof(MonochromeSprite, transformation) == 88);
static_assert(sizeof(SubpixelSprite) == sizeof(MonochromeSprite));
static_assert(sizeof(PolychromeSprite) == 96 && offsetof(PolychromeSprite, bounds) == 16 &&
              offsetof(PolychromeSprite, tile) == 64);
static_assert(sizeof(PathVertex<ScaledPixels>) == 32);

extern template struct Path<Pixels>;
extern template struct Path<ScaledPixels>;

}  // namespace zoda::scene

namespace zoda {
using scene::BatchIterator;
using scene::ContentMask;
using scene::MonochromeSprite;
using scene::PaintSurface;
using scene::Path;
using scene::PathVertex;
using scene::PolychromeSprite;
using scene::Primitive;
using scene::PrimitiveKind;
using scene::Quad;
using scene::Scene;
using scene::SceneBatch;
using scene::SceneLists;
using scene::Shadow;
using scene::SubpixelSprite;
using scene::SurfaceImage;
using scene::TransformationMatrix;
using scene::Underline;
}  // namespace zoda
