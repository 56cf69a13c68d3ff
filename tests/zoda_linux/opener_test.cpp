// Opening files and URLs through xdg-open, revealing through the file manager, and URL scheme
// registration, with stand-ins for xdg-open and xdg-mime first on PATH.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log.h"
#include "tests/zoda_linux/fake_programs.h"
#include "tests/zoda_linux/session_bus_fixture.h"
#include "zoda/async/task.h"
#include "zoda_linux/services/opener.h"

namespace {

using zoda_linux_test::EnvScope;
using zoda_linux_test::FakePrograms;
using Calls = std::vector<std::vector<std::string>>;

class Opener : public zoda_linux_test::SessionBusSuite {
 protected:
  // Waits until `program` was called `count` times (or half a minute passed).
  Calls wait_for_calls(const std::string& program, size_t count) {
    // Running the loop lets the platform's work go on during the wait. The calls are returned even
    // after a timeout, so the caller's comparison shows what did arrive, including any beyond
    // `count`.
    run_until([&] { return programs_.calls(program).size() >= count; });
    return programs_.calls(program);
  }
  FakePrograms programs_{{"xdg-open", "xdg-mime"}};
};

TEST_F(Opener, PathsAndUrlsReachXdgOpenAsOneArgumentEach) {
  // A shell would split this at the spaces and run what follows the semicolon. Arriving unchanged
  // as a single argument shows that no shell reads it.
  platform().open_with_system("/tmp/notes with spaces; $(rm -rf ~).md");
  platform().open_url("https://example.com/a?b=1&c='d'");
  platform().open_url("mailto:someone@example.com");
  Calls calls = wait_for_calls("xdg-open", 3);
  std::sort(calls.begin(), calls.end());  // they run on background tasks: any order
  EXPECT_EQ(calls, (Calls{{"/tmp/notes with spaces; $(rm -rf ~).md"},
                          {"https://example.com/a?b=1&c='d'"},
                          {"mailto:someone@example.com"}}));
}

TEST_F(Opener, WhatXdgOpenWouldTakeForAnOptionIsRefused) {
  struct Case {
    const char* text;
    bool as_url;
  };
  // The path cases all lack a leading slash. The URL cases have no scheme that begins with a
  // letter: one starts with a dash, one with a digit, one is empty before its colon, and two have
  // no colon at all.
  for (Case c : {Case{"-e", false}, Case{"--help", false}, Case{"relative/file.txt", false}, Case{"", false},
                 Case{"-https://x", true}, Case{"example.com/page", true}, Case{"1http://x", true},
                 Case{":nothing", true}, Case{"/etc/passwd", true}}) {
    SCOPED_TRACE(c.text);
    if (c.as_url) {
      EXPECT_FALSE(zoda_linux::services::opener_url_argument(c.text).has_value());
      platform().open_url(c.text);
    } else {
      EXPECT_FALSE(zoda_linux::services::opener_path_argument(c.text).has_value());
      platform().open_with_system(c.text);
    }
  }
  // An accepted path sent after the refusals gives the test a call to wait for.
  platform().open_with_system("/after/the/refusals");
  Calls calls = wait_for_calls("xdg-open", 1);
  // Programs run on background tasks in any order, with nothing to wait on for one never started:
  // a refused text let through would end about when the last one did.
  run_for(100);
  EXPECT_EQ(programs_.calls("xdg-open"), (Calls{{"/after/the/refusals"}}));
}

TEST_F(Opener, RevealWithoutAFileManagerOpensTheFolder) {
  // Nothing on this bus owns the file manager's name, so the fallback opens the parent folder and
  // the file name is dropped.
  platform().reveal_path("/home/someone/project/notes.md");
  EXPECT_EQ(wait_for_calls("xdg-open", 1), (Calls{{"/home/someone/project"}}));
}

TEST_F(Opener, RevealAsksTheFileManagerToShowTheItem) {
  // The bus handler writes `uris` while the test polls it, hence the mutex. It is declared before
  // `file_manager`, so it outlives the peer that holds a pointer to it.
  struct Shown {
    std::mutex mutex;
    std::vector<std::string> uris;
  } shown;
  // Static because sd-bus keeps pointing at the table after registration instead of copying it. Of
  // the "ass" signature the handler reads only the string array, not the string that follows it.
  static const sd_bus_vtable vtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("ShowItems", "ass", "",
                    [](sd_bus_message* m, void* userdata, sd_bus_error*) -> int {
                      auto* into = static_cast<Shown*>(userdata);
                      char** uris = nullptr;
                      if (sd_bus_message_read_strv(m, &uris) < 0) return -EINVAL;
                      std::lock_guard lock(into->mutex);
                      // `sd_bus_message_read_strv` hands over both the array and its strings, so
                      // each string is copied, then freed, and the array goes last. The array
                      // pointer can still be null when the list is empty.
                      for (char** u = uris; u && *u; ++u) {
                        into->uris.emplace_back(*u);
                        free(*u);
                      }
                      free(uris);
                      return sd_bus_reply_method_return(m, "");
                    },
                    SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END};
  zoda_linux_test::BusPeer file_manager;
  // The object is registered before the name is requested, so whoever finds the name on the bus
  // also finds `ShowItems` behind it.
  ASSERT_TRUE(file_manager.start(address(), [&](sd_bus* bus) {
    return sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                                    vtable, &shown) >= 0 &&
           sd_bus_request_name(bus, "org.freedesktop.FileManager1", 0) >= 0;
  }));
  platform().reveal_path("/home/someone/my notes/ü.md");
  ASSERT_TRUE(run_until([&] {
    std::lock_guard lock(shown.mutex);
    return !shown.uris.empty();
  }));
  // A fallback to xdg-open would run on a background task, with nothing to wait on for one never
  // started: it would end within this.
  run_for(100);
  std::lock_guard lock(shown.mutex);
  // The space becomes %20 and "ü" becomes its two UTF-8 bytes, %C3%BC, while the slashes stay as
  // they are.
  EXPECT_EQ(shown.uris, std::vector<std::string>{"file:///home/someone/my%20notes/%C3%BC.md"});
  EXPECT_TRUE(programs_.calls("xdg-open").empty());
}

// Adds a private data home, so that registration writes its desktop entries into a temporary
// folder and not into the user's own.
class UrlSchemes : public Opener {
 protected:
  void SetUp() override {
    Opener::SetUp();
    // A writable array, because `mkdtemp` replaces the X's in place.
    char pattern[] = "/tmp/zoda-data-home-XXXXXX";
    data_home_ = mkdtemp(pattern);
    data_env_.emplace("XDG_DATA_HOME", data_home_);
  }
  void TearDown() override {
    // Undone in reverse order of `SetUp`: the variable is restored before the folder it names is
    // deleted. The `error_code` overload keeps a failed removal from throwing.
    data_env_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(data_home_, ignored);
    Opener::TearDown();
  }
  // Registration is asynchronous, so the loop runs until the task finishes and its output is then
  // moved out. Callers can check files and recorded calls straight away.
  zoda::Result<void> register_scheme(std::string scheme) {
    zoda::Task<zoda::Result<void>> task = platform().register_url_scheme(std::move(scheme));
    EXPECT_TRUE(run_until([&] { return task.is_finished(); }));
    return std::move(task).take_output();
  }
  std::string data_home_;
  // Optional because the folder's name is known only in `SetUp`, and so that `TearDown` can end
  // the scope early.
  std::optional<EnvScope> data_env_;
};

TEST_F(UrlSchemes, RegistrationWritesADesktopEntryAndMakesItTheDefault) {
  ASSERT_TRUE(register_scheme("mirvo+ssh").has_value());
  std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string file = zoda_linux::services::url_scheme_desktop_file_name(program, "mirvo+ssh");
  // The prefix is the name of the running test binary, so renaming that binary breaks this
  // expectation. The "+" becomes "_" in the file name only; the MIME type below keeps it.
  EXPECT_EQ(file, "zoda_linux_services_tests-url-mirvo_ssh.desktop");
  std::ifstream written(data_home_ + "/applications/" + file);
  std::stringstream text;
  text << written.rdbuf();
  EXPECT_EQ(text.str(), zoda_linux::services::url_scheme_desktop_entry("mirvo+ssh", program));
  EXPECT_NE(text.str().find("\nMimeType=x-scheme-handler/mirvo+ssh;\n"), std::string::npos);
  EXPECT_EQ(programs_.calls("xdg-mime"), (Calls{{"default", file, "x-scheme-handler/mirvo+ssh"}}));
}

TEST_F(UrlSchemes, AnInvalidSchemeIsRefusedBeforeAnythingIsWritten) {
  // The newline case matters because a desktop entry is read line by line: let through, it would
  // add an Exec line of its own.
  for (const char* scheme : {"", "Mirvo", "1abc", "a b", "x;rm", "x\nExec=evil", "x/y", "é"}) {
    SCOPED_TRACE(scheme);
    zoda::Result<void> result = register_scheme(scheme);
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().to_string().find("invalid URL scheme"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(data_home_ + "/applications"));
  EXPECT_TRUE(programs_.calls("xdg-mime").empty());
}

TEST(DesktopEntry, TheExecLineQuotesTheProgramAsTheSpecificationAsks) {
  std::string entry = zoda_linux::services::url_scheme_desktop_entry("web+app", "/opt/my \"app\"/$bin\\100%/run");
  // Two escapings are stacked. Quoting puts a backslash before a quote, a dollar sign or a
  // backslash, and the entry's string rules then double each backslash. In the file a quote is
  // thus preceded by two backslashes, and one backslash becomes four. The percent sign is doubled
  // to keep it from being read as a field code, while the real %u stands outside the quotes.
  EXPECT_NE(entry.find("\nExec=\"/opt/my \\\\\"app\\\\\"/\\\\$bin\\\\\\\\100%%/run\" %u\n"), std::string::npos)
      << entry;
  EXPECT_NE(entry.find("\nName=run\n"), std::string::npos);
}

}  // namespace
