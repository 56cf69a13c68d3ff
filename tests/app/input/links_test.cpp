// Links: the pattern, resolving found texts, terminal words, reading the screen around the
// pointer (soft wraps, hard-break continuations, wide characters, hyperlinks) and the opener.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "src/links/links.h"
#include "src/vt/vt.h"
#include "support/json.h"
#include "tests/app/log_capture.h"
#include "tests/app/temp_dir.h"

namespace mirvo_app::links {
namespace {

// Sets an environment variable for one test and puts the old value back.
class LinksTestEnv {
 public:
  LinksTestEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~LinksTestEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::optional<std::string> links_test_found(std::string_view text, size_t offset) {
  auto m = find(text, offset);
  if (!m) return std::nullopt;
  return std::string(text.substr(m->first, m->second - m->first));
}

TEST(LinkPattern, Matches) {
  struct Case {
    const char* text;
    size_t offset;
    std::optional<std::string> match;
  };
  const Case cases[] = {
      {"see https://h/a, then", 6, "https://h/a"},
      {"https://[::1]:8080/x", 3, "https://[::1]:8080/x"},
      {"at src/main.rs:12:5 now", 5, "src/main.rs:12:5"},
      {"./a.rs.", 2, "./a.rs."},
      {"~/x", 0, "~/x"},
      {"$HOME/x", 1, "$HOME/x"},
      {"open /usr/lib please", 7, "/usr/lib please"},  // paths may hold spaces
      {"word only", 2, std::nullopt},
      {"a https://x.y b", 0, std::nullopt},
      {"a https://x.y b", 14, std::nullopt},
      {"mailto:a@b.c", 3, "mailto:a@b.c"},
  };
  for (const Case& c : cases) EXPECT_EQ(links_test_found(c.text, c.offset), c.match) << c.text;
}

TEST(LinkPattern, CraftedBacktrackingEndsAsNoMatch) {
  // Nested repetitions over a long run of path characters separated by spaces.
  std::string crafted = "/";
  for (int i = 0; i < 2000; ++i) crafted += "a a";
  crafted += ":";
  // The engine's bounds end the search; a search without them would not end in any useful time.
  EXPECT_EQ(find(crafted, crafted.size() - 1), std::nullopt);
}

TEST(Resolve, UrlsAndSchemes) {
  EXPECT_FALSE(url_like("c:/x"));
  EXPECT_TRUE(url_like("ftp:x"));
  EXPECT_TRUE(url_like("a+b:c"));
  EXPECT_EQ(resolve("ftp:x", std::nullopt), LinkTarget(Url{"ftp:x"}));
  EXPECT_EQ(resolve("HTTPS://x.y", std::nullopt), LinkTarget(Url{"HTTPS://x.y"}));
  // URL-shaped texts of other schemes are no link at all.
  EXPECT_EQ(resolve("a+b:c", std::nullopt), std::nullopt);
  EXPECT_EQ(resolve("javascript:alert(1)", std::nullopt), std::nullopt);
  EXPECT_EQ(resolve("data:text/html,x", std::nullopt), std::nullopt);
}

TEST(Resolve, FilesAgainstTheFolderHomeAndVariables) {
  test_support::TempDir dir("mirvo-links-test");
  std::filesystem::create_directories(dir.path() / "src");
  std::ofstream(dir.at("src/main.rs")) << "";
  std::ofstream(dir.at("a.rs")) << "";
  std::ofstream(dir.at("x")) << "";
  const std::optional<std::string> folder = dir.path().string();
  LinksTestEnv home("HOME", dir.path().string());
  LinksTestEnv unset("MIRVO_LINKS_TEST_UNSET", std::nullopt);
  LinksTestEnv set("MIRVO_LINKS_TEST_SET", dir.path().string());
  EXPECT_EQ(resolve("src/main.rs:12:5", folder), LinkTarget(File{dir.at("src/main.rs")}));
  EXPECT_EQ(resolve("src/main.rs:12", folder), LinkTarget(File{dir.at("src/main.rs")}));
  EXPECT_EQ(resolve("./a.rs.", folder), LinkTarget(File{dir.at("./a.rs")}));
  EXPECT_EQ(resolve("~/x", std::nullopt), LinkTarget(File{dir.at("x")}));
  EXPECT_EQ(resolve("$HOME/x", std::nullopt), LinkTarget(File{dir.at("x")}));
  EXPECT_EQ(resolve("$PWD/x", folder), LinkTarget(File{dir.at("x")}));
  EXPECT_EQ(resolve("$MIRVO_LINKS_TEST_SET/x", std::nullopt), LinkTarget(File{dir.at("x")}));
  EXPECT_EQ(resolve("$PWD/x", std::nullopt), std::nullopt);
  EXPECT_EQ(resolve("$MIRVO_LINKS_TEST_UNSET/x", folder), std::nullopt);
  EXPECT_EQ(resolve("src/main.rs", std::nullopt), std::nullopt);  // relative without a folder
  EXPECT_EQ(resolve("nope.rs", folder), std::nullopt);
  EXPECT_EQ(resolve("", folder), std::nullopt);
}

TEST(Resolve, UnreadableFolderGivesNoLink) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  test_support::TempDir dir("mirvo-links-test");
  std::filesystem::create_directories(dir.path() / "closed");
  std::ofstream(dir.at("closed/f")) << "";
  ::chmod(dir.at("closed").c_str(), 0);
  EXPECT_EQ(resolve("closed/f", dir.path().string()), std::nullopt);
  ::chmod(dir.at("closed").c_str(), 0700);
}

TEST(Words, TerminalAddresses) {
  auto list = support::json::parse(R"([{"address": "m/t1"}, {"address": "m/t3"}, {"address": "t9"}, {"x": 1}])");
  ASSERT_TRUE(list);
  EXPECT_EQ(terminal_address("t3", "m/t1", &*list), "m/t3");
  EXPECT_EQ(terminal_address("m/t3", "t9", &*list), "m/t3");
  EXPECT_EQ(terminal_address("t9", "t1", &*list), "t9");
  EXPECT_EQ(terminal_address("t4", "m/t1", &*list), std::nullopt);
  EXPECT_EQ(terminal_address("t3", "m/t1", nullptr), std::nullopt);
  EXPECT_EQ(word("see t3.", 5), (std::pair<size_t, size_t>{4, 6}));
  EXPECT_EQ(word("see t3.", 6), std::nullopt);  // the trailing point is not part of the word
  EXPECT_EQ(word("a b", 1), std::nullopt);
  EXPECT_EQ(word("é", 1), std::nullopt);  // not a character boundary
}

// The text a link covers on screen, and where.
struct LinksTestPane {
  vt::Vt vt;
  std::optional<std::string> folder;
  support::json::Value terminals;
  std::string address = "m/t1";

  LinksTestPane(uint16_t cols, uint16_t rows) : vt(cols, rows) {}

  std::optional<vt::LinkHit> at(uint16_t col, uint16_t row, std::optional<LinkTarget>& target) {
    vt::LinkPane pane{address, &folder, terminals.is_null() ? nullptr : &terminals};
    return vt.link_at(col, row, pane, target);
  }
};

TEST(LinkAt, UrlUnderThePointerWithItsSpans) {
  LinksTestPane p(40, 5);
  p.vt.write("see https://h/a, then");
  std::optional<LinkTarget> target;
  auto hit = p.at(8, 0, target);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->text, "https://h/a");
  EXPECT_EQ(target, LinkTarget(Url{"https://h/a"}));
  EXPECT_EQ(hit->spans, (std::vector<vt::LinkSpanCells>{{0, 4, 14}}));
  std::optional<LinkTarget> none;
  EXPECT_FALSE(p.at(17, 0, none));
  EXPECT_FALSE(p.at(40, 0, none));  // beyond the grid
}

TEST(LinkAt, SoftWrappedUrlIsOneLink) {
  LinksTestPane p(10, 5);
  p.vt.write("https://example.org/abc");
  std::optional<LinkTarget> target;
  auto hit = p.at(1, 2, target);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->text, "https://example.org/abc");
  EXPECT_EQ(hit->spans, (std::vector<vt::LinkSpanCells>{{0, 0, 9}, {1, 0, 9}, {2, 0, 2}}));
}

TEST(LinkAt, HardBreakContinuationOnlyWithBlankSurroundings) {
  test_support::TempDir dir("mirvo-links-test");
  std::filesystem::create_directories(dir.path() / "aaaa/bbbb");
  std::ofstream(dir.at("aaaa/bbbb/cc.txt")) << "";
  LinksTestPane p(10, 6);
  p.folder = dir.path().string();
  // A path printed to the right edge and continued after a hard line break.
  p.vt.write("aaaa/bbbb/\r\ncc.txt\r\n");
  std::optional<LinkTarget> target;
  auto hit = p.at(2, 1, target);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->text, "aaaa/bbbb/cc.txt");
  EXPECT_EQ(target, LinkTarget(File{dir.at("aaaa/bbbb/cc.txt")}));
  EXPECT_EQ(hit->spans, (std::vector<vt::LinkSpanCells>{{0, 0, 9}, {1, 0, 5}}));
  std::optional<LinkTarget> from_above;
  ASSERT_TRUE(p.at(3, 0, from_above));
  EXPECT_EQ(from_above, target);

  // Something before the word on the pointer's line: no rows above are joined; the part under
  // the pointer alone names nothing.
  LinksTestPane q(10, 6);
  q.folder = dir.path().string();
  q.vt.write("aaaa/bbbb/\r\nx cc.txt\r\n");
  std::optional<LinkTarget> none;
  EXPECT_FALSE(q.at(4, 1, none));
  // Something after the word on the pointer's line: the row above still joins.
  LinksTestPane r(10, 6);
  r.folder = dir.path().string();
  r.vt.write("aaaa/bbbb/\r\ncc.txt x\r\n");
  std::optional<LinkTarget> joined;
  auto whole = r.at(2, 1, joined);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->text, "aaaa/bbbb/cc.txt");
  std::optional<LinkTarget> first_line;
  auto head = r.at(2, 0, first_line);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->text, "aaaa/bbbb/cc.txt");
  // Something after the path on its first line: no rows below are joined, and the first part
  // alone is not a link (no point in it).
  LinksTestPane t(12, 6);
  t.folder = dir.path().string();
  t.vt.write("aaaa/bbbb/ y\r\ncc.txt\r\n");
  std::optional<LinkTarget> alone;
  EXPECT_FALSE(t.at(2, 0, alone));
}

TEST(LinkAt, UrlIsNotJoinedAcrossHardBreaks) {
  LinksTestPane p(10, 6);
  p.vt.write("https://a/\r\nbcdef\r\n");
  std::optional<LinkTarget> target;
  auto hit = p.at(2, 0, target);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->text, "https://a/");
}

TEST(LinkAt, WideCharactersCoverTwoColumns) {
  LinksTestPane p(20, 3);
  p.vt.write("https://x/日本 z");
  std::optional<LinkTarget> target;
  auto hit = p.at(11, 0, target);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->text, "https://x/日本");
  EXPECT_EQ(hit->spans, (std::vector<vt::LinkSpanCells>{{0, 0, 13}}));
}

TEST(LinkAt, HyperlinkCoversItsContiguousCells) {
  LinksTestPane p(30, 3);
  p.vt.write("a \x1b]8;;https://x.y/\x1b\\click here\x1b]8;;\x1b\\ b");
  std::optional<LinkTarget> target;
  auto hit = p.at(5, 0, target);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->text, "https://x.y/");
  EXPECT_FALSE(target);  // resolved by the pane
  EXPECT_EQ(hit->spans, (std::vector<vt::LinkSpanCells>{{0, 2, 11}}));
}

TEST(LinkAt, WordNamingAnotherTerminal) {
  LinksTestPane p(30, 3);
  p.terminals = *support::json::parse(R"([{"address": "m/t1"}, {"address": "m/t3"}])");
  p.vt.write("peek t3 or t4");
  std::optional<LinkTarget> target;
  auto hit = p.at(5, 0, target);
  ASSERT_TRUE(hit);
  EXPECT_EQ(target, LinkTarget(Terminal{"m/t3"}));
  EXPECT_EQ(hit->spans, (std::vector<vt::LinkSpanCells>{{0, 5, 6}}));
  std::optional<LinkTarget> none;
  EXPECT_FALSE(p.at(11, 0, none));
}

TEST(LinkText, JoinsSoftWrapsAndDropsBlankEdgesOfHardBreaks) {
  vt::LinkRow a{"ab  ", {{0, 0, 0, 0}, {1, 0, 0, 1}, {2, 0, 0, 2}, {3, 0, 0, 3}}, {}, false};
  vt::LinkRow b{"  cd", {{0, 1, 0, 0}, {1, 1, 0, 1}, {2, 1, 0, 2}, {3, 1, 0, 3}}, {}, false};
  vt::JoinedText joined = vt::link_text({a, b});
  EXPECT_EQ(joined.text, "abcd");
  ASSERT_EQ(joined.spots.size(), 4u);
  EXPECT_EQ(joined.spots[2].offset, 2u);
  EXPECT_EQ(joined.spots[2].col, 2);
  EXPECT_TRUE(a.full(6));  // the last letter ends within 4 columns of the edge
  EXPECT_FALSE(a.full(7));
  EXPECT_EQ(vt::word_range("ab cd", 3), (std::pair<size_t, size_t>{3, 5}));
  EXPECT_EQ(vt::word_range("ab cd", 2), (std::pair<size_t, size_t>{2, 2}));
}

TEST(Open, ShadowedOpenerSeesOnlyAllowedTargets) {
  test_support::TempDir dir("mirvo-opener-test");
  // Each opener writes its argument as a line into a pipe the test reads as the lines come.
  const std::string log = dir.at("opened");
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  const int opened = ::open(log.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);  // openers never wait for a reader
  ASSERT_GE(opened, 0);
  const std::string opener = dir.at("xdg-open");
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log + "'\n";
  ::chmod(opener.c_str(), 0755);
  LinksTestEnv path("PATH", dir.path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
  mirvo_test::LogCapture refusals;
  open(Url{"javascript:alert(1)"});
  open(Url{"-x:y"});
  open(File{"relative"});
  open(Url{"https://x.y/"});
  open(File{"/tmp"});
  EXPECT_EQ(refusals.count("not opening a link of a refused scheme"), 2u);
  EXPECT_EQ(refusals.count("not opening a relative path"), 1u);
  std::string text;
  for (pollfd p{opened, POLLIN, 0}; std::count(text.begin(), text.end(), '\n') < 2 && ::poll(&p, 1, 20'000) > 0;) {
    char buffer[256];
    const ssize_t n = ::read(opened, buffer, sizeof buffer);
    if (n > 0) text.append(buffer, size_t(n));
  }
  ::close(opened);
  // Either order: each opener runs on its own.
  EXPECT_TRUE(text == "https://x.y/\n/tmp\n" || text == "/tmp\nhttps://x.y/\n") << text;
}

}  // namespace
}  // namespace mirvo_app::links
