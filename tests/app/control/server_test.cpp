#include "src/control/server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "tests/app/control/fixture.h"
#include "tests/app/log_capture.h"

namespace control = mirvo_app::control;
namespace json = support::json;

namespace {

using mirvo_test::ControlSocketTest;

constexpr const char* server_expected = R"({"error":"expected { do }, { ls }, { commands } or { status }"})"
                                        "\n";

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

TEST_F(ControlSocketTest, ConnectionsBeyondTheLimitAreClosedUnanswered) {
  mirvo_test::LogCapture log;
  auto options = bounded_options();
  options.max_connections = 1;
  options.read_ms = 600'000;  // the idle one keeps its place for as long as the test needs
  serve(options);
  // Holds the only place, sends nothing. Connections are accepted in the order they came, so
  // this one has its place before the next is looked at.
  auto idle = control::io::connect_unix(home_.socket());
  ASSERT_TRUE(idle);
  EXPECT_EQ(exchange("{\"ls\":true}\n").value_or(""), "") << "closed, or reset, without a reply";
  EXPECT_EQ(log.count("too many control connections at once"), 1u);
  idle->reset();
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
