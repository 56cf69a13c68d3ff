/*
 * Checks the text system's caches, font fallback, metrics and missing-glyph queue against a
 * platform that counts its calls. Several tests ask twice and compare the counters, so a cached
 * answer shows as a counter that did not move. Font ids, failed lookups included, are forgotten
 * when add_fonts succeeds, while font metrics stay cached. Each test that needs a text system
 * builds its own Fonts, so counters and caches start afresh.
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "zoda/text_system/font_generation.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_text_system_test {

using zoda::platform::text_system::FontData;
using zoda::platform::text_system::GlyphRenderParams;

TEST(FontRecords, DefaultsEqualityAndHashing) {
  Font inter = font("Inter");
  Font def = Font::default_font();
  EXPECT_EQ(def.family, ".SystemUIFont");
  inter.family = def.family;
  EXPECT_EQ(inter, def);
  Font bold = font("Inter");
  bold.weight = FontWeight::bold();
  EXPECT_NE(bold, font("Inter"));
  Font a = font("Inter"), b = font("Inter");
  a.features = FontFeatures({{"calt", 0}, {"liga", 1}});
  b.features = FontFeatures({{"calt", 0}, {"liga", 1}});
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<Font>()(a), std::hash<Font>()(b));
  Font none = font("Inter"), empty = font("Inter");
  empty.fallbacks = FontFallbacks();
  EXPECT_NE(none, empty);
  // No fallbacks and an empty fallback list are different values, and the hash has to tell them
  // apart too.
  EXPECT_NE(std::hash<Font>()(none), std::hash<Font>()(empty));
}

TEST(TextSystem, FontIdsAreCachedFailuresIncluded) {
  Fonts f;
  Result<FontId> first = f.text_system->font_id(font("Nope"));
  Result<FontId> second = f.text_system->font_id(font("Nope"));
  ASSERT_FALSE(first);
  ASSERT_FALSE(second);
  EXPECT_EQ(first.error(), second.error());
  EXPECT_EQ(first.error().detail(), "could not find font family 'Nope'");
  EXPECT_EQ(f.platform->font_id_calls, 1);
  Font bold = font("Mono");
  bold.weight = FontWeight::bold();
  EXPECT_NE(*f.text_system->font_id(font("Mono")), *f.text_system->font_id(bold));
  // One lookup for the failed family, whose error was cached, then one for each of the two weights
  // of Mono.
  EXPECT_EQ(f.platform->font_id_calls, 3);
}

TEST(TextSystem, ResolveFontFallsBackInStackOrder) {
  Fonts f({"Arial", "Ubuntu"});
  Font wanted = font("Nope");
  wanted.weight = FontWeight::bold();
  wanted.style = FontStyle::Italic;
  wanted.fallbacks = FontFallbacks({"Arial"});
  // The result is plain Ubuntu: the wanted font's own Arial fallback does not decide, the built-in
  // stack has Ubuntu before Arial, and the wanted weight and style are not carried over.
  EXPECT_EQ(f.text_system->resolve_font(wanted), *f.text_system->font_id(font("Ubuntu")));
  Fonts nothing(std::vector<std::string>{});
  EXPECT_FATAL((void)nothing.text_system->resolve_font(font("Nope")),
               "failed to resolve font 'Nope' or any of the fallbacks: .VavMono, .VavSans, Helvetica, Segoe UI, "
               "Ubuntu, Adwaita Sans, Cantarell, Noto Sans, DejaVu Sans, Arial");
}

TEST(TextSystem, AddFontsForgetsIdsAndBumpsGenerationsOnce) {
  Fonts f;
  FontId mono = *f.text_system->font_id(font("Mono"));
  Pixels ascent = f.text_system->ascent(mono, px(10));
  // This failure is cached. The later lookup of the same family succeeds only because add_fonts
  // clears cached failures as well.
  EXPECT_FALSE(f.text_system->font_id(font("Added")));
  uint64_t fonts_before = f.text_system->font_generation()->value;
  uint64_t glyphs_before = f.text_system->missing_glyph_generation();
  int lookups = f.platform->font_id_calls;
  std::vector<FontData> none;
  ASSERT_TRUE(f.text_system->add_fonts(std::move(none)));
  EXPECT_EQ(f.text_system->font_generation()->value, fonts_before + 1);
  EXPECT_EQ(f.text_system->missing_glyph_generation(), glyphs_before + 1);
  (void)f.text_system->font_id(font("Mono"));
  EXPECT_EQ(f.platform->font_id_calls, lookups + 1);
  int metrics = f.platform->font_metrics_calls;
  // mono was obtained before the fonts were added and still works, answered from metrics that
  // add_fonts left cached.
  EXPECT_EQ(f.text_system->ascent(mono, px(10)), ascent);
  EXPECT_EQ(f.platform->font_metrics_calls, metrics);

  std::vector<FontData> added;
  added.push_back(FontData::owned(zoda_test::text_system::font_blob("Added")));
  ASSERT_TRUE(f.text_system->add_fonts(std::move(added)));
  EXPECT_TRUE(f.text_system->font_id(font("Added")));
  static const uint8_t junk[] = {1, 2, 3};
  std::vector<FontData> bad;
  bad.push_back(FontData::from_static(junk));
  uint64_t generation = f.text_system->font_generation()->value;
  EXPECT_FALSE(f.text_system->add_fonts(std::move(bad)));
  EXPECT_EQ(f.text_system->font_generation()->value, generation);
}

TEST(TextSystem, FontNamesSortedByBytesOnce) {
  Fonts f({"b", "Alpha", "alpha", "Alpha"});
  // Byte order puts capitals before small letters, so Alpha precedes alpha, and the repeated name
  // appears once.
  EXPECT_EQ(f.text_system->all_font_names(), (std::vector<std::string>{"Alpha", "alpha", "b"}));
}

TEST(TextSystem, MetricsAndAdvances) {
  Fonts f;
  FontId mono = f.text_system->resolve_font(font("Mono"));
  EXPECT_EQ(f.text_system->ascent(mono, px(10)), px(8));
  EXPECT_EQ(f.text_system->descent(mono, px(10)), px(-2));
  EXPECT_EQ(f.text_system->cap_height(mono, px(10)), px(7));
  EXPECT_EQ(f.text_system->units_per_em(mono), 1000u);
  EXPECT_EQ(f.text_system->bounding_box(mono, px(20)), (Bounds<Pixels>{{px(0), px(-4)}, {px(20), px(20)}}));
  // One platform fetch serves all the getters above. Sizes are scaled from it: an ascent of 0.8 em
  // gives 8 at 10 px.
  EXPECT_EQ(f.platform->font_metrics_calls, 1);
  EXPECT_EQ(*f.text_system->advance(mono, px(20), U'a'), (Size<Pixels>{px(10), px(0)}));
  int advances = f.platform->advance_calls;
  Result<Size<Pixels>> missing = f.text_system->advance(mono, px(20), U'\uE000');
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().detail(), "glyph not found for character '\uE000'");
  // A missing glyph ends the call before any advance is requested.
  EXPECT_EQ(f.platform->advance_calls, advances);
  EXPECT_EQ(f.text_system->layout_width(mono, px(20), U'\U0001F600'), px(20));
  // Run lengths are in bytes: this character takes four in UTF-8.
  EXPECT_EQ(f.platform->last_runs(), (std::vector<FontRun>{{4, mono}}));
}

TEST(TextSystem, RasterBoundsAreCachedUnlessDrawnInTheirOwnColours) {
  Fonts f;
  GlyphRenderParams params;
  params.font_id = f.text_system->resolve_font(font("Mono"));
  params.glyph_id = GlyphId{'a'};
  params.font_size = 20;
  params.scale_factor = 2;
  auto first = f.text_system->raster_bounds(params);
  auto second = f.text_system->raster_bounds(params);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(f.platform->raster_bounds_calls, 1);
  params.is_emoji = 1;
  (void)f.text_system->raster_bounds(params);
  (void)f.text_system->raster_bounds(params);
  // Two requests, two more platform calls. Had the emoji bounds been cached, the changed params
  // would have cost one call and the total would be 2.
  EXPECT_EQ(f.platform->raster_bounds_calls, 3);
}

TEST(TextSystem, MissingGlyphQueueHoldsAThousandAndTwentyFour) {
  Fonts f;
  auto reporter = f.text_system->missing_glyph_reporter();
  for (size_t i = 0; i < TextSystem::kMissingGlyphCapacity; ++i) EXPECT_TRUE(reporter->report({FontId{0}, U'a'}));
  EXPECT_FALSE(reporter->report({FontId{0}, U'b'}));
  EXPECT_EQ(f.text_system->try_receive_missing_glyph(), (QueuedMissingGlyph{FontId{0}, U'a'}));
  f.text_system.reset();  // closes the queue and drains it
  // The receive above freed a slot, so this refusal comes from the closed queue and not from a
  // full one.
  EXPECT_FALSE(reporter->report({FontId{0}, U'c'}));
}

TEST(TextSystem, FontRunVectorsArePooled) {
  Fonts f;
  std::vector<FontRun> runs = f.text_system->take_font_runs();
  // Pushing an element makes the vector allocate, so data() is a real address to compare; an empty
  // vector could give null both times.
  runs.push_back({3, FontId{1}});
  const FontRun* storage = runs.data();
  f.text_system->return_font_runs(std::move(runs));
  std::vector<FontRun> again = f.text_system->take_font_runs();
  EXPECT_TRUE(again.empty());
  EXPECT_EQ(again.data(), storage);
}

}  // namespace zoda_text_system_test
