// The kitty clipboard protocol when memory runs out. Every allocation a command makes is
// failed in turn (failing_new.h): a failure while a pending write grows
// finishes it with "EIO", one while a write starts or while metadata or a read's payload is
// decoded sends nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/simd/codepoint.h"
#include "tests/terminal/alloc_failure/failing_new.h"
#include "tests/terminal/handler_fixture.h"

namespace terminal_kitty_clipboard_alloc_failure_test {

namespace st = terminal::stream_terminal;
namespace osc = terminal::osc;
using terminal_test::Vt;

std::string b64(std::string_view bytes) {
  std::string out(terminal::simd::base64_encoded_length(bytes.size()), '\0');
  terminal::simd::base64_encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out.data());
  return out;
}

std::string kc(std::string_view metadata, std::string_view payload = {}) {
  std::string s = "\x1b]5522;" + std::string(metadata);
  if (!payload.empty()) s += ";" + std::string(payload);
  return s + "\x1b\\";
}

// A terminal whose host allocates nothing while the library runs: replies go to a buffer
// with room enough, and clipboard writes are accepted without being looked at.
struct QuietHost {
  Vt vt;
  std::string replies;
  int writes = 0;

  QuietHost() {
    replies.reserve(1 << 16);
    vt.handler().embedder = this;
    st::Effects& e = vt.handler().effects;
    e.writePty = [](st::Handler& h, const uint8_t* bytes, size_t length) {
      static_cast<QuietHost*>(h.embedder)->replies.append(reinterpret_cast<const char*>(bytes), length);
    };
    e.clipboardWrite = [](st::Handler& h, const st::ClipboardWriteRequest& r) {
      ++static_cast<QuietHost*>(h.embedder)->writes;
      r.reply(r.reply_context, st::ClipboardWriteReply{st::ClipboardWriteReply::Result::done, false});
    };
  }

  // Hands one command to the handler as the stream would, its n-th allocation failing. True
  // when that allocation was reached.
  bool command(const std::string& metadata, const std::string& payload, int64_t n) {
    osc::Command c;
    c.kind = osc::Kind::kitty_clipboard;
    c.kitty = osc::KittyPayload{metadata, payload.empty() ? std::nullopt : std::optional<std::string_view>(payload)};
    return terminal_test_alloc::fail_within(n, [&] { vt.handler().vt(st::action::osc_command{c}); });
  }
  bool pending() { return vt.handler().kitty_clipboard.pending.has_value(); }
};

struct Case {
  const char* name;
  std::vector<std::pair<std::string, std::string>> before;  // commands that set the scene
  std::string metadata, payload;                            // the command that runs short
  std::string failed_reply;                                 // what a failure answers
  bool pending_after_failure = false;
  std::string reply;  // what the command answers with memory enough
};

std::vector<Case> cases() {
  const std::string plain = "mime=" + b64("text/plain");
  const std::string long_mime = "mime=" + b64("application/x-long-type-name");
  return {
      {"a write grows: a new entry and its data", {{"type=write:id=w", ""}}, "type=wdata:" + plain,
       b64(std::string(300, 'd')), "\x1b]5522;type=write:status=EIO:id=w\x1b\\", false, ""},
      {"a write grows: the alias list", {{"type=write:id=w", ""}, {"type=wdata:" + plain, b64("text")}},
       "type=walias:" + plain, b64("text/x-one text/x-two text/x-three text/x-four"),
       "\x1b]5522;type=write:status=EIO:id=w\x1b\\", false, ""},
      {"a write grows: the items of the commit", {{"type=write:id=w", ""}, {"type=wdata:" + plain, b64("text")}},
       "type=wdata", "", "\x1b]5522;type=write:status=EIO:id=w\x1b\\", false, "\x1b]5522;type=write:status=DONE:id=w\x1b\\"},
      {"a write starts", {{"type=write:id=old", ""}},
       "type=write:id=a-long-identifier-of-a-write:name=" + b64("a program with a long name") + ":pw=" +
           b64("a password of some length"),
       "", "", false, ""},
      // The write waits for more: the memory ran out before its data was touched.
      {"the metadata of a chunk", {{"type=write:id=w", ""}, {"type=wdata:" + long_mime, b64("text")}},
       "type=wdata:" + long_mime + ":name=" + b64("a program with a long name"), "", "", true, ""},
      {"the payload of a read", {}, "type=read:id=r", b64("text/plain text/html image/png"), "", false,
       "\x1b]5522;type=read:status=EPERM:id=r\x1b\\"},
  };
}

TEST(KittyClipboardAllocationFailure, EveryAllocationOfACommandFailedInTurn) {
  for (const Case& c : cases()) {
    int64_t failures = 0;
    for (int64_t n = 0;; ++n) {
      QuietHost host;
      for (const auto& [metadata, payload] : c.before) EXPECT_FALSE(host.command(metadata, payload, -1));
      host.replies.clear();
      if (!host.command(c.metadata, c.payload, n)) {
        // Memory enough: the command's own answer.
        EXPECT_EQ(host.replies, c.reply) << c.name;
        break;
      }
      ++failures;
      EXPECT_EQ(host.replies, c.failed_reply) << c.name << ", allocation " << n;
      EXPECT_EQ(host.pending(), c.pending_after_failure) << c.name << ", allocation " << n;
      if (host.pending()) {
        // The write goes on as if the command had not come.
        host.replies.clear();
        host.command("type=wdata", "", -1);
        EXPECT_EQ(host.replies, "\x1b]5522;type=write:status=DONE:id=w\x1b\\") << c.name;
        EXPECT_EQ(host.writes, 1) << c.name;
      }
    }
    EXPECT_GT(failures, 0) << c.name << " allocates nothing to fail";
  }
}

}  // namespace terminal_kitty_clipboard_alloc_failure_test
