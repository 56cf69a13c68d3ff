/*
 * Narrows a list of face indices in three passes, by stretch, style and weight, until the first
 * survivor is the answer. Each pass picks the preferred value among the faces still left and drops
 * those that differ, so a later property never brings back a face that an earlier one removed.
 */
#include "zoda_linux/text/font_match.h"

#include <cmath>
#include <vector>

namespace zoda_linux::text::font_match {

namespace {

using zoda::FontStyle;

// The value among `values` that the rule prefers: exact, then the preferred direction nearest
// first, then the other direction nearest first.
float preferred(const std::vector<float>& values, float wanted, bool prefer_lower) {
  // values must not be empty, since one of these is dereferenced below.
  std::optional<float> below, above;
  for (float v : values) {
    if (v == wanted) return v;
    if (v < wanted && (!below || v > *below)) below = v;
    if (v > wanted && (!above || v < *above)) above = v;
  }
  // With {0.75, 1.25} and 1 wanted, prefer_lower gives 0.75, otherwise 1.25.
  if (prefer_lower) return below ? *below : *above;
  return above ? *above : *below;
}

float preferred_weight(const std::vector<float>& weights, float wanted) {
  for (float w : weights)
    if (w == wanted) return w;
  // For 450 wanted, {300, 500} gives 500, while {300, 600} gives 300.
  if (wanted >= 400 && wanted <= 500) {
    // Heavier up to 500 first, then lighter, then heavier beyond 500.
    std::optional<float> up_to_500, lighter, heavier;
    for (float w : weights) {
      if (w > wanted && w <= 500 && (!up_to_500 || w < *up_to_500)) up_to_500 = w;
      if (w < wanted && (!lighter || w > *lighter)) lighter = w;
      if (w > 500 && (!heavier || w < *heavier)) heavier = w;
    }
    if (up_to_500) return *up_to_500;
    if (lighter) return *lighter;
    return *heavier;
  }
  return preferred(weights, wanted, wanted < 400);
}

// The rank is the column in the wanted style's row, 0 being best; rows are indexed by the enum's
// numeric value, so their order must match FontStyle's.
int style_rank(FontStyle wanted, FontStyle style) {
  static constexpr FontStyle order[3][3] = {
      {FontStyle::Normal, FontStyle::Oblique, FontStyle::Italic},
      {FontStyle::Italic, FontStyle::Oblique, FontStyle::Normal},
      {FontStyle::Oblique, FontStyle::Italic, FontStyle::Normal},
  };
  const FontStyle* row = order[static_cast<int>(wanted)];
  for (int i = 0; i < 3; ++i)
    if (row[i] == style) return i;
  return 3;
}

}  // namespace

std::optional<size_t> best_match(std::span<const FaceProperties> faces, FaceProperties query) {
  if (faces.empty()) return std::nullopt;
  std::vector<size_t> left(faces.size());
  for (size_t i = 0; i < faces.size(); ++i) left[i] = i;
  auto keep = [&](auto&& pred) { std::erase_if(left, [&](size_t i) { return !pred(faces[i]); }); };

  std::vector<float> values;
  for (size_t i : left) values.push_back(faces[i].stretch);
  float stretch = preferred(values, query.stretch, query.stretch <= 1);
  // Exact float comparison works because stretch was copied from one of these faces, so at least
  // one stays.
  keep([&](const FaceProperties& f) { return f.stretch == stretch; });

  int best_style = 3;
  for (size_t i : left) best_style = std::min(best_style, style_rank(query.style, faces[i].style));
  keep([&](const FaceProperties& f) { return style_rank(query.style, f.style) == best_style; });

  values.clear();
  for (size_t i : left) values.push_back(faces[i].weight);
  // NaN equals nothing and is neither above nor below any weight, so it would leave preferred()
  // without a candidate.
  float weight = preferred_weight(values, std::isnan(query.weight) ? 400 : query.weight);
  keep([&](const FaceProperties& f) { return f.weight == weight; });
  return left.front();
}

}  // namespace zoda_linux::text::font_match
