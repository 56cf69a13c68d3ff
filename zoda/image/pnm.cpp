// PNM (P1 to P6: bitmaps, grey maps and pixel maps, text or binary): a small decoder of our
// own, since no packaged library reads it from memory and the format is a text header followed
// by plain samples.
#include <cctype>

#include "zoda/image/codecs_internal.h"

namespace zoda::image::codecs {
namespace {

// The header fields as `parse_pnm` reads them. `max_value` stays 1 for the bitmap kinds '1' and
// '4', whose header has no such field, and `data_at` counts from the start of the file, not from
// the end of the header.
struct PnmHeader {
  char kind = 0;  // '1' to '6'
  uint32_t width = 0, height = 0, max_value = 1;
  size_t data_at = 0;
};

// A forward-only cursor shared by the header and the text samples. A failed read does not rewind,
// so callers give up on the first empty result.
class PnmReader {
 public:
  explicit PnmReader(std::span<const uint8_t> bytes, size_t at = 0) : bytes_(bytes), at_(at) {}

  // The next decimal number after white space and comments.
  std::optional<uint32_t> number() {
    skip_space();
    if (at_ >= bytes_.size() || !std::isdigit(bytes_[at_])) return std::nullopt;
    uint64_t value = 0;
    while (at_ < bytes_.size() && std::isdigit(bytes_[at_])) {
      value = value * 10 + (bytes_[at_++] - '0');
      // Tested after each digit, so the 64-bit `value` cannot wrap however long the run of digits
      // is.
      if (value > UINT32_MAX) return std::nullopt;
    }
    return uint32_t(value);
  }
  // A text bitmap's next pixel: '0' or '1', digits need no space between them.
  std::optional<uint32_t> bit() {
    skip_space();
    if (at_ >= bytes_.size() || (bytes_[at_] != '0' && bytes_[at_] != '1')) return std::nullopt;
    return uint32_t(bytes_[at_++] - '0');
  }
  size_t at() const { return at_; }
  // Has no bounds check of its own: the caller must first see that `at()` is inside the data.
  void skip_one() { ++at_; }

 private:
  void skip_space() {
    while (at_ < bytes_.size()) {
      // A comment runs up to its line end; the line break itself is then taken as white space on
      // the next turn.
      if (bytes_[at_] == '#') {
        while (at_ < bytes_.size() && bytes_[at_] != '\n' && bytes_[at_] != '\r') ++at_;
      } else if (std::isspace(bytes_[at_])) {
        ++at_;
      } else {
        return;
      }
    }
  }

  std::span<const uint8_t> bytes_;
  size_t at_;
};

Decoded<PnmHeader> parse_pnm(std::span<const uint8_t> bytes) {
  if (bytes.size() < 3 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '6') return fail("not a PNM file");
  PnmHeader header;
  header.kind = char(bytes[1]);
  PnmReader reader(bytes, 2);
  std::optional<uint32_t> width = reader.number(), height = reader.number();
  if (!width || !height) return fail("PNM header is truncated");
  header.width = *width, header.height = *height;
  if (header.kind != '1' && header.kind != '4') {
    std::optional<uint32_t> max_value = reader.number();
    // Zero would later be a divisor in `pnm_decode`, and a sample above 65535 would not fit the
    // two bytes a binary file gives it.
    if (!max_value || *max_value == 0 || *max_value > 65535) return fail("invalid PNM maximum value");
    header.max_value = *max_value;
  }
  if (header.kind >= '4') {
    // Exactly one white space byte ends a binary header. Skipping more would swallow samples that
    // happen to equal a space, a line break or '#'.
    if (reader.at() >= bytes.size() || !std::isspace(bytes[reader.at()])) return fail("PNM header is truncated");
    reader.skip_one();
  }
  header.data_at = reader.at();
  return header;
}

Decoded<Header> pnm_header(std::span<const uint8_t> bytes) {
  Decoded<PnmHeader> header = parse_pnm(bytes);
  if (!header) return fail(std::move(header.error()));
  return Header{header->width, header->height};
}

std::optional<Orientation> pnm_orientation(std::span<const uint8_t>) { return std::nullopt; }

Decoded<RgbaImage> pnm_decode(std::span<const uint8_t> bytes, Header size) {
  Decoded<PnmHeader> header = parse_pnm(bytes);
  if (!header) return fail(std::move(header.error()));
  // The buffer and the loops below use `size`, so it must agree with the header parsed here.
  if (header->width != size.width || header->height != size.height) return fail("image size changed");
  const char kind = header->kind;
  const uint32_t channels = kind == '3' || kind == '6' ? 3 : 1;
  const uint32_t max = header->max_value;
  const size_t pixels = size_t(size.width) * size.height;
  const size_t sample_bytes = max > 255 ? 2 : 1;
  // Binary data must be all there before any pixel memory is taken.
  if (kind == '4' && bytes.size() - header->data_at < (size_t(size.width) + 7) / 8 * size.height)
    return fail("PNM pixels are truncated");
  if ((kind == '5' || kind == '6') && bytes.size() - header->data_at < pixels * channels * sample_bytes)
    return fail("PNM pixels are truncated");
  // A text file needs at least one byte per sample.
  if (kind <= '3' && bytes.size() - header->data_at < pixels * channels) return fail("PNM pixels are truncated");
  RgbaImage image = make_rgba(size);
  PnmReader reader(bytes, header->data_at);
  const uint8_t* data = bytes.data() + header->data_at;
  size_t sample_index = 0;
  // Gives the next sample scaled to 0..255. In a text bitmap 1 is black, hence the swap.
  auto next_sample = [&]() -> std::optional<uint32_t> {
    if (kind == '1') {
      std::optional<uint32_t> bit = reader.bit();
      if (!bit) return std::nullopt;
      return *bit ? 0u : 255u;
    }
    std::optional<uint32_t> value;
    if (kind <= '3') {
      value = reader.number();
    } else {
      const uint8_t* p = data + sample_index * sample_bytes;
      // Two-byte samples have the high byte first.
      value = sample_bytes == 2 ? uint32_t(p[0] << 8 | p[1]) : uint32_t(p[0]);
    }
    ++sample_index;
    if (!value) return std::nullopt;
    // Clamps, then scales to the nearest value: with `max` 1023, a sample of 512 gives (130560 +
    // 511) / 1023 = 128, where plain truncation would give 127.
    return (std::min(*value, max) * 255 + max / 2) / max;
  };
  for (uint32_t y = 0; y < size.height; ++y) {
    for (uint32_t x = 0; x < size.width; ++x) {
      uint8_t* out = &image.pixels[(size_t(y) * size.width + x) * 4];
      out[3] = 255;
      if (kind == '4') {
        const uint8_t byte = data[size_t(y) * ((size.width + 7) / 8) + x / 8];
        // The leftmost pixel is the highest bit and a set bit is black: x = 10 reads bit 5 of the
        // row's second byte.
        out[0] = out[1] = out[2] = (byte >> (7 - x % 8)) & 1 ? 0 : 255;
        continue;
      }
      for (uint32_t c = 0; c < channels; ++c) {
        std::optional<uint32_t> sample = next_sample();
        // Text can still run out or hold a stray character here, because the earlier size check
        // counts one byte a sample and ignores separators.
        if (!sample) return fail("PNM pixels are truncated");
        out[c] = uint8_t(*sample);
      }
      if (channels == 1) out[1] = out[2] = out[0];
    }
  }
  return image;
}

}  // namespace

const Codec& pnm_codec() {
  static constexpr Codec codec{pnm_header, pnm_orientation, pnm_decode};
  return codec;
}

}  // namespace zoda::image::codecs
