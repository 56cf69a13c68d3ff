// Decoding a text view image's body: rasters recognised by their leading bytes (GIF and animated
// WebP frame by frame, bad frames skipped; stills upright), anything else as an SVG that may embed
// `data:` images but reference nothing outside itself. A decoded image holds at most 64 MiB of
// pixels over all its frames, so a small body cannot expand into an exhausted memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "zoda/assets/assets.h"
#include "zoda/image/svg_renderer.h"

namespace rizi_vivuz::materialize::text_view {

inline constexpr std::string_view IMAGE_TARGET = "rizi_vivuz::materialize::text_view";
inline constexpr std::string_view SVG_REFERENCES_FILES = "TextView SVG images cannot reference files";
inline constexpr std::string_view NO_DECODABLE_FRAMES = "TextView image has no decodable frames";
inline constexpr std::string_view DECODED_TOO_LARGE = "TextView image exceeds the decoded size limit";
inline constexpr size_t MAX_DECODED_BYTES = 64 * 1024 * 1024;

using DecodedImage = std::expected<std::shared_ptr<const zoda::RenderImage>, std::string>;

// Whether the SVG refers to anything outside itself: an `href` or `xlink:href` that is neither a
// `#` fragment nor a `data:` URL, such a `url(...)` in a `style` attribute or a `<style>`
// element, or an external entity or DTD. The document is parsed with no network and no entity
// loading; a document that does not parse answers its parser's message.
std::expected<bool, std::string> svg_references_files(std::span<const uint8_t> bytes);

// The image the bytes hold. `renderer` draws SVGs; without one an SVG fails.
DecodedImage decode_image(std::span<const uint8_t> bytes, const zoda::SvgRenderer* renderer);

}  // namespace rizi_vivuz::materialize::text_view
