// Kitty drag-and-drop commands (OSC 72) from arbitrary bytes, one command per line. Nothing a
// program sends may make the drop state's texts pass their bound, answer a command with more
// than one write or raise more than one event, or leave a message without its terminator.
//
// The first byte of a line picks what it is: bit 0 ends the command with BEL rather than ST;
// bits 1 and 2 choose a command (0, 1), items offered as a host would (2: the rest of the line,
// cut at spaces) or a command with a payload of up to 1.1 MiB (3: bits 3 to 7 in 36 KiB units;
// the first two of an input, to keep runs quick).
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
using terminal::kitty::DropState;

struct DndFuzzHost {
  int writes = 0;
  int events = 0;
  std::string reply;
};

DndFuzzHost& dnd_fuzz_host() {
  static DndFuzzHost host;
  return host;
}

void dnd_fuzz_expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "kitty dnd: %s\n", what);
  std::abort();
}

size_t dnd_fuzz_count(std::string_view text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Control characters would end the string early or start another: a line is one command.
std::string dnd_fuzz_printable(std::span<const uint8_t> bytes) {
  std::string out(bytes.begin(), bytes.end());
  for (char& c : out) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || (b >= 0x7f && b < 0xa0)) c = '.';
  }
  return out;
}

void dnd_fuzz_offer(terminal::Terminal& t, std::string_view text) {
  if (!t.drop) return;
  t.drop->items.clear();
  size_t at = 0;
  while (at <= text.size()) {
    const size_t space = text.find(' ', at);
    const std::string_view item = text.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
    t.drop->items.push_back({"application/octet-stream", std::string(item)});
    if (space == std::string_view::npos) break;
    at = space + 1;
  }
  t.drop->drop_in_progress = true;
}

void dnd_fuzz_command(st::Stream& stream, terminal::Terminal& t, uint8_t control, std::string body, int& big) {
  const bool bel = control & 1;
  if ((control >> 1 & 3) == 3 && big++ < 2) {
    if (body.find(';') == std::string::npos) body += ';';
    body.append(static_cast<size_t>(control >> 3) * 36'864, 'p');
  }
  DndFuzzHost& host = dnd_fuzz_host();
  host = DndFuzzHost{};
  stream.feedSlice("\x1b]72;" + body + (bel ? "\x07" : "\x1b\\"));
  dnd_fuzz_expect(host.writes <= 1, "more than one write for a command");
  dnd_fuzz_expect(host.events <= 1, "more than one event for a command");
  if (host.writes == 1) {
    const std::string_view end = bel ? "\x07" : "\x1b\\";
    dnd_fuzz_expect(host.reply.ends_with(end), "a reply without the command's terminator");
    dnd_fuzz_expect(dnd_fuzz_count(host.reply, "\x1b]72;") == dnd_fuzz_count(host.reply, end),
                    "a message without its terminator");
  }
  if (t.drop) {
    dnd_fuzz_expect(t.drop->registration.size() <= DropState::max_text, "registration text past its bound");
    dnd_fuzz_expect(t.drop->accept.size() <= DropState::max_text + 1, "accept text past its bound");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  terminal::Terminal::Options options;
  options.cols = 10;
  options.rows = 3;
  auto made = terminal::Terminal::init(options);
  if (!made) return 0;
  std::unique_ptr<terminal::Terminal> t = std::move(*made);
  auto stream = std::make_unique<st::Stream>(t.get());
  st::Effects& e = stream->handler.effects;
  e.writePty = [](st::Handler&, const uint8_t* bytes, size_t length) {
    ++dnd_fuzz_host().writes;
    dnd_fuzz_host().reply.assign(reinterpret_cast<const char*>(bytes), length);
  };
  e.dragAndDrop = [](st::Handler&, const st::DragAndDropEvent& event) {
    dnd_fuzz_expect(event.code() <= 4, "an event of no kind");
    ++dnd_fuzz_host().events;
  };
  std::span<const uint8_t> input(data, size);
  int big = 0;
  while (!input.empty()) {
    size_t end = 0;
    while (end < input.size() && input[end] != '\n') ++end;
    const std::span<const uint8_t> line = input.first(end);
    input = input.subspan(end == input.size() ? end : end + 1);
    if (line.empty()) continue;
    const uint8_t control = line[0];
    const std::string body = dnd_fuzz_printable(line.subspan(1));
    if ((control >> 1 & 3) == 2) {
      dnd_fuzz_offer(*t, body);
    } else {
      dnd_fuzz_command(*stream, *t, control, body, big);
    }
  }
  return 0;
}
