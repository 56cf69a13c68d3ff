#include "src/control/server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "src/control/claim.h"
#include "tests/app/control/fixture.h"
#include "tests/app/log_capture.h"

namespace control = mirvo_app::control;
namespace json = support::json;

namespace {

using mirvo_test::ControlSocketTest;

constexpr const char* server_expected = R"({"error":"expected { do }, { ls }, { commands } or { status }"})"
                                        "\n";

constexpr const char* server_busy = R"({"error":"busy: the window is serving too many requests; try again"})"
                                    "\n";

// Connects, sends `bytes` and reads the first line, as the command line does: a server too busy
// to read the request may answer and close before it is sent.
std::optional<std::string> server_first_line(const std::string& socket, std::string_view bytes) {
  auto fd = control::io::connect_unix(socket);
  if (!fd) return std::nullopt;
  (void)control::io::write_all(fd->get(), bytes);
  auto line = control::io::read_line(fd->get(), size_t(1) << 26, 60'000);
  return line ? std::optional(*line) : std::nullopt;
}

// Waits for the server to close `fd` (a bound only a broken run reaches), then reads what it had
// written: true when that is not a whole answer line.
bool server_closed_without_a_whole_answer(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  if (::poll(&p, 1, 60'000) != 1) return false;
  std::string all;
  char buffer[1 << 16];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) all.append(buffer, size_t(n));
  return all.size() < mirvo_test::ScriptedWindow::big_answer_bytes && !all.ends_with('\n');
}

mode_t server_mode_of(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

}  // namespace

TEST_F(ControlSocketTest, AnswersOneRequestLinePerConnection) {
  serve();
  struct Case {
    std::string request;
    std::string reply;
  };
  const Case cases[] = {
      {R"({"ls":true})" "\n", R"({"spaces":[],"recent":[]})" "\n"},
      {R"(  {"status":true}  )", R"({"zoom":1.25})" "\n"},  // no line feed: the end of the stream ends it
      {R"({"do":"tab.new","args":{"name":"x"}})" "\n", R"({"ran":"tab.new","args":{"name":"x"}})" "\n"},
      {R"({"do":"app.quit"})" "\n", R"({"ran":"app.quit","args":null})" "\n"},
      {R"({"do":"fail","args":null})" "\n", R"({"error":"it failed"})" "\n"},
      {R"({"ls":true,"do":"space.next"})" "\n", R"({"ran":"space.next","args":null})" "\n"},
      {R"({"raise":1})" "\n", R"({"ok":true})" "\n"},
      {R"({"shot":"/tmp/x.png"})" "\n", R"({"path":"/tmp/x.png"})" "\n"},
      {R"({"shot":"/tmp/fail.png"})" "\n", R"({"error":"cannot save screenshot: disk full"})" "\n"},
      // The first member that matches wins; a `do` or `shot` that is not a string does not match.
      {R"({"shot":5})" "\n", server_expected},
      {R"({"do":5,"status":null})" "\n", R"({"zoom":1.25})" "\n"},
      {"{}\n", server_expected},
      {"[]\n", server_expected},
      {"\"ls\"\n", server_expected},
      // Only the first line counts.
      {"{\"ls\":true}\n{\"status\":true}\n", R"({"spaces":[],"recent":[]})" "\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(exchange(c.request), c.reply) << c.request;
  std::lock_guard lock(window_.mutex);
  EXPECT_EQ(window_.raised, 1);
  EXPECT_EQ(window_.runs.front(), "tab.new {\"name\":\"x\"}");
}

TEST_F(ControlSocketTest, ListsTheCatalogueWithoutTheWindowsHelp) {
  serve();
  auto reply = exchange("{\"commands\":true,\"ls\":true}\n");
  ASSERT_TRUE(reply);
  auto value = json::parse(*reply);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->size(), 72u);
}

TEST_F(ControlSocketTest, RefusesWhatIsNotJson) {
  serve();
  for (std::string_view bad : {"", "{\n", "{\"ls\":tru}\n", "not json\n"}) {
    auto reply = exchange(bad);
    ASSERT_TRUE(reply) << bad;
    EXPECT_TRUE(reply->starts_with("{\"error\":\"bad request: ")) << *reply;
    EXPECT_NE(reply->find(" at line "), std::string::npos) << *reply;
  }
  // Bytes that are not UTF-8 are not a request at all: no reply.
  EXPECT_EQ(exchange("{\"do\":\"\xff\"}\n"), "");
  std::lock_guard lock(window_.mutex);
  EXPECT_TRUE(window_.runs.empty());
}

TEST_F(ControlSocketTest, BoundsTheRequestLine) {
  auto options = bounded_options();
  options.max_line = 64;
  serve(options);
  std::string long_line = "{\"do\":\"tab.new\",\"args\":{\"name\":\"" + std::string(100, 'x') + "\"}}\n";
  auto reply = exchange(long_line);
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->starts_with("{\"error\":\"bad request: ")) << *reply;
  EXPECT_EQ(exchange("{\"ls\":true}\n"), "{\"spaces\":[],\"recent\":[]}\n") << "short lines still pass";
}

TEST_F(ControlSocketTest, ASilentClientIsDroppedAfterTheReadLimit) {
  auto options = bounded_options();
  options.read_ms = 10;
  serve(options);
  EXPECT_EQ(exchange("{\"ls\":", /*shut_down=*/false), "");
}

TEST_F(ControlSocketTest, WhenEveryPlaceIsTakenAStalledClientGivesItsPlaceElseTheNewcomerIsBusy) {
  struct Case {
    const char* name;
    std::string holder_sends;  // by the connection that holds the only place
    uint32_t stall_ms;
    bool newcomer_served;
  };
  const Case cases[] = {
      {"a client that sends nothing, stalled", "", 0, true},
      {"a client that sends half a line, stalled", "{\"ls\":", 0, true},
      {"a client that sends nothing, not stalled long enough", "", 600'000, false},
      {"a client whose request the window is answering", "{\"do\":\"hold\"}\n", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mirvo_test::LogCapture log;
    {
      std::lock_guard lock(window_.mutex);
      window_.released = false;
    }
    auto options = bounded_options();
    options.max_connections = 1;
    options.stall_ms = c.stall_ms;
    serve(options);
    // Connections are accepted in the order they came, so the holder has its place before the
    // newcomer is looked at.
    auto holder = control::io::connect_unix(home_.socket());
    ASSERT_TRUE(holder);
    ASSERT_TRUE(control::io::write_all(holder->get(), c.holder_sends));
    if (c.holder_sends.starts_with("{\"do\":\"hold\"")) ASSERT_TRUE(window_.wait_runs("hold", 1));
    const auto newcomer = server_first_line(home_.socket(), "{\"ls\":true}\n");
    if (c.newcomer_served) {
      EXPECT_EQ(newcomer, "{\"spaces\":[],\"recent\":[]}\n");
      // Closed without an answer (reset, when the server had not read what it was sent).
      const auto answer = control::io::read_line(holder->get(), 1024, 60'000);
      EXPECT_TRUE(!answer || answer->empty()) << *answer;
      EXPECT_EQ(log.count("gave its place to a new one"), 1u);
    } else {
      EXPECT_EQ(newcomer, server_busy);
      EXPECT_EQ(log.count("1 answered busy"), 1u);
    }
    stop();
    holder->reset();
  }
}

// Clients that send a request with a large answer and never read it: each is let go, by the
// write limit or by giving its place to a newcomer, and stopping the server waits for none.
TEST_F(ControlSocketTest, ClientsThatTakeNoAnswerHoldNeitherAPlaceNorTheStop) {
  const std::string big = "{\"do\":\"big\"}\n";
  {
    SCOPED_TRACE("the write limit");
    mirvo_test::LogCapture log;
    auto options = bounded_options();
    options.write_ms = 1;
    serve(options);
    auto idle = control::io::connect_unix(home_.socket());
    ASSERT_TRUE(idle);
    ASSERT_TRUE(control::io::write_all(idle->get(), big));
    EXPECT_TRUE(server_closed_without_a_whole_answer(idle->get()));
    EXPECT_EQ(log.count("took no answer for 1 ms"), 1u);
    stop();
  }
  SCOPED_TRACE("places and the stop");
  auto options = bounded_options();
  options.stall_ms = 0;
  serve(options);
  std::vector<control::io::Fd> held;
  for (uint32_t i = 0; i < options.max_connections; ++i) {
    auto fd = control::io::connect_unix(home_.socket());
    ASSERT_TRUE(fd && control::io::write_all(fd->get(), big));
    held.push_back(std::move(*fd));
  }
  ASSERT_TRUE(window_.wait_runs("big", held.size()));
  // A newcomer is served in the place of one of them.
  EXPECT_EQ(server_first_line(home_.socket(), "{\"ls\":true}\n"), "{\"spaces\":[],\"recent\":[]}\n");
  std::vector<pollfd> closing;
  for (const control::io::Fd& client : held) closing.push_back({client.get(), POLLRDHUP, 0});
  ASSERT_EQ(::poll(closing.data(), closing.size(), 60'000), 1) << "one gave its place";
  for (const pollfd& client : closing)
    if (client.revents) EXPECT_TRUE(server_closed_without_a_whole_answer(client.fd));

  // Stopping ends every connection at once: it returns while the clients still hold theirs.
  auto stopped = std::async(std::launch::async, [&] { server_.reset(); });
  const bool in_time = stopped.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  EXPECT_TRUE(in_time) << "the stop waited for clients that do not read";
  if (in_time)
    for (const control::io::Fd& client : held) EXPECT_TRUE(server_closed_without_a_whole_answer(client.get()));
  held.clear();  // lets a broken stop end
  stopped.wait();
  EXPECT_EQ(server_first_line(home_.socket(), "{\"ls\":true}\n"), std::nullopt) << "no longer served";
}

// Requests from 32 clients at once, more than the places there are: each is answered with its own
// reply or refused as busy, and the server serves on.
TEST_F(ControlSocketTest, AStormIsAnsweredOrRefusedBusy) {
  auto options = bounded_options();
  options.max_connections = 16;
  serve(options);
  constexpr int clients = 32, each = 2'000 / clients;
  std::atomic<int> answered = 0, busy = 0, wrong = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < each; ++i) {
        const std::string args = "{\"n\":\"" + std::to_string(t * each + i) + "\"}";
        const auto line = server_first_line(home_.socket(), "{\"do\":\"echo\",\"args\":" + args + "}\n");
        if (line == "{\"ran\":\"echo\",\"args\":" + args + "}\n") ++answered;
        else if (line == server_busy) ++busy;
        else ++wrong;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(answered + busy, clients * each);
  EXPECT_GT(answered.load(), 0);
  EXPECT_EQ(server_first_line(home_.socket(), "{\"ls\":true}\n"), "{\"spaces\":[],\"recent\":[]}\n");
}

TEST_F(ControlSocketTest, AnswersItselfWhenTheWindowDoesNot) {
  serve(silent_options(), /*answering=*/false);
  EXPECT_EQ(exchange("{\"ls\":true}\n"), "{\"error\":\"the window did not answer\"}\n");
  EXPECT_EQ(exchange("{\"shot\":\"/tmp/a.png\"}\n"), "{\"error\":\"the window did not answer\"}\n");
  stop();
  // The window's end gone: no waiting at all. Were the server to wait out a limit this long,
  // the exchange would give up first (after a minute) and get no answer.
  auto options = bounded_options();
  options.wait_ms = options.shot_wait_ms = options.do_wait_ms = 600'000;
  serve(options, /*answering=*/false);
  silent_.reset();
  EXPECT_EQ(exchange("{\"ls\":true}\n"), "{\"error\":\"the window did not answer\"}\n");
}

TEST(ControlServer, WaitsLongerForScreenshotsAndCommands) {
  control::ServerOptions options;
  options.shot_wait_ms = 20'000;
  EXPECT_EQ(control::ServerOptions{}.wait_ms, 5'000u);
  EXPECT_EQ(control::ServerOptions{}.shot_wait_ms, 30'000u);
  EXPECT_EQ(control::ServerOptions{}.do_wait_ms, 30'000u) << "a command may start terminals, which takes a while";
  for (const char* request : {R"({"shot":"/a.png"})", R"({"shot":5})", R"({"ls":true,"shot":null})"})
    EXPECT_EQ(control::wait_limit_ms(json::parse(request).value(), options), 20'000u) << request;
  for (const char* request : {R"({"do":"tab.new"})", R"({"do":"app.quit","shot":"/a.png"})"})
    EXPECT_EQ(control::wait_limit_ms(json::parse(request).value(), options), 30'000u) << request;
  for (const char* request : {R"({"ls":true})", R"([{"shot":1}])", R"("shot")", "null", R"({"do":5})"})
    EXPECT_EQ(control::wait_limit_ms(json::parse(request).value(), options), 5'000u) << request;
}

TEST_F(ControlSocketTest, TheSocketAndItsFolderAreTheUsersAloneAndTheHomeKeepsItsMode) {
  ASSERT_EQ(::mkdir(home_.home().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(home_.home().c_str(), 0755), 0);
  serve();
  const std::string folder = control::socket_folder();
  EXPECT_TRUE(folder.starts_with(home_.runtime() + "/mirvo-app-")) << folder;
  EXPECT_EQ(home_.socket(), folder + "/mirvo-app.sock");
  EXPECT_EQ(server_mode_of(home_.home()) & 0777, 0755u);
  EXPECT_EQ(server_mode_of(folder) & 0777, 0700u);
  EXPECT_TRUE(S_ISSOCK(server_mode_of(home_.socket())));
  EXPECT_EQ(server_mode_of(home_.socket()) & 0777, 0600u);
}

TEST_F(ControlSocketTest, EachHomeFolderHasASocketFolderOfItsOwn) {
  const std::string folder = control::socket_folder();
  // Another way of naming the same home folder gives the same socket.
  ::setenv("MIRVO_APP_HOME", (home_.home() + "/").c_str(), 1);
  EXPECT_EQ(control::socket_folder(), folder);
  ::setenv("MIRVO_APP_HOME", (home_.root() + "/other").c_str(), 1);
  EXPECT_NE(control::socket_folder(), folder);
  // Without a runtime folder the socket's folder is a private one inside the home folder.
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(control::socket_folder(), home_.root() + "/other/.run");
  ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
  EXPECT_EQ(control::socket_folder(), home_.root() + "/other/.run") << "a relative runtime folder counts as none";
  ::setenv("MIRVO_APP_HOME", home_.home().c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", home_.runtime().c_str(), 1);
}

TEST_F(ControlSocketTest, RefusesASocketFolderOthersMayEnterAndLeavesItsModeAlone) {
  const std::string folder = control::socket_folder();
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  auto [sender, receiver] = mirvo_app::mods::request_channel();
  auto served = control::listen_at(home_.socket(), sender, bounded_options());
  ASSERT_FALSE(served);
  EXPECT_EQ(served.error(), "cannot serve " + home_.socket() + ": " + folder +
                                " is open to other users (mode 0755); the control socket needs a folder only you can enter");
  EXPECT_EQ(server_mode_of(folder) & 0777, 0755u);
  // A link in the folder's place is not followed.
  ASSERT_EQ(::rmdir(folder.c_str()), 0);
  ASSERT_EQ(::mkdir((home_.root() + "/elsewhere").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((home_.root() + "/elsewhere").c_str(), folder.c_str()), 0);
  served = control::listen_at(home_.socket(), sender, bounded_options());
  ASSERT_FALSE(served);
  EXPECT_EQ(served.error(), "cannot serve " + home_.socket() + ": " + folder + " is not a folder");
}

// Who serves a home folder is decided by its claim: the first to take it holds it, every other
// try finds it held until the holder lets go; an unfit socket folder has no claim to give.
TEST_F(ControlSocketTest, OneProcessAtATimeHoldsTheHomeFoldersClaim) {
  using Outcome = control::HomeClaim::Outcome;
  {
    control::HomeClaim first = control::HomeClaim::try_take();
    ASSERT_EQ(first.outcome(), Outcome::Taken) << first.problem();
    EXPECT_TRUE(S_ISREG(server_mode_of(control::socket_folder() + "/mirvo-app.lock")));
    // A lock of its own open file: another process finds it held in the same way.
    EXPECT_EQ(control::HomeClaim::try_take().outcome(), Outcome::Held);
  }
  EXPECT_EQ(control::HomeClaim::try_take().outcome(), Outcome::Taken) << "let go with its holder";

  const std::string folder = home_.root() + "/open";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  control::HomeClaim unfit = control::HomeClaim::try_take(folder);
  EXPECT_EQ(unfit.outcome(), Outcome::Unavailable);
  EXPECT_NE(unfit.problem().find("is open to other users"), std::string::npos) << unfit.problem();
}

TEST_F(ControlSocketTest, SaysWhyItCannotServe) {
  auto [sender, receiver] = mirvo_app::mods::request_channel();
  // A socket path longer than the system allows.
  const std::string long_path = home_.runtime() + "/" + std::string(120, 'x') + "/mirvo-app.sock";
  auto served = control::listen_at(long_path, sender, bounded_options());
  ASSERT_FALSE(served);
  EXPECT_EQ(served.error(), "cannot serve " + long_path + ": File name too long (a socket path holds at most 107 bytes)");
  // A folder that cannot be made: a file stands where a folder above it should be.
  { std::ofstream(home_.root() + "/file") << "x"; }
  const std::string blocked = home_.root() + "/file/run/mirvo-app.sock";
  served = control::listen_at(blocked, sender, bounded_options());
  ASSERT_FALSE(served);
  EXPECT_EQ(served.error(), "cannot serve " + blocked + ": cannot create " + home_.root() + "/file: Not a directory");
}

TEST_F(ControlSocketTest, RefusesConnectionsOfAnotherUser) {
  auto options = bounded_options();
  options.peer_uid = ::geteuid() + 1;  // as if this process were someone else
  serve(options);
  EXPECT_EQ(exchange("{\"do\":\"tab.new\"}\n").value_or(""), "") << "closed, or reset, without a reply";
  std::lock_guard lock(window_.mutex);
  EXPECT_TRUE(window_.runs.empty());
}

TEST_F(ControlSocketTest, RefusesARealSecondUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  serve();
  // Open the way through the file system, so that only the peer check stands in it.
  for (const std::string& folder : {home_.root(), home_.runtime(), control::socket_folder()})
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0) << folder;
  ASSERT_EQ(::chmod(home_.socket().c_str(), 0777), 0);
  const std::string path = home_.socket();
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only system calls here: the parent has other threads.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    auto fd = control::io::connect_unix(path);
    if (!fd) ::_exit(11);
    const char request[] = "{\"do\":\"tab.new\"}\n";
    // The server may have closed already: a write then fails (EPIPE, no signal), which is
    // the answer this test wants.
    if (::send(fd->get(), request, sizeof request - 1, MSG_NOSIGNAL) < 0) ::_exit(errno == EPIPE || errno == ECONNRESET ? 0 : 12);
    char buffer[64];
    ssize_t n = ::read(fd->get(), buffer, sizeof buffer);
    ::_exit(n <= 0 ? 0 : 13);  // closed (or reset) without a word
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::lock_guard lock(window_.mutex);
  EXPECT_TRUE(window_.runs.empty());
}

TEST_F(ControlSocketTest, LeavesALiveServerAlone) {
  serve();
  auto [sender, receiver] = mirvo_app::mods::request_channel();
  auto second = control::listen_at(home_.socket(), sender, bounded_options());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "another Mirvo is serving " + home_.socket() + "; `mirvo-app do` goes there");
  EXPECT_EQ(exchange("{\"ls\":true}\n"), "{\"spaces\":[],\"recent\":[]}\n") << "the first one still serves";
}

TEST_F(ControlSocketTest, ReplacesAStaleSocketButNoOtherFile) {
  serve();
  stop();  // the socket file stays behind, as after a crash
  EXPECT_TRUE(S_ISSOCK(server_mode_of(home_.socket())));
  EXPECT_EQ(exchange("{\"ls\":true}\n"), std::nullopt);
  serve();
  EXPECT_EQ(exchange("{\"ls\":true}\n"), "{\"spaces\":[],\"recent\":[]}\n");
  stop();

  ASSERT_EQ(::unlink(home_.socket().c_str()), 0);
  { std::ofstream(home_.socket()) << "mine"; }
  auto [sender, receiver] = mirvo_app::mods::request_channel();
  auto served = control::listen_at(home_.socket(), sender, bounded_options());
  ASSERT_FALSE(served);
  EXPECT_EQ(served.error(), "cannot serve " + home_.socket() + ": a file that is not a socket is in the way");
  std::ifstream in(home_.socket());
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "mine");
}

TEST_F(ControlSocketTest, DoesNotServeInAnotherUsersFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder away";
  const std::string folder = control::socket_folder();
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  auto [sender, receiver] = mirvo_app::mods::request_channel();
  auto served = control::listen_at(home_.socket(), sender, bounded_options());
  ASSERT_FALSE(served);
  EXPECT_EQ(served.error(), "cannot serve " + home_.socket() + ": " + folder + " belongs to another user");
  EXPECT_NE(::access(home_.socket().c_str(), F_OK), 0);
}
