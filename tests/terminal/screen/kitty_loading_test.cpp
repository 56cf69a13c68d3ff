// Loading kitty images: sizes and limits, zlib, PNG through the decoder hook, and the file,
// temporary-file and shared-memory media with their checks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "terminal/screen/kitty/decode.h"
#include "terminal/screen/kitty/loading.h"

namespace {

using terminal::kitty::Format;
using terminal::kitty::LoadError;
using terminal::kitty::LoadingImage;
using terminal::kitty::MediaSettings;
using terminal::kitty::Medium;
using terminal::kitty::Transmission;

// Each test builds a Transmission by hand, runs it through LoadingImage and checks either the
// pixels or the exact LoadError. Most go through kl_load, which joins init and complete, then
// kl_outcome, which decides whether the image may be read; the chunk tests hold the LoadingImage
// themselves to add data between the two steps. Files and shared-memory objects are made on the
// real system, and their removal is part of what is checked. The PNG tests swap a process-wide
// decoder hook and put the earlier one back. This limit of 1 GiB lies above the protocol's 400
// MiB, so a screen limit matters only where a test passes a smaller one.
constexpr uint64_t kl_big_limit = uint64_t{1} << 30;

std::span<const uint8_t> kl_bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Width and height may be 0, as the PNG tests pass them, since a PNG's size comes from the
// decoder. The fields not set here keep their defaults, so compression, chunking, size and offset
// are switched on by the tests that need them.
Transmission kl_transmission(Format format, uint32_t w, uint32_t h, Medium medium = Medium::direct) {
  Transmission t;
  t.format = format;
  t.width = w;
  t.height = h;
  t.medium = medium;
  t.image_id = 1;
  return t;
}

// The whole load: built, then completed; the error of whichever step failed.
terminal::kitty::LoadResult<terminal::kitty::Image> kl_load(const Transmission& t, std::span<const uint8_t> payload,
                                                             const MediaSettings& media = {},
                                                             uint64_t limit = kl_big_limit, bool frame = false) {
  auto li = LoadingImage::init(t, payload, media, limit);
  if (!li) return terminal::Unexpected(li.error());
  // Set between the two steps because complete judges the payload's length, and a frame is judged
  // differently from an image.
  li->is_frame = frame;
  return li->complete();
}

// Checks a load's outcome against the error expected (none: success); true when it loaded.
bool kl_outcome(const terminal::kitty::LoadResult<terminal::kitty::Image>& img, std::optional<LoadError> error) {
  // Returning false even when a load wrongly succeeded keeps the caller from checking pixels for a
  // case that should have none.
  if (error) {
    EXPECT_FALSE(img.has_value());
    if (!img) EXPECT_EQ(img.error(), *error);
    return false;
  }
  EXPECT_TRUE(img.has_value());
  // Not simply true: the EXPECT above does not stop the test, and callers dereference the image
  // when this returns true.
  return img.has_value();
}

std::string kl_text(const terminal::kitty::Image& img) { return std::string(img.data.bytes().begin(), img.data.bytes().end()); }

std::vector<uint8_t> kl_zlib(std::span<const uint8_t> raw) {
  // compress reads len as the room available and overwrites it with the length used. compressBound
  // gives the worst case, so the buffer is too long until the resize below cuts it; the leftover
  // bytes would otherwise count as trailing data, which the loader refuses.
  uLongf len = compressBound(raw.size());
  std::vector<uint8_t> out(len);
  EXPECT_EQ(compress(out.data(), &len, raw.data(), raw.size()), Z_OK);
  out.resize(len);
  return out;
}

// A folder of its own under `parent`, removed with everything in it at the end.
struct KlFolder {
  std::filesystem::path path;
  explicit KlFolder(const std::filesystem::path& parent) {
    // mkdtemp replaces the six X's in place, so it needs a writable string, and path can be taken
    // from it only after the call.
    std::string tmpl = (parent / "kitty-load-XXXXXX").string();
    EXPECT_NE(mkdtemp(tmpl.data()), nullptr);
    path = tmpl;
  }
  ~KlFolder() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name, std::string_view content) const {
    const std::filesystem::path p = path / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, and the
    // whole content is on disk before the path is returned.
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
};

// A 2 × 2 rgb picture takes 2 * 2 * 3 = 12 bytes. An image must match that exactly, while a frame
// may bring more; one byte short is invalid_data for an image but insufficient_data for a frame.
TEST(KittyLoading, DirectSizesAsImageAndAsFrame) {
  struct Case {
    size_t len;
    bool frame;
    std::optional<LoadError> error;
  } cases[] = {
      {12, false, std::nullopt},          {11, false, LoadError::invalid_data},
      {13, false, LoadError::invalid_data}, {13, true, std::nullopt},
      {12, true, std::nullopt},           {11, true, LoadError::insufficient_data},
  };
  for (const Case& c : cases) {
    const std::string payload(c.len, '\x05');
    auto img = kl_load(kl_transmission(Format::rgb, 2, 2), kl_bytes(payload), {}, kl_big_limit, c.frame);
    // The checks run inside kl_outcome, where a failure would not say which case it belongs to;
    // the trace adds that.
    SCOPED_TRACE(testing::Message() << c.len << " bytes, frame " << c.frame);
    if (kl_outcome(img, c.error)) {
      EXPECT_EQ(img->data.size(), 12u);  // a frame's surplus is cut
      EXPECT_EQ(img->byte_size(), 12u);
    }
  }
}

// 10,000 is the largest side accepted. At that size rgba needs 400,000,000 bytes, still under 400
// MiB (419,430,400), so the first case fails for its empty payload and not for its size.
TEST(KittyLoading, Dimensions) {
  struct Case {
    uint32_t w, h;
    LoadError error;
  } cases[] = {
      {10'000, 10'000, LoadError::invalid_data},  // passes the size check, then lacks its data
      {10'001, 1, LoadError::dimensions_too_large},
      {1, 10'001, LoadError::dimensions_too_large},
      {0, 5, LoadError::dimensions_required},
      {5, 0, LoadError::dimensions_required},
  };
  for (const Case& c : cases) {
    auto img = kl_load(kl_transmission(Format::rgba, c.w, c.h), {});
    ASSERT_FALSE(img.has_value());
    EXPECT_EQ(img.error(), c.error) << c.w << " x " << c.h;
  }
}

TEST(KittyLoading, ChunksCrossingTheDataLimitOrTheScreensLimit) {
  Transmission t = kl_transmission(Format::rgba, 2, 2);
  t.more_chunks = true;
  auto li = LoadingImage::init(t, {}, {}, kl_big_limit);
  ASSERT_TRUE(li.has_value());
  // 400 MiB less one byte held (untouched memory), then one byte fits and the next does not.
  ASSERT_TRUE(li->data.reserve(terminal::kitty::max_data));
  // Filling the buffer directly stands in for hundreds of megabytes of chunks. The limit is
  // inclusive: "x" brings the size to exactly max_data, and "y" is refused.
  ASSERT_TRUE(li->data.resize(terminal::kitty::max_data - 1));
  EXPECT_TRUE(li->add_data(kl_bytes("x")).has_value());
  auto over = li->add_data(kl_bytes("y"));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), LoadError::invalid_data);
  // A refused chunk leaves the bytes already held as they were.
  EXPECT_EQ(li->data.size(), terminal::kitty::max_data);

  // Below the protocol's limit a screen's own limit is reached first: out of memory, at once.
  auto small = LoadingImage::init(t, kl_bytes("1234"), {}, 10);
  ASSERT_TRUE(small.has_value());
  // 4 bytes from init and 6 here make exactly the limit of 10; the next single byte is the one
  // refused.
  EXPECT_TRUE(small->add_data(kl_bytes("567890")).has_value());
  auto past = small->add_data(kl_bytes("1"));
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error(), LoadError::out_of_memory);
}

TEST(KittyLoading, ChunkedTransferOfKnownSizeReservesItsBytesAtOnce) {
  Transmission t = kl_transmission(Format::rgba, 64, 32);
  t.more_chunks = true;
  auto li = LoadingImage::init(t, kl_bytes("abcd"), {}, kl_big_limit);
  ASSERT_TRUE(li.has_value());
  // Only 4 bytes have arrived, yet room for all 64 * 32 * 4 = 8,192 is held. The remaining 8,188
  // then fit without moving the buffer, which the pointer comparison below proves.
  EXPECT_EQ(li->data.capacity(), 64u * 32 * 4);
  const uint8_t* start = li->data.data();
  const std::string rest(64 * 32 * 4 - 4, '\x01');
  ASSERT_TRUE(li->add_data(kl_bytes(rest)).has_value());
  EXPECT_EQ(li->data.data(), start);  // never regrown
  EXPECT_TRUE(li->complete().has_value());

  // Within the screen's limit only.
  auto capped = LoadingImage::init(t, {}, {}, 100);
  ASSERT_TRUE(capped.has_value());
  // The picture would need 8,192 bytes, but the reservation stops at the limit of 100. Init still
  // succeeds, since no data has gone past the limit yet.
  EXPECT_EQ(capped->data.capacity(), 100u);
}

TEST(KittyLoading, Zlib) {
  std::vector<uint8_t> raw(2 * 2 * 4);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> z = kl_zlib(raw);
  std::vector<uint8_t> trailing = z;
  trailing.push_back(0);
  // A zlib stream ends in a 4-byte checksum, so cutting 3 bytes leaves the compressed data whole
  // and only the checksum incomplete. That must fail too.
  const std::vector<uint8_t> truncated(z.begin(), z.end() - 3);
  const std::string garbage = "not a zlib stream";
  struct Case {
    const char* name;
    // A view only: the vectors and the string above own the bytes and must outlive the loop.
    std::span<const uint8_t> payload;
    uint32_t w, h;
    uint64_t limit;
    std::optional<LoadError> error;
  } cases[] = {
      {"exact", z, 2, 2, kl_big_limit, std::nullopt},
      {"one trailing byte", trailing, 2, 2, kl_big_limit, LoadError::decompression_failed},
      {"truncated", truncated, 2, 2, kl_big_limit, LoadError::decompression_failed},
      {"not zlib", kl_bytes(garbage), 2, 2, kl_big_limit, LoadError::decompression_failed},
      // Sized for 1 × 1: the output grows, then the length does not match.
      {"more than announced", z, 1, 1, kl_big_limit, LoadError::invalid_data},
      // No size known: the output starts at twice the input and grows.
      {"no size", z, 0, 0, kl_big_limit, LoadError::dimensions_required},
      // Inflating past the screen's limit answers as storing it would.
      {"past the screen's limit", z, 2, 2, 10, LoadError::out_of_memory},
  };
  for (const Case& c : cases) {
    Transmission t = kl_transmission(Format::rgba, c.w, c.h);
    t.compressed = true;
    auto img = kl_load(t, c.payload, {}, c.limit);
    SCOPED_TRACE(c.name);
    if (kl_outcome(img, c.error)) {
      EXPECT_EQ(std::vector<uint8_t>(img->data.bytes().begin(), img->data.bytes().end()), raw);
      // The loaded image holds the inflated bytes, so it must no longer be marked as compressed.
      EXPECT_EQ(img->compression, terminal::kitty::Compression::none);
    }
  }
}

TEST(KittyLoading, ZlibOfTheExpectedSizeNeedsNoRoomBeyondIt) {
  // With the cap at the expected size, any regrowth would be refused.
  const std::vector<uint8_t> raw(4096, 0x42);
  const std::vector<uint8_t> z = kl_zlib(raw);
  auto out = terminal::kitty::inflate_zlib(z, raw.size(), raw.size());
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->size(), raw.size());
  // One byte less than the output needs: the cap is inclusive at 4,096 and refuses at 4,095,
  // although the stream itself is valid.
  auto short_cap = terminal::kitty::inflate_zlib(z, raw.size(), raw.size() - 1);
  ASSERT_FALSE(short_cap.has_value());
  EXPECT_EQ(short_cap.error(), LoadError::out_of_memory);
}

// The permission is answered before the name is looked at: as a shared-memory name, "/etc/hosts"
// has a second slash and would give invalid_data if the medium were allowed.
TEST(KittyLoading, DefaultMediaSettingsRefuseEveryMediumButDirect) {
  for (Medium m : {Medium::file, Medium::temporary_file, Medium::shared_memory}) {
    auto img = kl_load(kl_transmission(Format::rgb, 2, 2, m), kl_bytes("/etc/hosts"));
    ASSERT_FALSE(img.has_value());
    EXPECT_EQ(img.error(), LoadError::unsupported_medium) << static_cast<int>(m);
  }
}

TEST(KittyLoading, FileMedium) {
  KlFolder dir(std::filesystem::temp_directory_path());
  MediaSettings media;
  media.file_allowed = true;
  const std::string twelve = dir.file("img.rgb", "abcdefghijkl");
  const std::string longer = dir.file("long.rgb", "0123abcdefghijkl");
  // The path handed over lies in an ordinary folder; only following the link shows that it leads
  // into /proc.
  const std::string link = (dir.path / "proc-link").string();
  ASSERT_EQ(symlink("/proc/self/status", link.c_str()), 0);
  const std::string fifo = (dir.path / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Read as a C string, this path would end at the nul and name img.rgb, which has the right 12
  // bytes and would load. The refusal therefore depends on looking at the path's full length.
  const std::string with_nul = twelve + std::string(1, '\0');

  struct Case {
    const char* name;
    std::string path;
    // A size of 0 means everything from the offset to the end, and that must match the picture:
    // the 16-byte file loads with offset 4 (16 - 4 = 12) and fails with offset 0.
    uint32_t size, offset;
    std::optional<LoadError> error;
  } cases[] = {
      {"matching length", twelve, 0, 0, std::nullopt},
      {"offset into a longer file", longer, 0, 4, std::nullopt},
      {"size and offset", longer, 12, 4, std::nullopt},
      {"size past the end", twelve, 13, 0, LoadError::invalid_data},
      {"wrong length", longer, 0, 0, LoadError::invalid_data},
      {"missing", (dir.path / "none").string(), 0, 0, LoadError::invalid_data},
      {"link into /proc", link, 0, 0, LoadError::invalid_data},
      {"folder", dir.path.string(), 0, 0, LoadError::invalid_data},
      {"device", "/dev/null", 0, 0, LoadError::invalid_data},
      // Answered at once: opening does not wait for a writer.
      {"fifo", fifo, 0, 0, LoadError::invalid_data},
      {"nul in the path", with_nul, 0, 0, LoadError::invalid_data},
  };
  for (const Case& c : cases) {
    Transmission t = kl_transmission(Format::rgb, 2, 2, Medium::file);
    t.size = c.size;
    t.offset = c.offset;
    auto img = kl_load(t, kl_bytes(c.path), media);
    SCOPED_TRACE(c.name);
    if (kl_outcome(img, c.error)) {
      EXPECT_EQ(kl_text(*img), "abcdefghijkl");
    }
  }
  EXPECT_TRUE(std::filesystem::exists(twelve));  // a plain file stays

  // A file longer than the screen's limit is out of memory before it is read.
  Transmission t = kl_transmission(Format::rgb, 2, 2, Medium::file);
  // The file has the right 12 bytes for the picture; only the limit of 11 stands in its way.
  auto img = kl_load(t, kl_bytes(twelve), media, 11);
  ASSERT_FALSE(img.has_value());
  EXPECT_EQ(img.error(), LoadError::out_of_memory);
}

TEST(KittyLoading, TemporaryFileNameAndFolder) {
  KlFolder tmp(std::filesystem::temp_directory_path());
  const std::filesystem::path here = std::filesystem::current_path();
  // The "outside" case needs a folder that does not count as temporary, and it is made in the
  // working folder. If that is itself under a temporary folder, the case would prove nothing.
  if (here.string().starts_with("/tmp") || here.string().starts_with("/dev/shm")) {
    GTEST_SKIP() << "needs a working folder outside the temporary folders";
  }
  KlFolder outside(here);
  MediaSettings media;
  // Naming the folder is what allows this medium; file_allowed stays off.
  media.temp_dir = tmp.path.string();

  struct Case {
    const char* name;
    std::string path;
    std::optional<LoadError> error;
    // The file is deleted once its name and folder are accepted, even if the load then fails, as
    // with the 3-byte file. A file refused for its name or folder stays. Each refused case breaks
    // just one of the two rules, so the error shows which check answered.
    bool deleted;
  } cases[] = {
      {"named, in the folder", tmp.file("x-tty-graphics-protocol-1.rgb", "abcdefghijkl"), std::nullopt, true},
      {"named, wrong length", tmp.file("y-tty-graphics-protocol-2.rgb", "abc"), LoadError::invalid_data, true},
      {"not named", tmp.file("x.rgb", "abcdefghijkl"), LoadError::temp_file_not_named_correctly, false},
      {"outside", outside.file("tty-graphics-protocol", "abcdefghijkl"), LoadError::temp_file_not_in_temp_dir, false},
  };
  for (const Case& c : cases) {
    auto img = kl_load(kl_transmission(Format::rgb, 2, 2, Medium::temporary_file), kl_bytes(c.path), media);
    SCOPED_TRACE(c.name);
    kl_outcome(img, c.error);
    EXPECT_EQ(std::filesystem::exists(c.path), !c.deleted);
  }

  // Without a temporary folder the medium is refused.
  auto img = kl_load(kl_transmission(Format::rgb, 2, 2, Medium::temporary_file), kl_bytes("/tmp/x"), {});
  ASSERT_FALSE(img.has_value());
  EXPECT_EQ(img.error(), LoadError::unsupported_medium);
}

TEST(KittyLoading, SharedMemoryNamesAndTheObjectGoneAfterEveryAttempt) {
  MediaSettings media;
  media.shared_memory_allowed = true;
  // The process id keeps test runs going on at the same time from sharing one object.
  const std::string name = "/kitty-load-test-" + std::to_string(getpid());
  // The ASSERTs return from this lambda only, which is why it returns nothing; the test itself
  // goes on.
  auto make = [&](std::string_view content) {
    const int fd = shm_open(name.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
  };
  auto exists = [&] {
    // Without O_CREAT, looking for the object cannot bring it into being.
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd >= 0) close(fd);
    return fd >= 0;
  };

  // A name needs a leading slash, something after it and no further slash; each of these breaks
  // one of those rules.
  for (const char* bad : {"/", "abc", "/a/b"}) {
    auto img = kl_load(kl_transmission(Format::rgb, 2, 2, Medium::shared_memory), kl_bytes(bad), media);
    ASSERT_FALSE(img.has_value());
    EXPECT_EQ(img.error(), LoadError::invalid_data) << bad;
  }

  struct Case {
    const char* name;
    std::string content;
    // Here a size of 0 means the length the picture needs, not the rest of the object as with
    // files: the first case takes 12 bytes and ignores the text after them.
    uint32_t w, size, offset;
    std::optional<LoadError> error;
  } cases[] = {
      {"expected length from the size", "abcdefghijkl and more", 2, 0, 0, std::nullopt},
      {"size and offset", "0123abcdefghijkl", 2, 12, 4, std::nullopt},
      {"range past the end", "abcdefghijkl", 2, 13, 0, LoadError::invalid_data},
      {"offset past the end", "abcdefghijkl", 2, 0, 13, LoadError::invalid_data},
      {"too wide", "abcdefghijkl", 10'001, 0, 0, LoadError::dimensions_too_large},
      {"empty", "", 2, 0, 0, LoadError::invalid_data},
  };
  for (const Case& c : cases) {
    // Made anew for each case, because every load is expected to remove the object, failed ones
    // included.
    make(c.content);
    Transmission t = kl_transmission(Format::rgb, c.w, 2, Medium::shared_memory);
    t.size = c.size;
    t.offset = c.offset;
    auto img = kl_load(t, kl_bytes(name), media);
    SCOPED_TRACE(c.name);
    if (kl_outcome(img, c.error)) {
      EXPECT_EQ(kl_text(*img), "abcdefghijkl");
    }
    EXPECT_FALSE(exists());
  }
  // Cleans up if a load left the object behind; when it is already gone the call fails harmlessly.
  shm_unlink(name.c_str());
}

// A decoder that hands back a 1 × 1 picture, or asks for more memory than it may have.
size_t kl_png_request = 4;
bool kl_png_decoder(const terminal::lib::Allocator& alloc, std::span<const uint8_t>, terminal::kitty::DecodedPng& out) {
  auto* px = static_cast<uint8_t*>(alloc.alloc(kl_png_request, 0));
  // The decoder can only say that it failed. The loader has to work out from the refused request
  // whether the protocol's limit or the screen's was passed.
  if (!px) return false;
  // Reached only if an outsized request was granted after all; the block is given back and the
  // decode still fails.
  if (kl_png_request != 4) {
    alloc.free(px, kl_png_request, 0);
    return false;
  }
  std::memcpy(px, "\x10\x20\x30\xff", 4);
  // The pixels are not freed here: on success they pass to the caller through out.
  out = {px, 4, 1, 1};
  return true;
}

TEST(KittyLoading, PngThroughTheDecoderHook) {
  // The hook is shared by the whole process, so the earlier decoder is kept and restored at the
  // end.
  const terminal::kitty::PngDecoder before = terminal::kitty::set_png_decoder(nullptr);
  MediaSettings media;
  media.file_allowed = true;
  KlFolder dir(std::filesystem::temp_directory_path());
  const std::string png_file = dir.file("a.png", "\x89PNG");

  auto direct = kl_load(kl_transmission(Format::png, 0, 0), kl_bytes("\x89PNG"));
  ASSERT_FALSE(direct.has_value());
  EXPECT_EQ(direct.error(), LoadError::unsupported_format);
  auto by_file = kl_load(kl_transmission(Format::png, 0, 0, Medium::file), kl_bytes(png_file), media);
  ASSERT_FALSE(by_file.has_value());
  // Without a decoder the error depends on the medium: direct data gives unsupported_format, a
  // file gives unsupported_medium, even though files are allowed here.
  EXPECT_EQ(by_file.error(), LoadError::unsupported_medium);

  terminal::kitty::set_png_decoder(kl_png_decoder);
  struct Case {
    size_t request;
    uint64_t limit;
    std::optional<LoadError> error;
  } cases[] = {
      {4, kl_big_limit, std::nullopt},
      {terminal::kitty::max_data + 1, kl_big_limit, LoadError::invalid_data},  // past the protocol's limit
      {1000, 100, LoadError::out_of_memory},                                  // past the screen's only
  };
  for (const Case& c : cases) {
    kl_png_request = c.request;
    auto img = kl_load(kl_transmission(Format::png, 0, 0), kl_bytes("\x89PNG"), {}, c.limit);
    SCOPED_TRACE(c.request);
    if (kl_outcome(img, c.error)) {
      EXPECT_EQ(img->format, Format::rgba);
      // The transmission said 0 × 0, so both sides come from the decoder.
      EXPECT_EQ(img->width, 1u);
      EXPECT_EQ(img->height, 1u);
      // The literal is compared as a C string, which works because none of the four pixel bytes is
      // zero.
      EXPECT_EQ(kl_text(*img), "\x10\x20\x30\xff");
    }
  }
  // The last case left 1,000 here, which would make the decoder fail for the file below.
  kl_png_request = 4;
  EXPECT_TRUE(kl_load(kl_transmission(Format::png, 0, 0, Medium::file), kl_bytes(png_file), media).has_value());
  terminal::kitty::set_png_decoder(before);
}

}  // namespace
