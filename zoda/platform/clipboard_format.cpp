/*
 * Chooses which representations of a clipboard item get written, and encodes and checks the hash
 * that ties metadata to its text. encode_text_hash and decode_string are two halves of one format,
 * so its byte order and length can only change in both together. plan_write copies what it selects
 * and leaves the item as it was.
 */
#include "zoda/platform/clipboard_format.h"

#include <utility>
#include <variant>

#include "support/text.h"

namespace zoda::platform::clipboard_format {

std::string_view image_media_type(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return "image/png";
    case ImageFormat::Jpeg: return "image/jpeg";
    case ImageFormat::Webp: return "image/webp";
    case ImageFormat::Gif: return "image/gif";
    case ImageFormat::Svg: return "image/svg+xml";
    case ImageFormat::Bmp: return "image/bmp";
    case ImageFormat::Tiff: return "image/tiff";
    case ImageFormat::Ico: return "image/vnd.microsoft.icon";
    case ImageFormat::Pnm: return "image/x-portable-anymap";
  }
  // Reached only by a value outside the cases above.
  return "application/octet-stream";
}

bool names_image_format(std::string_view type, ImageFormat format) {
  if (type == image_media_type(format) || image::from_mime_type(type) == format) return true;
  if (format == ImageFormat::Ico) return type == "image/x-icon";
  if (format == ImageFormat::Bmp) return type == "image/x-bmp";
  return false;
}

std::string encode_text_hash(std::string_view text) {
  uint64_t hash = ClipboardString::text_hash(text);
  std::string bytes(8, '\0');
  // The first byte takes the top eight bits (shift 56), the last one the lowest eight (shift 0).
  for (int i = 0; i < 8; ++i) bytes[size_t(i)] = static_cast<char>(hash >> (56 - 8 * i));
  return bytes;
}

ClipboardString decode_string(std::string_view text, std::optional<std::string_view> hash,
                              std::optional<std::string_view> metadata) {
  ClipboardString out{support::text::from_utf8_lossy(text), std::nullopt};
  // A missing or misshapen part costs only the metadata; the text is still returned.
  if (!hash || hash->size() != 8 || !metadata) return out;
  uint64_t stored = 0;
  // The unsigned cast matters where char is signed: byte 0x80 would widen to a negative number and
  // set all the higher bits of the result.
  for (char byte : *hash) stored = (stored << 8) | static_cast<unsigned char>(byte);
  // Another program may have replaced the text and left our extra types behind.
  if (stored != ClipboardString::text_hash(out.text) || !support::text::is_utf8(*metadata)) return out;
  out.metadata = std::string(*metadata);
  return out;
}

Written plan_write(const ClipboardItem& item) {
  Written out;
  const std::vector<ClipboardEntry>& entries = item.entries;
  // Without a single path this leaves the text unset, so an item with no entries ends as a result
  // whose nothing() is true.
  auto take_paths = [&] {
    std::string lines;
    for (const ClipboardEntry& entry : entries)
      if (const auto* files = std::get_if<ExternalPaths>(&entry))
        for (const std::string& path : files->paths) {
          out.paths.push_back(path);
          if (!lines.empty()) lines += '\n';
          lines += path;
        }
    if (!out.paths.empty()) out.text = ClipboardString{std::move(lines), std::nullopt};
  };
  if (entries.size() == 1) {
    if (const auto* text = std::get_if<ClipboardString>(&entries[0])) out.text = *text;
    else if (const auto* picture = std::get_if<Image>(&entries[0])) out.image = *picture;
    else take_paths();
    return out;
  }
  // One string entry, even an empty one, is enough to drop the images and paths of the item.
  bool any_string = false;
  ClipboardString joined;
  for (const ClipboardEntry& entry : entries)
    if (const auto* text = std::get_if<ClipboardString>(&entry)) {
      any_string = true;
      joined.text += text->text;
      if (!joined.metadata && text->metadata) joined.metadata = text->metadata;
    }
  if (any_string) {
    out.text = std::move(joined);
    return out;
  }
  for (const ClipboardEntry& entry : entries)
    if (const auto* picture = std::get_if<Image>(&entry)) {
      out.image = *picture;
      return out;
    }
  take_paths();
  return out;
}

}  // namespace zoda::platform::clipboard_format
