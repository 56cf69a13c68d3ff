// Kitty clipboard commands (OSC 5522) from arbitrary bytes, one command per line, with a host
// that answers as each line tells it. A pending write may never hold more decoded bytes than
// its budget, and no command may be answered more than once; a commit that reached the host
// is answered exactly once.
//
// The first byte of the input sets the budget (in units of 64 bytes). The first byte of a line
// tells the host: bit 0 ends the command with BEL rather than ST, bits 1 and 2 how often the
// host replies (0 to 3 times), bits 3 to 5 the result it gives, bit 6 asks it to remember.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "terminal/handler/stream_terminal.h"
#include "terminal/screen/terminal.h"

namespace {

namespace st = terminal::stream_terminal;

struct ClipFuzzHost {
  uint8_t control = 0;
  int writes = 0;
  int host_writes = 0;  // clipboard writes the host was asked for
};

ClipFuzzHost& clip_fuzz_host() {
  static ClipFuzzHost host;
  return host;
}

void clip_fuzz_expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "kitty clipboard: %s\n", what);
  std::abort();
}

int clip_fuzz_replies() { return clip_fuzz_host().control >> 1 & 3; }
uint8_t clip_fuzz_result() { return clip_fuzz_host().control >> 3 & 7; }
bool clip_fuzz_remember() { return clip_fuzz_host().control >> 6 & 1; }

void clip_fuzz_listen(st::Effects& e) {
  e.writePty = [](st::Handler&, const uint8_t*, size_t) { ++clip_fuzz_host().writes; };
  e.clipboardWrite = [](st::Handler&, const st::ClipboardWriteRequest& r) {
    ++clip_fuzz_host().host_writes;
    for (const st::ClipboardItem& item : r.items) (void)item.data.size();
    for (int i = 0; i < clip_fuzz_replies(); ++i) {
      r.reply(r.reply_context, st::ClipboardWriteReply{static_cast<st::ClipboardWriteReply::Result>(clip_fuzz_result() % 6),
                                                       clip_fuzz_remember()});
    }
  };
  e.clipboardRead = [](st::Handler&, const st::ClipboardReadRequest& r) {
    static const st::ClipboardItem items[] = {{"text/plain", "fuzz"}, {"text/html", "<b>fuzz</b>"}};
    static const std::string_view offered[] = {"text/plain", "text/html", "."};
    for (int i = 0; i < clip_fuzz_replies(); ++i) {
      r.reply(r.reply_context, st::ClipboardReadReply{.result = static_cast<st::ClipboardReadReply::Result>(clip_fuzz_result() % 5),
                                                      .items = items,
                                                      .mime_types = offered,
                                                      .remember = clip_fuzz_remember()});
    }
  };
}

// Control characters would end the string early or start another: a line is one command.
std::string clip_fuzz_printable(std::span<const uint8_t> bytes) {
  std::string out(bytes.begin(), bytes.end());
  for (char& c : out) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || (b >= 0x7f && b < 0xa0)) c = '.';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  terminal::Terminal::Options options;
  options.cols = 10;
  options.rows = 3;
  auto made = terminal::Terminal::init(options);
  if (!made) return 0;
  std::unique_ptr<terminal::Terminal> t = std::move(*made);
  auto stream = std::make_unique<st::Stream>(t.get());
  st::Handler& h = stream->handler;
  clip_fuzz_listen(h.effects);
  h.kitty_clipboard.budget = uint64_t{data[0]} * 64;
  std::span<const uint8_t> input(data + 1, size - 1);
  while (!input.empty()) {
    size_t end = 0;
    while (end < input.size() && input[end] != '\n') ++end;
    const std::span<const uint8_t> line = input.first(end);
    input = input.subspan(end == input.size() ? end : end + 1);
    if (line.empty()) continue;
    ClipFuzzHost& host = clip_fuzz_host();
    host = ClipFuzzHost{line[0]};
    const bool bel = line[0] & 1;
    stream->feedSlice("\x1b]5522;" + clip_fuzz_printable(line.subspan(1)) + (bel ? "\x07" : "\x1b\\"));
    clip_fuzz_expect(host.writes <= 1, "a command answered more than once");
    clip_fuzz_expect(host.host_writes <= 1, "the host asked twice for one command");
    if (host.host_writes == 1) clip_fuzz_expect(host.writes == 1, "a commit not answered");
    if (const auto& w = h.kitty_clipboard.pending) {
      clip_fuzz_expect(w->budget == h.kitty_clipboard.budget, "a write with another budget");
      clip_fuzz_expect(w->data.size() <= w->budget, "a pending write past its budget");
      clip_fuzz_expect(w->entries.size() <= 64 && w->aliases.size() <= 64, "too many entries or aliases");
    }
  }
  return 0;
}
