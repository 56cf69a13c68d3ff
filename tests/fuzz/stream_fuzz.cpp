// The write entry on arbitrary bytes: it must never crash, and the bulk paths, the table
// stepping and any cutting of the input into writes must all give the same actions. Then the
// same bytes drive a whole terminal (the sequence handler with every effect listening, and
// the screens), whose pages must stay sound after every write, and whose render state, brought
// up to date after every write, must show what a snapshot made afresh shows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "terminal/handler/stream_terminal.h"
#include "terminal/page/page_integrity.h"
#include "terminal/screen/render.h"
#include "terminal/screen/terminal.h"
#include "tests/terminal/recorder.h"

namespace {

namespace st = terminal::stream_terminal;

// Checks the input in two independent ways. First, recording streams turn it into lists of
// actions, and the list from a single write is compared with those from table stepping and from
// cut writes. Then a small terminal takes the input piece by piece; after each piece its screens
// are verified and a long-lived render state is compared with a new one. A mismatch prints what
// differed and aborts, which is how the fuzzer learns of it.
std::vector<std::string> fuzz_run_reference(std::span<const uint8_t> input) {
  terminal_test::RecordingStream stream;
  stream.feedReference(input);
  return stream.handler.take();
}

// `step` must not be zero, or the loop would never advance. The last piece may be shorter: 10
// bytes with a step of 4 are written as 4, 4 and 2.
std::vector<std::string> fuzz_run_cut(std::span<const uint8_t> input, size_t step) {
  terminal_test::RecordingStream stream;
  for (size_t i = 0; i < input.size(); i += step) stream.feedSlice(input.subspan(i, std::min(step, input.size() - i)));
  return stream.handler.take();
}

void fuzz_expect(bool same, const char* what) {
  if (same) return;
  std::fprintf(stderr, "stream mismatch: %s\n", what);
  std::abort();
}

// The cursor can hold a style and a link of its own, so their ids are handed to the page check as
// references on the cursor's page. An id of zero means there is none to report.
void fuzz_check_screen(const terminal::Screen& s, const char* which) {
  std::vector<uint16_t> styles, links;
  if (s.cursor.style_id) styles.push_back(s.cursor.style_id);
  if (s.cursor.link_id) links.push_back(s.cursor.link_id);
  terminal::integrity::NodeRefs held{s.cursor.pin->node, {styles, links}};
  auto ok = terminal::integrity::verify_page_list(s.pages, {&held, 1});
  // The cursor's place is stored three ways: as coordinates, as a pin and as a row reference. All
  // must agree, so the pin is looked up again from the coordinates and the row from the pin.
  auto at = s.pages.pin(terminal::point::Point::active(s.cursor.x, s.cursor.y));
  if (ok && at && *at == *s.cursor.pin && s.cursor.row_ref == &s.cursor.pin->row()) return;
  std::fprintf(stderr, "%s screen unsound: %s\n", which, ok ? "cursor" : ok.error().c_str());
  std::abort();
}

// The incremental snapshot against one built from nothing: the same rows, cells, graphemes,
// styles of styled cells, selections, cursor and colours.
void fuzz_check_snapshot(const terminal::render::RenderState& kept, const terminal::render::RenderState& fresh) {
  namespace render = terminal::render;
  auto fail = [](const char* what, uint32_t row) {
    std::fprintf(stderr, "render state differs from a fresh one: %s on row %u\n", what, row);
    std::abort();
  };
  // Size comes first because the loops below index `fresh` with the row count of `kept`; `fail`
  // aborts, so nothing after it runs on unequal sizes.
  if (kept.row_count() != fresh.row_count() || kept.cols != fresh.cols) fail("size", 0);
  const bool same_cursor = kept.cursor.in_viewport == fresh.cursor.in_viewport && kept.cursor.x == fresh.cursor.x &&
                           kept.cursor.y == fresh.cursor.y && kept.cursor.on_wide_tail == fresh.cursor.on_wide_tail &&
                           kept.cursor.visible == fresh.cursor.visible && kept.cursor.shape == fresh.cursor.shape;
  if (!same_cursor) fail("cursor", 0);
  if (!(kept.palette == fresh.palette) || !(kept.background == fresh.background) ||
      !(kept.foreground == fresh.foreground) || kept.cursor_color != fresh.cursor_color) {
    fail("colours", 0);
  }
  // The dirty bit is bookkeeping about changes, not something shown, so the two states may differ
  // in it.
  const uint64_t row_mask = ~terminal::page::Row::dirty_bit;
  for (uint32_t y = 0; y < kept.row_count(); ++y) {
    if ((kept.row_list.col<render::row_raw>()[y].raw & row_mask) != (fresh.row_list.col<render::row_raw>()[y].raw & row_mask)) {
      fail("row record", y);
    }
    if (!(kept.row_list.col<render::row_selection>()[y] == fresh.row_list.col<render::row_selection>()[y])) {
      fail("selection", y);
    }
    const render::Cells& a = kept.row_list.col<render::row_cells>()[y];
    const render::Cells& b = fresh.row_list.col<render::row_cells>()[y];
    if (a.len != b.len) fail("cell count", y);
    for (uint32_t x = 0; x < a.len; ++x) {
      const terminal::page::Cell cell = a.col<render::cell_raw>()[x];
      // Once the raw values match, both cells have the same style id and grapheme flag, so the
      // tests below need to look at `cell` alone.
      if (cell.raw != b.col<render::cell_raw>()[x].raw) fail("cell", y);
      // The style column is compared only for cells with a style id; for the rest its content is
      // not looked at.
      if (cell.style_id() != 0 && !a.col<render::cell_style>()[x].eql(b.col<render::cell_style>()[x])) fail("style", y);
      if (cell.has_grapheme()) {
        const std::span<const uint32_t> ga = kept.graphemes(y, x);
        const std::span<const uint32_t> gb = fresh.graphemes(y, x);
        // The form of `std::equal` with four iterators also fails on different lengths, so a
        // missing code point is caught.
        if (!std::equal(ga.begin(), ga.end(), gb.begin(), gb.end())) fail("grapheme", y);
      }
    }
  }
}

// Every effect filled, answering as an embedder would.
void fuzz_listen(st::Handler& h) {
  st::Effects& e = h.effects;
  e.writePty = [](st::Handler&, const uint8_t* bytes, size_t length) {
    // Reads one byte past the counted length on purpose: a reply must be followed by a NUL that
    // `length` does not include.
    if (bytes[length] != 0) {
      std::fprintf(stderr, "reply without its NUL\n");
      std::abort();
    }
  };
  e.bell = [](st::Handler&) {};
  e.colorScheme = [](st::Handler&) -> std::optional<uint32_t> { return 1; };
  e.deviceAttributes = [](st::Handler&) {
    st::DeviceAttributes da;
    da.conformance_level = 62;
    da.features[0] = 22;
    da.feature_count = 1;
    return da;
  };
  e.enquiry = [](st::Handler&) { return std::string_view("answer"); };
  e.sizeQuery = [](st::Handler&) -> std::optional<terminal::size_report::ReportSize> {
    // The leading 6 and 20 are the rows and columns that `fuzz_terminal` gives the terminal.
    return terminal::size_report::ReportSize{6, 20, 8, 16};
  };
  e.titleChanged = [](st::Handler&) {};
  e.pwdChanged = [](st::Handler&) {};
  e.progressReport = [](st::Handler&, const st::ProgressReport&) {};
  e.programStatus = [](st::Handler&, const st::ProgramStatusReport&) {};
  e.reset = [](st::Handler&) {};
  e.resizeWindow = [](st::Handler&, st::WindowSize) {};
  e.xtversion = [](st::Handler&) { return std::string_view(); };
  e.renderHold = [](st::Handler&, bool) {};
  e.desktopNotification = [](st::Handler&, const st::DesktopNotification&) {};
  e.semanticPrompt = [](st::Handler&, const st::SemanticPromptEvent&) {};
  e.clipboardWrite = [](st::Handler&, const st::ClipboardWriteRequest& r) { r.reply(r.reply_context, {}); };
  e.clipboardRead = [](st::Handler&, const st::ClipboardReadRequest& r) {
    // The item is a local that the reply only points to, so the receiver has to use or copy it
    // before `reply` returns.
    const st::ClipboardItem entry{"text/plain", "clip"};
    r.reply(r.reply_context, st::ClipboardReadReply{.result = st::ClipboardReadReply::Result::data, .items = {&entry, 1}});
  };
  // Both reports are switched on so that input asking for them gets as far as a reply.
  h.title_report_allowed = true;
  h.checksum_report_allowed = true;
  h.terminal_name = "xterm-256color";
}

void fuzz_terminal(std::span<const uint8_t> input, size_t step) {
  terminal::Terminal::Options options;
  options.cols = 20;
  options.rows = 6;
  options.max_scrollback_lines = 100;
  auto made = terminal::Terminal::init(options);
  // A terminal that cannot be made is not counted as a finding; the input is just dropped.
  if (!made) return;
  std::unique_ptr<terminal::Terminal> t = std::move(*made);
  // The stream keeps a plain pointer to the terminal. Being declared later, it is destroyed first.
  auto stream = std::make_unique<st::Stream>(t.get());
  fuzz_listen(stream->handler);
  stream->continuation.set_max_bytes(64, false);
  // Lives across all the writes, so that each update builds on the last one; `fresh` starts from
  // nothing every time.
  terminal::render::RenderState kept(terminal::lib::c_allocator());
  for (size_t i = 0; i < input.size(); i += step) {
    const auto piece = input.subspan(i, std::min(step, input.size() - i));
    stream->feedSlice(piece);
    // Takes the same piece that was just fed, and follows the feed so that it sees the stream's
    // state after it.
    terminal::stream_continuation::trackContinuation(*stream, piece);
    fuzz_check_screen(*t->screens.primary, "primary");
    if (t->screens.alternate) fuzz_check_screen(*t->screens.alternate, "alternate");
    // A failed update leaves nothing to compare for this write; the next write tries again with
    // the same state.
    if (!kept.update(*t)) continue;
    terminal::render::RenderState fresh(terminal::lib::c_allocator());
    if (fresh.update(*t)) fuzz_check_snapshot(kept, fresh);
  }
}

}  // namespace

// Cut writes use a step of 1 + data[0] % 61, so 1 to 61: a first byte of 200 gives 18. The
// terminal run takes the larger of that and size / 32, which keeps it to 63 writes at most; with
// 6400 bytes and a first byte of 200, the step is 200 and there are 32 writes. Empty input gives a
// step of 1 and no writes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> input(data, size);
  terminal_test::RecordingStream stream;
  stream.feedSlice(input);
  std::vector<std::string> whole = stream.handler.take();
  fuzz_expect(whole == fuzz_run_reference(input), "one write against table stepping");
  fuzz_expect(whole == fuzz_run_cut(input, 1), "one write against byte by byte");
  // A cut chosen by the input itself, so the fuzzer can steer it.
  if (size > 0) fuzz_expect(whole == fuzz_run_cut(input, 1 + data[0] % 61), "one write against cut writes");
  // The screens are checked after every write: a few dozen writes per input at most.
  fuzz_terminal(input, std::max<size_t>(size > 0 ? 1 + data[0] % 61 : 1, size / 32));
  return 0;
}
