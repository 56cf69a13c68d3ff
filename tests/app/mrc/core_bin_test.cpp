/*
 * Checks how the application finds, installs and updates the core program, and how it completes
 * PATH. Nearly all of it runs against small shell scripts in a temporary folder that play the
 * core, the login shell, curl and the installer, with the environment variables pointed at them. A
 * program counts as a core when it answers the version probe, so the search tests are built on the
 * probe tested first. The core in use belongs to the whole process and not to a test, which the
 * tests that touch it have to allow for.
 */
#include "src/core_bin/core_bin.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/restore.h"
#include "tests/app/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace core_bin = mirvo_app::core_bin;

// Gives the same answer whatever its arguments are, which is enough to pass the version probe.
constexpr const char* core_script = "#!/bin/sh\necho 'mrc 0.1.13'\n";

// A private HOME, PATH and SHELL with fake programs in them.
class CoreBinTest : public ::testing::Test {
 protected:
  // The real system folders stay at the end of PATH because the fake scripts need programs such as
  // cp and sleep. Variables that would redirect the search or the installer are removed, so a
  // developer's own settings have no influence.
  void SetUp() override {
    home_ = at("home");
    fs::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("PATH", (at("path1") + ":" + at("path2") + ":/usr/bin:/bin").c_str(), 1);
    ::unsetenv("MIRVO_CORE_DIRS");
    ::unsetenv("MRC_INSTALL_DIR");
    ::unsetenv("MIRVO_RELEASES_URL");
    // A login shell that knows no more folders than we do.
    script("shell/quiet", "#!/bin/sh\nprintf %s /usr/bin\n");
    ::setenv("SHELL", at("shell/quiet").c_str(), 1);
  }
  std::string at(const std::string& relative) const { return temp_.at(relative); }

  // The stream is a temporary that is closed at the end of its statement. The script is therefore
  // complete, and not open for writing any more, when it is started.
  static void script(const std::string& path, const std::string& body) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << body;
    ::chmod(path.c_str(), 0755);
  }
  // A plain literal picks this overload and is taken relative to the temporary folder; a
  // std::string, such as home_ + "/broken", picks the one above and is used as it is.
  void script(const char* relative, const std::string& body) const { script(at(relative), body); }

  // Discovery also looks in system folders; a machine with a real core there would answer first.
  static bool system_has_core() {
    // Asked with a home that doesn't exist, the folders below that home can be told apart from the
    // fixed system ones, and just the latter are looked into.
    for (const std::string& folder : core_bin::usual_dirs("/nonexistent-home"))
      if (!folder.starts_with("/nonexistent-home"))
        for (const std::string& candidate : core_bin::names(folder))
          if (fs::exists(candidate)) return true;
    return false;
  }

  // Members are built before SetUp runs, so this one and the next exist before the environment or
  // the working folder is changed.
  mirvo_test::RestoreEnv env_{"HOME", "PATH", "SHELL", "MIRVO_CORE_DIRS", "MRC_INSTALL_DIR", "MIRVO_RELEASES_URL"};
  mirvo_test::RestoreCwd cwd_;
  mirvo_app::test_support::TempDir temp_{"mirvo-core-bin"};
  // Refers into temp_, so it has to be declared after it.
  const fs::path& dir_ = temp_.path();
  std::string home_;
};

TEST_F(CoreBinTest, TheVersionProbeAcceptsOnlyASuccessfulMrcAnswer) {
  struct Case {
    const char* body;
    std::optional<std::string> version;
  };
  // The answer must come on standard output, start with "mrc" followed by something, and end with
  // exit status 0. Space around it is cut off. The byte \377 is not valid UTF-8 and is replaced by
  // U+FFFD, the three bytes EF BF BD, instead of making the probe fail. One script also checks
  // that --version is the single argument.
  const Case cases[] = {
      {"printf '  mrc 1.2.3 \\n\\n'", "mrc 1.2.3"},
      {"echo 'mrc 1.2.3'; exit 1", std::nullopt},
      {"echo mrc", std::nullopt},
      {"echo 'mrc  '", std::nullopt},
      {"echo 'mirvo-core 1.2.3'", std::nullopt},
      {"echo 'mrc 1.2.3' >&2", std::nullopt},
      {"[ \"$1\" = --version ] && [ $# = 1 ] && printf 'mrc 0.1.1\\377'", "mrc 0.1.1\xEF\xBF\xBD"},
      {"read line || echo 'mrc at the end of input'", "mrc at the end of input"},  // input is the null device
  };
  for (const Case& c : cases) {
    script("probe", std::string("#!/bin/sh\n") + c.body + "\n");
    EXPECT_EQ(core_bin::version(at("probe")), c.version) << c.body;
  }
  EXPECT_EQ(core_bin::version(at("missing")), std::nullopt);
}

TEST_F(CoreBinTest, ASettingIsTriedFirstAndFallsBackToTheSearch) {
  if (system_has_core()) GTEST_SKIP() << "a core is installed in a system folder";
  // The first of these lies in no folder that is searched, so finding it proves that the setting
  // was used. The second is what the search itself finds.
  script(home_ + "/cores/mrc", core_script);
  script(home_ + "/.local/bin/mrc", core_script);
  script(home_ + "/broken", "#!/bin/sh\nexit 1\n");
  EXPECT_EQ(core_bin::find("~/cores/mrc"), home_ + "/cores/mrc");
  EXPECT_EQ(core_bin::find(at("home/cores/mrc")), home_ + "/cores/mrc");
  // The search takes over when the setting is empty, names no file, or names a program that fails
  // the probe, as "~/broken" does.
  for (const char* fallback : {"~/broken", "", "~/", "~/missing"})
    EXPECT_EQ(core_bin::find(fallback), home_ + "/.local/bin/mrc") << fallback;
  EXPECT_EQ(core_bin::find(std::nullopt), home_ + "/.local/bin/mrc");

  // A lone "~" is a file of that name in the working folder, started as that very file.
  const fs::path before = fs::current_path();
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  script("~", "#!/bin/sh\necho 'mrc 9.9.9'\n");
  // A failing program of the same name on PATH: if "~" were looked up there instead of in the
  // working folder, the probe would fail.
  script("path1/~", "#!/bin/sh\nexit 1\n");
  EXPECT_EQ(core_bin::find("~"), "~");
  // Leaves the temporary folder again before it is removed.
  fs::current_path(before);
}

TEST_F(CoreBinTest, SearchOrderIsUsualFoldersThenPathThenTheLoginShell) {
  if (system_has_core()) GTEST_SKIP() << "a core is installed in a system folder";
  // The steps below go from the last place to the first: each adds a core where it should win over
  // those already there, and nothing is taken away. Moving a step up or down would break the
  // expectations.
  EXPECT_EQ(core_bin::find(std::nullopt), std::nullopt);

  // The login shell's PATH is asked last.
  script("shell/login", "#!/bin/sh\nprintf %s \"" + at("empty") + ":" + at("login") + "\"\n");
  ::setenv("SHELL", at("shell/login").c_str(), 1);
  // The login shell names two folders, and the first doesn't exist. It is passed over and the
  // second gives the core.
  script("login/mrc", core_script);
  EXPECT_EQ(core_bin::find(std::nullopt), at("login/mrc"));

  script("path2/mrc", core_script);
  EXPECT_EQ(core_bin::find(std::nullopt), at("path2/mrc"));
  script("path2/mirvo-core", core_script);  // in one folder "mirvo-core" comes before "mrc"
  EXPECT_EQ(core_bin::find(std::nullopt), at("path2/mirvo-core"));
  script("path1/mrc", core_script);
  EXPECT_EQ(core_bin::find(std::nullopt), at("path1/mrc"));
  script(home_ + "/.cargo/bin/mrc", core_script);  // the last usual folder still beats PATH
  EXPECT_EQ(core_bin::find(std::nullopt), home_ + "/.cargo/bin/mrc");
  script(home_ + "/.local/share/mise/shims/mrc", core_script);
  EXPECT_EQ(core_bin::find(std::nullopt), home_ + "/.local/share/mise/shims/mrc");
  fs::create_directories(home_ + "/.local/bin/mrc");  // a folder is not a program
  // The result hasn't changed from the step before, even though something called mrc now exists in
  // .local/bin.
  EXPECT_EQ(core_bin::find(std::nullopt), home_ + "/.local/share/mise/shims/mrc");
}

TEST_F(CoreBinTest, CoreDirsReplaceEveryOtherPlace) {
  script("path1/mrc", core_script);
  script(home_ + "/.local/bin/mrc", core_script);
  fs::create_directories(at("dirs/a"));
  ::setenv("MIRVO_CORE_DIRS", at("dirs/a").c_str(), 1);
  // Cores lie on PATH and in a usual folder, yet nothing is found: the variable replaces the
  // search and doesn't just go before it.
  EXPECT_EQ(core_bin::find(std::nullopt), std::nullopt);
  script("dirs/b/mrc", core_script);
  ::setenv("MIRVO_CORE_DIRS", (at("dirs/a") + ":" + at("dirs/b")).c_str(), 1);
  EXPECT_EQ(core_bin::find(std::nullopt), at("dirs/b/mrc"));
  EXPECT_EQ(core_bin::find("~/.local/bin/mrc"), home_ + "/.local/bin/mrc");  // the setting still comes first
}

TEST_F(CoreBinTest, TheFirstCoreInUseStaysAndItsFolderLeadsPath) {
  // The process's own core in use is put back afterwards, whatever the test leaves.
  struct PutBack {
    // "mrc" is what path() gives while no core is in use, so that value must not be set as if it
    // were one. The destructor runs even when an ASSERT ends the test early.
    std::string before = core_bin::path();
    ~PutBack() {
      core_bin::forget_core();
      if (before != "mrc") core_bin::use_core(before);
    }
  } put_back;
  core_bin::forget_core();
  EXPECT_EQ(core_bin::path(), "mrc");
  ::setenv("PATH", ("/usr/bin:" + at("cores") + "//:" + at("other")).c_str(), 1);
  core_bin::use_core(at("cores/mrc"));
  EXPECT_EQ(core_bin::path(), at("cores/mrc"));
  // The core's folder moves to the front and isn't listed twice: the entry with the two slashes at
  // its end is recognised as the same folder and dropped.
  EXPECT_EQ(std::string(std::getenv("PATH")), at("cores") + ":/usr/bin:" + at("other"));
  // A second core doesn't replace the first as the one in use, but its folder is still put at the
  // front of PATH.
  core_bin::use_core(at("other/mirvo-core"));
  EXPECT_EQ(core_bin::path(), at("cores/mrc"));
  EXPECT_EQ(std::string(std::getenv("PATH")), at("other") + ":" + at("cores") + ":/usr/bin");
  // A folder that cannot stand in PATH leaves it alone.
  core_bin::use_core(at("a:b/mrc"));
  EXPECT_EQ(std::string(std::getenv("PATH")), at("other") + ":" + at("cores") + ":/usr/bin");
}

TEST_F(CoreBinTest, PathHelpersCompareFoldersByTheirComponents) {
  EXPECT_TRUE(core_bin::same_path("/usr/bin/", "/usr//bin"));
  // Doubled slashes, a slash at the end and "." make no difference. ".." is not resolved, since
  // through a symbolic link it may lead somewhere else.
  EXPECT_TRUE(core_bin::same_path("/usr/./bin", "/usr/bin"));
  EXPECT_TRUE(core_bin::same_path("", ""));
  EXPECT_FALSE(core_bin::same_path("/usr/bin", "usr/bin"));
  EXPECT_FALSE(core_bin::same_path("/usr/bin", "/usr/bin/.."));
  EXPECT_EQ(core_bin::split_paths("a::b"), (std::vector<std::string>{"a", "", "b"}));
  // Empty text has no entries, while an empty entry between two colons is kept and survives the
  // way back through join_paths.
  EXPECT_EQ(core_bin::split_paths(""), (std::vector<std::string>{}));
  EXPECT_EQ(core_bin::join_paths({"a", "", "b"}), "a::b");
  // An entry with a colon can't be joined without changing its meaning, so there is no result at
  // all.
  EXPECT_EQ(core_bin::join_paths({"a", "b:c"}), std::nullopt);
}

TEST_F(CoreBinTest, TheCompletedPathPutsTheLoginShellFirstAndKeepsEachFolderOnce) {
  // The order is the login shell's folders, the usual ones, then the current PATH. Here
  // "/usr/bin/" from the current PATH is dropped, as the login shell already gave "/usr/bin", and
  // just Y is added at the end.
  EXPECT_EQ(core_bin::completed_path("X:/usr/bin", "/home/u", "/usr/bin/:Y"),
            "X:/usr/bin:/home/u/.local/bin:/home/linuxbrew/.linuxbrew/bin:/usr/local/bin:Y");
  EXPECT_EQ(core_bin::completed_path(std::nullopt, "/home/u", "/usr/local/bin:/usr/bin"),
            "/home/u/.local/bin:/home/linuxbrew/.linuxbrew/bin:/usr/local/bin:/usr/bin");
  // The home becomes part of an entry, so a colon in it leaves no valid PATH to return.
  EXPECT_EQ(core_bin::completed_path(std::nullopt, "/home/a:b", "/usr/bin"), std::nullopt);
}

// Whether a start counts as one from the desktop is tried with the real program (start-up tests).
TEST_F(CoreBinTest, PathIsCompletedFromTheLoginShell) {
  script("shell/login", "#!/bin/sh\nprintf %s /from/login\n");
  ::setenv("SHELL", at("shell/login").c_str(), 1);
  ::setenv("PATH", "/usr/bin:/bin", 1);
  core_bin::fill_path_now();
  // The login shell's one folder leads, the three usual ones follow, and the PATH set above comes
  // last.
  EXPECT_EQ(std::string(std::getenv("PATH")),
            "/from/login:" + home_ + "/.local/bin:/home/linuxbrew/.linuxbrew/bin:/usr/local/bin:/usr/bin:/bin");
}

TEST_F(CoreBinTest, TheLoginShellAnswersItsPathOrIsCutAtItsLimit) {
  // The fake shell answers when its first argument is -lc, and then runs the command it was given.
  // With PATH set to /a:/b no outside program can be found, so that command has to work with what
  // the shell has built in.
  script("shell/login", "#!/bin/sh\n[ \"$1\" = -lc ] && PATH=/a:/b && eval \"$2\"\n");
  ::setenv("SHELL", at("shell/login").c_str(), 1);
  EXPECT_EQ(core_bin::login_shell_path(), "/a:/b");

  // Sleeps far longer than the limit, so an answer within the bounds below shows that the wait was
  // cut short and not that the script ended.
  script("shell/hanging", "#!/bin/sh\nsleep 30\n");
  ::setenv("SHELL", at("shell/hanging").c_str(), 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(core_bin::login_shell_path(), std::nullopt);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound catches a limit that is far too short for a slow login shell. The upper one
  // leaves room for a busy machine and is still well below the 30 seconds of the sleep.
  EXPECT_GE(waited, std::chrono::milliseconds(2900));
  EXPECT_LT(waited, std::chrono::seconds(10));

  script("shell/binary", "#!/bin/sh\nprintf '/a\\377'\n");
  ::setenv("SHELL", at("shell/binary").c_str(), 1);
  // Unlike the version probe, which replaces bad bytes, this drops the whole answer: a folder name
  // with a replaced byte would be a different folder.
  EXPECT_EQ(core_bin::login_shell_path(), std::nullopt);
  ::setenv("SHELL", at("shell/missing").c_str(), 1);
  EXPECT_EQ(core_bin::login_shell_path(), std::nullopt);
}

// The release server as files, served by a fake curl that knows only https://releases.test.
class InstallTest : public CoreBinTest {
 protected:
  void SetUp() override {
    CoreBinTest::SetUp();
    // The folder path1 comes first on PATH, so this curl is found before the real one. It takes
    // the word after -o as the target and the last other argument as the address, cuts off the
    // server's name and copies the matching file. For a missing file it fails with curl's own
    // status 22 and a 404 message.
    script("path1/curl",
           "#!/bin/sh\n"
           "out=; url=\n"
           "while [ $# -gt 0 ]; do case \"$1\" in -o) out=$2; shift ;; *) url=$1 ;; esac; shift; done\n"
           "file=\"" + at("releases") + "/${url#https://releases.test/}\"\n"
           "[ -f \"$file\" ] || { echo 'curl: (22) The requested URL returned error: 404' >&2; exit 22; }\n"
           "cp \"$file\" \"$out\"\n");
    ::setenv("MIRVO_RELEASES_URL", "https://releases.test", 1);
    ::setenv("MRC_INSTALL_DIR", at("installed").c_str(), 1);
  }

  // Publishes an installer and, unless told otherwise, its true checksum.
  void publish(const std::string& installer, std::optional<std::string> checksum = std::nullopt) {
    script("releases/core/install.sh", installer);
    // With a checksum given, the test decides what is published, which is how a wrong or malformed
    // one gets there.
    if (!checksum) {
      FILE* pipe = ::popen(("sha256sum " + at("releases/core/install.sh")).c_str(), "r");
      ASSERT_NE(pipe, nullptr);
      char digest[65] = {};
      // sha256sum prints 64 hexadecimal digits and then the path. Just the digits are read, and
      // the 65th byte stays zero and ends the string.
      ASSERT_EQ(std::fread(digest, 1, 64, pipe), 64u);
      ::pclose(pipe);
      checksum = std::string(digest) + "  install.sh\n";
    }
    std::ofstream(at("releases/core/install.sh.sha256")) << *checksum;
  }

  std::string installs_core() const {
    // Puts a small core where MRC_INSTALL_DIR points. The word it prints at the end must not be
    // taken for the result, which is the path of the installed core.
    return "#!/bin/sh\nmkdir -p \"$MRC_INSTALL_DIR\"\nprintf '#!/bin/sh\\necho mrc 0.1.13\\n' > "
           "\"$MRC_INSTALL_DIR/mirvo-core\"\nchmod +x \"$MRC_INSTALL_DIR/mirvo-core\"\necho installing\n";
  }
};

TEST_F(InstallTest, AVerifiedInstallerRunsAndItsCoreIsReturned) {
  publish(installs_core());
  EXPECT_EQ(core_bin::install(), at("installed/mirvo-core"));
}

TEST_F(InstallTest, OnlyHttpsAndAMatchingChecksumLetTheInstallerRun) {
  // The installer leaves a file behind when it runs, so the test can tell an install that was
  // refused from one that ran and then failed.
  const std::string marks = "#!/bin/sh\ntouch \"" + at("ran") + "\"\n";
  struct Case {
    std::optional<std::string> base;
    std::optional<std::string> checksum;
    std::string error;
  };
  // The address is checked first, then the download, then the checksum. Sixty-four zeros have the
  // form of a checksum but don't match, while other text has no such form, and the two give
  // different errors. A failed download names the full address and adds curl's own words.
  const Case cases[] = {
      {"http://releases.test", std::nullopt, "refusing to install from http://releases.test: only https addresses are used"},
      {"file:///tmp", std::nullopt, "refusing to install from file:///tmp: only https addresses are used"},
      {std::nullopt, std::string(64, '0') + "  install.sh\n", "the installer does not match its published checksum"},
      {std::nullopt, "not a checksum\n", "the installer has no valid published checksum"},
      {"https://releases.test/elsewhere", std::nullopt,
       "cannot download https://releases.test/elsewhere/core/install.sh: curl: (22) The requested URL returned error: 404"},
  };
  for (const Case& c : cases) {
    // Set again in each round, as the address of the round before would otherwise stay in the
    // environment.
    if (c.base) ::setenv("MIRVO_RELEASES_URL", c.base->c_str(), 1);
    else ::setenv("MIRVO_RELEASES_URL", "https://releases.test", 1);
    publish(marks, c.checksum);
    auto result = core_bin::install();
    ASSERT_FALSE(result) << c.error;
    EXPECT_EQ(result.error(), c.error);
    EXPECT_FALSE(fs::exists(at("ran"))) << c.error;
  }
}

TEST_F(InstallTest, InstallerFailuresAreReportedInTheirOwnWords) {
  struct Case {
    std::string installer;
    std::string error;
  };
  // What the installer wrote to its error output is used, without the space around it; with
  // nothing there, a general sentence stands in. An exit status of 0 isn't enough: the installed
  // core must exist and answer.
  const Case cases[] = {
      {"#!/bin/sh\nexit 3\n", "the installer failed"},
      {"#!/bin/sh\necho '  disk full ' >&2\nexit 1\n", "disk full"},
      {"#!/bin/sh\necho done\n", "installed, but mirvo-core doesn't run"},
  };
  for (const Case& c : cases) {
    // Published with its true checksum, so the installer really runs.
    publish(c.installer);
    auto result = core_bin::install();
    ASSERT_FALSE(result) << c.installer;
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST_F(CoreBinTest, TheCoreUpdatesItselfAndSaysWhatIsNowInstalled) {
  struct Case {
    const char* body;  // of the fake core's `update`
    std::expected<std::string, std::string> result;
  };
  using Failure = std::unexpected<std::string>;
  // On success the text in "now" is the result, and "the latest" stands in when the output isn't
  // JSON or "now" isn't text. On failure the output is ignored and the error output counts: its
  // message with the hint in brackets if it has that form, otherwise its text as it is, trimmed. A
  // hint that isn't text is left out, and a program ended by a signal has failed like one with a
  // bad exit status.
  const Case cases[] = {
      {R"(echo '{"now":"mrc 2.4.1","from":"mrc 2.4.0"}')", "mrc 2.4.1"},
      {R"(echo '  {"now":"0.2.0"}  ')", "0.2.0"},
      {"echo updated", "the latest"},
      {R"(echo '{"now":5}')", "the latest"},
      {"true", "the latest"},
      {R"(echo '{"error":{"message":"offline","hint":"check the network"}}' >&2; exit 1)",
       Failure("offline (check the network)")},
      {R"(echo '{"error":{"message":"offline","hint":7}}' >&2; exit 3)", Failure("offline")},
      {R"(echo '{"error":{"hint":"check the network"}}   ' >&2; exit 1)",
       Failure(R"({"error":{"hint":"check the network"}})")},
      {R"(echo '{"now":"mrc 9"}'; printf '  no disk space\n\n' >&2; exit 1)", Failure("no disk space")},
      {"exit 1", Failure("")},
      {R"(printf 'bad \377' >&2; exit 2)", Failure("bad \xEF\xBF\xBD")},
      {R"(echo '{"now":"mrc 9"}'; kill -9 $$)", Failure("")},
  };
  for (const Case& c : cases) {
    script("mrc", std::string("#!/bin/sh\n") + c.body + "\n");
    EXPECT_EQ(core_bin::update_program(at("mrc"), std::nullopt), c.result) << c.body;
  }
}

TEST_F(CoreBinTest, TheUpdateAsksForTheTargetVersionAfterItsOwnArguments) {
  // Arguments one per line, and whether standard input is the null device (nothing to read).
  const std::string recorder = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + at("args") +
                               "'\nread line || echo 'no input' >> '" + at("args") + "'\necho '{\"now\":\"mrc 1.0.0\"}'\n";
  // Reads the record again on each call, since each start of the recorder overwrites it.
  const auto args = [&] {
    std::ifstream in(at("args"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  script("path1/mrc", recorder);
  // Before a core is in use, the update runs "mrc" from PATH. The core in use is kept for the
  // whole process, so an earlier test in this process may have set it.
  if (core_bin::path() == "mrc") {
    // No path is given here, so the recorder is reached through path1, the first folder on PATH.
    EXPECT_EQ(core_bin::update_to(std::nullopt), "mrc 1.0.0");
    EXPECT_EQ(args(), "update\n--json\nno input\n");
  }
  EXPECT_EQ(core_bin::update_program(at("path1/mrc"), "2.4.1"), "mrc 1.0.0");
  // The "no input" line is written when reading standard input fails at once. If the update had a
  // terminal there, a question from it could wait for an answer.
  EXPECT_EQ(args(), "update\n--json\n--version\n2.4.1\nno input\n");

  // A program that can't be started gives an error of its own, with the system's reason, and is
  // not mistaken for an update that failed silently.
  EXPECT_EQ(core_bin::update_program(at("missing/mrc"), std::nullopt),
            std::unexpected<std::string>("cannot run mrc update: No such file or directory"));
}

}  // namespace

// The core built or installed with the application is looked for beside it first.
TEST(CoreBinAppDirs, TheBuildTreeAndTheInstallLayouts) {
  using Dirs = std::vector<std::string>;
  // The program must be called exactly mirvo-app and be given with its folder, otherwise there is
  // nothing to look beside. Its own folder comes first. In a build tree's src the neighbouring
  // core folder is added, and in lib/mirvo-app the bin folder of the same prefix: /usr/local gives
  // /usr/local/bin, and an empty prefix gives /bin. A folder called mirvo-app outside lib, as in
  // /srv, adds nothing.
  const std::pair<const char*, Dirs> cases[] = {
      {"/w/build/release/src/mirvo-app", {"/w/build/release/src", "/w/build/release/core"}},
      {"/opt/mirvo/bin/mirvo-app", {"/opt/mirvo/bin"}},
      {"/usr/local/lib/mirvo-app/mirvo-app", {"/usr/local/lib/mirvo-app", "/usr/local/bin"}},
      {"/lib/mirvo-app/mirvo-app", {"/lib/mirvo-app", "/bin"}},
      {"/home/a/.local/lib/mirvo-app/versions/0.1.13/bin/mirvo-app", {"/home/a/.local/lib/mirvo-app/versions/0.1.13/bin"}},
      {"/srv/mirvo-app/mirvo-app", {"/srv/mirvo-app"}},
      {"/w/build/test/tests/app/app_tests", {}},
      {"/w/build/src/mirvo-app-old", {}},
      {"mirvo-app", {}},
  };
  for (const auto& [app, dirs] : cases) EXPECT_EQ(core_bin::app_dirs(app), dirs) << app;
}
