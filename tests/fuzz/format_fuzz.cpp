// Arbitrary output drives a terminal, which is then formatted in every kind with every extra.
// Formatting must never crash; the pin map must hold one coordinate per byte, each inside its
// page; the run path must agree with the per-cell path; HTML must stay ASCII; and the VT form
// fed into a fresh terminal must leave it sound.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "terminal/formatter/formatter.h"
#include "terminal/handler/stream_terminal.h"
#include "terminal/screen/terminal.h"
#include "tests/terminal/screen_check.h"

namespace {

namespace tf = terminal::formatter;
namespace st = terminal::stream_terminal;

// Large inputs add little and format slowly.
constexpr size_t format_fuzz_max_input = 4096;

// Ends the run by abort rather than by a return value, so the fuzzer records the current input as
// a crash; being noreturn, it lets callers use a result right after testing it.
[[noreturn]] void format_fuzz_fail(const char* what) {
  std::fprintf(stderr, "format fuzz: %s\n", what);
  std::abort();
}

// The writer keeps this sink's address as its context, so a sink has to stay where it was made: a
// copy's writer would still append to the first one's string. The callback always answers true, so
// a failed format never stems from the sink.
struct FormatFuzzSink {
  std::string out;
  tf::Writer writer{this, [](void* ctx, const uint8_t* bytes, size_t len) {
                      static_cast<FormatFuzzSink*>(ctx)->out.append(reinterpret_cast<const char*>(bytes), len);
                      return true;
                    }};
};

std::unique_ptr<terminal::Terminal> format_fuzz_terminal(uint16_t cols, uint16_t rows) {
  terminal::Terminal::Options options;
  options.cols = cols;
  options.rows = rows;
  options.max_scrollback_lines = 200;
  auto made = terminal::Terminal::init(options);
  if (!made) format_fuzz_fail("terminal not made");
  return std::move(*made);
}

// Each run covers the bytes from its start up to the next run's start, the last one up to the end
// of the map. With starts 0 and 40 and 100 bytes, the first page owns bytes 0 to 39 and the second
// 40 to 99.
void format_fuzz_check_map(const tf::PinMap::Map& map, size_t bytes) {
  if (map.coordinates.len != bytes) format_fuzz_fail("pin map length differs from the output");
  for (size_t r = 0; r < map.nodes.len; ++r) {
    const tf::PinMap::NodeRun& run = map.nodes.items[r];
    // Equal starts pass, as a page may add no bytes, but two neighbouring runs on one page should
    // have been a single run.
    if (r > 0 && (map.nodes.items[r - 1].start > run.start || map.nodes.items[r - 1].node == run.node)) {
      format_fuzz_fail("pin map runs out of order");
    }
    const size_t end = r + 1 < map.nodes.len ? map.nodes.items[r + 1].start : map.coordinates.len;
    for (size_t i = run.start; i < end; ++i) {
      const terminal::point::Coordinate c = map.coordinates.items[i];
      if (c.x >= run.node->page.size.cols || c.y >= run.node->page.size.rows) format_fuzz_fail("coordinate off its page");
    }
  }
  // The loop above begins at the first run's start, so bytes ahead of it would go unchecked; empty
  // output may have no runs at all.
  if (bytes > 0 && (map.nodes.len == 0 || map.nodes.items[0].start != 0)) format_fuzz_fail("bytes before any page");
}

std::string format_fuzz_terminal_output(const terminal::Terminal& t, tf::Format format, bool unwrap) {
  const terminal::lib::Allocator alloc = terminal::lib::c_allocator();
  tf::PinMap::Map map;
  tf::TerminalFormatter f;
  f.terminal = &t;
  f.options.format = format;
  f.options.unwrap = unwrap;
  // Trimming follows unwrapping, so the two are tried both on or both off.
  f.options.trim = unwrap;
  f.extras = tf::TerminalExtras::all();
  f.pin_map = tf::PinMap{alloc, &map};
  FormatFuzzSink sink;
  if (!f.format(sink.writer)) format_fuzz_fail("formatting failed");
  format_fuzz_check_map(map, sink.out.size());
  map.deinit(alloc);
  if (format == tf::Format::html) {
    // Unsigned matters: as signed chars, bytes from 0x80 up would be negative and never reach the
    // limit.
    for (unsigned char c : sink.out) {
      if (c >= 0x80) format_fuzz_fail("HTML output not ASCII");
    }
  }
  return sink.out;
}

void format_fuzz_paths_agree(const terminal::Screen& screen, tf::Format format, bool unwrap) {
  const tf::CodepointMapEntry unused[] = {tf::CodepointMapEntry::to_codepoint(0x10FFF0, 0x10FFF0, '?')};
  tf::ScreenFormatter f;
  f.screen = &screen;
  f.options.format = format;
  f.options.unwrap = unwrap;
  FormatFuzzSink fast;
  FormatFuzzSink slow;
  if (!f.format(fast.writer)) format_fuzz_fail("formatting failed");
  // A non-empty map forces the per-cell path, while its single entry leaves every code point but
  // U+10FFF0 alone.
  f.options.codepoint_map = unused;
  if (!f.format(slow.writer)) format_fuzz_fail("formatting failed");
  if (fast.out != slow.out) format_fuzz_fail("run path and per-cell path differ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Widths run from 2 to 41 and heights from 1 to 12: bytes 85 and 25 give 7 columns and 2 rows.
  const auto cols = static_cast<uint16_t>(2 + data[0] % 40);
  const auto rows = static_cast<uint16_t>(1 + data[1] % 12);
  const std::span<const uint8_t> input(data + 2, std::min(size - 2, format_fuzz_max_input));

  auto t = format_fuzz_terminal(cols, rows);
  st::Stream stream(t.get());
  stream.feedSlice(input);

  for (tf::Format format : {tf::Format::plain, tf::Format::vt, tf::Format::html}) {
    for (bool unwrap : {false, true}) {
      format_fuzz_terminal_output(*t, format, unwrap);
      format_fuzz_paths_agree(t->screen(), format, unwrap);
    }
  }

  const std::string vt = format_fuzz_terminal_output(*t, tf::Format::vt, false);
  // Made the same size, so that rows wrap at the same column on replay. Only the copy's soundness
  // is checked, not whether it matches the source.
  auto copy = format_fuzz_terminal(cols, rows);
  st::Stream replay(copy.get());
  replay.feedSlice({reinterpret_cast<const uint8_t*>(vt.data()), vt.size()});
  for (const terminal::Screen* s : {copy->screens.primary.get(), copy->screens.alternate.get()}) {
    if (!s) continue;
    if (const std::string problem = terminal_test::screen_problem(*s); !problem.empty()) {
      format_fuzz_fail(problem.c_str());
    }
  }
  return 0;
}
