// Terminal output throughput against two peer libraries. Six deterministic payloads of 16 MiB
// (plain text, scrolling in a region, CJK/emoji/combining text, dense 256-colour and
// truecolour SGR, cursor motion all over the screen, OSC 8 links) go in 4 KiB chunks into
// our terminal (through the C interface, as the application feeds it), into libvterm (its screen layer, with a 10,000-line scrollback kept the way
// an embedder keeps it) and into libtsm, each 200 × 50 with 10,000 lines of scrollback.
// Prints MB/s for each, the ratio ours/peer, and for ours the peak memory and the heap and
// page allocations per MB in steady state (the second half of the payload, fed after the
// scrollback was filled). Times are CPU time of the feeding thread.
//
//   terminal_throughput [payload-name ...] [--reps N] [--ours-only]
//
// Figures are meaningful only in a Release build.
#include <malloc.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <libtsm.h>
#include <vterm.h>
}

#include "dededoz/terminal.h"

// ---- Counting allocations ------------------------------------------------------------------
// The bench interposes the C allocator and the kernel's mapping calls so that it can count
// what our library allocates while it is fed: heap blocks, and page blocks (which come
// straight from the kernel). Sanitizer builds bring their own allocator and intercept the
// mapping calls themselves; there the counts are not taken.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define THROUGHPUT_COUNTS 0
#else
#define THROUGHPUT_COUNTS 1
#endif

namespace {
struct AllocCounters {
  bool on = false;
  uint64_t calls = 0;     // malloc, calloc, realloc, aligned allocations
  int64_t live = 0;       // heap bytes allocated while counting and not yet freed
  int64_t peak = 0;
  uint64_t page_calls = 0;  // mappings made
  int64_t page_live = 0;    // mapped bytes of the terminal
  int64_t peak_total = 0;

  void grew() {
    peak = std::max(peak, live);
    peak_total = std::max(peak_total, live + page_live);
  }
};
AllocCounters throughput_counts;
}  // namespace

#if THROUGHPUT_COUNTS
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

static void throughput_note_alloc(void* p) {
  if (!p || !throughput_counts.on) return;
  ++throughput_counts.calls;
  throughput_counts.live += static_cast<int64_t>(malloc_usable_size(p));
  throughput_counts.grew();
}
static void throughput_note_free(void* p) {
  if (p && throughput_counts.on) throughput_counts.live -= static_cast<int64_t>(malloc_usable_size(p));
}

void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  throughput_note_alloc(p);
  return p;
}
void* calloc(size_t n, size_t m) {
  void* p = __libc_calloc(n, m);
  throughput_note_alloc(p);
  return p;
}
void* realloc(void* old, size_t n) {
  throughput_note_free(old);
  void* p = __libc_realloc(old, n);
  throughput_note_alloc(p);
  return p;
}
void free(void* p) {
  throughput_note_free(p);
  __libc_free(p);
}
void* memalign(size_t align, size_t n) {
  void* p = __libc_memalign(align, n);
  throughput_note_alloc(p);
  return p;
}
void* aligned_alloc(size_t align, size_t n) { return memalign(align, n); }
int posix_memalign(void** out, size_t align, size_t n) {
  void* p = memalign(align, n);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}

// The C library's own allocator maps through internal calls, which these do not see.
void* mmap(void* addr, size_t len, int prot, int flags, int fd, off_t off) {
  void* p = reinterpret_cast<void*>(syscall(SYS_mmap, addr, len, prot, flags, fd, off));
  if (p != MAP_FAILED && throughput_counts.on) {
    ++throughput_counts.page_calls;
    throughput_counts.page_live += static_cast<int64_t>(len);
    throughput_counts.grew();
  }
  return p;
}
int munmap(void* addr, size_t len) {
  int r = static_cast<int>(syscall(SYS_munmap, addr, len));
  if (r == 0 && throughput_counts.on) throughput_counts.page_live -= static_cast<int64_t>(len);
  return r;
}
}
#endif

namespace {

constexpr size_t payload_size = 16u << 20;
constexpr size_t chunk_size = 4096;
constexpr int term_cols = 200;
constexpr int term_rows = 50;
constexpr int scrollback_lines = 10'000;

// ---- Payloads --------------------------------------------------------------------------------

void put_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

unsigned pick(std::mt19937& rng, unsigned n) { return static_cast<unsigned>(rng() % n); }

void put_word(std::string& out, std::mt19937& rng) {
  for (size_t i = 2 + rng() % 8; i > 0; --i) out += static_cast<char>('a' + rng() % 26);
}

// Lines of words, 20 to 190 columns long, after `prefix`.
std::string text_lines(std::string prefix, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out = std::move(prefix);
  out.reserve(payload_size + 512);
  while (out.size() < payload_size) {
    size_t len = 20 + rng() % 170;
    size_t start = out.size();
    while (out.size() - start < len) {
      put_word(out, rng);
      out += ' ';
    }
    out += "\r\n";
  }
  out.resize(payload_size);
  return out;
}

std::string payload_plain() { return text_lines("", 1); }

// A region of 40 rows in the middle of the screen, scrolled by line feeds at its bottom.
std::string payload_scroll_region() { return text_lines("\x1b[6;45r\x1b[45;1H", 2); }

// CJK ideographs, kana, emoji (some with skin tones or joined), accented Latin and letters
// with combining marks.
std::string payload_unicode() {
  std::mt19937 rng(3);
  std::string out;
  out.reserve(payload_size + 512);
  while (out.size() < payload_size) {
    for (int col = 0; col < 150;) {
      switch (rng() % 10) {
        case 0:
        case 1:
        case 2: put_utf8(out, 0x4E00 + rng() % 0x5000), col += 2; break;
        case 3: put_utf8(out, 0x3041 + rng() % 0x56), col += 2; break;
        case 4: put_utf8(out, 0x1F600 + rng() % 0x50), col += 2; break;
        case 5:
          put_utf8(out, 0x1F44D);
          put_utf8(out, 0x1F3FB + rng() % 5);
          col += 2;
          break;
        case 6:
          put_utf8(out, 0x1F468);
          put_utf8(out, 0x200D);
          put_utf8(out, 0x1F469);
          put_utf8(out, 0x200D);
          put_utf8(out, 0x1F467);
          col += 2;
          break;
        case 7: put_utf8(out, 0xC0 + rng() % 0x40), col += 1; break;
        case 8:
          out += static_cast<char>('a' + rng() % 26);
          put_utf8(out, 0x0300 + rng() % 0x30);
          col += 1;
          break;
        default: out += ' ', col += 1; break;
      }
    }
    out += "\r\n";
  }
  out.resize(payload_size);
  return out;
}

// A colour change before every character: 256-colour and truecolour, foreground and
// background in turn.
std::string payload_sgr() {
  std::mt19937 rng(4);
  std::string out;
  out.reserve(payload_size + 512);
  char buf[64];
  while (out.size() < payload_size) {
    for (int col = 0; col < 160; ++col) {
      switch (rng() % 4) {
        case 0: std::snprintf(buf, sizeof buf, "\x1b[38;5;%um", pick(rng, 256)); break;
        case 1: std::snprintf(buf, sizeof buf, "\x1b[48;5;%um", pick(rng, 256)); break;
        case 2: std::snprintf(buf, sizeof buf, "\x1b[38;2;%u;%u;%um", pick(rng, 256), pick(rng, 256), pick(rng, 256)); break;
        default:
          std::snprintf(buf, sizeof buf, "\x1b[1;48;2;%u;%u;%u;38;5;%um", pick(rng, 256), pick(rng, 256), pick(rng, 256),
                        pick(rng, 256));
      }
      out += buf;
      out += static_cast<char>('!' + rng() % 94);
    }
    out += "\x1b[0m\r\n";
  }
  out.resize(payload_size);
  return out;
}

// Absolute and relative cursor motion anywhere on the screen, a few characters at each stop.
std::string payload_cursor() {
  std::mt19937 rng(5);
  std::string out;
  out.reserve(payload_size + 512);
  char buf[48];
  while (out.size() < payload_size) {
    switch (rng() % 6) {
      case 0:
      case 1: std::snprintf(buf, sizeof buf, "\x1b[%u;%uH", 1 + pick(rng, term_rows), 1 + pick(rng, term_cols)); break;
      case 2: std::snprintf(buf, sizeof buf, "\x1b[%uA", 1 + pick(rng, 10)); break;
      case 3: std::snprintf(buf, sizeof buf, "\x1b[%uB", 1 + pick(rng, 10)); break;
      case 4: std::snprintf(buf, sizeof buf, "\x1b[%uC", 1 + pick(rng, 20)); break;
      default: std::snprintf(buf, sizeof buf, "\x1b[%uD", 1 + pick(rng, 20)); break;
    }
    out += buf;
    for (size_t i = 1 + rng() % 3; i > 0; --i) out += static_cast<char>('!' + rng() % 94);
  }
  out.resize(payload_size);
  return out;
}

// Words wrapped in OSC 8 hyperlinks, some with ids, between plain words.
std::string payload_links() {
  std::mt19937 rng(6);
  std::string out;
  out.reserve(payload_size + 512);
  char buf[96];
  while (out.size() < payload_size) {
    for (int word = 0; word < 12; ++word) {
      if (rng() % 3 == 0) {
        if (rng() % 2) {
          std::snprintf(buf, sizeof buf, "\x1b]8;id=l%u;https://example.com/docs/%u\x1b\\", pick(rng, 64), pick(rng, 1000));
        } else {
          std::snprintf(buf, sizeof buf, "\x1b]8;;file:///home/user/src/file%u.txt\x1b\\", pick(rng, 1000));
        }
        out += buf;
        put_word(out, rng);
        out += "\x1b]8;;\x1b\\";
      } else {
        put_word(out, rng);
      }
      out += ' ';
    }
    out += "\r\n";
  }
  out.resize(payload_size);
  return out;
}

struct Payload {
  const char* name;
  std::string (*make)();
};

constexpr Payload payloads[] = {
    {"plain", payload_plain},   {"scroll-region", payload_scroll_region}, {"unicode", payload_unicode},
    {"sgr", payload_sgr},       {"cursor", payload_cursor},               {"osc8-links", payload_links},
};

// Time is the CPU time of this thread: on a shared machine, time spent waiting for a core
// would otherwise land on whichever library happened to be running.
double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double seconds_since(double start) { return cpu_seconds() - start; }

// Lines that fill the scrollback before allocations are counted, so that the count is that of a
// terminal that has run for a while, also for a payload that scrolls little (cursor motion
// would otherwise grow the scrollback a page at a time through its whole run).
const std::string& scrollback_fill() {
  static const std::string fill = [] {
    std::string s;
    for (int i = 0; i < scrollback_lines + term_rows; ++i) s += "scrollback line " + std::to_string(i) + "\r\n";
    return s;
  }();
  return fill;
}

template <class Feed>
double feed_chunks(const std::string& bytes, Feed&& feed) {
  const double start = cpu_seconds();
  for (size_t i = 0; i < bytes.size(); i += chunk_size) feed(bytes.data() + i, std::min(chunk_size, bytes.size() - i));
  return seconds_since(start);
}

// ---- Ours ----------------------------------------------------------------------------------

struct OursResult {
  double seconds = 0;
  uint64_t steady_calls = 0;  // heap and page allocations in the second half
  double peak_mb = 0;
};

OursResult run_ours(const std::string& bytes, bool count) {
  throughput_counts = {};
  throughput_counts.on = count;
  OursResult r;
  dededoz_terminal t = nullptr;
  if (dededoz_terminal_new(nullptr, &t, term_cols, term_rows) != DEDEDOZ_OK) {
    std::fprintf(stderr, "cannot make our terminal\n");
    std::exit(1);
  }
  const uint64_t lines = scrollback_lines;
  dededoz_terminal_write_pty_fn drop = [](dededoz_terminal, void*, const uint8_t*, size_t) {};
  if (dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_MAX_SCROLLBACK_LINES, &lines) != DEDEDOZ_OK ||
      dededoz_terminal_set(t, DEDEDOZ_TERMINAL_OPT_WRITE_PTY, reinterpret_cast<const void*>(drop)) != DEDEDOZ_OK) {
    std::fprintf(stderr, "cannot set up our terminal\n");
    std::exit(1);
  }
  if (count) dededoz_terminal_vt_write(t, reinterpret_cast<const uint8_t*>(scrollback_fill().data()), scrollback_fill().size());
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t half = bytes.size() / 2;
  uint64_t calls_at_half = 0;
  const double start = cpu_seconds();
  for (size_t i = 0; i < bytes.size(); i += chunk_size) {
    if (i == half) calls_at_half = throughput_counts.calls + throughput_counts.page_calls;
    dededoz_terminal_vt_write(t, data + i, std::min(chunk_size, bytes.size() - i));
  }
  r.seconds = seconds_since(start);
  r.steady_calls = throughput_counts.calls + throughput_counts.page_calls - calls_at_half;
  r.peak_mb = static_cast<double>(throughput_counts.peak_total) / (1 << 20);
  dededoz_terminal_free(t);
  throughput_counts.on = false;
  return r;
}

// ---- libvterm --------------------------------------------------------------------------------

// The scrollback an embedder of libvterm keeps: a ring of lines of screen cells.
struct VtermScrollback {
  std::vector<VTermScreenCell> cells;
  size_t head = 0;
  size_t count = 0;

  VtermScrollback() : cells(static_cast<size_t>(scrollback_lines) * term_cols) {}

  static int push(int cols, const VTermScreenCell* line, void* user) {
    auto* self = static_cast<VtermScrollback*>(user);
    size_t n = static_cast<size_t>(std::min(cols, term_cols));
    std::memcpy(&self->cells[self->head * term_cols], line, n * sizeof(VTermScreenCell));
    self->head = (self->head + 1) % scrollback_lines;
    self->count = std::min<size_t>(self->count + 1, scrollback_lines);
    return 1;
  }
  static int pop(int cols, VTermScreenCell* line, void* user) {
    auto* self = static_cast<VtermScrollback*>(user);
    if (self->count == 0) return 0;
    self->head = (self->head + scrollback_lines - 1) % scrollback_lines;
    --self->count;
    size_t n = static_cast<size_t>(std::min(cols, term_cols));
    std::memcpy(line, &self->cells[self->head * term_cols], n * sizeof(VTermScreenCell));
    return 1;
  }
};

double run_vterm(const std::string& bytes) {
  VtermScrollback sb;
  VTerm* vt = vterm_new(term_rows, term_cols);
  vterm_set_utf8(vt, 1);
  vterm_output_set_callback(vt, [](const char*, size_t, void*) {}, nullptr);
  VTermScreen* screen = vterm_obtain_screen(vt);
  static VTermScreenCallbacks callbacks{};
  callbacks.sb_pushline = VtermScrollback::push;
  callbacks.sb_popline = VtermScrollback::pop;
  vterm_screen_set_callbacks(screen, &callbacks, &sb);
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);
  double s = feed_chunks(bytes, [&](const char* p, size_t n) { vterm_input_write(vt, p, n); });
  vterm_free(vt);
  return s;
}

// ---- libtsm ----------------------------------------------------------------------------------

double run_tsm(const std::string& bytes) {
  tsm_screen* screen = nullptr;
  tsm_vte* vte = nullptr;
  if (tsm_screen_new(&screen, nullptr, nullptr) != 0) return 0;
  tsm_screen_resize(screen, term_cols, term_rows);
  tsm_screen_set_max_sb(screen, scrollback_lines);
  if (tsm_vte_new(&vte, screen, [](tsm_vte*, const char*, size_t, void*) {}, nullptr, nullptr, nullptr) != 0) return 0;
  double s = feed_chunks(bytes, [&](const char* p, size_t n) { tsm_vte_input(vte, p, n); });
  tsm_vte_unref(vte);
  tsm_screen_unref(screen);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 3;
  bool ours_only = false;  // for profiling our side alone
  std::vector<std::string_view> only;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--reps" && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--ours-only") {
      ours_only = true;
    } else {
      only.push_back(a);
    }
  }
  const double mb = static_cast<double>(payload_size) / (1 << 20);
  std::printf("%d x %d, %d lines of scrollback, %zu KiB chunks, %.0f MiB per payload, best of %d (MB = 2^20 bytes)\n", term_cols, term_rows,
              scrollback_lines, chunk_size / 1024, mb, reps);
  std::printf("%-14s %10s %10s %10s %9s %9s %10s %12s\n", "payload", "ours MB/s", "vterm MB/s", "tsm MB/s", "x vterm",
              "x tsm", "peak MiB", "allocs/MiB");
  for (const Payload& p : payloads) {
    if (!only.empty() && std::find(only.begin(), only.end(), std::string_view(p.name)) == only.end()) continue;
    const std::string bytes = p.make();
    double ours = 1e9, vterm = 1e9, tsm = 1e9;
    OursResult counted = run_ours(bytes, THROUGHPUT_COUNTS != 0);
    for (int r = 0; r < reps; ++r) {
      ours = std::min(ours, run_ours(bytes, false).seconds);
      if (ours_only) continue;
      vterm = std::min(vterm, run_vterm(bytes));
      tsm = std::min(tsm, run_tsm(bytes));
    }
    char allocs[32] = "n/a";
    if (THROUGHPUT_COUNTS) std::snprintf(allocs, sizeof allocs, "%.2f", static_cast<double>(counted.steady_calls) / (mb / 2));
    if (ours_only) {
      std::printf("%-14s %10.1f %10s %10s %9s %9s %10.1f %12s\n", p.name, mb / ours, "-", "-", "-", "-", counted.peak_mb,
                  allocs);
    } else {
      std::printf("%-14s %10.1f %10.1f %10.1f %8.2fx %8.2fx %10.1f %12s\n", p.name, mb / ours, mb / vterm, mb / tsm,
                  vterm / ours, tsm / ours, counted.peak_mb, allocs);
    }
    std::fflush(stdout);
  }
  return 0;
}
