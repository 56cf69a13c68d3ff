/*
 * Runs mrc::Core against a fake core whose behaviour each test writes as a short script, one step
 * per line: answer the hello, hold a reply back, send raw bytes, die. connected() and connect()
 * start such a script; calls, sends and streams then go through the connection, and the fake's log
 * shows what reached the other side. A send gets no answer, so tests that check sent frames finish
 * with an echo call before they read the log. Scripts ending in "serve" keep answering calls.
 * Failure gets as much attention as success: error texts, ended streams and child processes left
 * over.
 */
#include "src/mrc/core.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "src/mrc/check.h"
#include "src/mrc/rpc_error.h"
#include "src/mrc/wire.h"
#include "tests/app/mrc/fake_core_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace json = support::json;
namespace mrc = mirvo_app::mrc;

using mirvo_app::test_support::good_hello;

class CoreTest : public mirvo_app::test_support::FakeCoreTest {
 protected:
  // temp_ belongs to the base class, which is constructed first and destroyed last, so this
  // reference stays valid for the whole test.
  const fs::path& dir_ = temp_.path();
};

// Flattens both outcomes into one string, so a single comparison covers them and a mismatch shows
// the error text. The "ok: " prefix keeps a returned string apart from an error message.
std::string detailed_result(const std::expected<json::Value, support::Error>& result) {
  return result ? "ok: " + json::to_string(*result) : result.error().detailed();
}

TEST_F(CoreTest, SendsTheHelloAndKeepsTheCoresFacts) {
  auto core = connected(std::string(good_hello) + "\nserve");
  ASSERT_TRUE(core);
  const std::vector<std::string> lines = log();
  // This has to stop the test, because lines[1] below would read past the end of a shorter log.
  ASSERT_GE(lines.size(), 2u);
  std::string_view request = mrc::wire::hello_request;
  request.remove_suffix(1);  // the log shows the line without its line feed
  EXPECT_EQ(lines[1], "hello " + std::string(request));
  // A missing version becomes a null value, so the comparison fails with "null" instead of
  // dereferencing a null pointer.
  EXPECT_EQ(json::to_string(core->hello.find("version") ? *core->hello.find("version") : json::Value()), "\"0.1.13\"");
  EXPECT_EQ(mrc::check(core->hello), std::nullopt);
}

TEST_F(CoreTest, AHelloWithoutResultConnectsWithNullFacts) {
  auto core = connected("hello {\"jsonrpc\":\"2.0\",\"id\":0}\nserve");
  ASSERT_TRUE(core);
  EXPECT_TRUE(core->hello.is_null());
  // Without a version the core counts as 0.0.0, which is below the required 0.1.11.
  EXPECT_EQ(mrc::check(core->hello), (mirvo_app::setup::Need{mirvo_app::setup::Need::Outdated{"0.0.0", "0.1.11"}}));
}

TEST_F(CoreTest, FailedHellosReportWhyAndLeaveNoChildBehind) {
  struct Case {
    std::string script;
    std::string error;  // the detailed form, or its beginning when it ends in "..."
  };
  // An error member refuses the hello by its mere presence: null counts, and so does an error
  // beside a result. The message quotes only that member, not the whole reply.
  const Case cases[] = {
      {"hello {\"error\":null}\nserve", "core refused hello: null"},
      {"hello {\"error\":\"busy\",\"result\":{\"generation\":1}}\nserve", "core refused hello: \"busy\""},
      {"hello {\"id\":0,\"error\":{\"message\":\"no\"}}\nserve", "core refused hello: {\"message\":\"no\"}"},
      {"hello mrc 0.1.13\nserve", "bad hello reply from core: ..."},
      {"read-hello\nexit 0", "bad hello reply from core: ..."},  // the input ends before any line
      {"hello \\xff\nserve", "hello reply from core is not valid UTF-8"},
      {"read-hello\nsleep 20000", "no hello reply from core within 500 ms"},
  };
  for (const Case& c : cases) {
    // All cases share one directory, so the previous log goes first and cannot be taken for this
    // run's. Removing a file that does not exist is no error.
    fs::remove(dir_ / "log");
    // Only the sleeping script is meant to reach the limit, and its 500 ms appear in the expected
    // text. The others get 20 seconds, so a slow machine does not turn their error into a timeout.
    const bool hangs = c.script.find("sleep") != std::string::npos;
    auto core = connect(c.script, hangs ? 500 : 20000);
    ASSERT_FALSE(core) << c.script;
    const std::string text = core.error().detailed();
    if (c.error.ends_with("..."))
      EXPECT_TRUE(text.starts_with(c.error.substr(0, c.error.size() - 3))) << text;
    else
      EXPECT_EQ(text, c.error) << c.script;
    EXPECT_TRUE(no_child_left()) << c.script;
  }
}

TEST_F(CoreTest, AProgramThatCannotStartSaysSo) {
  // The directory does not exist either, so starting fails with ENOENT, whose text ends the
  // message. The path itself is not quoted.
  auto core = mrc::Core::connect_program((dir_ / "missing" / "mirvo-core").string());
  ASSERT_FALSE(core);
  EXPECT_EQ(core.error().detailed(), "cannot run `mrc connect`: is mirvo-core installed?: No such file or directory");
}

// The raw bytes after the hello's line feed are one frame: channel 05 00 00 00, a zero byte,
// length 05 00 00 00, both numbers little-endian, then the five bytes of "first". Input buffered
// past the hello line must therefore be handed on to the frame reader.
TEST_F(CoreTest, BytesRightBehindTheHelloLineAreTheFirstFrames) {
  // One write holds the hello reply and a frame for channel 5, so both arrive in one read.
  auto core = connected(
      "read-hello\n"
      "raw {\"id\":0,\"result\":null}\\n\\x05\\x00\\x00\\x00\\x00\\x05\\x00\\x00\\x00first\n"
      "frame 5 0 second\n"
      "serve");
  ASSERT_TRUE(core);
  ASSERT_TRUE(core->call_timeout("echo", 1, 5000));  // both frames have been routed by now
  // Opened only after both frames came in, so this also shows that frames for a channel nobody has
  // opened yet are kept.
  auto stream = core->open_stream(5);
  std::vector<std::string> got;
  while (auto item = stream.try_recv()) got.push_back(std::get<mrc::Stream::Bytes>(item->item).data);
  EXPECT_EQ(got, (std::vector<std::string>{"first", "second"}));
}

TEST_F(CoreTest, RequestsAreCompactJsonRpcWithIdsFromOneAndFramesAreWrittenAsSent) {
  auto core = connected(std::string(good_hello) + "\nserve");
  ASSERT_TRUE(core);
  json::Value params = json::Value::object();
  // Set in the order b, a and expected back that way: objects keep insertion order and are not
  // sorted.
  params.set("b", 1);
  params.set("a", "x");
  EXPECT_EQ(detailed_result(core->call_timeout("echo", params, 5000)), R"(ok: {"b":1,"a":"x"})");
  core->send(7, 0, "");
  // The length is given because a string built from the bare literal would stop at the first zero
  // byte.
  core->send(7, 1, std::string("\x05\0\0\0", 4));
  // Its reply proves that the fake has read the two frames sent before it, so the log is complete
  // below.
  EXPECT_EQ(detailed_result(core->call_timeout("echo", nullptr, 5000)), "ok: null");
  const std::vector<std::string> lines = log();
  const std::vector<std::string> frames(lines.begin() + 2, lines.end());
  EXPECT_EQ(frames, (std::vector<std::string>{
                        R"(frame 0 0 {"jsonrpc":"2.0","id":1,"method":"echo","params":{"b":1,"a":"x"}})",
                        "frame 7 0 ",
                        "frame 7 1 \\x05\\x00\\x00\\x00",
                        R"(frame 0 0 {"jsonrpc":"2.0","id":2,"method":"echo","params":null})",
                    }));
}

// Frames sent while the core is not reading fill the pipe; the rest waits for the writer thread,
// and frames sent meanwhile queue behind it: every frame arrives whole, each thread's in order.
TEST_F(CoreTest, FramesFromSeveralThreadsArriveWholeAndInOrderPastAFullPipe) {
  // The fake reads nothing after the hello until this file exists.
  const fs::path go = dir_ / "go";
  auto core = connected(std::string(good_hello) + "\nwait-file " + go.string() + "\nserve");
  ASSERT_TRUE(core);
  // 3 x 60 payloads of about 2000 bytes make some 360,000 bytes, far more than the usual 64 KiB of
  // a pipe.
  constexpr int threads = 3, each = 60;
  // The running number shows order and the letter shows the sender: payload(1, 7) is "7:" and 2000
  // times "b". A torn or mixed frame cannot match.
  const auto payload = [](int thread, int n) { return std::to_string(n) + ":" + std::string(2000, char('a' + thread)); };
  std::vector<std::thread> senders;
  for (int t = 0; t < threads; ++t)
    senders.emplace_back([&, t] {
      for (int n = 0; n < each; ++n) core->send(uint32_t(10 + t), 0, payload(t, n));
    });
  // The joins come before the go file is made, so send() must not block on the full pipe;
  // otherwise the test would hang here.
  for (std::thread& sender : senders) sender.join();
  std::ofstream(go).close();  // the core reads from now on
  EXPECT_EQ(detailed_result(core->call_timeout("echo", nullptr, 60'000)), "ok: null");
  std::vector<int> next(threads, 0);
  for (const std::string& line : frames()) {
    // Channel 0 carries the calls, here the echo.
    if (line.starts_with("frame 0 ")) continue;
    // "frame " is six characters long, and stoi stops at the next space: "frame 12 0 ..." gives
    // 12, so thread 2.
    const int t = std::stoi(line.substr(6)) - 10;
    ASSERT_TRUE(t >= 0 && t < threads) << line.substr(0, 40);
    EXPECT_EQ(line, "frame " + std::to_string(10 + t) + " 0 " + payload(t, next[size_t(t)]));
    ++next[size_t(t)];
  }
  // The loop proves the order; only this count shows that no frame at the end is missing.
  EXPECT_EQ(next, std::vector<int>(threads, each));
}

TEST_F(CoreTest, RepliesReachTheirCallersOutOfOrder) {
  // Both calls are in before the first reply goes out, and the replies come in a fixed order, so
  // only the id can lead each one to its caller.
  auto core = connected(std::string(good_hello) +
                        "\nawait slow\nawait fast\n"
                        "reply fast {\"jsonrpc\":\"2.0\",\"id\":ID,\"result\":\"fast\"}\n"
                        "reply slow {\"jsonrpc\":\"2.0\",\"id\":ID,\"result\":\"slow\"}\n"
                        "serve");
  ASSERT_TRUE(core);
  std::string slow;
  std::thread waiting([&] { slow = detailed_result(core->call_timeout("slow", nullptr, 5000)); });
  EXPECT_EQ(detailed_result(core->call_timeout("fast", nullptr, 5000)), "ok: \"fast\"");
  waiting.join();
  EXPECT_EQ(slow, "ok: \"slow\"");
}

TEST_F(CoreTest, CoreErrorsReadAsMethodMessageAndHint) {
  auto core = connected(std::string(good_hello) + "\nserve");
  ASSERT_TRUE(core);
  // The fake's "fail" method sends its params back as the error, so each test value below is the
  // error object itself.
  auto failed = core->call_timeout(
      "fail", *json::parse(R"({"message":"no such terminal","data":{"hint":"list them","kind":"not_found"}})"), 5000);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().detailed(), "fail: no such terminal (list them)");
  const mrc::RpcError* rpc = failed.error().find<mrc::RpcError>();
  ASSERT_NE(rpc, nullptr);
  EXPECT_EQ(json::to_string(*rpc->value.find("data")->find("kind")), "\"not_found\"");
  EXPECT_EQ(rpc->debug(),
            R"(RpcError({"message":"no such terminal","data":{"hint":"list them","kind":"not_found"}}))");

  struct Case {
    const char* error;
    const char* text;
  };
  // The message counts only if it is a text, otherwise a fixed phrase takes its place. The hint is
  // added in brackets only if it is a text inside a data object, even behind the fixed phrase.
  const Case cases[] = {
      {"null", "fail: core call failed"},
      {R"("a string")", "fail: core call failed"},
      {R"({"message":7,"data":{"hint":"h"}})", "fail: core call failed (h)"},
      {R"({"message":"m","data":{"hint":5}})", "fail: m"},
      {R"({"message":"m","data":"hint"})", "fail: m"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(detailed_result(core->call_timeout("fail", *json::parse(c.error), 5000)), c.text) << c.error;
}

TEST_F(CoreTest, ACallWithoutReplyTimesOutAndTheConnectionGoesOn) {
  auto core = connected(std::string(good_hello) + "\nserve");
  ASSERT_TRUE(core);
  EXPECT_EQ(detailed_result(core->call_timeout("unanswered", nullptr, 200)), "unanswered: no reply from core");
  EXPECT_EQ(detailed_result(core->call_timeout("echo", 3, 5000)), "ok: 3");
}

TEST_F(CoreTest, LosingTheCoreFailsEveryCallAndEndsEveryStream) {
  auto core = connected(std::string(good_hello) + "\nawait doomed\nawait also\ndie");
  ASSERT_TRUE(core);
  auto stream = core->open_stream(3);
  std::string also;
  // The limit is far longer than the script needs, so the error can only come from the loss and
  // not from a timeout.
  std::thread waiting([&] { also = detailed_result(core->call_timeout("also", nullptr, 20000)); });
  EXPECT_EQ(detailed_result(core->call_timeout("doomed", nullptr, 20000)), "doomed: lost the core");
  waiting.join();
  EXPECT_EQ(also, "also: lost the core");
  // A lost core puts one End item into the stream; after it the stream is closed and recv()
  // returns nothing.
  auto item = stream.recv();
  ASSERT_TRUE(item);
  EXPECT_TRUE(std::holds_alternative<mrc::Stream::End>(item->item));
  EXPECT_EQ(stream.recv(), std::nullopt);
  EXPECT_EQ(core->lost.recv(), std::nullopt);  // the loss signal closed
  EXPECT_TRUE(core->lost.closed());
  // Later calls fail at once, sending does nothing, and new streams end at once.
  EXPECT_EQ(detailed_result(core->call_timeout("after", nullptr, 20000)), "after: lost the core");
  core->send(3, 0, "typed");
  auto late = core->open_stream(4);
  ASSERT_TRUE(late.try_recv());
  EXPECT_TRUE(late.closed());
}

TEST_F(CoreTest, OversizeOrCutShortFramesCountAsALostCore) {
  // The first script announces the largest 32-bit length and stays alive, so the header alone must
  // count as the loss. The second promises 100 bytes, sends three and exits.
  for (const char* script : {"header 0 0 4294967295\nsleep 20000", "header 5 0 100\nraw abc\nexit 0"}) {
    auto core = connected(std::string(good_hello) + "\n" + script);
    ASSERT_TRUE(core);
    auto stream = core->open_stream(5);
    EXPECT_EQ(core->lost.recv(), std::nullopt);
    EXPECT_EQ(detailed_result(core->call_timeout("echo", 1, 5000)), "echo: lost the core") << script;
    auto item = stream.recv();
    ASSERT_TRUE(item);
    EXPECT_TRUE(std::holds_alternative<mrc::Stream::End>(item->item)) << script;
  }
}

TEST_F(CoreTest, ReleasingTheConnectionKillsAndReapsALiveCore) {
  auto core = connected(std::string(good_hello) + "\nserve");
  ASSERT_TRUE(core);
  const pid_t pid = fake_pid();
  // A pid of 0 would make kill() address the test's own process group and succeed for the wrong
  // reason.
  ASSERT_GT(pid, 0);
  // Signal 0 delivers nothing and only asks whether the process exists.
  EXPECT_EQ(::kill(pid, 0), 0);
  core.reset();
  // A killed child stays behind as a zombie until someone waits for it, so releasing the
  // connection has to do both.
  EXPECT_TRUE(reaped(pid));
}

}  // namespace
