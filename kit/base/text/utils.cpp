/*
 * Works out heading and body font sizes, list item markers and the content of `data:` URLs. Sizes
 * fall back in steps: one the style sets, then the body size, then the window's text size. For
 * URLs, `data_url_image` calls `parse_data_url`, which undoes percent escapes first and then
 * passes a body marked base64 to `decode_base64`. No state is kept between calls, and input that
 * cannot be read gives an empty optional or a null pointer.
 */
#include "kit/base/text/utils.h"

#include <array>
#include <limits>

#include "kit/base/text/ascii.h"
#include "kit/base/text/style.h"
#include "zoda/image/image.h"
#include "zoda/window/window.h"

namespace dedo_rive::text::utils {

namespace {

constexpr std::array<float, 5> kHeadingFactors = {1.8f, 1.3333334f, 1.1333333f, 1.0f, 0.93333334f};
constexpr float kSmallHeadingFactor = 0.8666667f;


int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<uint8_t> percent_decode(std::string_view s) {
  std::vector<uint8_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // An escape needs two hex digits: "%41" becomes the byte 0x41, while "%4" at the end or "%zz"
    // is kept as written.
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(uint8_t(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(uint8_t(s[i]));
  }
  return out;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The "type/subtype" of a media type, lower case; empty when it has no valid type.
std::string essence_of(std::string_view media_type) {
  std::string_view essence = ascii::trim(media_type.substr(0, media_type.find(';')));
  size_t slash = essence.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == essence.size()) return {};
  std::string_view type = ascii::trim(essence.substr(0, slash)), subtype = ascii::trim(essence.substr(slash + 1));
  if (type.empty() || subtype.empty()) return {};
  return ascii::to_lower(type) + "/" + ascii::to_lower(subtype);
}

}  // namespace

Pixels heading_size_from(uint8_t level, const style::TextViewStyle& style, Pixels body_size, Pixels window_text_size,
                         Pixels rem_size) {
  // A size set by the style is taken as it is, without the body size or the level's factor.
  if (auto size = style.heading_refinement(level).text.font_size) return size->to_pixels(rem_size);
  Pixels base = body_size.value > 0 ? body_size : window_text_size;
  // Level 0 takes the small factor too, so `level - 1` stays within the five entries. With a body
  // of 15 pixels, level 1 gives 27 and level 6 gives 13.
  float factor = level >= 1 && level <= 5 ? kHeadingFactors[level - 1] : kSmallHeadingFactor;
  return Pixels(base.value * factor);
}

Pixels heading_size(uint8_t level, const style::TextViewStyle& style, const zoda::Window& window, Pixels body_size) {
  return heading_size_from(level, style, body_size, body_font_size(window, Pixels(0)), window.rem_size());
}

Pixels body_font_size(const zoda::Window& window, Pixels size) {
  if (size.value > 0) return size;
  return window.text_style().font_size.to_pixels(window.rem_size());
}

std::string list_item_prefix(size_t index, bool has_start, uint32_t start, bool ordered, size_t depth) {
  if (!ordered) {
    static constexpr std::array<std::string_view, 5> kBullets = {"•", "◦", "▪", "‣", "⁃"};
    return std::string(kBullets[std::min<size_t>(depth, kBullets.size() - 1)]) + " ";
  }
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  uint64_t offset = std::min<uint64_t>(index, kMax);
  // Added in 64 bits and capped, so a huge index or start cannot wrap round to a small number.
  uint64_t n = std::min<uint64_t>((has_start ? uint64_t(start) : 1) + offset, kMax);
  // A list that starts at 0 keeps numbers at any depth: `n` can be 0 there, and the unsigned `n -
  // 1` below would wrap.
  if (depth == 0 || (has_start && start == 0)) return std::to_string(n) + ". ";
  // Start 3 with index 2 gives 5, so "E. " at depth 1 and "e. " deeper; 27 comes round to "A"
  // again.
  char letter = char((depth == 1 ? 'A' : 'a') + (n - 1) % 26);
  return std::string(1, letter) + ". ";
}

std::optional<std::vector<uint8_t>> decode_base64(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (!ascii::is_space(c)) clean.push_back(c);
  }
  // Padding is dropped when it completes the last group of four. An "=" left anywhere else has no
  // base64 value and fails the decode below.
  if (clean.size() % 4 == 0 && !clean.empty() && clean.back() == '=') {
    clean.pop_back();
    if (!clean.empty() && clean.back() == '=') clean.pop_back();
  }
  // A single character left over holds 6 bits, too few for a byte.
  if (clean.size() % 4 == 1) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(clean.size() / 4 * 3 + 2);
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : clean) {
    int v = base64_value(c);
    if (v < 0) return std::nullopt;
    // At most the lowest 12 bits count, so older ones may shift out at the top. "TQ" gives 19 and
    // 16: the upper eight bits make 0x4D and the last four are dropped.
    buffer = (buffer << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(uint8_t((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

std::optional<DataUrl> parse_data_url(std::string_view url) {
  url = ascii::trim(url);
  if (url.size() < 5 || ascii::to_lower(url.substr(0, 5)) != "data:") return std::nullopt;
  std::string_view rest = url.substr(5);
  size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view media = ascii::trim(rest.substr(0, comma));
  // Escapes are undone before base64, so padding written as "%3D" still counts.
  std::vector<uint8_t> body = percent_decode(rest.substr(comma + 1));
  bool base64 = false;
  // Only the last parameter can mark base64. With ";base64" alone the type is empty and becomes
  // "text/plain" below.
  if (size_t semi = media.rfind(';'); semi != std::string_view::npos &&
                                      ascii::to_lower(ascii::trim(media.substr(semi + 1))) == "base64") {
    base64 = true;
    media = ascii::trim(media.substr(0, semi));
  }
  if (base64) {
    auto decoded = decode_base64(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (!decoded) return std::nullopt;
    body = std::move(*decoded);
  }
  std::string essence = essence_of(media);
  if (essence.empty()) essence = "text/plain";
  return DataUrl{std::move(essence), std::move(body)};
}

std::shared_ptr<const zoda::image::Image> data_url_image(std::string_view url) {
  auto data = parse_data_url(url);
  if (!data) return nullptr;
  auto format = zoda::image::from_mime_type(data->mime_type);
  if (!format) return nullptr;
  return std::make_shared<const zoda::image::Image>(zoda::image::Image::from_bytes(*format, std::move(data->body)));
}

}  // namespace dedo_rive::text::utils
