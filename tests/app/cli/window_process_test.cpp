// The application started without arguments, as a person starts it, with no display to show a
// window on: what it says and how it ends, and that only a start from the desktop asks the login
// shell for PATH. The window itself is tested on a private X server (window_x11/).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/app/cli/app_process.h"
#include "tests/app/cli/startup_fixture.h"

namespace {

using mirvo_test::AppProcess;
using mirvo_test::StartupTest;

class WindowProcessTest : public StartupTest {
 protected:
  WindowProcessTest() {
    // A login shell that notes each time it is asked for PATH.
    std::ofstream(at("shell")) << "#!/bin/sh\necho asked >> '" + at("shell-asked") + "'\nprintf %s \"$PATH\"\n";
    ::chmod(at("shell").c_str(), 0755);
    ::setenv("SHELL", at("shell").c_str(), 1);
  }

  bool shell_asked() const { return std::filesystem::exists(at("shell-asked")); }
};

}  // namespace

TEST_F(WindowProcessTest, AStartWithoutADisplaySaysSoAndEndsWithOne) {
  for (const char* display : {"", ":9876"}) {
    ::setenv("DISPLAY", display, 1);
    ::setenv("MIRVO_CORE_DIRS", at("nowhere").c_str(), 1);
    AppProcess app(MIRVO_APP_EXE, AppProcess::From::Shell);
    ASSERT_TRUE(app.started());
    EXPECT_EQ(app.wait(), 1) << display;
    const std::string errors = app.errors();
    EXPECT_NE(errors.find("mirvo-app: cannot open a window: no X display"), std::string::npos) << display << ": " << errors;
  }
  EXPECT_FALSE(std::filesystem::exists(home_.home() + "/settings.json")) << "nothing is written for a window never shown";
}

TEST_F(WindowProcessTest, OnlyAStartFromTheDesktopAsksTheLoginShellForPath) {
  ::setenv("MIRVO_CORE_DIRS", at("nowhere").c_str(), 1);
  ::unsetenv("DISPLAY");
  {
    AppProcess app(MIRVO_APP_EXE, AppProcess::From::Shell);
    EXPECT_EQ(app.wait(), 1);
  }
  EXPECT_FALSE(shell_asked()) << "standard input from /dev/null in a shell is still a shell start";
  {
    AppProcess app(MIRVO_APP_EXE, AppProcess::From::Desktop);
    EXPECT_EQ(app.wait(), 1);
  }
  EXPECT_TRUE(shell_asked());
}
