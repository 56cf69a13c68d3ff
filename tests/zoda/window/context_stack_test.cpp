// The element context stacks of a window: defaults, scoped pushes, nesting and restoration.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "window_test_support.h"
#include "zoda/element/identity.h"
#include "zoda/inspector/conditional.h"
#include "zoda/style/style.h"
#include "zoda/window/frame/device_pixels.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_window_test {
namespace {

using zoda::Bounds;
using zoda::ElementId;
using zoda::Pixels;
using zoda::Point;
using zoda::px;
using ContentMask = zoda::scene::ContentMask<Pixels>;

Point<Pixels> pt(float x, float y) { return {px(x), px(y)}; }

TEST(ContextStacks, EmptyStacksGiveTheDefaults) {
  TestApp t;
  in_window(t, [](Window& w, App&) {
    EXPECT_EQ(w.element_offset(), pt(0, 0));
    EXPECT_EQ(w.content_mask(), (ContentMask{Bounds<Pixels>{{}, w.viewport_size()}}));
    EXPECT_EQ(w.rem_size(), px(16));
    EXPECT_EQ(w.text_style(), zoda::TextStyle::default_style());
    EXPECT_EQ(w.line_height(), px(26));  // 16 px × 1.618034 = 25.9 → 26
    EXPECT_EQ(w.element_opacity(), 1.0f);
    EXPECT_EQ(w.image_cache(), nullptr);
    EXPECT_TRUE(w.element_id_stack().empty());
    EXPECT_FATAL((void)w.current_view(), "current_view called outside of a view's layout, prepaint or paint");
  });
}

// The window hashes each id once while it stays on the stack; the path it answers must still be
// the one built from the ids alone, also after pops and pushes replaced the top.
TEST(ContextStacks, TheIdPathMatchesAPathBuiltFromTheIds) {
  TestApp t;
  in_window(t, [](Window& w, App&) {
    auto expect_path = [&](std::initializer_list<ElementId> ids) {
      zoda::GlobalElementId expected(std::span(ids.begin(), ids.size()));
      zoda::GlobalElementId path = w.element_id_path();
      EXPECT_EQ(path, expected);
      EXPECT_EQ(path.hash(), expected.hash());
      EXPECT_EQ(path.accessibility_node_id(), expected.accessibility_node_id());
    };
    expect_path({});
    w.push_element_id(ElementId("a"));
    w.push_element_id(ElementId::integer(1));
    expect_path({ElementId("a"), ElementId::integer(1)});
    w.pop_element_id();
    w.push_element_id(ElementId::integer(2));  // a new top after a pop
    w.push_element_id(ElementId("b"));
    expect_path({ElementId("a"), ElementId::integer(2), ElementId("b")});
    w.pop_element_id();
    w.pop_element_id();
    w.pop_element_id();
    w.push_element_id(ElementId("c"));
    expect_path({ElementId("c")});
    w.pop_element_id();
    EXPECT_TRUE(w.element_id_stack().empty());

    // An id pushed with its hash known, and the same path asked for twice over an equal stack
    // (one interned path) or over a stack that differs only in its innermost id.
    w.push_element_id(ElementId("a"));
    w.push_element_id(ElementId("component"), zoda::window::ElementIdHash()(ElementId("component")));
    w.push_element_id(ElementId::integer(1));
    expect_path({ElementId("a"), ElementId("component"), ElementId::integer(1)});
    zoda::GlobalElementId first = w.element_id_path();
    w.pop_element_id();
    w.push_element_id(ElementId::integer(1));
    zoda::GlobalElementId again = w.element_id_path();
    EXPECT_EQ(again, first);
    w.pop_element_id();
    w.push_element_id(ElementId::integer(2));
    expect_path({ElementId("a"), ElementId("component"), ElementId::integer(2)});
    EXPECT_NE(w.element_id_path(), first);
    w.pop_element_id();
    w.pop_element_id();
    w.push_element_id(ElementId("x"));  // not hashed yet when the next one comes with its hash
    w.push_element_id(ElementId("other"), zoda::window::ElementIdHash()(ElementId("other")));
    expect_path({ElementId("a"), ElementId("x"), ElementId("other")});
    w.pop_element_id();
    w.pop_element_id();
    w.pop_element_id();

    // An element's own path pushed again in a later phase: kept when it extends the stack's path,
    // else only its last id counts (a path made over another stack must not leak in).
    const ElementId a("a"), b("b");
    const zoda::GlobalElementId ab(std::vector<ElementId>{a, b}), xb(std::vector<ElementId>{ElementId("x"), b});
    w.push_element_path(zoda::GlobalElementId(std::vector<ElementId>{a}));
    w.push_element_path(ab);
    EXPECT_EQ(w.element_id_path(), ab);
    w.pop_element_id();
    w.push_element_path(xb);
    expect_path({a, b});
    w.pop_element_id();
    w.push_element_id(ElementId("y"));  // not looked up yet when the path comes
    w.push_element_path(xb);
    expect_path({a, ElementId("y"), b});
    w.pop_element_id();
    w.pop_element_id();
    w.pop_element_id();
    EXPECT_TRUE(w.element_id_stack().empty());
  });
}

TEST(ContextStacks, OffsetsAreAbsoluteAndRestored) {
  TestApp t;
  in_window(t, [](Window& w, App&) {
    w.with_element_offset(pt(0, 0), [](Window& w) { EXPECT_TRUE(w.element_offset() == pt(0, 0)); });
    w.with_element_offset(pt(-0.0f, 0), [](Window& w) {
      w.pop_element_offset();  // nothing was pushed: a pop of the empty stack does nothing
      EXPECT_EQ(w.element_offset(), pt(0, 0));
    });
    w.with_element_offset(pt(5, 5), [](Window& w) {
      w.with_element_offset(pt(10, 0), [](Window& w) { EXPECT_EQ(w.element_offset(), pt(15, 5)); });
      EXPECT_EQ(w.element_offset(), pt(5, 5));
      int depth = w.with_absolute_element_offset(pt(1, 2), [](Window& w) {
        EXPECT_EQ(w.element_offset(), pt(1, 2));
        return 7;
      });
      EXPECT_EQ(depth, 7);
    });
    EXPECT_EQ(w.element_offset(), pt(0, 0));
  });
}

TEST(ContextStacks, ContentMasksIntersect) {
  TestApp t;
  in_window(t, [](Window& w, App&) {
    ContentMask outer{{{px(10), px(10)}, {px(100), px(100)}}};
    w.with_content_mask(outer, [&](Window& w) {
      w.with_content_mask(ContentMask{{{px(50), px(0)}, {px(200), px(30)}}}, [](Window& w) {
        EXPECT_EQ(w.content_mask(), (ContentMask{{{px(50), px(10)}, {px(60), px(20)}}}));
      });
      // Disjoint: zero size at the larger origin.
      w.with_content_mask(ContentMask{{{px(300), px(300)}, {px(5), px(5)}}}, [](Window& w) {
        EXPECT_EQ(w.content_mask(), (ContentMask{{{px(300), px(300)}, {px(0), px(0)}}}));
      });
      w.with_content_mask(std::nullopt, [&](Window& w) { EXPECT_EQ(w.content_mask(), outer); });
    });
  });
}

TEST(ContextStacks, OpacityMultipliesAndRestores) {
  TestApp t;
  in_window(t, [](Window& w, App&) {
    w.with_element_opacity(0.5f, [](Window& w) {
      w.with_element_opacity(0.5f, [](Window& w) { EXPECT_EQ(w.element_opacity(), 0.25f); });
      w.with_element_opacity(std::nullopt, [](Window& w) { EXPECT_EQ(w.element_opacity(), 0.5f); });
    });
    EXPECT_EQ(w.element_opacity(), 1.0f);
  });
}

TEST(ContextStacks, LineHeightRoundsHalvesAwayFromZero) {
  struct Case {
    zoda::DefiniteLength line_height;
    zoda::AbsoluteLength font_size;
    float expected;
  };
  const Case cases[] = {
      {zoda::relative(1.5f), px(13), 20},     // 19.5
      {zoda::relative(1.25f), px(13), 16},    // 16.25
      {zoda::relative(1.0f), zoda::rems(2), 32},
      {zoda::rems(1.5f), px(10), 24},         // rem size 16
      {px(17.5f), px(10), 18},
  };
  TestApp t;
  in_window(t, [&](Window& w, App&) {
    for (const Case& c : cases) {
      zoda::TextStyleRefinement refinement;
      refinement.line_height = c.line_height;
      refinement.font_size = c.font_size;
      w.with_text_style(&refinement, [&](Window& w) { EXPECT_EQ(w.line_height(), px(c.expected)); });
    }
    EXPECT_EQ(w.text_style(), zoda::TextStyle::default_style());
  });
}

TEST(ContextStacks, RemSizeOverridesAndViews) {
  TestApp t;
  in_window(t, [](Window& w, App&) {
    w.set_rem_size(px(14));
    w.with_rem_size(px(20), [](Window& w) { EXPECT_EQ(w.rem_size(), px(20)); });
    EXPECT_EQ(w.rem_size(), px(14));
    zoda::EntityId view{3, 1};
    w.with_rendered_view(view, [&](Window& w) { EXPECT_EQ(w.current_view(), view); });
  });
}

TEST(ContextStacks, APopRunsWhenTheCallbackUnwinds) {
  TestApp t;
  in_window(t, [](Window& w, App&) {
    EXPECT_FATAL(w.with_element_offset(pt(3, 4), [](Window&) { zoda::fatal("boom"); }), "boom");
    EXPECT_EQ(w.element_offset(), pt(0, 0));
  });
}

TEST(DevicePixels, SnappingHalvesGoTowardZero) {
  namespace dp = zoda::window::device_pixels;
  const struct {
    float v, scale, expected;
  } cases[] = {{10.25f, 1, 10}, {-10.25f, 1, -10}, {10.3f, 2, 21}, {0.5f, 1, 0}, {0.6f, 1, 1}, {-0.5f, 1, 0}, {1.5f, 1, 1}};
  for (const auto& c : cases) EXPECT_EQ(dp::snap(c.v, c.scale), c.expected) << c.v << " at " << c.scale;
  EXPECT_EQ(dp::hairline(0, 2), 0);
  EXPECT_EQ(dp::hairline(-1, 2), 1);
  EXPECT_EQ(dp::hairline(0.1f, 2), 1);
  EXPECT_EQ(dp::hairline(2, 2), 4);
  Bounds<Pixels> b{{px(0.3f), px(0.3f)}, {px(1), px(1)}};
  zoda::Bounds<zoda::ScaledPixels> outward = dp::scale_outward(b, 1);
  EXPECT_EQ(outward.origin.x.value, 0);
  EXPECT_EQ(outward.size.width.value, 2);
}

// The SSE2 roundings answer what the library does, signed zeros, infinities and NaN included.
TEST(DevicePixels, RoundingMatchesTheLibrary) {
  namespace dp = zoda::window::device_pixels;
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {0.0f, -0.0f, 0.5f, -0.5f, 0.3f, -0.3f, 1.0f, -1.0f, 1.5f, -1.5f, 2.7f, -2.7f,
                          8388607.5f, -8388607.5f, 8388608.0f, -8388609.0f, 3e9f, -3e9f, 1e-40f, -1e-40f,
                          16777216.0f, -16777218.0f, 2147483520.0f, -2147483520.0f, 2147483648.0f, -2147483648.0f,
                          4294967296.0f, -4294967296.0f,
                          inf, -inf, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()};
  auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
  for (float v : values) {
    if (v != v) {  // a NaN comes back as it went in
      EXPECT_EQ(bits(dp::trunc_float(v)), bits(v));
      EXPECT_EQ(bits(dp::floor_float(v)), bits(v));
      EXPECT_EQ(bits(dp::ceil_float(v)), bits(v));
      continue;
    }
    EXPECT_EQ(bits(dp::trunc_float(v)), bits(std::trunc(v))) << v;
    EXPECT_EQ(bits(dp::floor_float(v)), bits(std::floor(v))) << v;
    EXPECT_EQ(bits(dp::ceil_float(v)), bits(std::ceil(v))) << v;
  }
}

// Rectangles and edges rounded four lanes at once answer what rounding each value does.
TEST(DevicePixels, RectanglesRoundAsTheirValues) {
  namespace dp = zoda::window::device_pixels;
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {0.0f, -0.0f, 0.25f, 0.5f, -0.5f, 0.3f, -0.3f, 1.0f, -1.5f, 2.7f, 10.25f, -10.25f,
                          8388607.5f, -8388609.0f, 3e9f, 1e-40f, inf, -inf, std::numeric_limits<float>::quiet_NaN()};
  auto bits = [](zoda::ScaledPixels v) { return std::bit_cast<uint32_t>(v.value); };
  auto same = [&](const Bounds<zoda::ScaledPixels>& a, float x0, float y0, float x1, float y1) {
    float w = dp::number_max(x1, x0) - x0, h = dp::number_max(y1, y0) - y0;
    return bits(a.origin.x) == std::bit_cast<uint32_t>(x0) && bits(a.origin.y) == std::bit_cast<uint32_t>(y0) &&
           bits(a.size.width) == std::bit_cast<uint32_t>(w) && bits(a.size.height) == std::bit_cast<uint32_t>(h);
  };
  // Odd scales too (none, negative, overflowing): the hairline's lanes take shortcuts that
  // hold only because every snapped value of one or less becomes one.
  for (float scale : {1.0f, 2.0f, 1.5f, 0.75f, 0.0f, -2.0f, 1e30f}) {
    for (float a : values) {
      for (float b : values) {
        Bounds<Pixels> r{{px(a), px(b)}, {px(b), px(a)}};
        float right = a + b, bottom = b + a;
        EXPECT_TRUE(same(dp::snap_bounds(r, scale), dp::snap(a, scale), dp::snap(b, scale), dp::snap(right, scale),
                         dp::snap(bottom, scale)))
            << a << ", " << b << " at " << scale;
        EXPECT_TRUE(same(dp::scale_outward(r, scale), dp::floor_float(a * scale), dp::floor_float(b * scale),
                         dp::ceil_float(right * scale), dp::ceil_float(bottom * scale)))
            << a << ", " << b << " at " << scale;
        zoda::Edges<Pixels> edges{px(a), px(b), px(-a), px(-b)};
        zoda::Edges<zoda::ScaledPixels> widths = dp::hairline_edges(edges, scale);
        EXPECT_EQ(bits(widths.top), std::bit_cast<uint32_t>(dp::hairline(a, scale)));
        EXPECT_EQ(bits(widths.right), std::bit_cast<uint32_t>(dp::hairline(b, scale)));
        EXPECT_EQ(bits(widths.bottom), std::bit_cast<uint32_t>(dp::hairline(-a, scale)));
        EXPECT_EQ(bits(widths.left), std::bit_cast<uint32_t>(dp::hairline(-b, scale)));
      }
    }
  }
  // Under a NaN scale every width that is not zero is one device pixel.
  const float nan_scale = std::numeric_limits<float>::quiet_NaN();
  for (float a : values) {
    zoda::Edges<zoda::ScaledPixels> widths = dp::hairline_edges({px(a), px(-a), px(a), px(-a)}, nan_scale);
    EXPECT_EQ(bits(widths.top), std::bit_cast<uint32_t>(dp::hairline(a, nan_scale))) << a;
    EXPECT_EQ(bits(widths.right), std::bit_cast<uint32_t>(dp::hairline(-a, nan_scale))) << a;
  }
}

TEST(ElementIdentity, PathsSkipUnnamedElementsAndTheStackIsRestored) {
  TestApp t;
  in_window(t, [](Window& w, App&) {
    zoda::GlobalElementId a = zoda::element::prepare_element_id(ElementId("A"), w);
    zoda::GlobalElementId b = zoda::element::prepare_element_id(ElementId("B"), w);
    // An unnamed element between B and C pushes nothing.
    zoda::GlobalElementId c = zoda::element::prepare_element_id(ElementId("C"), w);
    EXPECT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0], ElementId("A"));
    EXPECT_EQ(c[1], ElementId("B"));
    EXPECT_EQ(c.back(), ElementId("C"));
    EXPECT_EQ(w.element_id_stack().back(), ElementId("C"));  // its own id on top during its operation
    w.pop_element_id();
    EXPECT_EQ(w.element_id_stack().size(), 2u);
    w.pop_element_id();
    w.pop_element_id();
    EXPECT_TRUE(w.element_id_stack().empty());
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(b.size(), 2u);
  });
}

// A path's copies share its block: each must keep the ids readable after the others are gone,
// whether they were copied, moved or assigned over another path (ids whose payload lives on the
// heap show a block freed too early under the sanitizers).
TEST(ElementIdentity, PathCopiesKeepTheIdsAfterTheOriginalIsGone) {
  const std::string long_name(64, 'n');
  std::vector<ElementId> ids{ElementId(long_name), ElementId::integer(7), ElementId::path("/tmp//a/./b/")};
  const zoda::GlobalElementId reference(ids);
  auto expect_reference = [&](const zoda::GlobalElementId& path) {
    EXPECT_EQ(path, reference);
    EXPECT_EQ(path.hash(), reference.hash());
    EXPECT_EQ(path.accessibility_node_id(), reference.accessibility_node_id());
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[0], ElementId(long_name));
  };

  std::optional<zoda::GlobalElementId> original(std::in_place, ids);
  zoda::GlobalElementId copied(*original);
  zoda::GlobalElementId assigned(std::vector<ElementId>{ElementId("other")});
  assigned = *original;  // the other path's block is released
  zoda::GlobalElementId moved(std::move(*original));
  EXPECT_TRUE(original->empty());
  EXPECT_EQ(*original, zoda::GlobalElementId());  // a moved-from path is the empty one
  original.reset();
  expect_reference(copied);
  expect_reference(assigned);
  expect_reference(moved);

  zoda::GlobalElementId& self = assigned;
  assigned = self;
  expect_reference(assigned);
  zoda::GlobalElementId move_assigned;
  move_assigned = std::move(moved);
  expect_reference(move_assigned);
  copied = zoda::GlobalElementId();
  EXPECT_TRUE(copied.empty());
  expect_reference(assigned);
}

TEST(ElementIdentity, InspectorInstancesCountPerFrame) {
  TestApp t;
  zoda::WindowHandle<Root> handle = open_root_window(t);
  auto location = std::source_location::current();
  auto number = [&](App& app) {
    std::vector<uint64_t> instances;
    (void)app.update_window(handle, [&](zoda::AnyView, Window& w, App&) {
      w.push_element_id(ElementId("A"));
      w.push_element_id(ElementId("B"));
      for (int i = 0; i < 2; ++i) instances.push_back(zoda::element::prepare_inspector_id(location, w).instance_id);
      zoda::inspector::InspectorElementId other = zoda::element::prepare_inspector_id(std::source_location::current(), w);
      instances.push_back(other.instance_id);
      EXPECT_EQ(other.path->global_id.size(), 2u);
      w.pop_element_id();
      instances.push_back(zoda::element::prepare_inspector_id(location, w).instance_id);  // path [A]
      w.pop_element_id();
      (void)w.draw(app);
    });
    return instances;
  };
  EXPECT_EQ(t.update(number), (std::vector<uint64_t>{0, 1, 0, 0}));
  EXPECT_EQ(t.update(number), (std::vector<uint64_t>{0, 1, 0, 0}));  // the next frame starts again
}

}  // namespace
}  // namespace zoda_window_test
