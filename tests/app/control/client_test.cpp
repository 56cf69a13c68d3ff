/*
 * Runs the command line client inside the test process and checks its exit status, standard output
 * and error text. client_run hands control::client two captured files and gathers what it wrote
 * there; at the other end is nobody, a ScriptedWindow served by the ControlSocketTest fixture, or
 * a ClientFakeServer that breaks the conversation off. A test on the fixture calls serve to have a
 * window answer, and holds window_.mutex while it reads the window's records, because the window
 * thread writes them. Tests that need a socket path without the fixture take it from a TempHome of
 * their own.
 */
#include "src/control/client.h"
#include "support/text.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <thread>

#include "src/commands/commands.h"
#include "src/control/claim.h"
#include "src/control/server.h"
#include "tests/app/control/fixture.h"

namespace control = mirvo_app::control;
namespace json = support::json;

namespace {

using mirvo_test::Captured;
using mirvo_test::ControlSocketTest;

struct ClientRun {
  int status;
  std::string out;
  std::string err;
};

ClientRun client_run(std::vector<std::string> args, const control::ClientOptions& options = {}) {
  Captured out, err;
  int status = control::client(args, control::Console{out.file(), err.file()}, options);
  return {status, out.text(), err.text()};
}

const std::string client_usage =
    "mirvo-app: usage: mirvo-app ls | mirvo-app commands | mirvo-app status | mirvo-app shot [file.png] | "
    "mirvo-app do <command> [--arg value ... | json]\n";

// A server that accepts one connection, reads the request and then does `then` with it.
class ClientFakeServer {
 public:
  enum class Then { Close, Reset, Hang };  // after reading the request (Reset: before)

  // The socket is listening once the constructor returns, so a client may connect before the
  // thread reaches accept. The path must leave a byte free in sun_path: addr starts zeroed, and
  // the byte after the copied path ends it.
  ClientFakeServer(const std::string& path, Then then) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    listener_ = control::io::Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(listener_.get(), 4), 0);
    thread_ = std::thread([this, then] {
      control::io::Fd c(::accept(listener_.get(), nullptr, nullptr));
      if (then == Then::Reset) return;  // closing with the request unread resets the connection
      (void)control::io::read_line(c.get(), 1 << 20, 5'000);
      if (then == Then::Hang) {
        (void)control::io::read_line(c.get(), 1 << 20, 5'000);  // until the client gives up
      }
    });
  }
  // Joins before the members go, as the thread uses listener_. accept has no time limit, so a test
  // must connect to each server it makes, or this join never returns.
  ~ClientFakeServer() { thread_.join(); }

 private:
  control::io::Fd listener_;
  std::thread thread_;
};

}  // namespace

TEST(ControlClient, ListsCommandsWithoutAWindow) {
  mirvo_test::TempHome home;
  auto run = client_run({"commands"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // Nothing serves this home, so the client has to print the listing by itself, indented and ended
  // by one line feed.
  EXPECT_EQ(run.out, json::to_pretty_string(mirvo_app::commands::listing()) + "\n");
}

TEST(ControlClient, RefusesWrongUsage) {
  mirvo_test::TempHome home;
  // Known words with too many or too few arguments, and one unknown word. No window serves this
  // home, so the usage text in place of the no-window message shows that the arguments are looked
  // at first.
  const std::vector<std::vector<std::string>> wrong = {
      {"commands", "x"}, {"ls", "x"}, {"status", "--all"}, {"shot", "a.png", "b.png"}, {"feedback"},
      {"feedback", "a", "b"}, {"do"}, {"frobnicate"},
  };
  for (const auto& args : wrong) {
    auto run = client_run(args);
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_EQ(run.err, client_usage) << args[0];
    EXPECT_EQ(run.out, "");
  }
}

TEST(ControlClient, SaysWhenNoWindowIsThere) {
  mirvo_test::TempHome home;
  auto run = client_run({"ls"});
  EXPECT_EQ(run.status, 2);
  // The reason is the system's text for a missing path, as nothing has made a socket in this fresh
  // home.
  EXPECT_EQ(run.err, "mirvo-app: no Mirvo window at " + home.socket() + ": No such file or directory\n");
  EXPECT_FALSE(control::raise_running());
}

// A window that holds the home folder's claim but does not serve yet (it was started a moment
// ago) is waited for; with nobody holding the claim there is no window, at once.
TEST_F(ControlSocketTest, ClientWaitsForAWindowThatIsStarting) {
  {
    control::HomeClaim starting = control::HomeClaim::try_take();
    ASSERT_EQ(starting.outcome(), control::HomeClaim::Outcome::Taken) << starting.problem();
    // The claim reads as held elsewhere even in the process that holds it, so this one process can
    // play both the starting window and the client.
    EXPECT_TRUE(control::HomeClaim::held_elsewhere(control::socket_folder()));
    // Served while the client waits (or, on a slow machine, before it first tries: answered too).
    std::thread serving([&] { serve(); });
    auto run = client_run({"do", "space.next"});
    // serve sets server_ and window_thread_ on the other thread; it has to be finished before stop
    // touches them.
    serving.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(window_.wait_runs("space.next", 1));
    stop();

    control::ClientOptions brief;
    // The claim outlives the stop, so the client would wait for a window again; 1 ms keeps that
    // wait short.
    brief.start_ms = 1;
    auto gone = client_run({"ls"}, brief);
    EXPECT_EQ(gone.status, 2);
    // The reason after the path is left open: a stopped server leaves its socket file behind, so
    // the path need not be missing.
    EXPECT_TRUE(gone.err.starts_with("mirvo-app: no Mirvo window at " + home_.socket())) << gone.err;
  }
  EXPECT_FALSE(control::HomeClaim::held_elsewhere(control::socket_folder())) << "let go with its holder";
  auto run = client_run({"ls"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with("mirvo-app: no Mirvo window at ")) << run.err;
}

TEST(ControlClient, DraftsFeedbackLocallyWithoutAWindow) {
  mirvo_test::TempHome home;
  auto run = client_run({"feedback", "  the tabs flicker\n"});
  // Status 1 with a draft on standard output: the message was understood and trimmed, but not
  // sent. The explanation goes to the error text, so that the output still parses as JSON.
  EXPECT_EQ(run.status, 1);
  auto draft = json::parse(run.out);
  ASSERT_TRUE(draft) << run.out;
  EXPECT_EQ(*draft->find("from"), json::Value("agent"));
  EXPECT_EQ(*draft->find("message"), json::Value("the tabs flicker"));
  EXPECT_EQ(*draft->find("layout"), json::Value("other"));
  EXPECT_EQ(run.err,
            "Mirvo must be open to review and send this feedback. Nothing was sent; core version and layout will "
            "reflect the open window.\n");
}

TEST_F(ControlSocketTest, ClientSendsCommandsWithTheirArguments) {
  serve();
  struct Case {
    std::vector<std::string> args;
    std::string sent;  // what the window ran
  };
  // A value that parses as JSON is sent with its type, so 3 becomes a number and 1.5e2 becomes
  // 150.0; "tru" does not parse and stays text. A quoted JSON string also stays text, quotes
  // included. A bare "--" gives an empty name, and a repeated --name keeps its first place with
  // its last value. A single argument that starts with a brace after white space is the whole
  // argument object, and nothing may follow it.
  const Case cases[] = {
      {{"do", "space.next"}, "space.next null"},
      {{"do", "pane.split", "--direction", "right", "--pane", "p1"}, R"(pane.split {"direction":"right","pane":"p1"})"},
      {{"do", "x", "--n", "3", "--b", "true", "--a", "[1,\"2\"]", "--z", "null", "--q", "\"word\"", "--o", "{\"k\":1}"},
       R"(x {"n":3,"b":true,"a":[1,"2"],"z":null,"q":"\"word\"","o":{"k":1}})"},
      {{"do", "x", "--f", "1.5e2", "--s", "tru", "--e", "", "--", "empty name"},
       R"(x {"f":150.0,"s":"tru","e":"","":"empty name"})"},
      {{"do", "tab.new", "--name", "a", "--folder", "/", "--name", "b"}, R"(tab.new {"name":"b","folder":"/"})"},
      {{"do", "pane.split", " \n{\"direction\": \"down\"}"}, R"(pane.split {"direction":"down"})"},
      {{"do", "tab.new", "{}", "extra"}, "<refused>"},
      {{"feedback", "hello"}, R"(app.feedback {"message":"hello","from":"agent"})"},
  };
  for (const Case& c : cases) {
    // The records pile up over the cases, so each case is judged by how many runs it adds.
    size_t before;
    {
      std::lock_guard lock(window_.mutex);
      before = window_.runs.size();
    }
    // The lock must be free here: the window thread takes the same mutex to run the command, and
    // the client waits for its answer.
    auto run = client_run(c.args);
    std::lock_guard lock(window_.mutex);
    if (c.sent == "<refused>") {
      EXPECT_EQ(run.status, 2) << run.err;
      EXPECT_EQ(window_.runs.size(), before);
      continue;
    }
    // Stops the test unless exactly one run was added, so that back() below belongs to this case.
    ASSERT_EQ(window_.runs.size(), before + 1) << run.err;
    EXPECT_EQ(window_.runs.back(), c.sent);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("{\n  \"ran\": ")) << run.out;
  }
}

TEST_F(ControlSocketTest, ClientRefusesBadCommandArgumentsBeforeSending) {
  serve();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Arguments are taken in pairs of name and value: after "--name x" the odd text stands where a
  // name is due and is refused as one. The messages quote the argument with its tab, quotes and
  // stray bytes escaped.
  const Case cases[] = {
      {{"do", "tab.new", "--name"}, "mirvo-app: --name needs a value\n"},
      {{"do", "tab.new", "name", "x"}, "mirvo-app: expected --<arg>, got \"name\"\n"},
      {{"do", "tab.new", "-", "x"}, "mirvo-app: expected --<arg>, got \"-\"\n"},
      {{"do", "tab.new", "--name", "x", "odd\t\"one\""}, "mirvo-app: expected --<arg>, got \"odd\\t\\\"one\\\"\"\n"},
      {{"do", "tab.new", "--name", "\xff"}, "mirvo-app: argument \"\\xff\" is not valid UTF-8 text\n"},
  };
  for (const Case& c : cases) {
    auto run = client_run(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.err);
  }
  auto run = client_run({"do", "pane.split", " {\"direction\": }"});
  EXPECT_EQ(run.status, 2);
  // What follows the prefix is the JSON parser's own wording, so it is not compared.
  EXPECT_TRUE(run.err.starts_with("mirvo-app: args are not JSON: ")) << run.err;
  std::lock_guard lock(window_.mutex);
  // A window was being served all along, so the empty record shows that the client itself refused
  // these arguments.
  EXPECT_TRUE(window_.runs.empty());
}

TEST_F(ControlSocketTest, ClientExitStatusFollowsTheReply) {
  serve();
  auto failed = client_run({"do", "fail"});
  // The window did reply, so its error is printed as an ordinary answer on standard output, and
  // status 1 alone marks the failure.
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "{\n  \"error\": \"it failed\"\n}\n");
  auto listed = client_run({"ls"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, "{\n  \"spaces\": [],\n  \"recent\": []\n}\n");
  EXPECT_EQ(client_run({"status"}).out, "{\n  \"zoom\": 1.25\n}\n");
}

TEST_F(ControlSocketTest, ClientSavesScreenshotsToAbsolutePngPaths) {
  serve();
  // Relative paths are resolved against this folder instead of the process's own. It need not
  // exist, since the scripted window writes no file.
  control::ClientOptions in_tmp{.cwd = "/tmp/shots"};
  auto run = client_run({"shot"}, in_tmp);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "/tmp/shots/mirvo-shot.png\n");
  EXPECT_EQ(client_run({"shot", "sub/Look.PNG"}, in_tmp).out, "/tmp/shots/sub/Look.PNG\n");
  EXPECT_EQ(client_run({"shot", "/abs/x.pNg"}, in_tmp).out, "/abs/x.pNg\n");

  auto failed = client_run({"shot", "fail.png"}, in_tmp);
  // A failed shot differs from a failed command: status 2, with the error as a plain message and
  // not as JSON.
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(failed.err, "mirvo-app: cannot save screenshot: disk full\n");

  // The ending is compared without regard to case, but it has to be a real extension: ".png" is a
  // bare name without one, and "dir.png/" ends in an empty file name.
  for (const char* refused : {"x.jpg", "x", "x.png.txt", ".png", "dir.png/", "x.pngg"}) {
    auto r = client_run({"shot", refused}, in_tmp);
    EXPECT_EQ(r.status, 2) << refused;
    EXPECT_EQ(r.err, "mirvo-app: screenshot path must end in .png\n") << refused;
  }
  auto empty = client_run({"shot", ""}, in_tmp);
  EXPECT_EQ(empty.status, 2);
  // An empty path fails while it is made absolute, before its ending is looked at, hence the
  // different message.
  EXPECT_EQ(empty.err, "mirvo-app: cannot resolve screenshot path: cannot make an empty path absolute\n");

  std::lock_guard lock(window_.mutex);
  // The refused paths never reached the window. fail.png did, as the window records a path before
  // it reports the full disk.
  EXPECT_EQ(window_.shots, (std::vector<std::string>{"/tmp/shots/mirvo-shot.png", "/tmp/shots/sub/Look.PNG",
                                                     "/abs/x.pNg", "/tmp/shots/fail.png"}));
}

TEST_F(ControlSocketTest, ClientReportsTheWindowsOwnTimeOut) {
  // Nobody takes requests from the channel, so after 1 ms the server writes the error reply
  // itself. To the client that is a reply like others: ls prints it with status 1, while shot,
  // which needs a path, ends with 2.
  serve(silent_options(), /*answering=*/false);
  auto run = client_run({"ls"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "{\n  \"error\": \"the window did not answer\"\n}\n");
  auto shot = client_run({"shot", "/tmp/a.png"});
  EXPECT_EQ(shot.status, 2);
  EXPECT_EQ(shot.err, "mirvo-app: the window did not answer\n");
}

TEST_F(ControlSocketTest, RaisesARunningWindow) {
  serve();
  EXPECT_EQ(control::raise_window(), control::Raised::Answered);
  std::lock_guard lock(window_.mutex);
  EXPECT_EQ(window_.raised, 1);
}

TEST_F(ControlSocketTest, RaisingCountsEvenWhenTheWindowIsSilent) {
  serve(silent_options(), /*answering=*/false);
  // True says that a window is there to be raised, not that it has come to the front.
  EXPECT_TRUE(control::raise_running());
}

// A socket that takes the raise and never answers (a window on its way out, or too busy) is told
// apart from one that answers: a start that holds the home folder's claim serves then.
TEST(ControlClient, RaisingASocketThatNeverAnswersIsSilent) {
  mirvo_test::TempHome home;
  EXPECT_EQ(control::raise_window(), control::Raised::Nobody);
  for (auto then : {ClientFakeServer::Then::Close, ClientFakeServer::Then::Reset}) {
    {
      ClientFakeServer server(home.socket(), then);
      EXPECT_EQ(control::raise_window(), control::Raised::Silent);
    }
    // Closing a listening socket leaves its file in place, and the next bind to that path would
    // fail.
    std::filesystem::remove(home.socket());
  }
}

TEST(ControlClient, HandlesBrokenConversations) {
  mirvo_test::TempHome home;
  using Then = ClientFakeServer::Then;
  {
    ClientFakeServer server(home.socket(), Then::Close);
    auto run = client_run({"ls"});
    // The fake server read the whole request and closed in good order, so the client sees an end
    // of stream with no bytes and no error. The same empty answer is a failure for shot below,
    // which has to print a path.
    EXPECT_EQ(run.status, 0) << "an empty answer is null";
    EXPECT_EQ(run.out, "null\n");
  }
  std::filesystem::remove(home.socket());
  {
    ClientFakeServer server(home.socket(), Then::Close);
    auto run = client_run({"shot", "/tmp/a.png"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "mirvo-app: the window returned no screenshot path\n");
  }
  std::filesystem::remove(home.socket());
  {
    ClientFakeServer server(home.socket(), Then::Reset);
    auto run = client_run({"ls"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "mirvo-app: the window hung up\n");
  }
  std::filesystem::remove(home.socket());
  {
    ClientFakeServer server(home.socket(), Then::Hang);
    // The client's 200 ms run out well before the fake server's 5 seconds, so the client is the
    // one that gives up. It reports this in the same words as a reset.
    auto run = client_run({"status"}, control::ClientOptions{.read_ms = 200});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "mirvo-app: the window hung up\n");
  }
}

TEST(ControlClient, QuotesArgumentsForMessages) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "\"\""},
      {"Help", "\"Help\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("t\tr\rn\nz\0!", 9), "\"t\\tr\\rn\\nz\\0!\""},
      {"\x1b[1m\x7f", "\"\\u{1b}[1m\\u{7f}\""},
      {"caf\xc3\xa9 \xe2\x80\x8b", "\"caf\xc3\xa9 \\u{200b}\""},
      {"\xf0\x9f\x99\x82", "\"\xf0\x9f\x99\x82\""},
      {"\xff\xc3", "\"\\xff\\xc3\""},
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},  // a surrogate is not UTF-8
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(support::text::quote(text), quoted);
}
