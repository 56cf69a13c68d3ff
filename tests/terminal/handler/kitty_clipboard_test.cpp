// The kitty clipboard protocol (OSC 5522) through the stream and the handler: the metadata
// rules, reads asked of the host with every kind of answer, writes received in chunks with
// aliases and a byte budget, and the permissions remembered for passwords.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/simd/codepoint.h"
#include "tests/terminal/handler_fixture.h"

namespace {

using terminal_test::Vt;
using Events = std::vector<std::string>;
using Entry = terminal::stream_terminal::ClipboardItem;
using ReadResult = terminal::stream_terminal::ClipboardReadReply::Result;
using WriteResult = terminal::stream_terminal::ClipboardWriteReply::Result;

std::string b64(std::string_view bytes) {
  std::string out(terminal::simd::base64_encoded_length(bytes.size()), '\0');
  terminal::simd::base64_encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out.data());
  return out;
}

// A command, ended by ST.
std::string kc(std::string_view metadata, std::string_view payload = {}) {
  std::string s = "\x1b]5522;" + std::string(metadata);
  if (!payload.empty()) s += ";" + std::string(payload);
  return s + "\x1b\\";
}

// One reply message, ended by ST unless `bel`.
std::string kc_reply(std::string_view fields, std::string_view payload = {}, bool bel = false) {
  std::string s = "\x1b]5522;" + std::string(fields);
  if (!payload.empty()) s += ";" + b64(payload);
  return s + (bel ? "\x07" : "\x1b\\");
}

TEST(KittyClipboard, MetadataThatIsNotUnderstoodIsIgnored) {
  Vt vt;
  vt.listen_clipboard();
  for (const char* metadata : {"type=read:id=a:oops", "type=read:id=a:", "", "id=a", "type=paste:id=a", "type=read:mime=%%"}) {
    vt.write(kc(metadata));
    EXPECT_EQ(vt.take_replies(), "") << metadata;
    EXPECT_EQ(vt.take_events(), Events{}) << metadata;
  }
  // The identifier keeps its letters, digits and "+-._", at most 512 of them.
  vt.write(kc("type=read:id=a!b%c.d"));
  EXPECT_EQ(vt.take_replies(), kc_reply("type=read:status=OK:id=abc.d") + kc_reply("type=read:status=DONE:id=abc.d"));
  const std::string long_id(600, 'x');
  vt.write(kc("type=read:id=" + long_id));
  EXPECT_EQ(vt.take_replies(), kc_reply("type=read:status=OK:id=" + long_id.substr(0, 512)) +
                                   kc_reply("type=read:status=DONE:id=" + long_id.substr(0, 512)));
}

TEST(KittyClipboard, ReadsAreAnsweredWhateverTheHostDoes) {
  Vt vt;
  // Nobody to read the clipboard: denied.
  vt.write(kc("type=read:id=r", b64("text/plain")));
  EXPECT_EQ(vt.take_replies(), kc_reply("type=read:status=EPERM:id=r"));

  vt.listen_clipboard();
  vt.read_entries = {Entry{"text/plain", "copied"}, Entry{"text/html", "<b>"}, Entry{"text/plain", "second"}};
  vt.read_offered = {"text/plain", "text/html"};
  // Types in the order asked, "." asks for the list of what is on offer; BEL answers with BEL.
  vt.write("\x1b]5522;type=read:id=r;" + b64("text/html  text/plain\n.") + "\x07");
  EXPECT_EQ(vt.take_events(), (Events{"clipboardRead 0 text/html text/plain"}));
  EXPECT_EQ(vt.request_flags, "name= list");
  EXPECT_EQ(vt.take_replies(), kc_reply("type=read:status=OK:id=r", {}, true) +
                                   kc_reply("type=read:status=DATA:id=r:mime=" + b64("."), "text/plain text/html\n", true) +
                                   kc_reply("type=read:status=DATA:id=r:mime=" + b64("text/html"), "<b>", true) +
                                   kc_reply("type=read:status=DATA:id=r:mime=" + b64("text/plain"), "copied", true) +
                                   kc_reply("type=read:status=DONE:id=r", {}, true));

  // At most four types are asked for; the primary selection is named in the first answer.
  vt.write(kc("type=read:loc=primary", b64("a b c d e")));
  EXPECT_EQ(vt.take_events(), (Events{"clipboardRead 2 a b c d"}));
  EXPECT_EQ(vt.take_replies(), kc_reply("type=read:status=OK:loc=primary") + kc_reply("type=read:status=DONE"));

  // Data longer than 4,096 bytes comes in pieces.
  const std::string big(5000, 'q');
  vt.read_entries = {Entry{"text/plain", big}};
  vt.write(kc("type=read", b64("text/plain")));
  EXPECT_EQ(vt.take_replies(), kc_reply("type=read:status=OK") +
                                   kc_reply("type=read:status=DATA:mime=" + b64("text/plain"), big.substr(0, 4096)) +
                                   kc_reply("type=read:status=DATA:mime=" + b64("text/plain"), big.substr(4096)) +
                                   kc_reply("type=read:status=DONE"));

  struct Case {
    int replies;
    ReadResult result;
    std::string status;
  };
  for (const Case& c : {Case{0, ReadResult::data, "EPERM"}, Case{1, ReadResult::denied, "EPERM"},
                        Case{1, ReadResult::unsupported, "ENOSYS"}, Case{1, ReadResult::busy, "EBUSY"},
                        Case{1, ReadResult::io_error, "EIO"}, Case{2, ReadResult::busy, "EBUSY"}}) {
    vt.read_replies = c.replies;
    vt.read_status = c.result;
    vt.write(kc("type=read:id=x", b64("text/plain")));
    EXPECT_EQ(vt.take_replies(), kc_reply("type=read:status=" + c.status + ":id=x")) << c.replies;
  }
  vt.take_events();
  // A payload that is not base64 asks nothing.
  vt.write(kc("type=read:id=x", "dGV4d"));
  EXPECT_EQ(vt.take_events(), Events{});
  EXPECT_EQ(vt.take_replies(), "");
}

TEST(KittyClipboard, WritesComeInChunksAndAliases) {
  Vt vt;
  vt.write(kc("type=write:id=w"));
  EXPECT_EQ(vt.take_replies(), kc_reply("type=write:status=ENOSYS:id=w"));

  vt.listen_clipboard();
  vt.write_reply.result = WriteResult::done;
  const std::string plain = "mime=" + b64("text/plain");
  // One base64 text cut anywhere, quartets included, and an alias for it.
  vt.write(kc("type=write:id=w"));
  for (const char* chunk : {"aGVs", "bG8", "gd29y", "bGQ="}) vt.write(kc("type=wdata:" + plain, chunk));
  vt.write(kc("type=walias:" + plain, b64("text/x-plain TEXT")));
  EXPECT_EQ(vt.take_replies(), "");
  vt.write(kc("type=wdata:id=other"));  // the commit answers with the write's identifier
  EXPECT_EQ(vt.take_events(),
            (Events{"clipboardWrite 0 text/plain=hello world text/x-plain=hello world TEXT=hello world"}));
  EXPECT_EQ(vt.take_replies(), kc_reply("type=write:status=DONE:id=w"));

  // Back to a type after another: only its new bytes count. An alias for a type without
  // data is dropped; one named like a type takes the target's data.
  vt.write(kc("type=write:loc=primary"));
  vt.write(kc("type=wdata:mime=" + b64("a/a"), b64("old")));
  vt.write(kc("type=wdata:mime=" + b64("b/b"), b64("bee")));
  vt.write(kc("type=wdata:mime=" + b64("a/a"), b64("new")));
  vt.write(kc("type=walias:mime=" + b64("c/c"), b64("d/d")));
  vt.write(kc("type=walias:mime=" + b64("a/a"), b64("b/b")));
  vt.write(kc("type=wdata"));
  EXPECT_EQ(vt.take_events(), (Events{"clipboardWrite 2 a/a=new b/b=new"}));
  EXPECT_EQ(vt.take_replies(), kc_reply("type=write:status=DONE"));

  // A write and its commit alone: no items.
  vt.write(kc("type=write") + kc("type=wdata"));
  EXPECT_EQ(vt.take_events(), (Events{"clipboardWrite 0"}));
  vt.take_replies();

  // Broken base64 ends the write.
  for (const char* chunk : {"aGk=aGk=", "aG=i", "a!bc"}) {
    vt.write(kc("type=write:id=e") + kc("type=wdata:" + plain, chunk));
    EXPECT_EQ(vt.take_replies(), kc_reply("type=write:status=EINVAL:id=e")) << chunk;
    vt.write(kc("type=wdata"));  // no write left to commit
    EXPECT_EQ(vt.take_replies(), "");
  }
  // So do a text cut in a quartet at the commit, an alias without a type, and a bad value.
  vt.write(kc("type=write:id=e") + kc("type=wdata:" + plain, "aGk") + kc("type=wdata"));
  EXPECT_EQ(vt.take_replies(), kc_reply("type=write:status=EINVAL:id=e"));
  vt.write(kc("type=write:id=e") + kc("type=walias", b64("x")));
  EXPECT_EQ(vt.take_replies(), kc_reply("type=write:status=EINVAL:id=e"));
  vt.write(kc("type=write:id=e") + kc("type=wdata:mime=@@@@", "aGk="));
  EXPECT_EQ(vt.take_replies(), kc_reply("type=write:status=EINVAL:id=e"));
  EXPECT_EQ(vt.take_events(), Events{});

  // The host's answers.
  struct Case {
    int replies;
    WriteResult result;
    std::string status;
  };
  for (const Case& c : {Case{0, WriteResult::done, "EPERM"}, Case{1, WriteResult::denied, "EPERM"},
                        Case{1, WriteResult::invalid, "EINVAL"}, Case{2, WriteResult::busy, "EBUSY"}}) {
    vt.write_replies = c.replies;
    vt.write_reply.result = c.result;
    vt.write(kc("type=write:id=h") + kc("type=wdata:" + plain, "aGk=") + kc("type=wdata"));
    EXPECT_EQ(vt.take_replies(), kc_reply("type=write:status=" + c.status + ":id=h")) << c.replies;
  }
}

TEST(KittyClipboard, ATextCutAnywhereGivesTheBytesOfOneChunk) {
  Vt vt;
  vt.listen_clipboard();
  vt.write_reply.result = WriteResult::done;
  const std::string plain = "type=wdata:mime=" + b64("text/plain");
  // 13 bytes: the last quartet carries "==".
  const std::string bytes = "cut \xff\x01 anyhow";
  const std::string text = b64(bytes);
  ASSERT_TRUE(text.ends_with("=="));
  vt.write(kc("type=write") + kc(plain, text) + kc("type=wdata"));
  const Events whole = vt.take_events();
  ASSERT_EQ(whole.size(), 1u);
  vt.take_replies();
  // Three chunks at every pair of places, inside quartets and between the two "=" too.
  for (size_t i = 0; i <= text.size(); ++i) {
    for (size_t j = i; j <= text.size(); ++j) {
      vt.write(kc("type=write") + kc(plain, text.substr(0, i)) + kc(plain, text.substr(i, j - i)) +
               kc(plain, text.substr(j)) + kc("type=wdata"));
      EXPECT_EQ(vt.take_events(), whole) << i << " " << j;
      EXPECT_EQ(vt.take_replies(), kc_reply("type=write:status=DONE")) << i << " " << j;
    }
  }
}

TEST(KittyClipboard, AWriteStaysWithinItsBudget) {
  Vt vt;
  vt.listen_clipboard();
  vt.write_reply.result = WriteResult::done;
  vt.handler().kitty_clipboard.budget = 6;
  const std::string plain = "mime=" + b64("text/plain");
  vt.write(kc("type=write:id=b") + kc("type=wdata:" + plain, b64("abc")) + kc("type=wdata:mime=" + b64("x/y"), b64("def")) +
           kc("type=wdata"));
  EXPECT_EQ(vt.take_replies(), kc_reply("type=write:status=DONE:id=b"));
  vt.write(kc("type=write:id=b") + kc("type=wdata:" + plain, b64("abcd")) + kc("type=wdata:" + plain, b64("efg")));
  EXPECT_EQ(vt.take_replies(), kc_reply("type=write:status=EFBIG:id=b"));
}

TEST(KittyClipboard, PermissionsAreRememberedForAPasswordWithAName) {
  Vt vt;
  vt.listen_clipboard();
  vt.read_entries = {Entry{"text/plain", "x"}};
  const std::string who = ":name=" + b64("editor") + ":pw=" + b64("secret");
  vt.read_remember = true;
  vt.write(kc("type=read" + who, b64("text/plain")));
  EXPECT_EQ(vt.request_flags, "name=editor pw");
  vt.write(kc("type=read" + who, b64("text/plain")));
  EXPECT_EQ(vt.request_flags, "name=editor granted pw");
  // Without a name the password counts for nothing; one over 128 bytes is no password.
  vt.write(kc("type=read:pw=" + b64("secret"), b64("text/plain")));
  EXPECT_EQ(vt.request_flags, "name=");
  vt.write(kc("type=read:name=" + b64("editor") + ":pw=" + b64(std::string(129, 'p')), b64("text/plain")));
  EXPECT_EQ(vt.request_flags, "name=editor");
  // The read permission is not a write permission; a remembered write is.
  vt.write_reply = {WriteResult::done, true};
  vt.write(kc("type=write" + who) + kc("type=wdata"));
  EXPECT_EQ(vt.request_flags, "name=editor pw");
  vt.write(kc("type=write" + who) + kc("type=wdata"));
  EXPECT_EQ(vt.request_flags, "name=editor granted pw");
  // A full reset forgets them.
  vt.write("\x1b" "c");
  vt.write(kc("type=read" + who, b64("text/plain")));
  EXPECT_EQ(vt.request_flags, "name=editor pw");
}

}  // namespace
