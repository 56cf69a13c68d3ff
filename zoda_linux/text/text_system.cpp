// The registry: fonts registered from bytes, installed fonts through fontconfig, the resolution
// of requests to font ids, and the per-font queries.
#include "zoda_linux/text/text_system.h"

#include <hb-ft.h>
#include <hb-ot.h>
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/log.h"
#include "zoda_linux/text/text_system_internal.h"

namespace zoda_linux::text {

namespace {

using zoda::Errc;
using zoda::err;
using zoda::FontStyle;

// Case is folded for ASCII letters alone: "Lilex" equals "LILEX", while bytes outside A-Z must
// match exactly, so accented letters that differ in case stay different. Sizes are compared first
// because std::equal reads as many characters of b as a has.
bool same_family(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

// The family looked up for a requested one, and the generic family fontconfig answers when the
// first is neither registered nor installed (the bundled fonts are optional on Linux).
struct Substitution {
  // Compared exactly, including case, unlike the names same_family compares.
  std::string_view requested;
  std::string_view looked_up;
  // Empty means there is no second lookup: when looked_up finds nothing, resolve fails.
  std::string_view otherwise;
};
// resolve walks the whole table and goes on with the replaced name, so a looked_up that equals the
// requested name of a later row would be replaced again. No row chains that way now; keep it so
// when adding one.
constexpr Substitution kSubstitutions[] = {
    {".VavSans", "IBM Plex Sans", "sans-serif"},  {".VavMono", "Lilex", "monospace"},
    {".SystemUIFont", "sans-serif", ""},          {"Vav Plex Sans", "IBM Plex Sans", "sans-serif"},
    {"Vav Plex Mono", "Lilex", "monospace"},      {"Menlo", "monospace", ""},
};
// installed_family compares against these exactly. A name missing here is listed literally, and an
// alias such as "serif" has no files of its own to list.
constexpr std::string_view kGenericFamilies[] = {"sans-serif", "serif", "monospace", "system-ui",
                                                 "emoji",      "cursive", "fantasy", "math"};

// FreeType returns null for the text when it was built without error strings, so the number stands
// in for it.
std::string ft_error_text(FT_Error error) {
  const char* text = FT_Error_String(error);
  return text ? std::string(text) : "FreeType error " + std::to_string(error);
}

// The full name from the name table (English first), else family and style.
std::string display_name_of(FT_Face ft) {
  // The count is 0 for a face without an sfnt name table. The loop is then skipped and FreeType's
  // family and style are used.
  FT_UInt count = FT_Get_Sfnt_Name_Count(ft);
  std::string mac;
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(ft, i, &name) != 0 || name.name_id != TT_NAME_ID_FULL_NAME) continue;
    // A Windows English record ends the search at once. A Macintosh one is merely remembered,
    // since a Windows record may still follow it in the table.
    if (name.platform_id == TT_PLATFORM_MICROSOFT && name.encoding_id == TT_MS_ID_UNICODE_CS &&
        name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES) {
      std::string text;  // UTF-16BE; the names we show are Latin
      // Two bytes make one unit: 00 41 becomes 'A', 01 59 becomes '?', and a surrogate pair
      // becomes two '?'. Testing k + 1 drops an odd last byte instead of reading past the string.
      for (FT_UInt k = 0; k + 1 < name.string_len; k += 2) {
        unsigned unit = unsigned(name.string[k]) << 8 | name.string[k + 1];
        text.push_back(unit < 0x80 ? char(unit) : '?');
      }
      return text;
    }
    if (name.platform_id == TT_PLATFORM_MACINTOSH && mac.empty())
      for (FT_UInt k = 0; k < name.string_len; ++k) mac.push_back(char(name.string[k]));
  }
  if (!mac.empty()) return mac;
  std::string text = ft->family_name ? ft->family_name : "";
  // Family "Lilex" with style "Bold" gives "Lilex Bold"; with "Regular" it stays "Lilex".
  if (ft->style_name && std::strcmp(ft->style_name, "Regular") != 0) text += std::string(" ") + ft->style_name;
  return text;
}

// Weight and width come from HarfBuzz. FreeType has one flag for both slanted styles, so the style
// name tells oblique from italic; without the flag the default style stays.
font_match::FaceProperties properties_of(FT_Face ft, hb_font_t* hb) {
  font_match::FaceProperties p;
  p.weight = hb_style_get_value(hb, HB_STYLE_TAG_WEIGHT);
  // HarfBuzz gives width in percent of normal: 100 becomes 1.0 and 75 becomes 0.75, the unit in
  // which resolve asks for 1.
  p.stretch = hb_style_get_value(hb, HB_STYLE_TAG_WIDTH) / 100.0f;
  if (ft->style_flags & FT_STYLE_FLAG_ITALIC) {
    std::string_view style = ft->style_name ? ft->style_name : "";
    p.style = style.find("Oblique") != std::string_view::npos ? FontStyle::Oblique : FontStyle::Italic;
  }
  return p;
}

// From FreeType's reading of the face; colour-bitmap faces, which FreeType gives no design
// units, from their tables through HarfBuzz.
FontMetrics metrics_of(FT_Face ft, hb_font_t* hb, unsigned units_per_em) {
  FontMetrics m;
  m.units_per_em = units_per_em;
  // The fallback variant supplies a value even when the font's tables lack the metric. Results are
  // in the font's scale, which open_face sets to units_per_em before calling this.
  auto hb_value = [&](hb_ot_metrics_tag_t tag) {
    hb_position_t value = 0;
    hb_ot_metrics_get_position_with_fallback(hb, tag, &value);
    return float(value);
  };
  if (ft->units_per_EM != 0) {
    m.ascent = ft->ascender;
    m.descent = ft->descender;
    // FreeType's height is the distance between baselines, and descender is negative: height 1300,
    // ascender 1000 and descender -200 leave a gap of 100. A height smaller than the two together
    // gives 0.
    m.line_gap = float(std::max(0, ft->height - ft->ascender + ft->descender));
    m.underline_position = ft->underline_position;
    m.underline_thickness = ft->underline_thickness;
    m.bounding_box = {{float(ft->bbox.xMin), float(ft->bbox.yMin)},
                      {float(ft->bbox.xMax - ft->bbox.xMin), float(ft->bbox.yMax - ft->bbox.yMin)}};
  } else {
    m.ascent = hb_value(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER);
    m.descent = hb_value(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER);
    m.line_gap = hb_value(HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP);
    m.underline_position = hb_value(HB_OT_METRICS_TAG_UNDERLINE_OFFSET);
    m.underline_thickness = hb_value(HB_OT_METRICS_TAG_UNDERLINE_SIZE);
    // There is no design-unit box to read here, so the box is one em wide and reaches from the
    // descent to the ascent.
    m.bounding_box = {{0, m.descent}, {float(units_per_em), m.ascent - m.descent}};
  }
  m.cap_height = hb_value(HB_OT_METRICS_TAG_CAP_HEIGHT);
  m.x_height = hb_value(HB_OT_METRICS_TAG_X_HEIGHT);
  return m;
}

// A pixel font's metrics: its selected strike's line metrics, in 1/64 pixel.
FontMetrics strike_metrics_of(FT_Face ft, hb_font_t* hb, unsigned units_per_em) {
  // These are the metrics of whichever size is selected on the face, so open_face selects the
  // largest strike again before calling this.
  const FT_Size_Metrics& size = ft->size->metrics;
  FontMetrics m;
  m.units_per_em = units_per_em;
  m.ascent = float(size.ascender);
  m.descent = float(size.descender);
  m.line_gap = float(std::max(FT_Pos(0), size.height - size.ascender + size.descender));
  // Strikes carry no underline: one pixel in sixteen of the em, halfway down the descent.
  m.underline_thickness = float(std::max(64u, units_per_em / 16 / 64 * 64));
  m.underline_position = m.descent / 2;
  m.bounding_box = {{0, m.descent}, {float(size.max_advance), m.ascent - m.descent}};
  auto hb_value = [&](hb_ot_metrics_tag_t tag) {
    hb_position_t value = 0;
    hb_ot_metrics_get_position_with_fallback(hb, tag, &value);
    return float(value);
  };
  m.cap_height = hb_value(HB_OT_METRICS_TAG_CAP_HEIGHT);
  m.x_height = hb_value(HB_OT_METRICS_TAG_X_HEIGHT);
  return m;
}

// The first bad tag fails the whole list, so a request is not loaded with part of its features. A
// tag has one to four printable ASCII characters; HarfBuzz pads a shorter one with spaces.
Result<std::vector<hb_feature_t>> parse_features(const zoda::text_system::FontFeatures& features) {
  std::vector<hb_feature_t> out;
  for (const zoda::text_system::FontFeature& f : features) {
    std::string_view tag = f.tag.view();
    bool printable = std::all_of(tag.begin(), tag.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    if (tag.empty() || tag.size() > 4 || !printable)
      return err(Errc::font, "invalid OpenType feature tag '" + std::string(tag) + "'");
    // The global range applies the feature to the whole buffer, whatever piece of the line
    // layout_line puts in it.
    out.push_back({hb_tag_from_string(tag.data(), int(tag.size())), f.value, HB_FEATURE_GLOBAL_START,
                   HB_FEATURE_GLOBAL_END});
  }
  return out;
}

// Fontconfig's strings are NUL-terminated UTF-8 in unsigned bytes.
std::string pattern_string(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  std::string text;
  // Index 0 reads the first value only. It belongs to the pattern, so it is copied out here and
  // the caller may destroy the pattern afterwards. A missing property gives an empty string.
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch) return text;
  for (const FcChar8* p = value; *p; ++p) text.push_back(char(*p));
  return text;
}

// A string_view need not end in NUL, so the bytes are copied and terminated. Fontconfig makes its
// own copy of the string, so the local buffer may go when this returns.
void add_family(FcPattern* pattern, std::string_view family) {
  std::vector<FcChar8> bytes(family.begin(), family.end());
  bytes.push_back(0);
  FcPatternAddString(pattern, FC_FAMILY, bytes.data());
}

// A property the pattern lacks leaves its variable false. Monochrome bitmap fonts are neither
// scalable nor coloured, so they are passed over here; such a face can still come in as bytes
// through add_fonts.
bool usable_pattern(FcPattern* pattern) {
  FcBool scalable = FcFalse, color = FcFalse;
  FcPatternGetBool(pattern, FC_SCALABLE, 0, &scalable);
  FcPatternGetBool(pattern, FC_COLOR, 0, &color);
  return scalable || color;
}

// bytes stays unset, which is how open_face knows to load the face from path.
FaceSource source_of(FcPattern* pattern) {
  FaceSource source;
  source.path = pattern_string(pattern, FC_FILE);
  source.family = pattern_string(pattern, FC_FAMILY);
  FcPatternGetInteger(pattern, FC_INDEX, 0, &source.index);
  return source;
}

// The installed faces of a family, ordered by file and index.
std::vector<FaceSource> installed_family(FcConfig* config, std::string_view family) {
  std::string name(family);
  bool generic = std::find(std::begin(kGenericFamilies), std::end(kGenericFamilies), family) != std::end(kGenericFamilies);
  FcPattern* pattern = FcPatternCreate();
  if (generic) {
    // A generic family names no face: fontconfig's best match for it gives the family to list.
    add_family(pattern, name);
    // Both substitutions must run before FcFontMatch: the first applies the configured rules,
    // which turn a generic name into real families, and the second fills in defaults for what is
    // still open.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return {};
    // The name has to be read before the match is destroyed.
    name = pattern_string(match, FC_FAMILY);
    FcPatternDestroy(match);
    if (name.empty()) return {};
    // The listing needs a fresh pattern holding nothing but the family. The one used for matching
    // had gained further properties, and FcFontList would require those of the faces too.
    pattern = FcPatternCreate();
  }
  add_family(pattern, name);
  // The listed patterns carry just these properties, so whatever usable_pattern or source_of reads
  // must be named here. Without FC_SCALABLE and FC_COLOR no face would count as usable.
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_SCALABLE, FC_COLOR, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  std::vector<FaceSource> out;
  if (set) {
    for (int i = 0; i < set->nfont; ++i)
      if (usable_pattern(set->fonts[i])) out.push_back(source_of(set->fonts[i]));
    FcFontSetDestroy(set);
  }
  // Fontconfig promises no order. A fixed one keeps the result repeatable, which matters in
  // resolve, where the first of several faces with one PostScript name is kept.
  std::sort(out.begin(), out.end(),
            [](const FaceSource& a, const FaceSource& b) { return std::tie(a.path, a.index) < std::tie(b.path, b.index); });
  return out;
}

int fc_slant(FontStyle style) {
  return style == FontStyle::Italic ? FC_SLANT_ITALIC : style == FontStyle::Oblique ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN;
}

}  // namespace

// Covers the family, the features with their values, and the fallback families. Order counts, so
// the same features listed in another order hash differently.
size_t FontKeyHash::operator()(const FontKey& key) const {
  size_t h = std::hash<std::string>()(key.family);
  for (const auto& f : key.features) h = h * 31 + std::hash<std::string_view>()(f.tag.view()) + f.value;
  if (key.fallbacks) {
    // Keeps a request without a fallback list apart from one whose list is empty.
    h = h * 31 + 1;
    for (const auto& family : *key.fallbacks) h = h * 31 + std::hash<std::string_view>()(family.view());
  }
  return h;
}

// The face owns the charset references taken in build_fallbacks. HarfBuzz's face holds its own
// reference to the FreeType face, so both are released here. The null tests cover a face that
// open_face gave up on halfway.
Face::~Face() {
  for (FallbackEntry& entry : fallbacks)
    if (entry.charset) FcCharSetDestroy(entry.charset);
  if (hb) hb_font_destroy(hb);
  if (ft) FT_Done_Face(ft);
}

// Returns 0, the missing-glyph index, when the font has no glyph for the character. Low characters
// come from the table open_face fills, which spares the HarfBuzz call for ordinary text.
uint32_t glyph_index(Face& face, char32_t ch) {
  if (ch < face.ascii_glyphs.size()) return face.ascii_glyphs[ch];
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(face.hb, ch, &glyph) ? glyph : 0;
}

LinuxTextSystem::State::State(const std::optional<std::vector<std::string>>& font_files) {
  if (FT_Init_FreeType(&library) != 0) zoda::fatal("FreeType could not be initialised");
  FcInit();
  // Without a file list no private configuration is made, and fontconfig's calls then use the
  // process's current one, with the installed fonts.
  if (!font_files) return;
  // The system's rules (generic families, preferences) without its font folders.
  config = FcConfigCreate();
  const char* rules = "<fontconfig><include ignore_missing=\"yes\">/etc/fonts/conf.d</include></fontconfig>";
  std::vector<FcChar8> text(rules, rules + std::strlen(rules) + 1);
  FcConfigParseAndLoadFromMemory(config, text.data(), FcFalse);
  for (const std::string& file : *font_files) {
    // Fontconfig wants a NUL-terminated path in unsigned bytes. A file it refuses is logged and
    // the rest are still added.
    std::vector<FcChar8> path(file.begin(), file.end());
    path.push_back(0);
    if (!FcConfigAppFontAddFile(config, path.data())) MIRVO_WARN(kLogTarget, "font file {} was not added", file);
  }
}

LinuxTextSystem::State::~State() {
  if (shaping_buffer) hb_buffer_destroy(shaping_buffer);
  // The faces must go before the library. Members are destroyed after this body, so without the
  // explicit clear FT_Done_FreeType would free the FreeType faces first and ~Face would then
  // release them again.
  fonts.clear();
  if (config) FcConfigDestroy(config);
  FT_Done_FreeType(library);
}

// An id is an index into fonts, which only grows in the code here. The vector holds pointers, so a
// Face reference stays valid when append reallocates it; font_for_char and build_fallbacks rely on
// that while they load more fonts.
Face& LinuxTextSystem::State::face(FontId id) {
  if (id.value >= fonts.size()) zoda::fatal("font id was not issued by this text system");
  return *fonts[id.value];
}

// Opens and fills in a face without registering it: the caller decides whether to pass it to
// append. On an early return the unique_ptr releases whatever was already created.
Result<std::unique_ptr<Face>> LinuxTextSystem::State::open_face(const FaceSource& source,
                                                                std::span<const hb_feature_t> features) {
  auto face = std::make_unique<Face>();
  // Set before loading because FreeType reads in-memory fonts in place for as long as the face
  // lives. The copy in the face shares ownership of the bytes, and ~Face closes the FreeType face
  // before that member is released.
  face->source = source;
  FT_Error error = source.bytes ? FT_New_Memory_Face(library, source.bytes->bytes().data(),
                                                     FT_Long(source.bytes->bytes().size()), source.index, &face->ft)
                                : FT_New_Face(library, source.path.c_str(), source.index, &face->ft);
  if (error != 0) {
    // Leaves nothing for ~Face to close.
    face->ft = nullptr;
    // add_fonts recognises unreadable data by the words "could not load" at the start of this
    // message, so change both together.
    return err(Errc::font, "could not load font " + (source.bytes ? "data" : source.path) + ": " + ft_error_text(error));
  }
  FT_Face ft = face->ft;
  // Both flags are for faces made of bitmaps alone. A scalable face gets neither, even when it
  // also carries strikes or colour, and takes the outline path.
  face->color = FT_HAS_COLOR(ft) && FT_HAS_FIXED_SIZES(ft) && !FT_IS_SCALABLE(ft);
  face->bitmap = !face->color && FT_HAS_FIXED_SIZES(ft) && !FT_IS_SCALABLE(ft);
  if (!FT_IS_SCALABLE(ft) && !face->color && !face->bitmap)
    return err(Errc::font, "font " + display_name_of(ft) + " has no outlines or bitmaps to shape");
  if (face->color || face->bitmap) {
    // Picks the strike with the greatest y_ppem; the earlier one wins a tie.
    int best = 0;
    for (int i = 1; i < ft->num_fixed_sizes; ++i)
      if (ft->available_sizes[i].y_ppem > ft->available_sizes[best].y_ppem) best = i;
    if ((error = FT_Select_Size(ft, best)) != 0) return err(Errc::font, "font bitmaps unusable: " + ft_error_text(error));
    // y_ppem is in 1/64 pixel: 6976 >> 6 is 109 pixels.
    face->strike_ppem = int(ft->available_sizes[best].y_ppem >> 6);
    face->largest_strike = best;
  }
  for (int i = 0; face->bitmap && i < ft->num_fixed_sizes; ++i) {
    if ((error = FT_Select_Size(ft, i)) != 0) return err(Errc::font, "font bitmaps unusable: " + ft_error_text(error));
    // Stored in strike order, so layout_line can index the list with the number choose_strike
    // returns and need not select a size.
    face->strike_lines.push_back({int32_t(ft->size->metrics.ascender), int32_t(ft->size->metrics.descender)});
  }
  // The loop above left the last strike selected; strike_metrics_of and the scale set below refer
  // to the largest.
  if (face->bitmap && (error = FT_Select_Size(ft, face->largest_strike)) != 0)
    return err(Errc::font, "font bitmaps unusable: " + ft_error_text(error));
  hb_face_t* hb_face = hb_ft_face_create_referenced(ft);
  face->hb = hb_font_create(hb_face);
  unsigned glyph_count = hb_face_get_glyph_count(hb_face);
  unsigned units_per_em = hb_face_get_upem(hb_face);
  // The font keeps its own reference to the HarfBuzz face, so this one can go once the counts are
  // read.
  hb_face_destroy(hb_face);
  if (glyph_count == 0 || units_per_em == 0) return err(Errc::font, "font " + display_name_of(ft) + " cannot be shaped");
  // A pixel font's units are 1/64 pixel of its largest strike, which is selected.
  if (face->bitmap) units_per_em = unsigned(ft->available_sizes[face->largest_strike].y_ppem);
  if (face->bitmap && units_per_em == 0) return err(Errc::font, "font " + display_name_of(ft) + " has empty strikes");
  // With the scale equal to units_per_em, HarfBuzz answers in the font's own units, and
  // layout_line multiplies by font size / units_per_em. An advance of 600 in a 1000-unit font at
  // 20 pixels is 12 pixels. The scale has to be set before the font is made immutable, since later
  // changes are ignored.
  hb_font_set_scale(face->hb, int(units_per_em), int(units_per_em));
  hb_font_make_immutable(face->hb);
  for (hb_codepoint_t ch = 0; ch < face->ascii_glyphs.size(); ++ch) {
    hb_codepoint_t glyph = 0;
    // Asks HarfBuzz directly because glyph_index would read the very table being filled.
    face->ascii_glyphs[ch] = hb_font_get_nominal_glyph(face->hb, ch, &glyph) ? glyph : 0;
  }
  face->features.assign(features.begin(), features.end());
  face->family = ft->family_name ? ft->family_name : source.family;
  const char* postscript = FT_Get_Postscript_Name(ft);
  // Faces are looked up by this name, so a font without one is known by its family.
  face->postscript_name = postscript ? postscript : face->family;
  face->display_name = display_name_of(ft);
  face->properties = properties_of(ft, face->hb);
  face->metrics = face->bitmap ? strike_metrics_of(ft, face->hb, units_per_em) : metrics_of(ft, face->hb, units_per_em);
  return face;
}

// The id is the index the face is about to get, so it is taken before the push. If the name is
// already known, the newer face replaces it in the map; the older id remains valid. Callers hold
// the state's lock exclusively.
FontId LinuxTextSystem::State::append(std::unique_ptr<Face> face) {
  FontId id{fonts.size()};
  ids_by_postscript_name[face->postscript_name] = id;
  fonts.push_back(std::move(face));
  return id;
}

// Works through two caches. selections maps a complete request to its font; ids_by_key holds the
// loaded faces of a family with its features and fallbacks, so the bold and regular of one family
// share a single load. The caller must hold the lock exclusively, as both maps and fonts may grow.
// A failed request is not stored in selections.
Result<FontId> LinuxTextSystem::State::resolve(const zoda::Font& font) {
  if (auto it = selections.find(font); it != selections.end()) return it->second;
  FontKey key{font.family.str(), font.features, font.fallbacks};
  auto loaded = ids_by_key.find(key);
  if (loaded == ids_by_key.end()) {
    Result<std::vector<hb_feature_t>> features = parse_features(font.features);
    if (!features) return std::unexpected(features.error());
    std::string_view family = font.family.view();
    std::string_view otherwise;
    for (const Substitution& s : kSubstitutions)
      if (family == s.requested) family = s.looked_up, otherwise = s.otherwise;
    // Registered faces come first, then installed ones under the same name, and the generic family
    // last. Faces from different steps are not mixed.
    std::vector<FaceSource> sources;
    for (const FaceSource& source : memory_faces)
      if (same_family(source.family, family)) sources.push_back(source);
    if (sources.empty()) sources = installed_family(config, family);
    if (sources.empty() && !otherwise.empty()) {
      family = otherwise;
      sources = installed_family(config, family);
    }
    if (sources.empty()) return err(Errc::font, "no font found");

    zoda::SmallVec<FontId, 4> ids;
    std::vector<std::string> postscript_names;
    for (const FaceSource& source : sources) {
      Result<std::unique_ptr<Face>> face = open_face(source, *features);
      if (!face) return std::unexpected(face.error());
      Face& f = **face;
      f.fallback_families = font.fallbacks;
      // Holds the name after substitution, since build_fallbacks hands it to fontconfig as the
      // family to sort by.
      f.sort_family = std::string(family);
      // A family asked for by name is expected to draw Latin text, so a face without 'm' is left
      // out; the icon font is the named exception.
      if (glyph_index(f, 'm') == 0 && f.display_name != "Segoe Fluent Icons") {
        MIRVO_WARN(kLogTarget, "font '{}' has no 'm' character and was not loaded", f.display_name);
        continue;
      }
      // The same face may be installed in several files. Sources from fontconfig are sorted by
      // path and index, so the first of them wins.
      if (std::find(postscript_names.begin(), postscript_names.end(), f.postscript_name) != postscript_names.end()) {
        MIRVO_WARN(kLogTarget, "skipping duplicate font {} with PostScript name {} in family {}", f.display_name,
                   f.postscript_name, family);
        continue;
      }
      postscript_names.push_back(f.postscript_name);
      ids.push_back(append(std::move(*face)));
    }
    // The list is stored even when all its faces were skipped, so the next request with this key
    // does not open the files again.
    loaded = ids_by_key.emplace(std::move(key), std::move(ids)).first;
  }
  // Built in the order of the id list, so the index best_match returns fits both. The 1 in the
  // request below is normal width.
  std::vector<font_match::FaceProperties> properties;
  for (FontId id : loaded->second) properties.push_back(fonts[id.value]->properties);
  std::optional<size_t> best = font_match::best_match(properties, {1, font.style, font.weight.value});
  if (!best) return err(Errc::font, "no font found");
  FontId id = loaded->second[*best];
  // Lets font_id answer the same request next time under the shared lock.
  selections.emplace(font, id);
  return id;
}

std::optional<FontId> LinuxTextSystem::State::fallback_family_font(std::string_view family,
                                                                 font_match::FaceProperties properties) {
  // Unlike a requested family, a fallback may lack Latin letters (emoji, symbols): every face
  // of it counts, and the one nearest the base font's weight and style is used.
  std::vector<FaceSource> sources;
  // Same precedence as in resolve: registered faces hide installed ones of the same family.
  for (const FaceSource& source : memory_faces)
    if (same_family(source.family, family)) sources.push_back(source);
  if (sources.empty()) sources = installed_family(config, family);
  std::vector<std::unique_ptr<Face>> faces;
  std::vector<font_match::FaceProperties> found;
  for (const FaceSource& source : sources) {
    // A face that does not open is passed over, whereas in resolve it fails the request. The faces
    // are opened to read their properties; those not chosen close when this function returns.
    if (Result<std::unique_ptr<Face>> face = open_face(source, {})) {
      found.push_back((*face)->properties);
      faces.push_back(std::move(*face));
    }
  }
  std::optional<size_t> best = font_match::best_match(found, properties);
  if (!best) {
    MIRVO_WARN(kLogTarget, "fallback font family '{}' was not found", family);
    return std::nullopt;
  }
  // If a font of this PostScript name is already registered, its id is used and the newly opened
  // copy is dropped.
  if (auto known = ids_by_postscript_name.find(faces[*best]->postscript_name); known != ids_by_postscript_name.end())
    return known->second;
  return append(std::move(faces[*best]));
}

// Builds the base font's fallback list once, when a character first needs it. The families the
// request named come first, in their order, then fontconfig's ranking for the base font's family,
// weight and slant. The order is the priority font_for_char and font_for_cluster follow.
void LinuxTextSystem::State::build_fallbacks(Face& base) {
  if (base.fallbacks_built) return;
  base.fallbacks_built = true;
  if (base.fallback_families) {
    // These fonts are opened at once and their entries have no charset, so fallback_font goes
    // straight to the glyph test. A family that is not found is left out.
    for (const zoda::SharedString& family : *base.fallback_families)
      if (std::optional<FontId> id = fallback_family_font(family.view(), base.properties))
        base.fallbacks.push_back({*id, {}, {}, nullptr, fonts[id->value]->color});
  }
  FcPattern* pattern = FcPatternCreate();
  add_family(pattern, base.sort_family);
  // Fontconfig has its own weight scale: OpenType 400 becomes 80 and 700 becomes 200.
  FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(base.properties.weight));
  FcPatternAddInteger(pattern, FC_SLANT, fc_slant(base.properties.style));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  // FcTrue trims the list: a font that covers nothing beyond the better ones before it is dropped.
  FcFontSet* set = FcFontSort(config, pattern, FcTrue, nullptr, &result);
  FcPatternDestroy(pattern);
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* candidate = set->fonts[i];
    FcCharSet* charset = nullptr;
    if (!usable_pattern(candidate) || FcPatternGetCharSet(candidate, FC_CHARSET, 0, &charset) != FcResultMatch)
      continue;
    FcBool color = FcFalse;
    FcPatternGetBool(candidate, FC_COLOR, 0, &color);
    // The entry starts without a font; fallback_font opens the file when a character in the
    // charset turns up. The copy takes a reference to the charset, which would otherwise go with
    // the set destroyed below; ~Face gives it back.
    FallbackEntry entry{std::nullopt, source_of(candidate), {}, FcCharSetCopy(charset), color == FcTrue};
    entry.postscript_name = pattern_string(candidate, FC_POSTSCRIPT_NAME);
    base.fallbacks.push_back(std::move(entry));
  }
  if (set) FcFontSetDestroy(set);
}

// Gives the entry's font if it can draw ch, loading it on first use. An entry without font or
// charset is one that failed to load and is passed over from then on.
std::optional<FontId> LinuxTextSystem::State::fallback_font(FallbackEntry& entry, char32_t ch) {
  if (!entry.font) {
    if (!entry.charset || !FcCharSetHasChar(entry.charset, ch)) return std::nullopt;
    auto known = ids_by_postscript_name.find(entry.postscript_name);
    // An empty name identifies no font, so such an entry is opened from its file.
    if (known != ids_by_postscript_name.end() && !entry.postscript_name.empty()) {
      entry.font = known->second;
    } else {
      Result<std::unique_ptr<Face>> face = open_face(entry.source, {});
      if (!face) {
        MIRVO_WARN(kLogTarget, "fallback font skipped: {}", face.error().detail());
        // Dropping the charset marks the entry as failed, so the file is not opened and the
        // warning not logged for each further character. The null also keeps ~Face from releasing
        // it twice.
        FcCharSetDestroy(entry.charset);
        entry.charset = nullptr;
        return std::nullopt;
      }
      entry.font = append(std::move(*face));
    }
    // Replaces fontconfig's answer with the face's own: a scalable colour font is coloured to
    // fontconfig, but open_face leaves its color flag false. Callers therefore read entry.color
    // again after this call.
    entry.color = fonts[entry.font->value]->color;
  }
  // The charset was just a hint for loading; the font's own character map decides.
  if (glyph_index(*fonts[entry.font->value], ch) == 0) return std::nullopt;
  return entry.font;
}

// Prefers a font of the wanted kind, coloured or plain, then the base font, then a font of the
// other kind. For an emoji the base lacks, a plain fallback that has it is remembered while the
// search goes on for a coloured one. If nothing has the character, the base font is returned and
// draws its missing glyph.
FontId LinuxTextSystem::State::font_for_char(FontId font_id, char32_t ch, Presentation presentation) {
  const bool want_color = presentation == Presentation::Emoji;
  Face& base = face(font_id);
  const bool base_has = glyph_index(base, ch) != 0;
  // Nearly all text ends here, without the fallback list being built.
  if (base_has && base.color == want_color) return font_id;
  build_fallbacks(base);
  // Fontconfig sorts by closeness to the base font, not by presentation: a plain font that
  // happens to cover an emoji may come before the colour one.
  std::optional<FontId> other_kind;
  for (FallbackEntry& entry : base.fallbacks) {
    // Of the other kind only the first that has the character is wanted, and none when the base
    // font has it.
    if (entry.color != want_color && (base_has || other_kind)) continue;
    std::optional<FontId> id = fallback_font(entry, ch);
    if (!id) continue;
    // fallback_font may have just corrected entry.color, so the kind is tested after loading as
    // well as before.
    if (entry.color == want_color) return *id;
    other_kind = id;
  }
  return base_has ? font_id : other_kind.value_or(font_id);
}

// Tries the font already chosen for the base character, then the requested font, then the
// fallbacks in order. For 'e' followed by U+0301 in a font that has 'e' but not the mark, both go
// to the first plain fallback that has the two. If no font draws them all, the chosen one stays.
FontId LinuxTextSystem::State::font_for_cluster(FontId font_id, FontId chosen, char32_t base_ch,
                                               std::span<const char32_t> marks) {
  auto draws_all = [&](FontId id) {
    Face& f = face(id);
    return glyph_index(f, base_ch) != 0 &&
           std::all_of(marks.begin(), marks.end(), [&](char32_t m) { return glyph_index(f, m) != 0; });
  };
  if (draws_all(chosen)) return chosen;
  // The chosen font's kind is kept, so adding a mark does not turn a coloured emoji into a plain
  // one or the reverse.
  const bool color = face(chosen).color;
  if (face(font_id).color == color && draws_all(font_id)) return font_id;
  Face& base = face(font_id);
  build_fallbacks(base);
  for (FallbackEntry& entry : base.fallbacks) {
    if (entry.color != color) continue;
    // Fontconfig's coverage spares loading fonts that could not draw the cluster.
    if (!entry.font && entry.charset &&
        !std::all_of(marks.begin(), marks.end(), [&](char32_t m) { return FcCharSetHasChar(entry.charset, m); }))
      continue;
    // fallback_font checks the base character; draws_all then checks the marks against the loaded
    // font, whose map may differ from fontconfig's coverage.
    if (std::optional<FontId> id = fallback_font(entry, base_ch); id && draws_all(*id)) return *id;
  }
  return chosen;
}

LinuxTextSystem::LinuxTextSystem(std::optional<std::vector<std::string>> font_files)
    : state_(std::make_unique<State>(font_files)) {}
LinuxTextSystem::~LinuxTextSystem() = default;

Result<void> LinuxTextSystem::add_fonts(std::vector<FontData> fonts) {
  std::unique_lock lock(state_->lock);
  for (FontData& data : fonts) {
    FaceSource source;
    // Shared because each face opened from this source later reads the same bytes in place.
    source.bytes = std::make_shared<const FontData>(std::move(data));
    Result<std::unique_ptr<Face>> face = state_->open_face(source, {});
    if (!face) {
      // Data FreeType cannot read ends the call with an error; fonts earlier in the list stay
      // registered.
      if (face.error().detail().starts_with("could not load")) return std::unexpected(face.error());
      // FreeType read it, but nothing can be shaped with it: leave it out, keep the others.
      MIRVO_WARN(kLogTarget, "{}; it was not added", face.error().detail());
      continue;
    }
    // The face was opened to test the data and learn its family, the name resolve matches against.
    // It is closed again; resolve opens its own with the requested features.
    source.family = (*face)->family;
    state_->memory_faces.push_back(std::move(source));
  }
  return {};
}

// Gives one name per face, so a family with four faces appears four times; installed fonts come
// before registered ones. The empty pattern matches all fonts in the configuration.
std::vector<std::string> LinuxTextSystem::all_font_names() {
  std::vector<std::string> names;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, nullptr);
  FcFontSet* set = FcFontList(state_->config, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  for (int i = 0; set && i < set->nfont; ++i)
    if (std::string family = pattern_string(set->fonts[i], FC_FAMILY); !family.empty()) names.push_back(std::move(family));
  if (set) FcFontSetDestroy(set);
  // Taken for memory_faces, which add_fonts may be extending on another thread.
  std::shared_lock lock(state_->lock);
  for (const FaceSource& source : state_->memory_faces) names.push_back(source.family);
  return names;
}

// A known request needs just the shared lock, so threads can look fonts up together. That lock
// cannot be upgraded: it is released at the end of the block before the exclusive one is taken.
// Another thread may resolve the same font in between, which is why resolve looks in selections
// again.
Result<FontId> LinuxTextSystem::font_id(const zoda::Font& font) {
  {
    std::shared_lock lock(state_->lock);
    if (auto it = state_->selections.find(font); it != state_->selections.end()) return it->second;
  }
  std::unique_lock lock(state_->lock);
  return state_->resolve(font);
}

FontMetrics LinuxTextSystem::font_metrics(FontId font_id) {
  std::shared_lock lock(state_->lock);
  return state_->face(font_id).metrics;
}

// Looks in this font alone, without fallbacks; glyph 0 is reported as no glyph.
std::optional<GlyphId> LinuxTextSystem::glyph_for_char(FontId font_id, char32_t ch) {
  std::shared_lock lock(state_->lock);
  Face& face = state_->face(font_id);
  std::lock_guard face_lock(face.mutex);
  uint32_t glyph = glyph_index(face, ch);
  if (glyph == 0) return std::nullopt;
  return GlyphId{glyph};
}

Result<zoda::Bounds<float>> LinuxTextSystem::typographic_bounds(FontId font_id, GlyphId glyph_id) {
  std::shared_lock lock(state_->lock);
  Face& face = state_->face(font_id);
  std::lock_guard face_lock(face.mutex);
  // The strike is selected anew on each call, so the answer does not depend on the size an earlier
  // call left selected.
  if (face.bitmap) {
    // A pixel font's box is its bitmap's in the largest strike, in that strike's 1/64 pixel.
    if (glyph_id.value >= unsigned(face.ft->num_glyphs) || FT_Select_Size(face.ft, face.largest_strike) != 0 ||
        FT_Load_Glyph(face.ft, glyph_id.value, FT_LOAD_DEFAULT) != 0)
      return err(Errc::font, "no glyph " + std::to_string(glyph_id.value) + " in font " + face.display_name);
    const FT_GlyphSlot slot = face.ft->glyph;
    // bitmap_top is the height of the top row above the baseline, so the lower edge is top minus
    // rows: a top of 10 and 12 rows give 640 - 768 = -128, two pixels below the baseline.
    float rows = float(slot->bitmap.rows) * 64;
    return zoda::Bounds<float>{{float(slot->bitmap_left) * 64, float(slot->bitmap_top) * 64 - rows},
                               {float(slot->bitmap.width) * 64, rows}};
  }
  // HarfBuzz's height is negative for a glyph that extends downwards from its top: y_bearing 700
  // and height -710 give an origin of y = -10 and a height of 710.
  hb_glyph_extents_t extents;
  if (glyph_id.value >= unsigned(face.ft->num_glyphs) || !hb_font_get_glyph_extents(face.hb, glyph_id.value, &extents))
    return err(Errc::font, "no glyph " + std::to_string(glyph_id.value) + " in font " + face.display_name);
  // HarfBuzz measures from the top-left corner with y up; the box's origin is its lower left.
  return zoda::Bounds<float>{{float(extents.x_bearing), float(extents.y_bearing + extents.height)},
                             {float(extents.width), float(-extents.height)}};
}

// In the font's own units: design units for outlines, 1/64 pixel of the largest strike for a pixel
// font. Text runs horizontally, so the second part is 0.
Result<zoda::Size<float>> LinuxTextSystem::advance(FontId font_id, GlyphId glyph_id) {
  std::shared_lock lock(state_->lock);
  Face& face = state_->face(font_id);
  std::lock_guard face_lock(face.mutex);
  if (glyph_id.value >= unsigned(face.ft->num_glyphs))
    return err(Errc::font, "no glyph " + std::to_string(glyph_id.value) + " in font " + face.display_name);
  if (face.bitmap) return zoda::Size<float>{float(strike_advance(face, face.largest_strike, glyph_id.value)), 0};
  return zoda::Size<float>{float(hb_font_get_glyph_h_advance(face.hb, glyph_id.value)), 0};
}

std::string LinuxTextSystem::postscript_name(FontId font_id) {
  std::shared_lock lock(state_->lock);
  return state_->face(font_id).postscript_name;
}

bool LinuxTextSystem::is_color_font(FontId font_id) {
  std::shared_lock lock(state_->lock);
  return state_->face(font_id).color;
}

// Counts fallback fonts too, so the number can grow while text is laid out.
size_t LinuxTextSystem::font_count() {
  std::shared_lock lock(state_->lock);
  return state_->fonts.size();
}

uint32_t LinuxTextSystem::glyph_dilation_for_color(zoda::Hsla color) { return dilation_for_color(color, false); }

// Maps a colour's brightness to a step from 0 to 4, rounded to the nearest: white gives 4, a
// luminance of 0.5 gives 2, and 0.1 gives floor(0.9) = 0. Without smoothing the answer is 0.
uint32_t dilation_for_color(zoda::Hsla color, bool smoothing_allowed) {
  if (!smoothing_allowed) return 0;
  zoda::Rgba rgba = color.to_rgb();
  // The weights add up to 1, so components between 0 and 1 give a luminance in the same range.
  float luminance = 0.2126f * rgba.r + 0.7152f * rgba.g + 0.0722f * rgba.b;
  float level = std::floor(luminance * 4 + 0.5f);
  // Written as a negation so that NaN, which fails every comparison, also gives 0. The upper limit
  // is applied before the cast, so a luminance above 1 still yields 4.
  if (!(level > 0)) return 0;
  return level >= 4 ? 4 : uint32_t(level);
}

}  // namespace zoda_linux::text
