// The state of the Linux text system, shared by its registry, shaping and rasterising files.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <array>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "zoda/base/small_vec.h"
#include "zoda_linux/text/font_match.h"
#include "zoda_linux/text/text_system.h"

namespace zoda_linux::text {

inline constexpr std::string_view kLogTarget = "zoda_linux::text";

// Where a face's bytes are: a file of the system (fontconfig) or a buffer registered from memory.
struct FaceSource {
  std::string path;                          // installed fonts
  int index = 0;                             // face index inside the file
  std::shared_ptr<const FontData> bytes;     // memory fonts
  std::string family;
};

// One entry of a font's fallback list: a font resolved from a requested fallback family, or a
// face of fontconfig's sorted list, loaded when a character first needs it.
struct FallbackEntry {
  std::optional<FontId> font;
  FaceSource source;
  std::string postscript_name;
  FcCharSet* charset = nullptr;  // referenced; the fontconfig candidate's coverage
  bool color = false;            // draws emoji: fontconfig's word until the face is loaded
};

// How a character asks to be drawn: as text (in the text's colour) or as a colour emoji.
enum class Presentation : uint8_t { Text, Emoji };

// One loaded font: a FreeType face with the request's features, its HarfBuzz font and what is
// read once from them.
struct Face {
  Face() = default;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  ~Face();

  std::mutex mutex;  // around every FreeType and HarfBuzz call on this face
  FaceSource source;
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;
  std::vector<hb_feature_t> features;
  std::string family;
  std::string postscript_name;
  std::string display_name;
  font_match::FaceProperties properties;
  FontMetrics metrics;
  bool color = false;        // colour bitmaps: glyphs are emoji
  int strike_ppem = 0;       // colour bitmaps: the pixel size of the strike used
  // Monochrome or grey strikes only (pixel fonts): drawn from the strike that suits each size,
  // never from an outline. `metrics` are the largest strike's, in 1/64 pixel.
  bool bitmap = false;
  int largest_strike = 0;    // bitmaps: the index of the strike with the most pixels per em
  struct StrikeLine {
    int32_t ascent = 0;   // 1/64 pixel, up
    int32_t descent = 0;  // 1/64 pixel, negative below the baseline
  };
  std::vector<StrikeLine> strike_lines;  // bitmaps: each strike's line metrics, by index
  // Pixel fonts: a glyph's advance in a strike, in 1/64 pixel, keyed by strike << 32 | glyph.
  std::unordered_map<uint64_t, int32_t> strike_advances;
  // The character map's glyph for each ASCII character (0 when none): looked up for nearly every
  // character shaped, to choose its font, so read once.
  std::array<uint32_t, 128> ascii_glyphs{};
  // Fallbacks: the request's families (resolved at the face's weight and style) and the family
  // fontconfig sorts for; turned into entries on first need, under the registry's write lock.
  std::optional<zoda::text_system::FontFallbacks> fallback_families;
  std::string sort_family;
  bool fallbacks_built = false;
  std::vector<FallbackEntry> fallbacks;
};

struct FontKey {
  std::string family;
  zoda::text_system::FontFeatures features;
  std::optional<zoda::text_system::FontFallbacks> fallbacks;
  friend bool operator==(const FontKey&, const FontKey&) = default;
};

struct FontKeyHash {
  size_t operator()(const FontKey& key) const;
};

struct LinuxTextSystem::State {
  explicit State(const std::optional<std::vector<std::string>>& font_files);
  ~State();

  std::shared_mutex lock;
  FT_Library library = nullptr;
  FcConfig* config = nullptr;  // none: fontconfig's own configuration
  std::vector<std::unique_ptr<Face>> fonts;  // index = FontId
  std::unordered_map<zoda::Font, FontId> selections;
  std::unordered_map<FontKey, zoda::SmallVec<FontId, 4>, FontKeyHash> ids_by_key;
  std::unordered_map<std::string, FontId> ids_by_postscript_name;
  std::vector<FaceSource> memory_faces;  // in registration order
  // Write lock held: the one buffer lines are shaped in, kept with its storage between lines.
  hb_buffer_t* shaping_buffer = nullptr;

  Face& face(FontId id);  // fatal for an id this system did not issue
  // Write lock held: the font for the request, loading its family when its key is new.
  Result<FontId> resolve(const zoda::Font& font);
  // Write lock held: a face opened from its source with features and fallbacks applied.
  Result<std::unique_ptr<Face>> open_face(const FaceSource& source, std::span<const hb_feature_t> features);
  FontId append(std::unique_ptr<Face> face);
  // Write lock held: the face of a requested fallback family nearest the base font's properties.
  std::optional<FontId> fallback_family_font(std::string_view family, font_match::FaceProperties properties);
  // Write lock held: the font that draws `ch` for text in `font`, preferring one of the
  // presentation asked for (a colour font for emoji, any other for text): `font` itself when it
  // is of that kind, else the first fallback that is; else `font` or the first fallback that has
  // the character at all; `font` itself when none does.
  FontId font_for_char(FontId font, char32_t ch, Presentation presentation);
  // Write lock held: the font that draws a base character with the marks that follow it, for
  // text in `font`: `chosen` (the base's own choice) when it has every mark, else the first of
  // `font` and its fallbacks of the same kind (colour or not) that has the base and every mark,
  // so that the marks sit on their base as that font places them; `chosen` when none does.
  FontId font_for_cluster(FontId font, FontId chosen, char32_t base, std::span<const char32_t> marks);
  // Write lock held: the fallback list of a face, made on its first need.
  void build_fallbacks(Face& base);
  // Write lock held: the entry's font when it has `ch`, loading the font on first need.
  std::optional<FontId> fallback_font(FallbackEntry& entry, char32_t ch);
};

// The face's glyph for the character, 0 when it has none. Face lock held.
uint32_t glyph_index(Face& face, char32_t ch);

// The strike a pixel font is drawn from at a size, and the whole factor its pixels are repeated
// by: a strike of the size itself; else the largest whose size divides it; else the nearest,
// unscaled, so a pixel font is never blurred.
struct StrikeChoice {
  int index = 0;
  int scale = 1;
};
StrikeChoice choose_strike(FT_Face ft, float pixels);
// A pixel font's strike selected in the face and its glyph's advance there, in 1/64 pixel; 0 when
// the glyph cannot be loaded. Face lock held.
int32_t strike_advance(Face& face, int strike, uint32_t glyph);

}  // namespace zoda_linux::text
