// The kitty drag-and-drop protocol when memory runs out, every allocation of a command failed
// in turn (failing_new.h): a command that fails writes nothing, raises no event and leaves the
// drop state as it was.
#include <gtest/gtest.h>

#include <string>

#include "tests/terminal/alloc_failure/failing_new.h"
#include "tests/terminal/handler_fixture.h"

namespace terminal_kitty_dnd_alloc_failure_test {

namespace st = terminal::stream_terminal;
namespace osc = terminal::osc;
using terminal_test::Vt;

// Runs kitty drag-and-drop commands with one allocation failing and checks that nothing changed.
// DndHost is the handler's embedder, and its callbacks collect replies and count events. The test
// builds a fresh host for each n, so that no earlier failure leaves a trace, and raises n until
// the command gets through.
struct DndHost {
  Vt vt;
  std::string replies;
  int events = 0;

  DndHost() {
    // Reserved up front, so that appending a reply does not allocate while a failure is armed and
    // get counted as the command's own.
    replies.reserve(1 << 16);
    vt.handler().embedder = this;
    st::Effects& e = vt.handler().effects;
    e.writePty = [](st::Handler& h, const uint8_t* bytes, size_t length) {
      static_cast<DndHost*>(h.embedder)->replies.append(reinterpret_cast<const char*>(bytes), length);
    };
    e.dragAndDrop = [](st::Handler& h, const st::DragAndDropEvent&) { ++static_cast<DndHost*>(h.embedder)->events; };
  }

  void command(const std::string& metadata, const std::string& payload) {
    osc::Command c;
    c.kind = osc::Kind::kitty_dnd;
    c.kitty = osc::KittyPayload{metadata, payload};
    vt.handler().vt(st::action::osc_command{c});
  }
};

TEST(KittyDndAllocationFailure, AFailedCommandWritesNothing) {
  struct Case {
    const char* name;
    bool registered;  // a drop target exists before
    std::string metadata, payload;
    std::string reply;  // with memory enough
  };
  // Too long for the inline storage of a std::string, so keeping a copy has to allocate.
  const std::string text(300, 't');
  for (const Case& c : {Case{"a first registration", false, "t=a:i=1", text, ""},
                        Case{"a registration replaced", true, "t=a:i=1", text, ""},
                        Case{"an accept status", true, "t=m:o=1", text, ""},
                        Case{"an error reply", false, "t=r:x=1", "",
                             "\x1b]72;t=R:x=1:m=0;ENOENT:no drop data available\x1b\\"}}) {
    int64_t failures = 0;
    // No upper bound is needed: once n reaches the number of allocations the command makes,
    // fail_within returns false and the loop ends.
    for (int64_t n = 0;; ++n) {
      DndHost host;
      if (c.registered) host.command("t=a", "old");
      // Drops what the registration above raised, so that only the tested command counts.
      host.events = 0;
      if (!terminal_test_alloc::fail_within(n, [&] { host.command(c.metadata, c.payload); })) {
        EXPECT_EQ(host.replies, c.reply) << c.name;
        // In these cases a command is either answered or raises one event, not both.
        EXPECT_EQ(host.events, c.reply.empty() ? 1 : 0) << c.name;
        break;
      }
      ++failures;
      EXPECT_EQ(host.replies, "") << c.name << ", allocation " << n;
      EXPECT_EQ(host.events, 0) << c.name << ", allocation " << n;
      const terminal::kitty::DropState* drop = host.vt.t().drop.get();
      ASSERT_EQ(drop != nullptr, c.registered) << c.name << ", allocation " << n;
      if (drop) {
        EXPECT_EQ(drop->registration, "old") << c.name << ", allocation " << n;
        EXPECT_TRUE(drop->accept.empty() && !drop->accept_present) << c.name << ", allocation " << n;
      }
    }
    EXPECT_GT(failures, 0) << c.name << " allocates nothing to fail";
  }
}

}  // namespace terminal_kitty_dnd_alloc_failure_test
