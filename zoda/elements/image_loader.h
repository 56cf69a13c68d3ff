// The steps of loading an image resource that need no application: turning an HTTP answer into
// image bytes and decoding bytes by their signature. The image element's loader runs them in the
// background; they share no state.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zoda/elements/img.h"
#include "zoda/platform/http_client.h"

namespace zoda::svg_renderer {
class SvgRenderer;
}

namespace zoda::element::img {

// The first line of an error body, for the log: up to the line feed (a carriage return before it
// dropped), invalid UTF-8 replaced, trailing white space removed.
std::string first_body_line(std::string_view body);

// The body of a 2xx answer to a GET of `uri`; otherwise `Other` for a failed request, `Io` for a
// body past the limit ("image response too large"), `BadStatus` with the body's first line.
std::expected<std::vector<uint8_t>, ImageCacheError> image_bytes_from_response(const SharedUri& uri,
                                                                              http_client::HttpResult response);

// Decodes by the bytes' signature: every frame of a GIF or an animated WebP, one frame of any
// other raster format; what no raster format claims is rendered as SVG. `source` names the
// resource in messages (its debug form).
ImageResult decode_image(std::span<const uint8_t> bytes, const std::string& source,
                         const svg_renderer::SvgRenderer& renderer);

}  // namespace zoda::element::img
