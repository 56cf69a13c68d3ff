// The Linux text system against named font files (fonts-dejavu-core, fonts-noto-color-emoji): the
// installed fonts are those files alone, so results do not depend on the machine's font set.
#include "zoda_linux/text/text_system.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>
#include <hb-ft.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "tests/app/log_capture.h"
#include "zoda_linux/text/font_match.h"
#include "zoda_linux/text/itemize.h"
#include "zoda_test/expect_fatal.h"

namespace {

using zoda::Font;
using zoda::FontId;
using zoda::FontRun;
using zoda::FontStyle;
using zoda::GlyphId;
using zoda::platform::text_system::FontData;
using zoda::platform::text_system::GlyphRenderParams;
using zoda_linux::text::LinuxTextSystem;

// These strings are built at start-up in the order they stand here, so the folder has to come
// before the paths that are joined to it.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
const std::string kSans = kDejaVu + "DejaVuSans.ttf";
const std::string kSansBold = kDejaVu + "DejaVuSans-Bold.ttf";
const std::string kMono = kDejaVu + "DejaVuSansMono.ttf";
const std::string kEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

// A path that cannot be opened gives an empty vector and no error, so a font missing from the
// machine shows only in what the caller does with the buffer.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The buffers keep the order of the paths, which matters to the tests that register a face twice
// or put a bad buffer in the middle.
std::vector<FontData> font_data(std::initializer_list<std::string> paths) {
  std::vector<FontData> out;
  for (const std::string& p : paths) out.push_back(FontData::owned(read_file(p)));
  return out;
}

// Sets family, weight and style only. Tests that need features or fallbacks set them on the
// returned Font before asking for an id.
Font request(std::string family, float weight = 400, FontStyle style = FontStyle::Normal) {
  Font f = zoda::font(zoda::SharedString(family));
  f.weight = {weight};
  f.style = style;
  return f;
}

// The file's own metrics and glyphs, read with FreeType directly.
struct FileFace {
  // Opens the first face of the file. FreeType's results are not checked here, so the path has to
  // name a readable font: otherwise `face` stays null, and the tests read through it at once.
  explicit FileFace(const std::string& path) {
    FT_Init_FreeType(&library);
    FT_New_Face(library, path.c_str(), 0, &face);
  }
  // The face goes first: closing the library also destroys the faces still open in it, and
  // releasing the face afterwards would touch freed memory.
  ~FileFace() {
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

class LinuxTextSystemTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so no face is loaded when a test begins. That
  // is why tests can expect exact values from font_count().
  LinuxTextSystem fonts{std::vector<std::string>{kSans, kSansBold, kMono, kEmoji}};
};

TEST_F(LinuxTextSystemTest, SubstitutionsResolveThroughFontconfigAndKeepTheRequest) {
  struct Case {
    std::string requested;
    std::string postscript;
  };
  // The last row differs from the installed family name only in letter case, so it checks that
  // family names match without regard to case.
  const Case cases[] = {
      {".SystemUIFont", "DejaVuSans"},     // sans-serif
      {".VavSans", "DejaVuSans"},          // IBM Plex Sans is neither registered nor installed
      {".VavMono", "DejaVuSansMono"},      // nor is Lilex
      {"Vav Plex Mono", "DejaVuSansMono"},
      {"Menlo", "DejaVuSansMono"},         // the theme's code family: monospace
      {"dejavu sans mono", "DejaVuSansMono"},
  };
  for (const Case& c : cases) {
    auto id = fonts.font_id(request(c.requested));
    ASSERT_TRUE(id) << c.requested << ": " << id.error().to_string();
    EXPECT_EQ(fonts.postscript_name(*id), c.postscript) << c.requested;
    // The count is taken after the first request, which may load faces. The same request again
    // must then give the same id and leave the count as it is.
    size_t count = fonts.font_count();
    EXPECT_EQ(fonts.font_id(request(c.requested)), id) << c.requested;
    EXPECT_EQ(fonts.font_count(), count) << "a repeated request loads nothing";
  }
  auto missing = fonts.font_id(request("No Such Family"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().detail(), "no font found");
}

// The first request for a family loads all its installed faces, here regular and bold, and later
// weights choose among them: 300 gets the 400 face, 900 gets the 700 face. Features are part of a
// loaded face's identity, so a request with other features loads the family again.
TEST_F(LinuxTextSystemTest, WeightsShareOneLoadAndFeaturesLoadAgain) {
  auto regular = fonts.font_id(request("DejaVu Sans"));
  ASSERT_TRUE(regular);
  size_t after_first = fonts.font_count();
  EXPECT_EQ(after_first, 2u) << "the family's two installed faces";
  auto bold = fonts.font_id(request("DejaVu Sans", 700));
  auto heavy = fonts.font_id(request("DejaVu Sans", 900));
  auto light = fonts.font_id(request("DejaVu Sans", 300));
  ASSERT_TRUE(bold && heavy && light);
  EXPECT_EQ(fonts.font_count(), after_first);
  EXPECT_EQ(fonts.postscript_name(*regular), "DejaVuSans");
  EXPECT_EQ(fonts.postscript_name(*bold), "DejaVuSans-Bold");
  EXPECT_EQ(*heavy, *bold);
  EXPECT_EQ(*light, *regular);

  Font no_ligatures = request("DejaVu Sans");
  no_ligatures.features = zoda::text_system::FontFeatures({{"liga", 0}});
  auto featured = fonts.font_id(no_ligatures);
  ASSERT_TRUE(featured);
  // Two faces were loaded without features; the request with `liga` off loads both once more, so 2
  // becomes 4 and the regular face has a second id.
  EXPECT_EQ(fonts.font_count(), 2 * after_first);
  EXPECT_NE(*featured, *regular);

  // An OpenType feature tag has four characters and this one has seven. The refusal comes back as
  // an error naming the tag, not as a font without the feature.
  Font bad = request("DejaVu Sans");
  bad.features = zoda::text_system::FontFeatures({{"toolong", 1}});
  auto refused = fonts.font_id(bad);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().detail(), "invalid OpenType feature tag 'toolong'");
}

TEST_F(LinuxTextSystemTest, FacesWithoutMOrWithADuplicateNameAreSkippedWithTheirLogLines) {
  // The capture has to exist before the first request, since the line about the missing 'm' is
  // written when that request tries the face.
  mirvo_test::LogCapture log;
  auto emoji = fonts.font_id(request("Noto Color Emoji"));
  ASSERT_FALSE(emoji);
  EXPECT_EQ(emoji.error().detail(), "no font found");
  EXPECT_EQ(log.count("font 'Noto Color Emoji' has no 'm' character and was not loaded"), 1u);
  size_t count = fonts.font_count();
  // A different weight is a new request for the same family. That the log line still counts once
  // below shows the empty result is remembered for the family and the file is not tried again.
  EXPECT_FALSE(fonts.font_id(request("Noto Color Emoji", 700)));
  EXPECT_EQ(fonts.font_count(), count) << "the empty family list is kept";
  EXPECT_EQ(log.count("has no 'm' character"), 1u);

  // The same bytes are registered twice. The first face is kept and the second is dropped for its
  // repeated PostScript name, with one log line; the family still resolves.
  ASSERT_TRUE(fonts.add_fonts(font_data({kMono, kMono})));
  auto mono = fonts.font_id(request("DejaVu Sans Mono"));
  ASSERT_TRUE(mono);
  EXPECT_EQ(log.count("skipping duplicate font DejaVu Sans Mono with PostScript name DejaVuSansMono in family "
                      "DejaVu Sans Mono"),
            1u);
}

TEST_F(LinuxTextSystemTest, MemoryFontsComeBeforeInstalledOnes) {
  ASSERT_TRUE(fonts.add_fonts(font_data({kSansBold})));
  // The registered family holds only the bold face: a regular request gets it.
  auto id = fonts.font_id(request("DejaVu Sans"));
  ASSERT_TRUE(id);
  EXPECT_EQ(fonts.postscript_name(*id), "DejaVuSans-Bold");
  // One face, not three: once a family is registered from memory, the two installed faces of the
  // same name are not loaded beside it.
  EXPECT_EQ(fonts.font_count(), 1u);
}

TEST_F(LinuxTextSystemTest, AddFontsStopsAtTheFirstUnreadableBufferAndKeepsTheOnesBefore) {
  std::vector<FontData> data = font_data({kMono});
  data.push_back(FontData::owned({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}));
  // This buffer is a good font, but it comes after the bad one and so is never registered. The
  // count of two DejaVu Sans names below would be three if add_fonts skipped the bad buffer and
  // went on.
  data.push_back(FontData::owned(read_file(kSans)));
  auto added = fonts.add_fonts(std::move(data));
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().code(), zoda::Errc::font);
  // The list has one entry for each face, with repeated family names kept and registered fonts
  // after the installed ones; the counts and the look at the last name both depend on that.
  std::vector<std::string> names = fonts.all_font_names();
  // Installed: two DejaVu Sans faces, one mono, one emoji; then the one registered buffer.
  EXPECT_EQ(std::count(names.begin(), names.end(), "DejaVu Sans"), 2);
  EXPECT_EQ(std::count(names.begin(), names.end(), "DejaVu Sans Mono"), 2);
  EXPECT_EQ(names.back(), "DejaVu Sans Mono");
  // An empty list has nothing that can fail and counts as success.
  EXPECT_TRUE(fonts.add_fonts({}));
}

// Everything compared here is in the font's own design units, before any scaling to a size, so the
// values must match the file exactly.
TEST_F(LinuxTextSystemTest, MetricsAdvancesAndGlyphsAreTheFilesOwn) {
  FileFace file(kMono);
  auto id = fonts.font_id(request("DejaVu Sans Mono"));
  ASSERT_TRUE(id);
  auto metrics = fonts.font_metrics(*id);
  EXPECT_EQ(metrics.units_per_em, file.face->units_per_EM);
  EXPECT_EQ(metrics.ascent, file.face->ascender);
  EXPECT_EQ(metrics.descent, file.face->descender);
  EXPECT_EQ(metrics.underline_position, file.face->underline_position);
  EXPECT_GT(metrics.cap_height, 0);
  EXPECT_GT(metrics.x_height, 0);
  EXPECT_LT(metrics.x_height, metrics.cap_height);

  auto m = fonts.glyph_for_char(*id, 'm');
  ASSERT_TRUE(m);
  EXPECT_EQ(m->value, FT_Get_Char_Index(file.face, 'm'));
  // The lookup covers this one font and does no fallback: DejaVu Sans Mono lacks the grinning
  // face, so there is no glyph even though two other installed files have one.
  EXPECT_FALSE(fonts.glyph_for_char(*id, U'\U0001F600'));
  // Without scaling FreeType leaves the advance and the glyph box in design units, the unit the
  // text system reports. The values sit in the face's single glyph slot and hold until the next
  // load on that face.
  FT_Load_Glyph(file.face, m->value, FT_LOAD_NO_SCALE);
  auto advance = fonts.advance(*id, *m);
  ASSERT_TRUE(advance);
  EXPECT_EQ(advance->width, float(file.face->glyph->advance.x));
  auto box = fonts.typographic_bounds(*id, *m);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->origin.x, float(file.face->glyph->metrics.horiBearingX));
  EXPECT_EQ(box->size.width, float(file.face->glyph->metrics.width));
  // The bounds have y pointing up and their origin at the bottom of the box, so origin plus height
  // is the top edge, which is what horiBearingY measures from the baseline.
  EXPECT_EQ(box->origin.y + box->size.height, float(file.face->glyph->metrics.horiBearingY));
  // A glyph id far past the end of the font is an ordinary failure the caller can test for. A font
  // id this text system never gave out, as below, is a programming error and fatal.
  EXPECT_FALSE(fonts.advance(*id, GlyphId{1u << 30}));
  EXPECT_FALSE(fonts.typographic_bounds(*id, GlyphId{1u << 30}));
  EXPECT_FATAL((void)fonts.font_metrics(FontId{999}), "font id was not issued by this text system");
}

TEST(FontMatch, ChoosesStretchThenStyleThenWeightAsCssDoes) {
  using zoda_linux::text::font_match::best_match;
  using P = zoda_linux::text::font_match::FaceProperties;
  // `chosen` is an index into `faces`, not a face; an empty list has no answer and gives nullopt.
  struct Case {
    std::vector<P> faces;
    P query;
    std::optional<size_t> chosen;
  };
  // The fields are stretch, style and weight, with 1 as the normal width.
  const P regular{1, FontStyle::Normal, 400}, bold{1, FontStyle::Normal, 700}, light{1, FontStyle::Normal, 300},
      medium{1, FontStyle::Normal, 500}, italic{1, FontStyle::Italic, 400}, oblique{1, FontStyle::Oblique, 400},
      condensed{0.875f, FontStyle::Normal, 400}, expanded{1.125f, FontStyle::Normal, 400};
  // Each property narrows the list before the next is looked at. In the last row the query is
  // width 1.125 and italic: the expanded face matches the width exactly, so the italic face of
  // width 1 is gone before style counts, and index 0 wins although it is upright.
  const Case cases[] = {
      {{}, regular, std::nullopt},
      {{bold, regular}, regular, 1},
      {{light, bold}, {1, FontStyle::Normal, 450}, 0},     // 400-500: lighter before heavier
      {{light, medium, bold}, regular, 1},                 // 400: up to 500 first
      {{regular, bold}, {1, FontStyle::Normal, 600}, 1},   // above 500: heavier first
      {{regular, bold}, {1, FontStyle::Normal, 800}, 1},   // none heavier: the nearest lighter
      {{light, bold}, {1, FontStyle::Normal, 350}, 0},     // below 400: lighter first
      {{regular, oblique, italic}, italic, 2},
      {{regular, oblique}, italic, 1},                     // italic falls back to oblique
      {{regular, italic}, oblique, 1},
      {{italic, regular}, regular, 1},
      {{italic, bold}, regular, 1},                        // style before weight
      {{condensed, expanded}, regular, 0},                 // normal width: narrower first
      {{condensed, expanded}, {1.25f, FontStyle::Normal, 400}, 1},
      {{expanded, italic}, {1.125f, FontStyle::Italic, 400}, 0},  // stretch before style
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(best_match(cases[i].faces, cases[i].query), cases[i].chosen) << "case " << i;
}

// --- shaping

std::vector<size_t> indices(const zoda::text_system::LineLayout& line) {
  // Flattens the runs, so this shows the order of the glyphs but not where one run ends and the
  // next begins. Tests that care about the split look at `runs` themselves.
  std::vector<size_t> out;
  for (const auto& run : line.runs)
    for (const auto& g : run.glyphs) out.push_back(g.index);
  return out;
}

TEST_F(LinuxTextSystemTest, GlyphIndicesAreByteOffsetsInEveryDirection) {
  FontId sans = *fonts.font_id(request("DejaVu Sans"));
  struct Case {
    std::string text;
    std::vector<size_t> indices;
  };
  // Offsets count UTF-8 bytes. The emoji takes four, so the 'b' after it is at 1 + 4 = 5; the
  // Hebrew letters take two each, and the last one, at byte 6, is drawn leftmost and comes first.
  const Case cases[] = {
      {"Hello", {0, 1, 2, 3, 4}},
      {"a\U0001F600b", {0, 1, 5}},
      {"\u05e9\u05dc\u05d5\u05dd", {6, 4, 2, 0}},  // Hebrew: glyphs in visual order
      {"", {}},
  };
  for (const Case& c : cases) {
    FontRun run{c.text.size(), sans};
    auto line = fonts.layout_line(c.text, zoda::Pixels(14), {&run, 1});
    EXPECT_EQ(indices(line), c.indices) << c.text;
    // The length is that of the text in bytes, whatever the number of glyphs.
    EXPECT_EQ(line.len, c.text.size());
  }
  FontRun run{5, sans};
  auto hello = fonts.layout_line("Hello", zoda::Pixels(14), {&run, 1});
  // A running pen position in float. It is compared exactly with each glyph's x, so the advances
  // must be scaled and added one by one, as here; summing first and scaling once could round
  // differently.
  float x = 0;
  for (const auto& g : hello.runs[0].glyphs) {
    EXPECT_EQ(g.position.x.value, x);
    EXPECT_FALSE(g.is_emoji);
    // DejaVu Sans has 2048 units to the em, so an advance of 1024 units would be 7 pixels at size
    // 14.
    x += fonts.advance(sans, g.id)->width * 14 / 2048;
  }
  EXPECT_NEAR(hello.width.value, x, 1e-3);
}

TEST_F(LinuxTextSystemTest, FallbackFontsGetAnIdOnFirstUseAndKeepIt) {
  // The information sign is text by default: fontconfig's list for the mono font gives DejaVu
  // Sans. A requested fallback family comes before that list.
  struct Case {
    std::optional<zoda::text_system::FontFallbacks> fallbacks;
    std::string character;
    std::string postscript;
    bool emoji;
  };
  const Case cases[] = {
      {std::nullopt, "\u2139", "DejaVuSans", false},
      {zoda::text_system::FontFallbacks({"Noto Color Emoji"}), "\U0001F600", "NotoColorEmoji", true},
  };
  for (const Case& c : cases) {
    Font font = request("DejaVu Sans Mono");
    font.fallbacks = c.fallbacks;
    FontId mono = *fonts.font_id(font);
    // The text before the tested character is seven bytes long, which is why its glyph must have
    // index 7 below. The "!" after it shows that the line returns to the requested font.
    std::string text = "emoji: " + c.character + "!";
    FontRun run{text.size(), mono};
    // Taken after the main font is loaded, so the single face added by the layout is the fallback
    // itself.
    size_t before = fonts.font_count();
    auto first = fonts.layout_line(text, zoda::Pixels(14), {&run, 1});
    // The text before, the fallback character and the "!" each form a run. This must hold before
    // runs[1] and runs[2] are read.
    ASSERT_EQ(first.runs.size(), 3u) << c.postscript;
    FontId fallback = first.runs[1].font_id;
    EXPECT_EQ(fonts.font_count(), before + 1);
    EXPECT_EQ(fonts.postscript_name(fallback), c.postscript);
    EXPECT_EQ(fonts.is_color_font(fallback), c.emoji);
    ASSERT_EQ(first.runs[1].glyphs.size(), 1u);
    EXPECT_EQ(first.runs[1].glyphs[0].is_emoji, c.emoji);
    EXPECT_EQ(first.runs[1].glyphs[0].index, 7u);
    EXPECT_EQ(first.runs[2].font_id, mono);

    // The other size makes this a different layout, yet the fallback must come back under the id
    // it had, with nothing loaded: ids belong to faces, not to sizes.
    auto again = fonts.layout_line(text, zoda::Pixels(20), {&run, 1});
    EXPECT_EQ(again.runs[1].font_id, fallback);
    EXPECT_EQ(fonts.font_count(), before + 1);
  }
}

// A character whose default presentation is emoji is drawn from the colour font even where a
// plain font (the text's own, or one fontconfig sorts first) has it; variation selector 15 asks
// for the text form and 16 for the emoji form. Without a colour font nothing is lost.
TEST_F(LinuxTextSystemTest, EmojiPresentationChoosesTheColourFont) {
  FontId mono = *fonts.font_id(request("DejaVu Sans Mono"));
  struct Case {
    const char* what;
    std::string text;
    std::string postscript;  // of the font that draws it all
  };
  const Case cases[] = {
      {"grinning face, which DejaVu Sans has too", "\U0001F600", "NotoColorEmoji"},
      {"grinning face as text", "\U0001F600\uFE0E", "DejaVuSans"},
      {"rocket, which no plain font has, as text", "\U0001F680\uFE0E", "NotoColorEmoji"},
      {"hot beverage, which the mono font has", "\u2615", "NotoColorEmoji"},
      {"hot beverage as text", "\u2615\uFE0E", "DejaVuSansMono"},
      {"smiling face, text by default", "\u263A", "DejaVuSansMono"},
      {"smiling face as emoji", "\u263A\uFE0F", "NotoColorEmoji"},
      {"keycap", "1\uFE0F\u20E3", "NotoColorEmoji"},
      {"thumbs up with a skin tone", "\U0001F44D\U0001F3FD", "NotoColorEmoji"},
  };
  for (const Case& c : cases) {
    FontRun run{c.text.size(), mono};
    auto line = fonts.layout_line(c.text, zoda::Pixels(14), {&run, 1});
    // One run means that the variation selector, keycap mark or skin tone stayed with its base
    // character and was not sent to a font of its own.
    ASSERT_EQ(line.runs.size(), 1u) << c.what;
    EXPECT_EQ(fonts.postscript_name(line.runs[0].font_id), c.postscript) << c.what;
    bool color = c.postscript == "NotoColorEmoji";
    for (const auto& g : line.runs[0].glyphs) EXPECT_EQ(g.is_emoji, color) << c.what;
  }

  // Among text, each character in its own presentation.
  std::string text = "a\U0001F600\U0001F600\uFE0Eb";
  FontRun run{text.size(), mono};
  auto line = fonts.layout_line(text, zoda::Pixels(14), {&run, 1});
  std::vector<std::string> names;
  for (const auto& r : line.runs) names.push_back(fonts.postscript_name(r.font_id));
  // The letters stay in the mono font. The first face has no selector and goes to the colour font.
  // The second carries selector 15, and since the mono font lacks that character, it goes to
  // DejaVu Sans. No two neighbours share a font, so there are four runs.
  EXPECT_EQ(names, (std::vector<std::string>{"DejaVuSansMono", "NotoColorEmoji", "DejaVuSans", "DejaVuSansMono"}));

  // A second text system without the emoji file: the wish for a colour font must give way to a
  // plain fallback, not end in a missing glyph.
  LinuxTextSystem plain{std::vector<std::string>{kSans, kMono}};
  FontId plain_mono = *plain.font_id(request("DejaVu Sans Mono"));
  std::string face = "\U0001F600";
  FontRun face_run{face.size(), plain_mono};
  auto shown = plain.layout_line(face, zoda::Pixels(14), {&face_run, 1});
  ASSERT_EQ(shown.runs.size(), 1u);
  EXPECT_EQ(plain.postscript_name(shown.runs[0].font_id), "DejaVuSans") << "no colour font: the plain one";
}

// A base with a mark its font lacks goes whole to a fallback that draws both, which places the
// mark over the base: never a spacing box beside it. Marks the font has stay in it.
TEST_F(LinuxTextSystemTest, ABaseWithAMarkItsFontLacksIsDrawnWholeByAFontWithBoth) {
  ASSERT_TRUE(fonts.add_fonts(font_data({"/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Medium.ttf"})));
  // Asks for weight 500 because the registered file is the Medium face. This font must stay the
  // one for the letters around each cluster.
  FontId jetbrains = *fonts.font_id(request("JetBrains Mono", 500));
  struct Case {
    const char* what;
    std::string cluster;
    bool falls_back;
  };
  const Case cases[] = {
      {"o, low line, acute: the low line is not in JetBrains Mono", "o\u0332\u0301", true},
      {"e and acute", "e\u0301", false},
      {"a, ring above, dot below", "a\u030A\u0323", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cluster stands between two plain letters, so it covers bytes 1 to its own length. For
    // "o" with two marks of two bytes each that is bytes 1 to 5, with "y" at 6.
    const std::string text = "x" + c.cluster + "y";
    FontRun run{text.size(), jetbrains};
    auto line = fonts.layout_line(text, zoda::Pixels(14), {&run, 1});
    size_t glyphs = 0;
    for (const auto& r : line.runs) {
      for (const auto& g : r.glyphs) {
        // Glyph 0 is what a font draws for a character it does not have, usually an empty box.
        EXPECT_NE(g.id.value, 0u) << "a box at byte " << g.index;
        const bool in_cluster = g.index >= 1 && g.index <= c.cluster.size();
        // Checked for each glyph of the cluster, the base included: a fallback that took only the
        // mark and left the "o" in JetBrains Mono would fail here.
        if (in_cluster) EXPECT_EQ(r.font_id == jetbrains, !c.falls_back) << fonts.postscript_name(r.font_id);
        ++glyphs;
      }
    }
    // A base and its marks may be composed into one glyph, so the least a line can have is three:
    // "x", the cluster and "y".
    EXPECT_GE(glyphs, 3u);
    ASSERT_FALSE(line.runs.empty());
    // Only the cluster may move to the fallback; the letters on either side keep the requested
    // font.
    EXPECT_EQ(line.runs.front().font_id, jetbrains);
    EXPECT_EQ(line.runs.back().font_id, jetbrains);
  }
}

TEST_F(LinuxTextSystemTest, RunsOfOneFontMergeAndLineMetricsComeFromTheRunFonts) {
  FontId mono = *fonts.font_id(request("DejaVu Sans Mono"));
  FontId bold = *fonts.font_id(request("DejaVu Sans", 700));
  // Two runs that name the same font, as a caller might pass for text that differs only in colour.
  // They are shaped as one, with indices running on through the join.
  const FontRun two_of_one[] = {{3, mono}, {3, mono}};
  auto merged = fonts.layout_line("abcdef", zoda::Pixels(14), two_of_one);
  ASSERT_EQ(merged.runs.size(), 1u);
  EXPECT_EQ(indices(merged), (std::vector<size_t>{0, 1, 2, 3, 4, 5}));

  FileFace mono_file(kMono), bold_file(kSansBold);
  auto line = fonts.layout_line("abcdef", zoda::Pixels(14), two_of_one);
  EXPECT_FLOAT_EQ(line.ascent.value, mono_file.face->ascender * 14.0f / mono_file.face->units_per_EM);
  // FreeType gives the descender as a negative height below the baseline, while the line reports
  // descent as a positive distance, hence the sign.
  EXPECT_FLOAT_EQ(line.descent.value, -mono_file.face->descender * 14.0f / mono_file.face->units_per_EM);
  const FontRun mixed[] = {{3, mono}, {3, bold}};
  auto both = fonts.layout_line("abcdef", zoda::Pixels(14), mixed);
  ASSERT_EQ(both.runs.size(), 2u);
  float bold_ascent = bold_file.face->ascender * 14.0f / bold_file.face->units_per_EM;
  // A line with several fonts takes the largest ascent among them, so that the tallest run fits.
  EXPECT_FLOAT_EQ(both.ascent.value, std::max(line.ascent.value, bold_ascent));
  EXPECT_FLOAT_EQ(both.font_size.value, 14);

  // Seven bytes against a text of six.
  const FontRun past_end[] = {{7, mono}};
  EXPECT_FATAL((void)fonts.layout_line("abcdef", zoda::Pixels(14), past_end), "font runs reach past the end of the text");
  // The accented letter takes bytes 1 and 2, so a run that ends at 2 would cut it in half.
  const FontRun mid_character[] = {{2, mono}, {2, mono}};
  EXPECT_FATAL((void)fonts.layout_line("a\u00e9b", zoda::Pixels(14), mid_character),
               "font runs must end on character boundaries");
  // Only the first run is passed, covering three of the six bytes. The rest gets no glyphs and is
  // no error, and the line's length still counts the whole text.
  auto short_runs = fonts.layout_line("abcdef", zoda::Pixels(14), std::span(two_of_one, 1));
  EXPECT_EQ(indices(short_runs), (std::vector<size_t>{0, 1, 2})) << "bytes past the runs are not shaped";
  EXPECT_EQ(short_runs.len, 6u);
}

// --- mixed scripts and directions

TEST(Itemize, PiecesOfOneScriptAndLevelComeInVisualOrder) {
  using zoda_linux::text::TextItem;
  // `needs` is the expected answer of needs_itemizing, and `items` holds byte ranges from left to
  // right as drawn, not in the order of the text.
  struct Case {
    const char* what;
    std::string text;
    bool needs;
    std::vector<TextItem> items;
  };
  // In "Latin inside right-to-left text" the Hebrew word and the space take bytes 0 to 9 and "abc"
  // takes 9 to 12. The line begins with Hebrew and so reads from the right, which puts the Latin
  // piece leftmost and first in the list. Each row with `needs` false gives at most one item, left
  // to right; the lone mark gives one item too, but a right-to-left one.
  const Case cases[] = {
      {"empty", "", false, {}},
      {"Latin", "Hello, world", false, {{0, 12, USCRIPT_LATIN, false}}},
      {"Latin with accents and symbols", "Gr\u00fc\u00dfe \u2192 caf\u00e9 \u2500\u2500", false,
       {{0, 24, USCRIPT_LATIN, false}}},
      {"only common characters", "12:30 \u2192 [#] \u2014 42%", false, {{0, 21, USCRIPT_COMMON, false}}},
      {"one complex script", "\u0915\u093f \u0915", false, {{0, 10, USCRIPT_DEVANAGARI, false}}},
      // Spaces keep the script of the word before them, and their own direction.
      {"Hebrew between Latin words", "abc \u05e9\u05dc\u05d5\u05dd def", true,
       {{0, 4, USCRIPT_LATIN, false}, {4, 12, USCRIPT_HEBREW, true}, {12, 16, USCRIPT_LATIN, false}}},
      {"Latin inside right-to-left text", "\u05e9\u05dc\u05d5\u05dd abc", true,
       {{9, 12, USCRIPT_LATIN, false}, {0, 9, USCRIPT_HEBREW, true}}},
      // Digits stay left to right inside right-to-left text and take the script of their line.
      {"digits in Hebrew", "\u05e9\u05dc\u05d5\u05dd 123", true,
       {{9, 12, USCRIPT_HEBREW, false}, {0, 9, USCRIPT_HEBREW, true}}},
      {"two right-to-left scripts", "\u05e9\u05dc\u05d5\u05dd \u0628\u064a\u062a", true,
       {{9, 15, USCRIPT_ARABIC, true}, {0, 9, USCRIPT_HEBREW, true}}},
      {"Latin and Devanagari", "abc \u0915\u093f def", true,
       {{0, 4, USCRIPT_LATIN, false}, {4, 11, USCRIPT_DEVANAGARI, false}, {11, 14, USCRIPT_LATIN, false}}},
      {"a mark takes its base's script", "\u0301a\u0915\u0301", true,
       {{0, 3, USCRIPT_LATIN, false}, {3, 8, USCRIPT_DEVANAGARI, false}}},
      {"a mark alone", "\u200f\u0301", true, {{0, 5, USCRIPT_COMMON, true}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zoda_linux::text::needs_itemizing(c.text), c.needs) << c.what;
    std::vector<TextItem> items = zoda_linux::text::itemize_line(c.text);
    // The sizes must agree before the loop reads both lists by the same index.
    ASSERT_EQ(items.size(), c.items.size()) << c.what;
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].start, c.items[i].start) << c.what << ", item " << i;
      EXPECT_EQ(items[i].end, c.items[i].end) << c.what << ", item " << i;
      EXPECT_EQ(items[i].script, c.items[i].script) << c.what << ", item " << i;
      EXPECT_EQ(items[i].rtl, c.items[i].rtl) << c.what << ", item " << i;
    }
  }
}

// Every glyph's x, in the order of the line.
std::vector<float> xs(const zoda::text_system::LineLayout& line) {
  std::vector<float> out;
  for (const auto& run : line.runs)
    for (const auto& g : run.glyphs) out.push_back(g.position.x.value);
  return out;
}

// Right-to-left words come out right to left among left-to-right ones, in the fonts that draw
// them, each glyph with the byte offset of its own character, x rising along the line.
TEST_F(LinuxTextSystemTest, MixedDirectionsComeOutInVisualOrder) {
  FontId sans = *fonts.font_id(request("DejaVu Sans"));
  FontId bold = *fonts.font_id(request("DejaVu Sans", 700));
  FontId mono = *fonts.font_id(request("DejaVu Sans Mono"));  // no Hebrew: DejaVu Sans draws it
  struct Case {
    const char* what;
    std::string text;
    std::vector<FontRun> runs;
    // The outer list also fixes where runs split: a row with one inner list expects the whole line
    // in a single run although its direction changes inside.
    std::vector<std::vector<size_t>> indices;  // per shaped run
  };
  const std::string hebrew = "\u05e9\u05dc\u05d5\u05dd";  // four letters of two bytes
  // In the first row "abc " takes bytes 0 to 4 and the Hebrew word 4 to 12. Its letters start at
  // 4, 6, 8 and 10 and are drawn in reverse, so the indices go 3, 10, 8, 6, 4, 12. When a line
  // starts with Hebrew, the space at byte 8 lies between the two words on screen and so comes
  // after the Latin letters.
  const Case cases[] = {
      {"Hebrew between Latin words", "abc " + hebrew + " def", {{16, sans}}, {{0, 1, 2, 3, 10, 8, 6, 4, 12, 13, 14, 15}}},
      {"Latin after Hebrew", hebrew + " abc", {{12, sans}}, {{9, 10, 11, 8, 6, 4, 2, 0}}},
      {"digits after Hebrew", hebrew + " 123", {{12, sans}}, {{9, 10, 11, 8, 6, 4, 2, 0}}},
      {"Hebrew in a fallback font", "abc " + hebrew + " def", {{16, mono}},
       {{0, 1, 2, 3}, {10, 8, 6, 4}, {12, 13, 14, 15}}},
      {"a Hebrew word in two fonts: its end is drawn first", hebrew, {{4, sans}, {4, bold}}, {{6, 4}, {2, 0}}},
      {"brackets around Hebrew", "a (" + hebrew + ") b", {{14, sans}}, {{0, 1, 2, 9, 7, 5, 3, 11, 12, 13}}},
  };
  for (const Case& c : cases) {
    auto line = fonts.layout_line(c.text, zoda::Pixels(14), c.runs);
    std::vector<std::vector<size_t>> got;
    for (const auto& run : line.runs) {
      got.emplace_back();
      for (const auto& g : run.glyphs) {
        got.back().push_back(g.index);
        EXPECT_NE(g.id.value, 0u) << c.what << ": a glyph the font lacks";
      }
    }
    EXPECT_EQ(got, c.indices) << c.what;
    std::vector<float> x = xs(line);
    // Strictly rising, so no two glyphs sit on the same spot: the pen moves on along the screen
    // even where the byte offsets run backwards.
    for (size_t i = 1; i < x.size(); ++i) EXPECT_LT(x[i - 1], x[i]) << c.what << ", glyph " << i;
    // The last glyph has an advance of its own, so the line must end to the right of where that
    // glyph starts.
    EXPECT_GT(line.width.value, x.back()) << c.what;
  }
  // Names the font of each run in drawing order. The indices above show where the line was split,
  // but not which font drew each part.
  auto fonts_of = [&](const std::string& text, std::vector<FontRun> runs) {
    std::vector<std::string> names;
    for (const auto& r : fonts.layout_line(text, zoda::Pixels(14), runs).runs)
      names.push_back(fonts.postscript_name(r.font_id));
    return names;
  };
  EXPECT_EQ(fonts_of("abc " + hebrew + " def", {{16, mono}}),
            (std::vector<std::string>{"DejaVuSansMono", "DejaVuSans", "DejaVuSansMono"}));
  // The bold font covers bytes 4 to 8, the end of the word. Read from the right, that end is
  // leftmost, so the bold run comes first.
  EXPECT_EQ(fonts_of(hebrew, {{4, sans}, {4, bold}}), (std::vector<std::string>{"DejaVuSans-Bold", "DejaVuSans"}));
}

// Arabic letters among Latin ones are shaped as Arabic: joined forms, not the isolated ones the
// character map gives, placed right to left.
TEST_F(LinuxTextSystemTest, ArabicAmongLatinIsJoined) {
  FontId sans = *fonts.font_id(request("DejaVu Sans"));
  const std::string text = "abc \u0628\u064a\u062a";  // beh, yeh, teh: initial, medial, final
  FontRun run{text.size(), sans};
  auto line = fonts.layout_line(text, zoda::Pixels(14), {&run, 1});
  ASSERT_EQ(line.runs.size(), 1u);
  // The three letters take two bytes each from byte 4, so they start at 4, 6 and 8 and come out as
  // 8, 6, 4.
  EXPECT_EQ(indices(line), (std::vector<size_t>{0, 1, 2, 3, 8, 6, 4}));
  const auto& glyphs = line.runs[0].glyphs;
  ASSERT_EQ(glyphs.size(), 7u);
  const char32_t letters[] = {U'\u062a', U'\u064a', U'\u0628'};  // in visual order
  // The character map knows only the isolated form of a letter. The Arabic glyphs begin at
  // position 4, after "abc" and the space, and each must differ from that form.
  for (size_t i = 0; i < 3; ++i) {
    auto isolated = fonts.glyph_for_char(sans, letters[i]);
    ASSERT_TRUE(isolated);
    EXPECT_NE(glyphs[4 + i].id, *isolated) << "letter " << i << " keeps its isolated form";
  }
}

// A line of one script running left to right is shaped exactly as HarfBuzz shapes it in one
// buffer with its guessed script and direction.
TEST_F(LinuxTextSystemTest, OneScriptLeftToRightIsShapedAsOneBuffer) {
  hb_blob_t* blob = hb_blob_create_from_file(kSans.c_str());
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  unsigned upem = hb_face_get_upem(face);
  // With the scale set to the units per em, HarfBuzz reports positions in design units. The loop
  // turns them into pixels in float, so no rounding to whole units of another scale gets in
  // between.
  hb_font_set_scale(font, int(upem), int(upem));
  FontId sans = *fonts.font_id(request("DejaVu Sans"));
  const std::string lines[] = {
      "AVA Wave, To \u201cfi\u201d ffl 1/2",
      "Gr\u00fc\u00dfe, na\u00efve caf\u00e9 e\u0301",
      "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440",
      "12:30 \u2192 [#] \u2014 42%",
      "",
  };
  for (const std::string& text : lines) {
    hb_buffer_t* buffer = hb_buffer_create();
    // Text added this way gets its byte offsets as cluster values, which makes them directly
    // comparable with the glyph indices of the line.
    hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, int(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);

    FontRun run{text.size(), sans};
    auto line = fonts.layout_line(text, zoda::Pixels(14), {&run, 1});
    // An empty line has no run at all, so the next line must not read runs[0] for it.
    ASSERT_EQ(line.runs.size(), text.empty() ? 0u : 1u) << text;
    const auto glyphs = text.empty() ? std::vector<zoda::text_system::PositionedGlyph>{} : line.runs[0].glyphs;
    ASSERT_EQ(glyphs.size(), count) << text;
    float scale = 14.0f / float(upem), x = 0;
    for (unsigned i = 0; i < count; ++i) {
      // After shaping, the `codepoint` field no longer holds a character but the glyph id.
      EXPECT_EQ(glyphs[i].id.value, infos[i].codepoint) << text << ", glyph " << i;
      EXPECT_EQ(glyphs[i].index, infos[i].cluster) << text << ", glyph " << i;
      // Exact comparison in float: the pen is advanced by scaled values one glyph at a time, and
      // the offset is added to it without changing the pen.
      EXPECT_EQ(glyphs[i].position.x.value, x + float(positions[i].x_offset) * scale) << text << ", glyph " << i;
      // HarfBuzz measures y upwards and the line measures it downwards.
      EXPECT_EQ(glyphs[i].position.y.value, -float(positions[i].y_offset) * scale) << text << ", glyph " << i;
      EXPECT_EQ(glyphs[i].advance.value, float(positions[i].x_advance) * scale) << text << ", glyph " << i;
      EXPECT_EQ(glyphs[i].unsafe_to_break, (hb_glyph_info_get_glyph_flags(&infos[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0)
          << text << ", glyph " << i;
      x += float(positions[i].x_advance) * scale;
    }
    EXPECT_EQ(line.width.value, x) << text;
    hb_buffer_destroy(buffer);
  }
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
}

// What a wrapped row relies on: a line cut where no glyph is marked unsafe shapes, piece by
// piece, to the line's own glyphs and advances; cuts that kerning or a ligature spans are marked.
// A line shaped in script and direction runs marks every cut.
TEST_F(LinuxTextSystemTest, CutsNotMarkedUnsafeShapeToTheLinesGlyphs) {
  FontId sans = *fonts.font_id(request("DejaVu Sans"));
  // Shapes a piece of text on its own in DejaVu Sans. An empty piece gets no runs.
  auto shaped = [&](std::string_view text) {
    FontRun run{text.size(), sans};
    return fonts.layout_line(text, zoda::Pixels(14), text.empty() ? std::span<const FontRun>{} : std::span(&run, 1));
  };
  // (glyph id, advance) of the glyphs drawing bytes [from, to) of the line, in order.
  auto glyphs_in = [](const zoda::text_system::LineLayout& line, size_t from, size_t to) {
    // Collects glyph ids and advances but leaves x out, because a piece shaped alone starts again
    // at 0 while the same glyphs in the whole line do not.
    std::vector<std::pair<uint32_t, float>> out;
    for (const auto& run : line.runs)
      for (const auto& g : run.glyphs)
        if (g.index >= from && g.index < to) out.push_back({g.id.value, g.advance.value});
    return out;
  };
  const std::string lines[] = {"AVA Wave, To Ty yo fi ffl", "the quick brown fox, jumps", "Gr\u00fc\u00dfe caf\u00e9"};
  size_t unsafe_cuts = 0;
  for (const std::string& text : lines) {
    auto line = shaped(text);
    // Indexed by byte, with the two values used as flags: 1 for a start that can be cut, 3 for a
    // start marked unsafe, and 0 for a byte inside a cluster, such as the second byte of an
    // accented letter or a later letter of a ligature.
    std::vector<uint8_t> starts(text.size() + 1, 0);  // 1: a cluster starts, 2: marked unsafe
    for (const auto& run : line.runs)
      for (const auto& g : run.glyphs) starts[g.index] |= 1 | (g.unsafe_to_break ? 2 : 0);
    for (size_t cut = 1; cut < text.size(); ++cut) {
      // Only plain starts are tried as cuts. Bytes inside a cluster are no place to cut and are
      // skipped uncounted; marked starts are counted for the check after the loop.
      if (starts[cut] != 1) {
        unsafe_cuts += starts[cut] == 3;
        continue;
      }
      auto left = shaped(text.substr(0, cut));
      auto right = shaped(text.substr(cut));
      EXPECT_EQ(glyphs_in(left, 0, cut), glyphs_in(line, 0, cut)) << text << " cut at " << cut;
      // The right piece counts its bytes from 0, so its range is 0 to size minus cut, set against
      // cut to size in the whole line.
      EXPECT_EQ(glyphs_in(right, 0, text.size() - cut), glyphs_in(line, cut, text.size())) << text << " cut at " << cut;
    }
  }
  // Without this the test would also pass if nothing were ever marked and each cut happened to
  // shape alike.
  EXPECT_GT(unsafe_cuts, 0u) << "kerned pairs and ligatures mark their cuts";

  const std::string mixed = "abc \u05e9\u05dc\u05d5\u05dd def";
  // Such a line is shaped in several pieces, so each glyph has to carry the mark, including those
  // inside a plain Latin word.
  for (const auto& run : shaped(mixed).runs)
    for (const auto& g : run.glyphs) EXPECT_TRUE(g.unsafe_to_break) << "glyph at " << g.index;
}

// --- rasterising

GlyphRenderParams params_for(FontId font, GlyphId glyph, float size, uint8_t variant_x = 0) {
  // Fills in the usual case, a plain glyph at scale 1. Tests that need another scale or a colour
  // glyph change the result. `variant_x` counts quarter pixels, so 2 is half a pixel to the right.
  GlyphRenderParams p;
  p.font_id = font;
  p.glyph_id = glyph;
  p.font_size = size;
  p.scale_factor = 1;
  p.subpixel_variant_x = variant_x;
  return p;
}

TEST_F(LinuxTextSystemTest, RasterBoundsAreTheInkBoxWidenedByOnePixel) {
  FontId mono = *fonts.font_id(request("DejaVu Sans Mono"));
  FileFace file(kMono);
  // FreeType takes sizes in 1/64 point, and at 72 dots per inch a point is a pixel. 28 is the size
  // 14 times the scale factor 2 used below.
  FT_Set_Char_Size(file.face, 0, 28 * 64, 72, 72);
  for (char32_t ch : {U'H', U'g', U'.'}) {
    GlyphId glyph = *fonts.glyph_for_char(mono, ch);
    GlyphRenderParams p = params_for(mono, glyph, 14);
    p.scale_factor = 2;
    auto bounds = fonts.glyph_raster_bounds(p);
    ASSERT_TRUE(bounds);
    // Hinting would move the outline to the pixel grid and change the box, so it is off for the
    // comparison.
    FT_Load_Glyph(file.face, glyph.value, FT_LOAD_NO_HINTING);
    FT_BBox box;
    FT_Outline_Get_CBox(&file.face->glyph->outline, &box);
    // Outline coordinates are 1/64 pixel with y up, and the bounds are whole pixels with y down.
    // With xMin 70 and xMax 500 the ink spans 1.09 to 7.81, so left is 1, the right edge rounds up
    // to 8, the origin is 0 and the width is 8 - 1 + 2 = 9.
    int left = int(std::floor(box.xMin / 64.0)), top = int(std::floor(-box.yMax / 64.0));
    EXPECT_EQ(bounds->origin.x.value, left - 1) << char(ch);
    EXPECT_EQ(bounds->origin.y.value, top - 1) << char(ch);
    EXPECT_EQ(bounds->size.width.value, int(std::ceil(box.xMax / 64.0)) - left + 2) << char(ch);
    EXPECT_EQ(bounds->size.height.value, int(std::ceil(-box.yMin / 64.0)) - top + 2) << char(ch);
  }
}

// Where the ink of a row begins, in pixels: its first inked pixel's coverage is the part of that
// pixel right of the edge.
double left_edge(const zoda::platform::text_system::RasterizedGlyph& glyph, int row) {
  // A first inked pixel at x = 3 with value 51 is covered by a fifth, so the edge lies at 3 + 1 -
  // 0.2 = 3.8. The row index assumes one byte per pixel, and a row without ink gives -1.
  int width = glyph.size.width.value;
  for (int x = 0; x < width; ++x)
    if (uint8_t v = glyph.bytes[size_t(row * width + x)]) return x + 1 - v / 255.0;
  return -1;
}

double ink(const zoda::platform::text_system::RasterizedGlyph& glyph) {
  // Total coverage, the same wherever the glyph lies on the pixel grid as long as none of it is
  // cut off.
  double sum = 0;
  for (uint8_t v : glyph.bytes) sum += v;
  return sum;
}

TEST_F(LinuxTextSystemTest, QuarterPixelPhasesMoveTheInkRight) {
  FontId mono = *fonts.font_id(request("DejaVu Sans Mono"));
  GlyphId glyph = *fonts.glyph_for_char(mono, 'l');
  // Both drawings use the bounds of the unshifted glyph. The shifted one therefore comes back a
  // pixel wider, which leaves room for the ink that moves right.
  auto bounds = *fonts.glyph_raster_bounds(params_for(mono, glyph, 14));
  auto still = fonts.rasterize_glyph(params_for(mono, glyph, 14), bounds);
  auto half = fonts.rasterize_glyph(params_for(mono, glyph, 14, 2), bounds);
  ASSERT_TRUE(still && half);
  EXPECT_EQ(still->size.width, bounds.size.width);
  EXPECT_EQ(still->size.height, bounds.size.height);
  EXPECT_EQ(half->size.width.value, bounds.size.width.value + 1);
  EXPECT_EQ(half->bytes.size(), size_t(half->size.width.value * half->size.height.value));
  // The margin of one pixel stays blank all around.
  for (int x = 0; x < still->size.width.value; ++x) {
    // The first index walks the top row and the second the bottom row from its right end.
    EXPECT_EQ(still->bytes[size_t(x)], 0);
    EXPECT_EQ(still->bytes[still->bytes.size() - 1 - size_t(x)], 0);
  }
  // The stem's left edge, read from the coverage of its first pixel, moves half a pixel; the
  // ink stays the same.
  int row = still->size.height.value / 2;
  // Coverage comes in steps of 1/255, so the edge can only be read approximately; the tolerance
  // allows for that.
  EXPECT_NEAR(left_edge(*half, row) - left_edge(*still, row), 0.5, 0.02);
  EXPECT_NEAR(ink(*half), ink(*still), ink(*still) / 100);

  auto empty = fonts.rasterize_glyph(params_for(mono, glyph, 14), {{{0}, {0}}, {{0}, {5}}});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().detail(), "glyph bounds are empty");
  // Width times height is 2 to the power 60 here, far beyond a 32-bit int, so the size has to be
  // refused before it is multiplied in that type or allocated.
  auto huge = fonts.rasterize_glyph(params_for(mono, glyph, 14), {{{0}, {0}}, {{1 << 30}, {1 << 30}}});
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().detail(), "glyph bounds are too large");
  EXPECT_FALSE(fonts.glyph_raster_bounds(params_for(mono, glyph, 0)));
  // NaN is false in every comparison, so a check such as "size is at most zero" would let it
  // through; it needs its own refusal.
  EXPECT_FALSE(fonts.glyph_raster_bounds(params_for(mono, glyph, NAN)));
}

TEST_F(LinuxTextSystemTest, EmojiAreStraightAlphaBgraScaledToTheSize) {
  Font with_emoji = request("DejaVu Sans Mono");
  // The request names the colour font as fallback, and the layout picks the glyph from it. Asking
  // for that family by name would fail, as it has no 'm'.
  with_emoji.fallbacks = zoda::text_system::FontFallbacks({"Noto Color Emoji"});
  FontId mono = *fonts.font_id(with_emoji);
  std::string text = "\U0001F600";
  FontRun run{text.size(), mono};
  auto line = fonts.layout_line(text, zoda::Pixels(14), {&run, 1});
  ASSERT_EQ(line.runs.size(), 1u);
  const auto& g = line.runs[0].glyphs[0];
  GlyphRenderParams p = params_for(line.runs[0].font_id, g.id, 14);
  // Marks the glyph as a colour one. params_for leaves this unset.
  p.is_emoji = 1;
  auto bounds = fonts.glyph_raster_bounds(p);
  ASSERT_TRUE(bounds);
  // 14 * 136 / 109 is about 17.5, and the margins make it 19.5, so widths of 18 to 20 pass.
  EXPECT_NEAR(bounds->size.width.value, 14 * 136.0 / 109 + 2, 1.5);
  auto glyph = fonts.rasterize_glyph(p, *bounds);
  ASSERT_TRUE(glyph);
  ASSERT_EQ(glyph->bytes.size(), size_t(glyph->size.width.value * glyph->size.height.value * 4));
  // The face is yellow: opaque pixels have more red than blue.
  int opaque = 0, yellow = 0;
  for (size_t i = 0; i < glyph->bytes.size(); i += 4) {
    // Half transparent pixels at the edge are left out, so only solid parts of the face are
    // judged.
    if (glyph->bytes[i + 3] != 255) continue;
    ++opaque;
    // The bytes are in the order blue, green, red, alpha, so offset 2 is red and offset 0 is blue.
    if (glyph->bytes[i + 2] > 200 && glyph->bytes[i] < 100) ++yellow;
  }
  EXPECT_GT(opaque, 40);
  EXPECT_GT(yellow, opaque / 2);
}

TEST(Pixels, UnpremultiplyingDividesByAlphaAndTruncates) {
  std::vector<uint8_t> pixels = {0, 50, 100, 128,  // blue, green, red, alpha
                                 10, 20, 30, 0,    // transparent: left alone
                                 255, 255, 255, 255, 200, 1, 1, 100};
  zoda_linux::text::unpremultiply_bgra(pixels);
  // 50 * 255 / 128 is 99.6 and becomes 99, and 1 * 255 / 100 is 2.55 and becomes 2. In the last
  // pixel blue is larger than alpha and 200 * 255 / 100 would be 510, so it is held at 255.
  EXPECT_EQ(pixels, (std::vector<uint8_t>{0, 99, 199, 128, 10, 20, 30, 0, 255, 255, 255, 255, 255, 2, 2, 100}));
}

TEST(Pixels, DilationFollowsLuminanceOnlyWhenSmoothingIsAllowed) {
  using zoda_linux::text::dilation_for_color;
  struct Case {
    zoda::Hsla color;
    bool allowed;
    uint32_t level;
  };
  // The green has the same HSL lightness as the grey but gets level 3 instead of 2: the level
  // follows how bright a colour looks, not its lightness value.
  const Case cases[] = {
      {zoda::hsla(0, 0, 1, 1), true, 4}, {zoda::color::black(), true, 0},          {zoda::hsla(0, 0, 0.5f, 1), true, 2},
      {zoda::hsla(0, 0, 1, 1), false, 0}, {zoda::hsla(0.33f, 1, 0.5f, 1), true, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(dilation_for_color(c.color, c.allowed), c.level);
  // Needs no font at all. White would give level 4 where smoothing is allowed, so the 0 below
  // shows that this text system does not allow it.
  LinuxTextSystem system{std::vector<std::string>{}};
  EXPECT_EQ(system.glyph_dilation_for_color(zoda::hsla(0, 0, 1, 1)), 0u);
  EXPECT_EQ(system.recommended_rendering_mode(), zoda::platform::text_system::TextRenderingMode::Grayscale);
}

// Pixel fonts: the win98 mod's Terminus files, strikes of 12 to 32 pixels in monochrome bitmaps
// and no outlines.
const std::string kTerminus = std::string(MIRVO_PIXEL_FONTS_DIR) + "/terminus-normal.otb";
const std::string kTerminusBold = std::string(MIRVO_PIXEL_FONTS_DIR) + "/terminus-bold.otb";

// The strike of `pixels` in the file, and its glyph for `ch` loaded as FreeType gives it.
FT_GlyphSlot strike_glyph(FileFace& file, int pixels, char32_t ch) {
  // Strike sizes are in 1/64 pixel, so a strike of 16 pixels has the value 1024. Selecting it also
  // sets the face's size metrics, which the line metrics test reads later. The returned slot
  // belongs to the face and is overwritten by the next load.
  for (int i = 0; i < file.face->num_fixed_sizes; ++i)
    if (file.face->available_sizes[i].y_ppem == pixels * 64) {
      FT_Select_Size(file.face, i);
      FT_Load_Glyph(file.face, FT_Get_Char_Index(file.face, ch), FT_LOAD_DEFAULT);
      return file.face->glyph;
    }
  // An ASSERT cannot be used in a function that returns a value, so the failure is only recorded
  // and the callers stop on the null pointer.
  ADD_FAILURE() << "no strike of " << pixels << " pixels";
  return nullptr;
}

bool strike_bit(FT_GlyphSlot slot, int x, int y) {
  // Positions outside the bitmap count as blank, so callers can ask about the margin around a
  // glyph without checking the range first.
  if (x < 0 || y < 0 || x >= int(slot->bitmap.width) || y >= int(slot->bitmap.rows)) return false;
  // Monochrome bitmaps hold eight pixels in a byte with the leftmost in the highest bit, and
  // `pitch` is the bytes from one row to the next. For x = 10 this reads byte 1 with mask 0x80 >>
  // 2, which is 0x20.
  return slot->bitmap.buffer[y * slot->bitmap.pitch + x / 8] & (0x80 >> (x % 8));
}

class PixelFontTest : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running, so the tests can take the font ids
  // without checking them again.
  void SetUp() override { ASSERT_TRUE(fonts.add_fonts(font_data({kTerminus, kTerminusBold}))); }
  LinuxTextSystem fonts{std::vector<std::string>{kSans, kMono}};
};

TEST_F(PixelFontTest, LoadsWithTheLargestStrikesMetricsAndBothWeights) {
  auto regular = fonts.font_id(request("Terminus"));
  auto bold = fonts.font_id(request("Terminus", 700));
  ASSERT_TRUE(regular && bold);
  EXPECT_NE(*regular, *bold);
  EXPECT_FALSE(fonts.is_color_font(*regular));
  // Units are 1/64 pixel of the 32-pixel strike.
  auto metrics = fonts.font_metrics(*regular);
  // 32 * 64 = 2048 units to the em. The ascent of 26 pixels and descent of 6 together fill the 32
  // pixels exactly.
  EXPECT_EQ(metrics.units_per_em, 32u * 64);
  EXPECT_EQ(metrics.ascent, 26 * 64);
  EXPECT_EQ(metrics.descent, -6 * 64);
  EXPECT_GT(metrics.underline_thickness, 0);
  auto a = fonts.glyph_for_char(*regular, 'A');
  ASSERT_TRUE(a);
  EXPECT_EQ(fonts.advance(*regular, *a)->width, 16 * 64);
  FileFace file(kTerminus);
  FT_GlyphSlot slot = strike_glyph(file, 32, 'A');
  ASSERT_TRUE(slot);
  auto box = fonts.typographic_bounds(*regular, *a);
  ASSERT_TRUE(box);
  // The strike gives its box in whole pixels, and a pixel is 64 units. As with outline fonts the y
  // axis points up, so origin plus height is the top.
  EXPECT_EQ(box->origin.x, float(slot->bitmap_left * 64));
  EXPECT_EQ(box->origin.y + box->size.height, float(slot->bitmap_top * 64));
  EXPECT_EQ(box->size.width, float(slot->bitmap.width * 64));
  EXPECT_EQ(box->size.height, float(slot->bitmap.rows * 64));
  EXPECT_FALSE(fonts.typographic_bounds(*regular, GlyphId{1u << 30}));
}

TEST_F(PixelFontTest, ShapedAdvancesAndLineMetricsAreTheStrikesOfTheSize) {
  FontId terminus = *fonts.font_id(request("Terminus"));
  FileFace file(kTerminus);
  struct Case {
    float size;
    int strike;  // pixels
    int scale;
  };
  // 48 is drawn from strike 24 doubled and not from 16 tripled, because the larger strike wins. 30
  // divides into no such strike that fits better: 28 and 32 are equally near and the smaller is
  // taken. 8 lies below the smallest strike and uses 12 as it is.
  const Case cases[] = {
      {16, 16, 1}, {12, 12, 1}, {14, 14, 1}, {32, 32, 1},  // a strike of the size
      {48, 24, 2}, {64, 32, 2}, {40, 20, 2}, {36, 18, 2},  // the largest strike dividing the size
      {15, 14, 1}, {17, 16, 1}, {30, 28, 1}, {8, 12, 1},   // the nearest, unscaled (the smaller of two)
  };
  const std::string text = "Ab1 .";
  for (const Case& c : cases) {
    FontRun run{text.size(), terminus};
    auto line = fonts.layout_line(text, zoda::Pixels(c.size), {&run, 1});
    ASSERT_EQ(line.runs.size(), 1u) << c.size;
    ASSERT_EQ(line.runs[0].glyphs.size(), text.size()) << c.size;
    float x = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      // Loads the character from the expected strike for each step. After the loop that strike is
      // still selected, so the face's size metrics below are the right ones.
      FT_GlyphSlot slot = strike_glyph(file, c.strike, char32_t(text[i]));
      ASSERT_TRUE(slot);
      const auto& glyph = line.runs[0].glyphs[i];
      EXPECT_EQ(glyph.id.value, FT_Get_Char_Index(file.face, text[i]));
      EXPECT_EQ(glyph.position.x.value, x) << c.size << " " << text[i];
      // The advance is in 1/64 pixel; dividing first gives whole pixels, which the scale then
      // multiplies, so pixel fonts never advance by a fraction.
      EXPECT_EQ(glyph.advance.value, float(slot->advance.x / 64 * c.scale)) << c.size << " " << text[i];
      x += glyph.advance.value;
    }
    EXPECT_EQ(line.width.value, x) << c.size;
    EXPECT_EQ(line.ascent.value, float(file.face->size->metrics.ascender / 64 * c.scale)) << c.size;
    EXPECT_EQ(line.descent.value, float(-file.face->size->metrics.descender / 64 * c.scale)) << c.size;
  }
}

TEST_F(PixelFontTest, MasksAreTheStrikesBitsRepeatedWhole) {
  FontId terminus = *fonts.font_id(request("Terminus"));
  FileFace file(kTerminus);
  GlyphId a = *fonts.glyph_for_char(terminus, 'A');
  struct Case {
    float size;
    float scale_factor;
    int strike;
    int scale;
    uint8_t variant_x;
    int shift;  // whole pixels right
  };
  // The strike is chosen from size times scale factor: 16 at 2 takes strike 32, 16 at 1.25 takes
  // 20, and 24 at 2 needs 48 and doubles strike 24. Pixels stay whole, so a quarter pixel shift
  // rounds to nothing and half a pixel rounds up to one.
  const Case cases[] = {
      {16, 1, 16, 1, 0, 0}, {16, 2, 32, 1, 0, 0}, {24, 2, 24, 2, 0, 0},
      {16, 1, 16, 1, 1, 0}, {16, 1, 16, 1, 2, 1}, {16, 1.25f, 20, 1, 0, 0},
  };
  for (const Case& c : cases) {
    GlyphRenderParams p = params_for(terminus, a, c.size, c.variant_x);
    p.scale_factor = c.scale_factor;
    auto bounds = fonts.glyph_raster_bounds(p);
    ASSERT_TRUE(bounds) << c.size;
    FT_GlyphSlot slot = strike_glyph(file, c.strike, 'A');
    ASSERT_TRUE(slot);
    // The strike's box scaled, with the margin of one pixel.
    EXPECT_EQ(bounds->origin.x.value, slot->bitmap_left * c.scale - 1) << c.size;
    EXPECT_EQ(bounds->origin.y.value, -slot->bitmap_top * c.scale - 1) << c.size;
    EXPECT_EQ(bounds->size.width.value, int(slot->bitmap.width) * c.scale + 2) << c.size;
    EXPECT_EQ(bounds->size.height.value, int(slot->bitmap.rows) * c.scale + 2) << c.size;
    auto mask = fonts.rasterize_glyph(p, *bounds);
    ASSERT_TRUE(mask) << c.size;
    int width = mask->size.width.value;
    ASSERT_EQ(mask->bytes.size(), size_t(width * mask->size.height.value));
    int inked = 0;
    for (int y = 0; y < mask->size.height.value; ++y)
      for (int x = 0; x < width; ++x) {
        // Goes back from a mask pixel to the strike pixel it repeats: take off the margin and
        // shift, then divide by the scale. At scale 2, mask columns 3 and 4 both give strike
        // column 1. Negative values are caught before the division, because -1 / 2 is 0 in C++ and
        // would read the first column in the margin.
        bool bit = strike_bit(slot, (x - 1 - c.shift) >= 0 ? (x - 1 - c.shift) / c.scale : -1,
                              (y - 1) >= 0 ? (y - 1) / c.scale : -1);
        uint8_t v = mask->bytes[size_t(y * width + x)];
        // Coverage is all or nothing, since pixel fonts are drawn without grey edges.
        ASSERT_EQ(v, bit ? 255 : 0) << c.size << "@" << c.scale_factor << " at " << x << "," << y;
        inked += bit;
      }
    // Two blank masks would also agree, so some ink is required.
    EXPECT_GT(inked, 10) << c.size;
  }
}

// The pixels the text system draws for 'A' at 16 pixels, inside the margin, row by row.
TEST_F(PixelFontTest, TheLetterAAtSixteenPixels) {
  FontId terminus = *fonts.font_id(request("Terminus"));
  GlyphRenderParams p = params_for(terminus, *fonts.glyph_for_char(terminus, 'A'), 16);
  auto bounds = *fonts.glyph_raster_bounds(p);
  auto mask = *fonts.rasterize_glyph(p, bounds);
  std::string rows;
  // Starts at 1 and stops one short to leave out the margin, which leaves 8 columns and 16 rows.
  for (int y = 1; y + 1 < mask.size.height.value; ++y) {
    for (int x = 1; x + 1 < mask.size.width.value; ++x)
      rows += mask.bytes[size_t(y * mask.size.width.value + x)] ? '#' : '.';
    rows += '\n';
  }
  EXPECT_EQ(rows,
            "........\n"
            "........\n"
            "..####..\n"
            ".#....#.\n"
            ".#....#.\n"
            ".#....#.\n"
            ".#....#.\n"
            ".######.\n"
            ".#....#.\n"
            ".#....#.\n"
            ".#....#.\n"
            ".#....#.\n"
            "........\n"
            "........\n"
            "........\n"
            "........\n");
}

TEST_F(PixelFontTest, OutlineFontsShapeAndDrawAsWithoutIt) {
  // The same installed fonts without the Terminus files. Font ids belong to the text system that
  // gave them, so each side needs its own id and its own run.
  LinuxTextSystem plain{std::vector<std::string>{kSans, kMono}};
  FontId with = *fonts.font_id(request("DejaVu Sans Mono"));
  FontId without = *plain.font_id(request("DejaVu Sans Mono"));
  const std::string text = "Hg.";
  FontRun run_with{text.size(), with}, run_without{text.size(), without};
  auto a = fonts.layout_line(text, zoda::Pixels(15), {&run_with, 1});
  auto b = plain.layout_line(text, zoda::Pixels(15), {&run_without, 1});
  ASSERT_EQ(a.runs.size(), 1u);
  ASSERT_EQ(b.runs.size(), 1u);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.ascent, b.ascent);
  EXPECT_EQ(a.descent, b.descent);
  FileFace file(kMono);
  FT_Set_Char_Size(file.face, 0, 15 * 64, 72, 72);
  for (size_t i = 0; i < text.size(); ++i) {
    EXPECT_EQ(a.runs[0].glyphs[i].advance, b.runs[0].glyphs[i].advance);
    GlyphId glyph = a.runs[0].glyphs[i].id;
    GlyphRenderParams p = params_for(with, glyph, 15);
    auto bounds = *fonts.glyph_raster_bounds(p);
    auto mask = *fonts.rasterize_glyph(p, bounds);
    // Drawn into the bounds from the first system, so the two masks have the same size and can be
    // compared byte by byte.
    auto other = *plain.rasterize_glyph(params_for(without, glyph, 15), bounds);
    EXPECT_EQ(mask.bytes, other.bytes) << text[i];
    // FreeType's own grey rendering of the outline, placed in the widened box.
    FT_Load_Glyph(file.face, glyph.value, FT_LOAD_NO_HINTING);
    // Turns the outline in the slot into a grey bitmap in place; `bitmap_left` and `bitmap_top`
    // are read after this because they describe that bitmap.
    FT_Render_Glyph(file.face->glyph, FT_RENDER_MODE_NORMAL);
    const FT_Bitmap& ft = file.face->glyph->bitmap;
    int dx = file.face->glyph->bitmap_left - bounds.origin.x.value;
    // `bitmap_top` is the height of the top row above the baseline, so its negative is that row
    // with y down. Taking off the origin of the bounds gives the row inside the mask.
    int dy = -file.face->glyph->bitmap_top - bounds.origin.y.value;
    int width = mask.size.width.value;
    for (int y = 0; y < int(ft.rows); ++y)
      for (int x = 0; x < int(ft.width); ++x)
        ASSERT_EQ(mask.bytes[size_t((y + dy) * width + x + dx)], ft.buffer[y * ft.pitch + x]) << text[i];
  }
}

}  // namespace
