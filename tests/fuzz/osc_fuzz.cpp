// OSC bodies and colour specifications on arbitrary bytes. The parser must never crash, must
// give the same command byte by byte as in one run, and every command must survive the
// handler with every effect listening. The first byte picks the terminator.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "terminal/handler/stream_terminal.h"
#include "terminal/screen/color.h"
#include "terminal/screen/terminal.h"
#include "terminal/stream/osc.h"
#include "terminal/stream/osc_program_status.h"
#include "tests/terminal/recorder.h"

namespace {

namespace st = terminal::stream_terminal;

std::string osc_fuzz_parse(terminal::osc::Parser& parser, std::span<const uint8_t> body, uint8_t terminator, bool bulk) {
  parser.reset();
  if (bulk) {
    parser.feed(body);
  } else {
    for (uint8_t b : body) parser.next(b);
  }
  const terminal::osc::Command* c = parser.end(terminator);
  return c ? terminal_test::describe(*c) : "none";
}

void osc_fuzz_listen(st::Handler& h) {
  st::Effects& e = h.effects;
  e.writePty = [](st::Handler&, const uint8_t* bytes, size_t length) {
    if (bytes[length] != 0) std::abort();
  };
  e.desktopNotification = [](st::Handler&, const st::DesktopNotification&) {};
  e.titleChanged = [](st::Handler&) {};
  e.pwdChanged = [](st::Handler&) {};
  e.progressReport = [](st::Handler&, const st::ProgressReport&) {};
  e.programStatus = [](st::Handler&, const st::ProgramStatusReport& r) {
    // A report that reached the effect is valid on its own (a reset says clear with nothing).
    const bool reset = r.payload.empty() && r.state == terminal::osc::ProgramState::clear;
    if (!reset && !terminal::osc::parsers::program_status::parse(r.payload)) std::abort();
  };
  e.semanticPrompt = [](st::Handler&, const st::SemanticPromptEvent&) {};
  e.clipboardWrite = [](st::Handler&, const st::ClipboardWriteRequest& r) { r.reply(r.reply_context, {}); };
  e.clipboardRead = [](st::Handler&, const st::ClipboardReadRequest& r) {
    const st::ClipboardItem entry{"text/plain", "fuzz"};
    r.reply(r.reply_context, st::ClipboardReadReply{.result = st::ClipboardReadReply::Result::data, .items = {&entry, 1}});
    r.reply(r.reply_context, st::ClipboardReadReply{.result = st::ClipboardReadReply::Result::denied});
  };
  h.unknownSequence = [](st::Handler&, const st::UnknownSequence&) {};
  h.title_report_allowed = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr uint8_t terminators[] = {0x07, 0x1B, 0x18, 0x1A};
  const uint8_t terminator = terminators[data[0] % 4];
  const std::span<const uint8_t> body(data + 1, size - 1);

  terminal::osc::Parser parser(terminal::osc::Config{.unknown_capture_limit = data[0] & 0x80 ? 64u : 0u});
  const std::string one = osc_fuzz_parse(parser, body, terminator, false);
  if (one != osc_fuzz_parse(parser, body, terminator, true)) {
    std::fprintf(stderr, "OSC parse differs byte by byte and in one run\n");
    std::abort();
  }

  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  (void)terminal::color::RGB::parse(text);
  (void)terminal::osc::parsers::program_status::parse(text);

  // The whole string through a terminal: ESC ] body terminator.
  terminal::Terminal::Options options;
  options.cols = 20;
  options.rows = 4;
  auto made = terminal::Terminal::init(options);
  if (!made) return 0;
  std::unique_ptr<terminal::Terminal> t = std::move(*made);
  auto stream = std::make_unique<st::Stream>(t.get());
  osc_fuzz_listen(stream->handler);
  stream->parser.osc.set_config(parser.config());
  std::string input = "\x1b]";
  input.append(text);
  input += static_cast<char>(terminator);
  input += "x";
  stream->feedSlice(input);
  return 0;
}
