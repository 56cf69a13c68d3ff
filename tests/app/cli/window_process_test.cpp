// The application started without arguments, as a person starts it, over the fake core: what it
// says and how it ends when the core cannot be used or the control socket cannot be made, that
// only a start from the desktop asks the login shell for PATH, and that the stand-in for the
// window answers the command line until it is told to quit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "src/control/client.h"
#include "tests/app/cli/app_process.h"
#include "tests/app/cli/startup_fixture.h"

namespace control = mirvo_app::control;

namespace {

using mirvo_test::AppProcess;
using mirvo_test::Captured;
using mirvo_test::StartupTest;

struct WindowRun {
  int status;
  std::string out;
  std::string err;
};

WindowRun window_client(std::vector<std::string> args) {
  Captured out, err;
  const int status = control::client(args, control::Console{out.file(), err.file()});
  return {status, out.text(), err.text()};
}

mode_t window_mode_of(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class WindowProcessTest : public StartupTest {
 protected:
  WindowProcessTest() {
    // A login shell that notes each time it is asked for PATH.
    std::ofstream(at("shell")) << "#!/bin/sh\necho asked >> '" + at("shell-asked") + "'\nprintf %s \"$PATH\"\n";
    ::chmod(at("shell").c_str(), 0755);
    ::setenv("SHELL", at("shell").c_str(), 1);
  }

  // A core that serves events and documents, as the stand-in needs.
  static void serving_core() {
    core_script({mirvo_test::startup_good_hello,
                 R"(on events.subscribe {"jsonrpc":"2.0","id":ID,"result":{"channel":7,"terminals":[],"seq":0}})",
                 "serve"});
  }

  // Waits until the stand-in answers on the control socket.
  static bool answering(AppProcess& app) {
    for (int tries = 0; tries < 1000; ++tries) {
      if (window_client({"status"}).status != 2) return true;
      if (app.wait(0)) return false;
      ::usleep(20'000);
    }
    return false;
  }

  bool shell_asked() const { return std::filesystem::exists(at("shell-asked")); }
};

}  // namespace

TEST_F(WindowProcessTest, AStartWithAnUnusableCoreSaysWhyAndFails) {
  struct Case {
    const char* name;
    std::string script;
    bool found;
    std::string says;
  };
  const Case cases[] = {
      {"refused", mirvo_test::startup_refused_hello, true,
       "mirvo-app: core refused hello: {\"message\":\"this core serves another user\"}\n"},
      {"too old", mirvo_test::startup_old_hello, true,
       "mirvo-app: Mirvo needs a newer mirvo-core. Yours is 0.1.5; this Mirvo needs 0.1.11 or newer. Updating keeps "
       "your terminals running.\nmirvo-app: update it with: mrc update\n"},
      {"missing", "", false, "mirvo-app: Mirvo needs mirvo-core. mirvo-core runs your terminals and agents"},
  };
  for (const Case& c : cases) {
    core_script({c.script});
    ::setenv("MIRVO_CORE_DIRS", at(c.found ? "cores" : "nowhere").c_str(), 1);
    AppProcess app(MIRVO_APP_EXE, AppProcess::From::Shell);
    ASSERT_TRUE(app.started());
    EXPECT_EQ(app.wait(), 2) << c.name;
    const std::string errors = app.errors();
    EXPECT_NE(errors.find(c.says), std::string::npos) << c.name << ": " << errors;
  }
  EXPECT_TRUE(std::filesystem::exists(home_.home() + "/settings.json")) << "a first start writes the default settings";
}

TEST_F(WindowProcessTest, OnlyAStartFromTheDesktopAsksTheLoginShellForPath) {
  ::setenv("MIRVO_CORE_DIRS", at("nowhere").c_str(), 1);
  {
    AppProcess app(MIRVO_APP_EXE, AppProcess::From::Shell);
    EXPECT_EQ(app.wait(), 2);
  }
  EXPECT_FALSE(shell_asked()) << "standard input from /dev/null in a shell is still a shell start";
  {
    AppProcess app(MIRVO_APP_EXE, AppProcess::From::Desktop);
    EXPECT_EQ(app.wait(), 2);
  }
  EXPECT_TRUE(shell_asked());
}

TEST_F(WindowProcessTest, TheStandInAnswersUntilItIsToldToQuit) {
  std::filesystem::create_directories(home_.home());
  ASSERT_EQ(::chmod(home_.home().c_str(), 0755), 0);
  serving_core();
  AppProcess app(MIRVO_APP_EXE, AppProcess::From::Shell);
  ASSERT_TRUE(answering(app)) << app.errors();

  WindowRun status = window_client({"status"});
  EXPECT_EQ(status.status, 1) << "no window is no healthy window";
  EXPECT_NE(status.out.find("\"error\": \"no window is open: this build of mirvo-app has none yet\""), std::string::npos)
      << status.out;
  EXPECT_NE(status.out.find("\"version\": \"0.1.13\""), std::string::npos) << status.out;
  EXPECT_EQ(window_client({"ls"}).status, 1);

  // Feedback is not lost: the draft is printed here.
  WindowRun feedback = window_client({"feedback", "the tabs flicker"});
  EXPECT_EQ(feedback.status, 1);
  EXPECT_NE(feedback.out.find("\"message\": \"the tabs flicker\""), std::string::npos) << feedback.out;
  EXPECT_TRUE(feedback.err.starts_with("mirvo-app: app.feedback did not run: no window is open")) << feedback.err;
  EXPECT_NE(feedback.err.find("Nothing was sent"), std::string::npos) << feedback.err;

  WindowRun quit = window_client({"do", "app.quit"});
  EXPECT_EQ(quit.status, 0) << quit.err;
  EXPECT_EQ(quit.out, "{\n  \"ok\": true\n}\n");
  EXPECT_EQ(app.wait(), 0);
  EXPECT_EQ(window_mode_of(home_.home()), 0755u) << "the home folder keeps its mode";
  EXPECT_EQ(window_mode_of(control::socket_folder()), 0700u);
}

TEST_F(WindowProcessTest, AControlSocketThatCannotBeMadeEndsTheStart) {
  serving_core();
  // A home folder whose path leaves no room for the socket's, and no runtime folder.
  std::string home = home_.root();
  for (int i = 0; home.size() < 200; ++i) home += "/" + std::string(40, static_cast<char>('a' + i));
  std::filesystem::create_directories(home);
  ASSERT_EQ(::chmod(home.c_str(), 0755), 0);
  ::setenv("MIRVO_APP_HOME", home.c_str(), 1);
  ::unsetenv("XDG_RUNTIME_DIR");
  {
    AppProcess app(MIRVO_APP_EXE, AppProcess::From::Shell);
    EXPECT_EQ(app.wait(), 2);
    EXPECT_NE(app.errors().find("mirvo-app: cannot serve " + home + "/.run/mirvo-app.sock: File name too long"),
              std::string::npos);
  }
  EXPECT_EQ(window_mode_of(home), 0755u) << "the home folder keeps its mode";

  // A runtime folder where no folder can be made.
  ::setenv("MIRVO_APP_HOME", home_.home().c_str(), 1);
  { std::ofstream(at("file")) << "x"; }
  ::setenv("XDG_RUNTIME_DIR", at("file/run").c_str(), 1);
  {
    AppProcess app(MIRVO_APP_EXE, AppProcess::From::Shell);
    EXPECT_EQ(app.wait(), 2);
    const std::string errors = app.errors();
    EXPECT_NE(errors.find("mirvo-app: cannot serve " + at("file/run/mirvo-app-")), std::string::npos) << errors;
    EXPECT_NE(errors.find(": cannot create " + at("file/run") + ": Not a directory\n"), std::string::npos) << errors;
  }
}
