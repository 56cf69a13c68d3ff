// The clipboard's metadata on bytes another program may have left: a hash of any length and any
// text and metadata bytes. The text read is always UTF-8, metadata is attached only when the
// stored hash is the 8-byte hash of that text, and what we write ourselves always reads back.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "support/text.h"
#include "zoda/platform/clipboard_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace format = zoda::platform::clipboard_format;
  if (size < 2) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // First byte: the hash's length (0 to 15, 15 meaning none); second: whether metadata exists.
  size_t hash_length = size_t(uint8_t(input[0])) % 16;
  bool has_metadata = (uint8_t(input[1]) & 1) != 0;
  input.remove_prefix(2);
  std::optional<std::string_view> hash;
  if (hash_length != 15) {
    hash = input.substr(0, std::min(hash_length, input.size()));
    input.remove_prefix(hash->size());
  }
  size_t split = input.find('\0');
  std::string_view text = input.substr(0, split);
  std::optional<std::string_view> metadata;
  if (has_metadata) metadata = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  zoda::platform::ClipboardString read = format::decode_string(text, hash, metadata);
  if (!support::text::is_utf8(read.text)) std::abort();
  if (read.metadata) {
    if (!hash || hash->size() != 8 || *read.metadata != *metadata) std::abort();
    if (format::encode_text_hash(read.text) != *hash) std::abort();
  }
  // Our own writing of the repaired text and UTF-8 metadata always keeps the metadata.
  if (metadata && support::text::is_utf8(*metadata)) {
    zoda::platform::ClipboardString own = format::decode_string(read.text, format::encode_text_hash(read.text), metadata);
    if (own.metadata != std::optional<std::string>(*metadata) || own.text != read.text) std::abort();
  }
  return 0;
}
