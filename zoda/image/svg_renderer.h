// The SVG renderer: SVG documents to alpha masks for the monochrome atlas (icons tinted with a
// colour) and to full-colour frames for SVG images. Shared and usable from any thread; every call
// parses its bytes anew. The application keeps one, made again when an asset source is
// installed.
#pragma once

#include <memory>
#include <cstdint>
#include <optional>
#include <span>

#include "zoda/assets/assets.h"
#include "zoda/base/error.h"
#include "zoda/platform/atlas.h"

namespace zoda::svg_renderer {

// Documents larger than this on a side are shrunk to fit, keeping their aspect ratio.
inline constexpr int kMaxPixmapSide = 8192;

// The bundled fonts, read from the asset source the first time a document draws text.
inline constexpr const char* kBundledFontPaths[] = {"fonts/ibm-plex-sans/IBMPlexSans-Regular.ttf",
                                                    "fonts/lilex/Lilex-Regular.ttf"};

// A premultiplied colour channel made straight again: min(truncate(c / (a / 255)), 255), and
// unchanged where the pixel is fully transparent.
inline uint8_t unpremultiply(uint8_t channel, uint8_t alpha) {
  if (alpha == 0 || alpha == 255) return channel;
  float straight = float(channel) / (float(alpha) / 255.0f);
  return straight >= 255.0f ? 255 : uint8_t(straight);
}

class SvgRenderer {
 public:
  explicit SvgRenderer(std::shared_ptr<const AssetSource> source);

  // The document's alpha at `params.size`'s width in device pixels, its height following the
  // document's aspect ratio: one byte a pixel, rows top to bottom. Without `bytes` the document
  // is loaded from the asset source by `params.path` (a missing file gives nothing). A zero
  // requested side fails with "can't render at a zero size".
  platform::atlas::AtlasBuildResult render_alpha_mask(const platform::atlas::SvgKey& params,
                                                      std::optional<std::span<const uint8_t>> bytes) const;

  // One straight-alpha BGRA frame at twice `scale_factor` times the document's size, with
  // a scale factor of 2 and a fresh image id.
  Result<std::shared_ptr<const RenderImage>> render_single_frame(std::span<const uint8_t> bytes,
                                                                 float scale_factor) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace zoda::svg_renderer

namespace zoda {
using svg_renderer::SvgRenderer;
}  // namespace zoda
