// Reading the X11 clipboard from an owner that offers any bytes as a URI list, text, Latin-1
// text and images: the item is never empty, its paths are absolute, its texts UTF-8 and its
// images non-empty; and it can be written again, its text reading back the same.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "support/text.h"
#include "zoda_linux/x11/clipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace clipboard = zoda_linux::x11::clipboard;
  if (size < 1) return 0;
  static constexpr std::string_view types[] = {"text/uri-list", "UTF8_STRING", "STRING",     "image/png",
                                               "image/tiff",    "image/x-icon", "vav-text-hash", "vav-metadata"};
  // First byte: which types are offered; the rest: their values, split at "\xff\xfe".
  uint8_t offered = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::map<std::string, std::string, std::less<>> held;
  for (size_t i = 0; i < std::size(types); ++i) {
    size_t end = rest.find("\xff\xfe");
    std::string_view value = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    if (offered & (1u << i)) held.emplace(std::string(types[i]), std::string(value));
  }
  clipboard::HeldOffer offer(held);
  std::optional<zoda::ClipboardItem> item = clipboard::read_item(offer, "box");
  if (!item) return 0;
  if (item->entries.empty()) std::abort();
  for (const zoda::platform::ClipboardEntry& entry : item->entries) {
    if (const auto* text = std::get_if<zoda::platform::ClipboardString>(&entry)) {
      if (!support::text::is_utf8(text->text)) std::abort();
    } else if (const auto* picture = std::get_if<zoda::image::Image>(&entry)) {
      if (picture->bytes.empty()) std::abort();
    } else {
      for (const std::string& path : std::get<zoda::ExternalPaths>(entry).paths)
        if (!path.starts_with('/') || path.find('\0') != std::string::npos) std::abort();
    }
  }
  std::optional<std::map<std::string, std::string, std::less<>>> written = clipboard::representations(*item);
  if (!written) std::abort();
  clipboard::HeldOffer again(std::move(*written));
  std::optional<zoda::ClipboardItem> back = clipboard::read_item(again, "box");
  if (!back) std::abort();
  bool has_text = std::ranges::any_of(item->entries, [](const zoda::platform::ClipboardEntry& e) {
    const auto* text = std::get_if<zoda::platform::ClipboardString>(&e);
    return text && !text->text.empty();
  });
  if (has_text && back->text() != item->text()) std::abort();
  return 0;
}
