/*
 * Drives a terminal from bytes and turns what its handler emits into strings that a test can
 * compare. Bytes enter through write, the stream's handler acts on the terminal, and the effects
 * append to replies and events, which the take_ methods hand over and empty. The effects are
 * lambdas without captures, so they find the fixture through one static pointer that the
 * constructor sets and the destructor clears. Construction wires only the reply effect; the rest
 * need listen_all or listen_clipboard before the bytes that should trigger them.
 */
#pragma once
// A terminal driven through its stream and sequence handler, as the embedder drives it: bytes
// in, cells, replies and effects out. Every effect records what it was given.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/handler/stream_terminal.h"
#include "tests/terminal/recorder.h"
#include "tests/terminal/terminal_fixture.h"

namespace terminal_test {

namespace st = terminal::stream_terminal;

// Keep only one of these alive at a time: a second one takes over the static pointer, and its
// destructor leaves that pointer null.
class Vt {
 public:
  explicit Vt(uint16_t cols = 80, uint16_t rows = 24, Terminal::Options options = {})
      : term(make_terminal(cols, rows, options)), stream(std::make_unique<st::Stream>(term.get())) {
    current() = this;
    handler().effects.writePty = [](st::Handler&, const uint8_t* bytes, size_t length) {
      // The byte after a reply is a NUL that its length does not count.
      EXPECT_EQ(bytes[length], 0);
      // Built from pointer and length, so a reply that contains a NUL is kept whole.
      current()->replies.emplace_back(reinterpret_cast<const char*>(bytes), length);
    };
  }
  ~Vt() { current() = nullptr; }
  // The effects reach the fixture by address, so it must stay where it was built. Declaring these
  // also rules out moves.
  Vt(const Vt&) = delete;
  Vt& operator=(const Vt&) = delete;

  // Fills every effect slot with one that records its call and answers from the fields below.
  void listen_all() {
    st::Effects& e = handler().effects;
    e.bell = [](st::Handler&) { current()->events.push_back("bell"); };
    e.titleChanged = [](st::Handler&) { current()->events.push_back("titleChanged"); };
    e.reset = [](st::Handler&) { current()->events.push_back("reset"); };
    e.renderHold = [](st::Handler&, bool on) { current()->events.push_back(on ? "renderHold 1" : "renderHold 0"); };
    // Rows come before columns in the recorded line: 24 rows by 80 columns gives "resizeWindow 24
    // 80".
    e.resizeWindow = [](st::Handler&, st::WindowSize s) {
      current()->events.push_back("resizeWindow " + std::to_string(s.rows) + " " + std::to_string(s.cols));
    };
    // A report without a percentage ends after the state, so a missing percentage and a zero one
    // give different lines.
    e.progressReport = [](st::Handler&, const st::ProgressReport& r) {
      current()->events.push_back("progressReport " + std::to_string(r.state) +
                                  (r.percentage ? " " + std::to_string(*r.percentage) : ""));
    };
    e.programStatus = [](st::Handler&, const st::ProgramStatusReport& r) {
      current()->events.push_back("programStatus " + std::to_string(static_cast<int>(r.state)) + " " +
                                  std::string(r.payload));
    };
    // size and scheme start empty and are passed on that way, so a test must fill them before it
    // expects a value in the answer.
    e.sizeQuery = [](st::Handler&) { return current()->size; };
    e.colorScheme = [](st::Handler&) { return current()->scheme; };
    // The view points into the fixture's own string, so answerback must not change while the
    // handler is still reading it.
    e.enquiry = [](st::Handler&) { return std::string_view(current()->answerback); };
    e.xtversion = [](st::Handler&) { return std::string_view(current()->version); };
    e.deviceAttributes = [](st::Handler&) { return current()->attributes; };
    e.pwdChanged = [](st::Handler&) { current()->events.push_back("pwdChanged"); };
    e.desktopNotification = [](st::Handler&, const st::DesktopNotification& n) {
      current()->events.push_back("notify " + std::string(n.title) + "|" + std::string(n.body));
    };
    e.semanticPrompt = [](st::Handler&, const st::SemanticPromptEvent& p) {
      std::string line = "prompt " + std::to_string(static_cast<int>(p.kind)) + " " + std::to_string(p.prompt_kind);
      line += " [" + escape_bytes(p.command_line) + "] [" + escape_bytes(p.error) + "]";
      if (p.exit_code) line += " exit=" + std::to_string(*p.exit_code);
      current()->events.push_back(line);
    };
  }

  // The clipboard effects, apart: a clipboard reader changes how mode 5522 is reported.
  void listen_clipboard() {
    st::Effects& e = handler().effects;
    e.clipboardWrite = [](st::Handler&, const st::ClipboardWriteRequest& r) {
      Vt& vt = *current();
      std::string line = "clipboardWrite " + std::to_string(static_cast<int>(r.location));
      for (const st::ClipboardItem& entry : r.items) {
        line += " " + std::string(entry.mime) + "=" + escape_bytes(entry.data);
      }
      // Recorded before the reply, so events caused by answering come after the request that led
      // to them.
      vt.events.push_back(line);
      vt.request_flags = request_flags_of(r);
      // A count of zero leaves the request unanswered, and two answers the same request twice.
      for (int i = 0; i < vt.write_replies; ++i) {
        if (r.reply) r.reply(r.reply_context, vt.write_reply);
      }
    };
    e.clipboardRead = [](st::Handler&, const st::ClipboardReadRequest& r) {
      Vt& vt = *current();
      std::string line = "clipboardRead " + std::to_string(static_cast<int>(r.location));
      for (std::string_view mime : r.mime_types) line += " " + std::string(mime);
      vt.events.push_back(line);
      vt.request_flags = request_flags_of(r);
      // Only a read can ask for the list of types, so this is added here and not in
      // request_flags_of: "name=x granted pw list".
      if (r.list_types) vt.request_flags += " list";
      for (int i = 0; i < vt.read_replies; ++i) {
        r.reply(r.reply_context, st::ClipboardReadReply{.result = vt.read_status,
                                                        .items = vt.read_entries,
                                                        .mime_types = vt.read_offered,
                                                        .remember = vt.read_remember});
      }
    };
  }

  st::Handler& handler() { return stream->handler; }
  Terminal& t() { return *term; }
  Screen& screen() { return term->screen(); }
  const Screen::Cursor& cursor() { return term->screen().cursor; }

  void write(std::string_view bytes) {
    stream->feedSlice(bytes);
    EXPECT_SCREEN_OK(term->screen());
  }
  // The replies written since the last call, joined.
  std::string take_replies() {
    // Joining loses the borders between replies; a test that needs them must look at replies
    // before calling this.
    std::string all;
    for (const std::string& r : replies) all += r;
    replies.clear();
    return all;
  }
  std::vector<std::string> take_events() { return std::exchange(events, {}); }
  std::string row(uint32_t y) { return active_row(*term, y); }

  // Declared before stream, which holds a raw pointer to it: it is built first and destroyed last.
  std::unique_ptr<Terminal> term;
  std::unique_ptr<st::Stream> stream;
  std::vector<std::string> replies;
  std::vector<std::string> events;
  std::optional<terminal::size_report::ReportSize> size;
  std::optional<uint32_t> scheme;
  std::string answerback;
  std::string version;
  st::DeviceAttributes attributes;
  // How the clipboard read effect answers: this many times, with this status and entries.
  int read_replies = 1;
  st::ClipboardReadReply::Result read_status = st::ClipboardReadReply::Result::data;
  std::vector<st::ClipboardItem> read_entries;
  // These are views, so the strings behind them must outlive the request that reads them.
  std::vector<std::string_view> read_offered;
  bool read_remember = false;
  // How the clipboard write effect answers (the OSC 52 writes ignore it).
  int write_replies = 1;
  st::ClipboardWriteReply write_reply{};
  // The name and flags of the last clipboard request: "name=<name> granted pw".
  std::string request_flags;

 private:
  template <class Request>
  static std::string request_flags_of(const Request& r) {
    std::string flags = "name=" + std::string(r.name);
    if (r.granted) flags += " granted";
    if (r.has_password) flags += " pw";
    return flags;
  }

  // Returns a reference to the pointer, so that the constructor and destructor can assign through
  // it.
  static Vt*& current() {
    static Vt* vt = nullptr;
    return vt;
  }
};

}  // namespace terminal_test
