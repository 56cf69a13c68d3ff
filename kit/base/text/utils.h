// Small tables of the document model: heading and body font sizes, list item markers, and images
// embedded in `data:` URLs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zoda/base/geometry.h"
#include "zoda/fwd.h"

namespace zoda::image {
struct Image;
}
namespace dedo_rive::text::style {
struct TextViewStyle;
}

namespace dedo_rive::text::utils {

using zoda::Pixels;

// The heading refinement's font size when it sets one; else the body size (the window's text
// size when not positive) scaled by the level's factor.
Pixels heading_size(uint8_t level, const style::TextViewStyle& style, const zoda::Window& window, Pixels body_size);
// The same from an explicit base: `window_text_size` stands for the window's text size and
// `rem_size` converts rem font sizes of the refinement.
Pixels heading_size_from(uint8_t level, const style::TextViewStyle& style, Pixels body_size, Pixels window_text_size,
                         Pixels rem_size);
// `size` when positive, else the window text style's size in pixels.
Pixels body_font_size(const zoda::Window& window, Pixels size);

// The marker of list item `index`: a bullet by depth, or a number or letter and ". ".
std::string list_item_prefix(size_t index, bool has_start, uint32_t start, bool ordered, size_t depth);

// A `data:` URL split into its media type and decoded body.
struct DataUrl {
  std::string mime_type;  // type "/" subtype, lower case; parameters left out
  std::vector<uint8_t> body;
};
// Nothing when the text is no `data:` URL or a base64 body does not decode.
std::optional<DataUrl> parse_data_url(std::string_view url);
// Standard base64 as data URLs carry it: ASCII whitespace ignored, padding optional.
std::optional<std::vector<uint8_t>> decode_base64(std::string_view text);
// The image a `data:` URL holds, when its media type names a known image format.
std::shared_ptr<const zoda::image::Image> data_url_image(std::string_view url);

}  // namespace dedo_rive::text::utils
