// How a clipboard item travels between programs, whatever the window system: which of its entries
// are written, the extra types that tie the framework's metadata to the exact text, and the
// media types of images. Everything read here comes from other programs and is checked.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zoda/platform/clipboard.h"

namespace zoda::platform::clipboard_format {

using image::Image;
using image::ImageFormat;

// Written beside the text when it has metadata: the text hash (8 bytes, big-endian) and the
// metadata itself (UTF-8).
inline constexpr std::string_view TEXT_HASH_TYPE = "vav-text-hash";
inline constexpr std::string_view METADATA_TYPE = "vav-metadata";
inline constexpr std::string_view URI_LIST_TYPE = "text/uri-list";
inline constexpr std::string_view TEXT_TYPE = "text/plain;charset=utf-8";

// Image formats in the order a read prefers them.
inline constexpr std::array<ImageFormat, 9> IMAGE_FORMATS = {
    ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Webp, ImageFormat::Gif, ImageFormat::Svg,
    ImageFormat::Bmp, ImageFormat::Tiff, ImageFormat::Ico,  ImageFormat::Pnm,
};

// The media type an image format is written under ("image/png", ...).
std::string_view image_media_type(ImageFormat format);
// Whether another program's type names this format: its own media type or a known alias.
bool names_image_format(std::string_view type, ImageFormat format);

// The 8 big-endian bytes of `ClipboardString::text_hash`.
std::string encode_text_hash(std::string_view text);

// The string read back: the text as UTF-8 (invalid sequences replaced), with the metadata only
// when the hash is exactly 8 bytes and matches the text and the metadata is UTF-8.
ClipboardString decode_string(std::string_view text, std::optional<std::string_view> hash,
                              std::optional<std::string_view> metadata);

// What writing an item puts on the clipboard: at most one of text, image or paths (`nothing`
// clears it).
struct Written {
  std::optional<ClipboardString> text;
  std::optional<Image> image;
  std::vector<std::string> paths;  // written as a URI list, with `text` holding them one a line
  bool nothing() const { return !text && !image && paths.empty(); }
};

// No entries: nothing. One entry: that entry. Several: the texts of the string entries joined
// with nothing between them, with the first metadata any of them has; without a string entry,
// the first image; with neither, every path. Paths always come with their text, so that a
// program reading only text still gets them.
Written plan_write(const ClipboardItem& item);

}  // namespace zoda::platform::clipboard_format
