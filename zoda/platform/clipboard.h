// What the clipboard holds: text with the framework's metadata, encoded images and file paths.
// Apart from the platform (zoda/platform/platform.h) so that what reads and writes clipboard
// contents needs no more than these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zoda/image/image.h"
#include "zoda/platform/input.h"

namespace zoda::platform {

// SeaHash with its standard keys over `bytes`.
uint64_t seahash(std::string_view bytes);

// Text on the clipboard, with the framework's metadata (JSON) when it wrote the text itself.
struct ClipboardString {
  std::string text;
  std::optional<std::string> metadata;

  // SeaHash (standard keys) of the text's UTF-8 bytes followed by one 0xFF byte: stored beside
  // copied text so that a later paste can tell whether the metadata still belongs to it.
  static uint64_t text_hash(std::string_view text);
  friend bool operator==(const ClipboardString&, const ClipboardString&) = default;
};

// One representation inside a clipboard item: text, an encoded image, or file paths.
using ClipboardEntry = std::variant<ClipboardString, image::Image, ExternalPaths>;

// One clipboard content: its representations in order.
struct ClipboardItem {
  std::vector<ClipboardEntry> entries;

  static ClipboardItem new_string(std::string text);
  // The text of every string entry; when there is none, the paths of every path entry, joined
  // with nothing between them; nothing when that is empty too.
  std::optional<std::string> text() const;
  friend bool operator==(const ClipboardItem&, const ClipboardItem&) = default;
};

}  // namespace zoda::platform

namespace zoda {
using platform::ClipboardItem;
}  // namespace zoda
