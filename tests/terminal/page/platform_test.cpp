// The library's platform layer: page memory, futexes, random bytes, files and panics.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "terminal/lib/allocator.h"
#include "terminal/lib/panic.h"
#include "terminal/lib/tinyio.h"
#include "terminal/page/mem.h"
#include "terminal/page/untouched_pool.h"

namespace {

using terminal::Error;
using terminal::lib::OpenOptions;
using terminal::lib::Timeout;
using terminal::lib::TinyIo;

// A temporary folder with a 16-byte file "data", a folder "sub", a link "link" to the file
// and a named pipe "fifo".
struct PlatformFiles {
  std::string dir;
  int dir_fd = -1;
  TinyIo io;

  // mkdtemp overwrites the X's of its argument in place, so the template has to be a writable
  // array. The entries are then made relative to dir_fd, the same descriptor the tests hand to the
  // calls they check.
  PlatformFiles() {
    char tmpl[] = "/tmp/terminal-platform-XXXXXX";
    dir = ::mkdtemp(tmpl);
    dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    int fd = ::openat(dir_fd, "data", O_WRONLY | O_CREAT, 0644);
    EXPECT_EQ(::write(fd, "0123456789abcdef", 16), 16);
    ::close(fd);
    ::mkdirat(dir_fd, "sub", 0755);
    // The target is relative and is resolved from the folder holding the link, so it works from
    // whatever directory the test runs in.
    EXPECT_EQ(::symlinkat("data", dir_fd, "link"), 0);
    EXPECT_EQ(::mkfifoat(dir_fd, "fifo", 0644), 0);
  }
  // rmdir removes only an empty folder, so the entries go first, and "sub" needs AT_REMOVEDIR
  // because it is a folder. Results are ignored: a test may already have deleted "data".
  ~PlatformFiles() {
    for (const char* name : {"data", "link", "fifo"}) ::unlinkat(dir_fd, name, 0);
    ::unlinkat(dir_fd, "sub", AT_REMOVEDIR);
    ::close(dir_fd);
    ::rmdir(dir.c_str());
  }
};

TEST(PlatformRandom, FillsBuffersAndAcceptsEmptyOnes) {
  TinyIo io;
  io.random_secure({});
  std::byte a[32] = {}, b[32] = {};
  io.random_secure(a);
  io.random_secure(b);
  // Both arrays start as zeros, so a call that wrote nothing would leave them equal. Two random
  // 32-byte fills match with a chance of 1 in 2^256.
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

// Durations are in nanoseconds. Those under a microsecond, zero and negative ones included, become
// 1, and 10^13 ns (10^10 us) is capped at the uint32_t maximum. No timeout is an empty optional,
// which keeps "wait forever" apart from any number.
TEST(PlatformFutex, TimeoutsAreClampedToMicroseconds) {
  struct Case {
    Timeout timeout;
    std::optional<uint32_t> us;
  } cases[] = {
      {Timeout::none(), std::nullopt},
      {Timeout::duration(500), 1},
      {Timeout::duration(0), 1},
      {Timeout::duration(-7), 1},
      {Timeout::duration(2'500'000), 2'500},
      {Timeout::duration(10'000'000'000'000), 4'294'967'295u},
      {Timeout::deadline(123), 10'000},
  };
  for (const Case& c : cases) EXPECT_EQ(terminal::lib::futex_timeout_us(c.timeout), c.us) << c.timeout.ns;
}

TEST(PlatformFutex, WaitReturnsOnChangeWakeOrTimeout) {
  using Clock = std::chrono::steady_clock;
  TinyIo io;
  std::atomic<uint32_t> word{1};
  // A value other than the expected one returns at once: this wait has no time limit.
  io.futex_wait(&word, 0, Timeout::none());

  // An unchanged value waits out its timeout.
  const auto start = Clock::now();
  io.futex_wait(&word, 1, Timeout::duration(2'000'000));
  // Only the lower bound is checked, since a busy machine may wake the thread much later than 2
  // ms.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2));

  // A waiter whose value never changes returns only when woken.
  std::atomic<uint32_t> flag{0};
  // Ends the wake loop below. The waiter cannot signal through flag, because changing that value
  // would itself let the wait return.
  std::atomic<int> returned{0};
  std::thread waiter([&] {
    io.futex_wait_uncancelable(&flag, 0);
    returned.store(1);
  });
  // A wake sent before the waiter sleeps is lost, so wake until it has returned.
  while (returned.load() == 0) {
    io.futex_wake(&flag, 1);
    std::this_thread::yield();
  }
  waiter.join();
  // Still 0, so the waiter was released by a wake and not by a changed value.
  EXPECT_EQ(flag.load(), 0u);
  io.futex_wake(&flag, 5);  // nobody waits: nothing happens
}

// An empty `want` means the open must succeed. The size limit is inclusive: the 16-byte file
// passes with max_bytes 16 and fails with 15.
TEST(PlatformFiles, OpensOnlyRegularFilesWithoutFollowingLinks) {
  PlatformFiles f;
  struct Case {
    const char* path;
    OpenOptions options;
    std::optional<Error> want;
  } cases[] = {
      {"data", {}, std::nullopt},
      {"sub", {}, Error::IsDir},
      {"sub", {.allow_directory = true}, std::nullopt},
      {"link", {}, Error::SymLinkLoop},
      {"fifo", {}, Error::NotRegularFile},
      {"missing", {}, Error::FileNotFound},
      {"data", {.max_bytes = 15}, Error::FileTooBig},
      {"data", {.max_bytes = 16}, std::nullopt},
      {"data", {.lock = true}, Error::FileLocksUnsupported},
  };
  for (const Case& c : cases) {
    auto fd = f.io.dir_open_file(f.dir_fd, c.path, c.options);
    if (c.want) {
      ASSERT_FALSE(fd.has_value()) << c.path;
      EXPECT_EQ(fd.error(), *c.want) << c.path << ": " << terminal::error_name(fd.error());
    } else {
      ASSERT_TRUE(fd.has_value()) << c.path << ": " << terminal::error_name(fd.error());
      // file_close takes a span of descriptors, so a single one is passed as a span of length 1.
      f.io.file_close(std::span<const int>(&*fd, 1));
    }
  }
  EXPECT_EQ(f.io.dir_open_file(terminal::lib::cwd_fd, "/dev/null").error(), Error::NotRegularFile);
  // The explicit length keeps the bytes after the NUL. Read as a C string the name would shrink to
  // "da" and name a different file.
  EXPECT_EQ(f.io.dir_open_file(f.dir_fd, std::string_view("da\0ta", 5)).error(), Error::BadPathName);
  // PATH_MAX counts the terminating NUL, so a name of PATH_MAX characters is already one too long.
  EXPECT_EQ(f.io.dir_open_file(f.dir_fd, std::string(PATH_MAX, 'x')).error(), Error::NameTooLong);
}

TEST(PlatformFiles, VectoredAndPositionalReads) {
  PlatformFiles f;
  int fd = *f.io.dir_open_file(f.dir_fd, "data");
  // Nine non-empty buffers and an empty one: only the first eight non-empty ones are read.
  std::byte bytes[10] = {};
  std::span<std::byte> bufs[10];
  // Buffer i covers byte i, except buffer 2, which is empty. Reading from offset 4 puts '4' and
  // '5' in bytes 0 and 1, skips byte 2, and puts "6789ab" in bytes 3 to 8. Buffer 9 is the ninth
  // non-empty one, so byte 9 stays zero.
  for (int i = 0; i < 10; ++i) bufs[i] = i == 2 ? std::span<std::byte>() : std::span<std::byte>(bytes + i, 1);
  EXPECT_EQ(*f.io.file_read_positional(fd, bufs, 4), 8u);
  EXPECT_EQ(std::memcmp(bytes, "45", 2), 0);
  EXPECT_EQ(std::memcmp(bytes + 3, "6789ab", 6), 0);
  EXPECT_EQ(bytes[9], std::byte{0});

  // Positional reads leave the file position alone.
  std::byte head[4];
  std::span<std::byte> one[] = {head};
  EXPECT_EQ(*f.io.read(fd, one), 4u);
  EXPECT_EQ(std::memcmp(head, "0123", 4), 0);
  // The read above left the position at 4, so this moves it to 12 and the next read takes the last
  // four bytes.
  ASSERT_TRUE(f.io.file_seek_by(fd, 8).has_value());
  EXPECT_EQ(*f.io.read(fd, one), 4u);
  EXPECT_EQ(std::memcmp(head, "cdef", 4), 0);
  // The end of the file is an error, not a count of 0. A read without buffers at this same
  // position still gives 0, so the two can be told apart.
  EXPECT_EQ(f.io.read(fd, one).error(), Error::EndOfStream);
  EXPECT_EQ(*f.io.read(fd, std::span<const std::span<std::byte>>()), 0u);
  ASSERT_TRUE(f.io.file_seek_to(fd, 14).has_value());
  EXPECT_EQ(*f.io.read(fd, one), 2u);

  auto st = f.io.file_stat(fd);
  EXPECT_EQ(st->size, 16u);
  EXPECT_EQ(st->kind, terminal::lib::FileKind::file);
  EXPECT_EQ(*f.io.file_length(fd), 16u);
  f.io.file_close(std::span<const int>(&fd, 1));

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // A pipe has no file position to move.
  EXPECT_EQ(f.io.file_seek_to(pipe_fds[0], 1).error(), Error::Unseekable);
  f.io.file_close(pipe_fds);
}

TEST(PlatformFiles, RealPathsAndDeletion) {
  PlatformFiles f;
  char resolved[PATH_MAX];
  // The temporary folder's own path may contain links, so the expected value comes from realpath
  // and not from dir.
  ASSERT_NE(::realpath((f.dir + "/data").c_str(), resolved), nullptr);
  char buf[PATH_MAX];
  int fd = *f.io.dir_open_file(f.dir_fd, "data");
  auto len = f.io.file_real_path(fd, buf);
  ASSERT_TRUE(len.has_value());
  // The string is built from the returned length, so the test does not depend on a terminating NUL
  // in buf.
  EXPECT_EQ(std::string(buf, *len), resolved);
  char tiny[4];
  EXPECT_EQ(f.io.file_real_path(fd, tiny).error(), Error::NameTooLong);
  f.io.file_close(std::span<const int>(&fd, 1));

  len = f.io.dir_real_path_file(f.dir_fd, "data", buf);
  EXPECT_EQ(std::string(buf, *len), resolved);
  len = f.io.dir_real_path_file(terminal::lib::cwd_fd, f.dir + "/sub/../data", buf);
  EXPECT_EQ(std::string(buf, *len), resolved);

  EXPECT_EQ(f.io.dir_delete_file(f.dir_fd, "sub").error(), Error::IsDir);
  EXPECT_TRUE(f.io.dir_delete_file(f.dir_fd, "data").has_value());
  EXPECT_EQ(f.io.dir_delete_file(f.dir_fd, "data").error(), Error::FileNotFound);
}

TEST(PlatformMemory, PagesAreAlignedZeroedAndGivenBack) {
  terminal::lib::Allocator pages = terminal::lib::page_allocator();
  // The alignment is a power of two given by its exponent: 14 means 16 KiB and 20 means 1 MiB.
  for (uint8_t align : {uint8_t{14}, uint8_t{20}}) {
    auto* p = static_cast<unsigned char*>(pages.alloc(409'600, align));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (uintptr_t{1} << align), 0u);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[409'599], 0);
    // Fills the block with non-zero bytes, so the zeros read after hand_back can't be left over
    // from the allocation. The range stays mapped and readable.
    std::memset(p, 0xAB, 409'600);
    terminal::mem::hand_back(p, 409'600);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[409'599], 0);
    // 400,000 bytes round up to 25 units of 16,384, which is the 409,600 already held.
    EXPECT_TRUE(pages.resize(p, 409'600, align, 400'000));  // same 16 KiB rounding
    EXPECT_FALSE(pages.resize(p, 409'600, align, 500'000));  // never grows
    EXPECT_TRUE(pages.resize(p, 409'600, align, 16'384));   // shrinks in place
    // The block was shrunk above, so it is freed with its new length.
    pages.free(p, 16'384, align);
  }
}

// Which pages of a block were ever written, and clearing a range without backing the pages
// that were not.
TEST(PlatformMemory, BackingTellsWrittenPagesAndClearingSkipsTheRest) {
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  terminal::lib::Allocator pages = terminal::lib::page_allocator();
  auto* block = static_cast<unsigned char*>(pages.alloc(6 * page, 14));
  ASSERT_NE(block, nullptr);
  // One byte in page 1 and the last byte of page 4 are enough to back those two pages; the other
  // four stay untouched.
  block[page + 10] = 1;
  block[4 * page + page - 1] = 2;
  // Builds a new Backing on each call, so checks made after the clearing do not reuse an earlier
  // one.
  const auto backed = [&](size_t first, size_t count) {
    return terminal::mem::Backing(block, 6 * page).any(block + first * page, count * page);
  };
  for (size_t k = 0; k < 6; ++k) EXPECT_EQ(backed(k, 1), k == 1 || k == 4) << "page " << k;
  EXPECT_TRUE(backed(2, 3));
  EXPECT_FALSE(backed(2, 2));
  const terminal::mem::Backing whole(block, 6 * page);
  EXPECT_TRUE(whole.any(block + 2 * page - 1, 1));  // the last byte of page 1
  EXPECT_FALSE(whole.any(block + 2 * page, 0));
  // The start lies 16 bytes before page 1, so two 8-byte words remain in unbacked page 0 before
  // the state changes. On the next line the limit of 3 words is reached first.
  EXPECT_EQ(whole.stretch(reinterpret_cast<const uint64_t*>(block + page - 16), 100), 2u);
  EXPECT_EQ(whole.stretch(reinterpret_cast<const uint64_t*>(block), 3), 3u);

  // Runs from the middle of page 0 to the middle of page 5, so both ends are partial pages and
  // both written pages lie inside.
  terminal::mem::clear_backed(block + page / 2, 5 * page);
  EXPECT_EQ(block[page + 10], 0);
  EXPECT_EQ(block[4 * page + page - 1], 0);
  // The same pattern as before: the cleared pages stay backed, and the untouched ones were not
  // backed by clearing them.
  for (size_t k = 0; k < 6; ++k) EXPECT_EQ(backed(k, 1), k == 1 || k == 4) << "page " << k;
  pages.free(block, 6 * page, 14);
}

TEST(PlatformMemory, PoolReturnsWithoutAllocating) {
  terminal::UntouchedPool pool(terminal::lib::c_allocator(), 64, 3);
  ASSERT_TRUE(pool.preheat(2));
  EXPECT_EQ(pool.made(), 2u);
  bool reused = false;
  void* a = pool.create(&reused);
  EXPECT_TRUE(reused);
  // The two preheated items are used up after this call, so the third create has to make one,
  // which raises made() to 3.
  void* b = pool.create();
  void* c = pool.create(&reused);
  EXPECT_FALSE(reused);
  EXPECT_EQ(pool.made(), 3u);
  pool.destroy(a);
  pool.destroy(b);
  pool.destroy(c);
  // Destroyed items are kept for the next create, so all three are waiting.
  EXPECT_EQ(pool.waiting(), 3u);
}

// EXPECT_DEATH runs the call in a child process and matches its error output against a regular
// expression.
TEST(PlatformPanic, WritesTheMessageAndStops) {
  EXPECT_DEATH(terminal::lib::panic("failed to restore compressed terminal page"),
               "panic: failed to restore compressed terminal page");
  // "x+" accepts any number of x's, so the test does not fix how much of a 300-character message
  // is written.
  EXPECT_DEATH(terminal::lib::panic(std::string(300, 'x')), "panic: x+");
}

}  // namespace
