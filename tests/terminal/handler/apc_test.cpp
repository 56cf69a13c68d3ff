// APC strings through the stream and the handler: which protocol a string belongs to, the
// byte limits and switches of each, and how a kitty graphics reply is encoded and sent.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "terminal/handler/kitty_graphics_reply.h"
#include "terminal/lib/log.h"
#include "tests/terminal/handler_fixture.h"

namespace {

using terminal::kitty::Reply;
using terminal_test::Vt;
using Apc = terminal::stream_terminal::ApcState;

std::string encoded(const Reply& reply, uint8_t quiet) {
  char out[terminal::kitty::max_reply_bytes + 1];
  const size_t n = terminal::kitty::encode_reply(reply, quiet, out);
  return std::string(out, n);
}

TEST(KittyReply, EncodingAndQuiet) {
  const std::string long_message(1020, 'x');
  struct Case {
    Reply reply;
    uint8_t quiet;
    std::string bytes;
  } const cases[] = {
      {{"OK", 31}, 0, "\x1b_Gi=31;OK\x1b\\"},
      {{"OK", 31}, 1, ""},
      {{"ENOENT: image not found", 31}, 1, "\x1b_Gi=31;ENOENT: image not found\x1b\\"},
      {{"ENOENT: image not found", 31}, 2, ""},
      {{"OK", 0, 7}, 0, "\x1b_GI=7;OK\x1b\\"},
      {{"OK", 1, 2, 3, 4}, 0, "\x1b_Gi=1,I=2,p=3,r=4;OK\x1b\\"},
      {{"OK", 9, 0, 0, 2}, 0, "\x1b_Gi=9,r=2;OK\x1b\\"},
      // Naming no image, a reply is never sent, not even a failure.
      {{"EINVAL: image ID required", 0, 0, 5}, 0, ""},
      // Too long for the reply buffer: not sent.
      {{long_message, 1}, 0, ""},
      {{std::string_view(long_message).substr(0, 1024 - 9), 1}, 0,
       "\x1b_Gi=1;" + long_message.substr(0, 1024 - 9) + "\x1b\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(encoded(c.reply, c.quiet), c.bytes) << c.reply.message;
}

// A command naming both an image id and a number fails before anything else: its reply shows
// whether the command ran and was answered.
constexpr std::string_view exclusive_reply = "\x1b_Gi=1,I=2;EINVAL: image ID and number are mutually exclusive\x1b\\";

TEST(ApcStrings, KittyGraphicsCommandsAreRunAndAnswered) {
  Vt vt;
  struct Case {
    std::string input;
    std::string replies;
  } const cases[] = {
      {"\x1b_Ga=q,i=1,I=2\x1b\\", std::string(exclusive_reply)},
      {"\x1b_Ga=q,i=1,I=2\x9c", std::string(exclusive_reply)},
      {"\x1b_Ga=q,i=1,I=2,q=1\x1b\\", std::string(exclusive_reply)},
      {"\x1b_Ga=q,i=1,I=2,q=2\x1b\\", ""},
      // A cancelled string still runs: only unknown strings depend on how a string ended.
      {"\x1b_Ga=q,i=1,I=2\x18", std::string(exclusive_reply)},
      // Dropped while read: no reply.
      {"\x1b_Ga=q,i=1,I=2,\x1b\\", ""},
      {"\x1b_Ga=q,i=0x1,I=2\x1b\\", ""},
      {"\x1b_Ga=q,i=1,I=2;!!!!\x1b\\", ""},
      // Not kitty graphics.
      {"\x1b_ Ga=q,i=1,I=2\x1b\\", ""},
  };
  for (const Case& c : cases) {
    vt.write(c.input);
    EXPECT_EQ(vt.take_replies(), c.replies) << c.input;
    EXPECT_EQ(vt.handler().apc.kind, Apc::Kind::inactive) << c.input;
  }
}

TEST(ApcStrings, SwitchesAndLimits) {
  Vt vt;
  Apc& apc = vt.handler().apc;
  // Graphics off: the string is ignored to its end.
  apc.set_enabled(Apc::kitty_graphics, false);
  vt.write("\x1b_Ga=q,i=1,I=2");
  EXPECT_EQ(apc.kind, Apc::Kind::ignore);
  vt.write("\x1b\\");
  EXPECT_EQ(vt.take_replies(), "");
  apc.set_enabled(Apc::kitty_graphics, true);

  // The payload limit: a payload one byte over it drops the command.
  apc.set_kitty_limit(8);
  vt.write("\x1b_Ga=q,i=1,I=2;AAAAAAAA\x1b\\");
  EXPECT_EQ(vt.take_replies(), exclusive_reply);
  vt.write("\x1b_Ga=q,i=1,I=2;AAAAAAAAA");
  EXPECT_EQ(apc.kind, Apc::Kind::ignore);
  vt.write("\x1b\\");
  EXPECT_EQ(vt.take_replies(), "");
  apc.set_kitty_limit(std::nullopt);
  EXPECT_EQ(apc.kitty_limit_in_force(), Apc::default_kitty_limit);
  // The built-in limit: 68,157,440 bytes of payload pass, one more does not.
  const std::string payload(Apc::default_kitty_limit, 'A');
  vt.write("\x1b_Ga=q,i=1,I=2;" + payload);
  EXPECT_EQ(apc.kind, Apc::Kind::kitty_graphics);
  vt.write("A");
  EXPECT_EQ(apc.kind, Apc::Kind::ignore);
  vt.write("\x1b\\");
  EXPECT_EQ(vt.take_replies(), "");

  // A screen whose image limit is 0 ignores kitty graphics.
  vt.screen().image_storage.set_limit(vt.screen().pages, 0);
  vt.write("\x1b_Ga=q,i=1,I=2\x1b\\");
  EXPECT_EQ(vt.take_replies(), "");
}

TEST(ApcStrings, TheGlyphProtocolIsCollectedUnderItsLimit) {
  Vt vt;
  Apc& apc = vt.handler().apc;
  vt.write("\x1b_25a1;s");
  EXPECT_EQ(apc.kind, Apc::Kind::glyph);
  vt.write("\x1b\\");
  EXPECT_EQ(apc.kind, Apc::Kind::inactive);
  EXPECT_EQ(vt.take_replies(), "\x1b_25a1;s;fmt=glyf\x1b\\");

  apc.set_limits(4);
  vt.write("\x1b_25a1;abcd");
  EXPECT_EQ(apc.kind, Apc::Kind::glyph);
  vt.write("e");
  EXPECT_EQ(apc.kind, Apc::Kind::ignore);
  vt.write("\x1b\\");
  apc.set_limits(std::nullopt);
  EXPECT_EQ(apc.glyph_limit_in_force(), Apc::default_glyph_limit);

  apc.set_enabled(Apc::glyph, false);
  vt.write("\x1b_25a1;s");
  EXPECT_EQ(apc.kind, Apc::Kind::ignore);
  vt.write("\x1b\\");
  // Another prefix is an unknown string; without a capture it is ignored at its fifth byte.
  vt.write("\x1b_25a2");
  EXPECT_EQ(apc.kind, Apc::Kind::identify);
  vt.write(";");
  EXPECT_EQ(apc.kind, Apc::Kind::ignore);
  vt.write("\x1b\\");
  EXPECT_EQ(vt.take_replies(), "");
}

// What the library says about a dropped or failed command goes to the log hook only.
TEST(ApcStrings, DroppedAndFailedCommandsAreLogged) {
  static std::vector<std::string> lines;
  lines.clear();
  terminal::lib::log::set_hook(
      [](void*, terminal::lib::log::Level, std::string_view scope, std::string_view message) {
        lines.push_back(std::string(scope) + ": " + std::string(message));
      },
      nullptr);
  Vt vt;
  vt.handler().apc.set_kitty_limit(4);
  vt.write("\x1b_Ga=q;AAAAAAAA\x1b\\");
  vt.write("\x1b_Ga=q,i=1,I=2,q=2\x1b\\");
  terminal::lib::log::set_hook(nullptr, nullptr);
  EXPECT_EQ(lines, (std::vector<std::string>{"terminal_apc: kitty graphics protocol error: error.OutOfMemory",
                                             "kitty_gfx: EINVAL: image ID and number are mutually exclusive"}));
}

}  // namespace
