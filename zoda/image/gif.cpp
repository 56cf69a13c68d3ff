// GIF: our own reader walks the file's blocks (their lengths are explicit, so a damaged frame
// never hides the next one) and giflib decodes each frame's LZW data on its own. Frames are then
// composed on the whole canvas here, by the file's disposal rules, so every frame handed on is a
// complete picture.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/log.h"
#include "zoda/image/codecs_internal.h"

namespace zoda::image {
namespace {

// Canvas and frame buffers of one GIF stay under this many bytes.
constexpr uint64_t kGifMemoryLimit = 50'000'000;

// One image block as scan_frames found it, with nothing decoded yet. The spans point into the
// bytes given to the scanner, so those bytes must outlive it. The last three fields come from a
// graphic control extension ahead of the image; without one the defaults stand, and -1 equals no
// colour index, so no pixel counts as transparent.
struct GifFrameBlock {
  uint16_t left = 0, top = 0, width = 0, height = 0;
  uint8_t packed = 0;  // the image descriptor's flags: local table, interlace, table size
  std::span<const uint8_t> local_table;
  std::span<const uint8_t> data;  // the LZW code size and the data sub-blocks
  bool truncated = false;
  uint8_t disposal = 0;
  int transparent = -1;
  uint16_t delay_centiseconds = 0;
};

// scan_header fills in all but `frames`, which scan_frames appends in file order. The global table
// is a view into the input too, empty when the file has none.
struct GifFile {
  uint16_t width = 0, height = 0;
  uint8_t packed = 0;
  std::span<const uint8_t> global_table;
  std::vector<GifFrameBlock> frames;
};

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// scan_header must succeed before scan_frames runs: it leaves `at_` behind the header and the
// global table, where the first block starts.
class GifScanner {
 public:
  explicit GifScanner(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  codecs::Decoded<GifFile> scan_header() {
    GifFile file;
    // The size test has to come first, as it covers both the signature comparison and the fixed
    // reads up to byte 10. memcmp is nonzero on a mismatch, so the file is refused when neither
    // signature matches.
    if (bytes_.size() < 13 || (std::memcmp(bytes_.data(), "GIF87a", 6) && std::memcmp(bytes_.data(), "GIF89a", 6)))
      return codecs::fail("not a GIF file");
    file.width = le16(&bytes_[6]);
    file.height = le16(&bytes_[8]);
    file.packed = bytes_[10];
    at_ = 13;
    if (file.packed & 0x80) {
      // The low three bits n stand for 2^(n+1) colours of three bytes: n = 7 gives 3 << 8 = 768
      // bytes for 256 colours, n = 0 gives 6 bytes for two.
      size_t size = 3u << ((file.packed & 7) + 1);
      if (bytes_.size() - at_ < size) return codecs::fail("GIF colour table is truncated");
      file.global_table = bytes_.subspan(at_, size);
      at_ += size;
    }
    return file;
  }

  // The frames' blocks, as far as the file holds them.
  void scan_frames(GifFile& file) {
    GifFrameBlock pending;  // carries the graphic control extension to the next image
    while (at_ < bytes_.size()) {
      uint8_t kind = bytes_[at_++];
      if (kind == 0x21) {
        if (at_ >= bytes_.size()) return;
        uint8_t label = bytes_[at_++];
        // The length byte must be 4 and all four bytes present. Bits 2 to 4 of the flags are the
        // disposal and bit 0 says whether the fourth byte is a transparent index: 0x09 gives
        // disposal 2 with transparency on. An extension that doesn't fit is skipped like an
        // unknown one.
        if (label == 0xF9 && at_ + 5 <= bytes_.size() && bytes_[at_] == 4) {
          const uint8_t* gce = &bytes_[at_ + 1];
          pending.disposal = (gce[0] >> 2) & 7;
          pending.transparent = gce[0] & 1 ? gce[3] : -1;
          pending.delay_centiseconds = le16(gce + 1);
        }
        // `at_` still stands on the length byte, since the reads above didn't move it. The control
        // extension's body is itself a sub-block, so one call passes it as it does a comment.
        if (!skip_sub_blocks()) return;
      } else if (kind == 0x2C) {
        if (bytes_.size() - at_ < 9) return;
        GifFrameBlock frame = pending;
        // Reset so that an extension governs one image and its transparency or delay doesn't leak
        // into later ones.
        pending = GifFrameBlock{};
        const uint8_t* d = &bytes_[at_];
        frame.left = le16(d), frame.top = le16(d + 2), frame.width = le16(d + 4), frame.height = le16(d + 6);
        frame.packed = d[8];
        at_ += 9;
        if (frame.packed & 0x80) {
          size_t size = 3u << ((frame.packed & 7) + 1);
          if (bytes_.size() - at_ < size) return;
          frame.local_table = bytes_.subspan(at_, size);
          at_ += size;
        }
        size_t start = at_;
        // The comma expression steps over the LZW code size byte, then walks the sub-blocks. If no
        // byte is left, neither happens and `data` is empty. A truncated frame is still recorded,
        // which leaves the verdict to decode_indices, and the scan ends after it.
        frame.truncated = at_ >= bytes_.size() || !(++at_, skip_sub_blocks());
        frame.data = bytes_.subspan(start, std::min(at_, bytes_.size()) - start);
        file.frames.push_back(frame);
        if (frame.truncated) return;
      } else {
        return;  // the trailer, or bytes that are no block
      }
    }
  }

 private:
  // Skips sub-blocks up to and past their zero terminator; false when the file ends first.
  bool skip_sub_blocks() {
    // For the bytes 02 AA BB 00 the loop reads length 2, jumps over AA BB, reads 0 and returns
    // true with `at_` four bytes on. A length that reaches past the end moves `at_` to the end, so
    // it stays within the file.
    while (at_ < bytes_.size()) {
      uint8_t length = bytes_[at_++];
      if (length == 0) return true;
      if (bytes_.size() - at_ < length) {
        at_ = bytes_.size();
        return false;
      }
      at_ += length;
    }
    return false;
  }

  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

struct MemoryReader {
  std::span<const uint8_t> bytes;
  size_t at = 0;
};

// giflib's input callback. It hands out what is left when less than `length` remains, and giflib
// sees the short count as the end of input. `at` can't pass the size, so the subtraction doesn't
// wrap.
int read_gif_memory(GifFileType* gif, GifByteType* out, int length) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  size_t n = std::min(size_t(std::max(length, 0)), reader->bytes.size() - reader->at);
  std::memcpy(out, reader->bytes.data() + reader->at, n);
  reader->at += n;
  return int(n);
}

void put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

// The frame's colour indices, row by row (de-interlaced), decoded by giflib from a file that
// holds this frame alone.
codecs::Decoded<std::vector<uint8_t>> decode_indices(const GifFile& file, const GifFrameBlock& frame) {
  if (frame.width == 0 || frame.height == 0) return codecs::fail("frame has a zero size");
  // Checked before giflib allocates the raster. The frame's size is independent of the canvas's,
  // so the check in open_gif doesn't cover it. The product is formed in 64 bits because two 16-bit
  // sides times 4 can exceed 32.
  if (uint64_t(frame.width) * frame.height * 4 > kGifMemoryLimit) return codecs::fail("frame exceeds the memory limit");
  std::vector<uint8_t> single;
  // The 32 covers the fixed parts: 13 bytes of header, 10 of image descriptor, a possible
  // terminator and the trailer make 25.
  single.reserve(32 + file.global_table.size() + frame.local_table.size() + frame.data.size());
  single.insert(single.end(), {'G', 'I', 'F', '8', '9', 'a'});
  put16(single, frame.width);
  put16(single, frame.height);
  // 0x87 keeps the table flag and the size bits, which must agree with the table bytes written
  // next or giflib would read the image from the wrong place.
  single.insert(single.end(), {uint8_t(file.global_table.empty() ? 0 : (file.packed & 0x87)), 0, 0});
  single.insert(single.end(), file.global_table.begin(), file.global_table.end());
  single.push_back(0x2C);
  // Position 0,0 on a screen of the frame's own size; the real offset is applied later by
  // draw_frame.
  put16(single, 0);
  put16(single, 0);
  put16(single, frame.width);
  put16(single, frame.height);
  // Keeps the local table flag, the interlace flag and the table size, and drops the other bits.
  single.push_back(frame.packed & 0xC7);
  single.insert(single.end(), frame.local_table.begin(), frame.local_table.end());
  single.insert(single.end(), frame.data.begin(), frame.data.end());
  // A sub-block list that broke off between two sub-blocks gets the terminator it lacks.
  if (frame.truncated) single.push_back(0);
  single.push_back(0x3B);

  MemoryReader reader{single};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, read_gif_memory, &error);
  if (!gif) return codecs::fail(GifErrorString(error) ? GifErrorString(error) : "invalid GIF");
  codecs::Decoded<std::vector<uint8_t>> result = codecs::fail("frame holds no image");
  if (DGifSlurp(gif) != GIF_OK) {
    // The error code lives in `gif`, so it is read before DGifCloseFile frees it. GifErrorString
    // gives null for a code it doesn't know, hence the fallback.
    const char* text = GifErrorString(gif->Error);
    result = codecs::fail(text ? text : "invalid GIF frame");
  } else if (gif->ImageCount >= 1 && gif->SavedImages[0].RasterBits) {
    const uint8_t* bits = gif->SavedImages[0].RasterBits;
    // Copied, because the raster belongs to giflib and goes with the close below.
    result = std::vector<uint8_t>(bits, bits + size_t(frame.width) * frame.height);
  }
  DGifCloseFile(gif, &error);
  return result;
}

// Draws a frame's opaque pixels onto the RGBA canvas, clipped to it.
void draw_frame(std::vector<uint8_t>& canvas, const GifFile& file, const GifFrameBlock& frame,
                const std::vector<uint8_t>& indices) {
  std::span<const uint8_t> table = frame.local_table.empty() ? file.global_table : frame.local_table;
  // With a canvas 100 wide, a frame at left 90 and 20 wide gets right = 100: ten columns are
  // drawn, while `row` still advances by 20 indices a line. A frame wholly outside the canvas
  // gives an empty loop.
  const uint32_t right = std::min<uint32_t>(uint32_t(frame.left) + frame.width, file.width);
  const uint32_t bottom = std::min<uint32_t>(uint32_t(frame.top) + frame.height, file.height);
  for (uint32_t y = frame.top; y < bottom; ++y) {
    const uint8_t* row = indices.data() + size_t(y - frame.top) * frame.width;
    for (uint32_t x = frame.left; x < right; ++x) {
      uint8_t index = row[x - frame.left];
      // A skipped pixel keeps what earlier frames left there. An index beyond the colour table is
      // treated the same way, so a frame without a table draws nothing.
      if (int(index) == frame.transparent || size_t(index) * 3 + 2 >= table.size()) continue;
      uint8_t* pixel = &canvas[(size_t(y) * file.width + x) * 4];
      pixel[0] = table[index * 3], pixel[1] = table[index * 3 + 1], pixel[2] = table[index * 3 + 2], pixel[3] = 255;
    }
  }
}

// Disposal 2: the frame's rectangle, clipped as in draw_frame, goes back to transparent black. The
// left < right test keeps the unsigned width from wrapping when the frame starts beyond the right
// edge.
void clear_rect(std::vector<uint8_t>& canvas, const GifFile& file, const GifFrameBlock& frame) {
  const uint32_t right = std::min<uint32_t>(uint32_t(frame.left) + frame.width, file.width);
  const uint32_t bottom = std::min<uint32_t>(uint32_t(frame.top) + frame.height, file.height);
  for (uint32_t y = frame.top; y < bottom; ++y)
    if (frame.left < right)
      std::memset(&canvas[(size_t(y) * file.width + frame.left) * 4], 0, size_t(right - frame.left) * 4);
}

codecs::Decoded<GifFile> open_gif(GifScanner& scanner) {
  codecs::Decoded<GifFile> file = scanner.scan_header();
  if (!file) return file;
  // check_size also refuses zero sides; the GIF limit after it is the tighter one. 4000x3125
  // pixels are exactly 50,000,000 bytes and still pass.
  if (auto fits = codecs::check_size(file->width, file->height); !fits) return codecs::fail(fits.error());
  if (uint64_t(file->width) * file->height * 4 > kGifMemoryLimit) return codecs::fail("GIF canvas exceeds the memory limit");
  return file;
}

constexpr auto log_skipped_frame = [](std::string_view error) {
  MIRVO_DEBUG("zoda::platform", "Skipping GIF frame due to decode error: {}", error);
};

// The frames as whole-canvas RGBA pictures; `limit` frames at most. A frame that fails to decode
// goes to `skipped` with its error.
Result<std::vector<ImageFrame>> compose_frames(std::span<const uint8_t> bytes, size_t limit,
                                               FnRef<void(std::string_view)> skipped) {
  GifScanner scanner(bytes);
  codecs::Decoded<GifFile> file = open_gif(scanner);
  if (!file) return err(Errc::image_decoder_open, std::move(file.error()));
  scanner.scan_frames(*file);
  const size_t canvas_bytes = size_t(file->width) * file->height * 4;
  std::vector<uint8_t> canvas(canvas_bytes, 0);
  std::vector<uint8_t> saved;
  std::vector<ImageFrame> frames;
  uint64_t kept_bytes = 0;
  for (const GifFrameBlock& frame : file->frames) {
    // Counts pictures made, not blocks seen, so with a limit of 1 a damaged first frame is passed
    // over for the next.
    if (frames.size() == limit) break;
    codecs::Decoded<std::vector<uint8_t>> indices = decode_indices(*file, frame);
    if (!indices) {
      skipped(indices.error());
      // A frame that fails changes neither the canvas nor `saved`, and its disposal isn't applied.
      continue;
    }
    kept_bytes += canvas_bytes;
    // Each picture is a full canvas, so many small frames add up: at 1000x1000, 134 frames fit in
    // 536,870,912 bytes and the 135th fails the whole call, not just that frame.
    if (kept_bytes > codecs::kMaxPixelBytes) return err(Errc::image_decode, "GIF frames exceed the memory limit");
    // Taken before drawing, so that the swap after the picture is made brings back the canvas
    // without this frame.
    if (frame.disposal == 3) saved = canvas;
    draw_frame(canvas, *file, frame, *indices);
    // The picture copies the canvas, which stays RGBA for the next frame while the loop below
    // turns the copy into BGRA. Centiseconds become milliseconds: a delay of 7 gives 70/1.
    ImageFrame picture{canvas, file->width, file->height, 0, 0, FrameDelay{uint32_t(frame.delay_centiseconds) * 10, 1}};
    for (size_t i = 0; i < picture.pixels.size(); i += 4) std::swap(picture.pixels[i], picture.pixels[i + 2]);
    frames.push_back(std::move(picture));
    if (frame.disposal == 2) clear_rect(canvas, *file, frame);
    if (frame.disposal == 3) canvas.swap(saved);
  }
  // Also reached when the file holds no image block, so a successful result has at least one
  // frame.
  if (frames.empty()) return err(Errc::gif_all_frames_failed);
  return frames;
}

}  // namespace

Result<std::vector<ImageFrame>> decode_gif(std::span<const uint8_t> bytes) {
  return compose_frames(bytes, SIZE_MAX, log_skipped_frame);
}

Result<std::vector<ImageFrame>> decode_gif(std::span<const uint8_t> bytes, FnRef<void(std::string_view)> skipped) {
  return compose_frames(bytes, SIZE_MAX, skipped);
}

namespace codecs {
namespace {

Decoded<Header> gif_header(std::span<const uint8_t> bytes) {
  GifScanner scanner(bytes);
  Decoded<GifFile> file = open_gif(scanner);
  if (!file) return fail(std::move(file.error()));
  return Header{file->width, file->height};
}

std::optional<Orientation> gif_orientation(std::span<const uint8_t>) { return std::nullopt; }

// A GIF decoded as a still image: its first frame that decodes, back in RGBA order.
Decoded<RgbaImage> gif_first_frame(std::span<const uint8_t> bytes, Header header) {
  Result<std::vector<ImageFrame>> frames = compose_frames(bytes, 1, log_skipped_frame);
  if (!frames) return fail(frames.error().to_string());
  ImageFrame& frame = frames->front();
  // compose_frames reads the header again from `bytes`; the caller's header must describe the same
  // data.
  if (frame.width != header.width || frame.height != header.height) return fail("image size changed");
  for (size_t i = 0; i < frame.pixels.size(); i += 4) std::swap(frame.pixels[i], frame.pixels[i + 2]);
  return RgbaImage{frame.width, frame.height, std::move(frame.pixels)};
}

}  // namespace

const Codec& gif_codec() {
  static constexpr Codec codec{gif_header, gif_orientation, gif_first_frame};
  return codec;
}

}  // namespace codecs
}  // namespace zoda::image
