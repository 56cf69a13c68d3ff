// Pasted text, shell quoting, the private temporary file of an image paste, and uploads to a
// remote terminal's machine through a stand-in for the core's tool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "src/terminal/paste.h"
#include "src/vt/vt.h"
#include "tests/app/temp_dir.h"

namespace mirvo_app::terminal {
namespace {

// Outside bracketed paste a line end has to reach the shell as the Return key would send it. A
// "\r\n" pair counts as one line end, so "a\r\nb\nc" gives two returns and not three.
TEST(PasteBytes, LineEndsBecomeCarriageReturnsWithoutBracketedPaste) {
  vt::Vt vt(80, 24);
  EXPECT_EQ(vt.paste_bytes("a\r\nb\nc"), "a\rb\rc");
  // Two returns in a row stay two: a return is merged only with a line feed right after it.
  EXPECT_EQ(vt.paste_bytes("a\r\rb"), "a\r\rb");
  EXPECT_EQ(vt.paste_bytes(""), "");
}

TEST(PasteBytes, BracketedPasteDropsEndMarkersInside) {
  vt::Vt vt(80, 24);
  // Mode 2004 is what a program in the terminal switches on to receive pastes between markers.
  // Without this write paste_bytes would rewrite the line ends as in the test above.
  vt.write("\x1b[?2004h");
  // Between the markers the text keeps its own line ends.
  EXPECT_EQ(vt.paste_bytes("a\r\nb"), "\x1b[200~a\r\nb\x1b[201~");
  // An end marker inside the text would close the paste early, and what follows it, newline
  // included, would then be read as typed input.
  EXPECT_EQ(vt.paste_bytes("x\x1b[201~rm -rf ~\n"), "\x1b[200~xrm -rf ~\n\x1b[201~");
  // Removing one marker must not leave another behind.
  EXPECT_EQ(vt.paste_bytes("\x1b[20\x1b[201~1~y"), "\x1b[200~y\x1b[201~");
}

TEST(QuotePath, Table) {
  struct Case {
    std::string path, quoted;
  };
  // Plain ASCII path characters stay bare, a leading ~ among them. Other text goes into single
  // quotes, where the shell expands nothing; a quote inside closes the string, is escaped and
  // opens it again. The empty path needs '' to remain an argument. é is quoted although it is a
  // letter, and the byte 0xFF, which is no UTF-8, becomes U+FFFD.
  const Case cases[] = {
      {"/tmp/a.png", "/tmp/a.png"},
      {"/tmp/my file.txt", "'/tmp/my file.txt'"},
      {"it's", "'it'\\''s'"},
      {"", "''"},
      {"~/x_y-z+1=2,3:4@5%6", "~/x_y-z+1=2,3:4@5%6"},
      {"$HOME", "'$HOME'"},
      {"é", "'é'"},
      {std::string("a\xff"), "'a\xEF\xBF\xBD'"},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_path(c.path), c.quoted) << c.path;
  // A space follows the last path too, so that text typed next does not join it.
  EXPECT_EQ(quote_paths({"/tmp/my file.txt", "/tmp/a.png"}), "'/tmp/my file.txt' /tmp/a.png ");
}

TEST(WritePasteFile, PrivateModeAndNeverThroughAPlantedLink) {
  test_support::TempDir dir("mirvo-paste-test");
  const std::string victim = dir.at("victim");
  std::ofstream(victim) << "keep";
  // Someone planted a link where the first name would go.
  ASSERT_EQ(::symlink(victim.c_str(), dir.at("mirvo-paste-1000.png").c_str()), 0);
  // The number is where the search for a free name starts: 1000 is taken by the link, so the file
  // gets 1001.
  auto path = write_paste_file_at(dir.path().string(), 1000, {1, 2, 3}, "png");
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, dir.at("mirvo-paste-1001.png"));
  struct stat st;
  // lstat looks at the name itself, where stat would follow a link and report its target as a
  // regular file.
  ASSERT_EQ(::lstat(path->c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 3);
  std::ifstream in(victim);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "keep");
}

TEST(PasteImageFile, FormatsAndExtensions) {
  using zoda::image::ImageFormat;
  EXPECT_EQ(paste_image_file(zoda::image::Image::from_bytes(ImageFormat::Jpeg, {1}))->extension, "jpg");
  EXPECT_EQ(paste_image_file(zoda::image::Image::from_bytes(ImageFormat::Ico, {1}))->extension, "png");
  // A BMP that does not decode ends the paste.
  EXPECT_FALSE(paste_image_file(zoda::image::Image::from_bytes(ImageFormat::Bmp, {1, 2})));
}

// A stand-in for the core's tool: "put --json <address> <path>" prints the remote path, fails
// for paths containing "bad", and hangs for paths containing "slow".
std::string paste_test_tool(const test_support::TempDir& dir) {
  // Arguments arrive as put, --json, address, path, so $4 is the path. Each call first adds a line
  // to "calls", before the case on the path can end or delay the script.
  const std::string tool = dir.at("fake-mrc");
  std::ofstream(tool) << "#!/bin/sh\n"
                         "echo \"$*\" >> \"" + dir.at("calls") + "\"\n"
                         "case \"$4\" in *bad*) echo 'not json'; exit 1;; *slow*) sleep 30;; esac\n"
                         "printf '{\"path\": \"/remote/%s\"}\\n' \"$(basename \"$4\")\"\n";
  ::chmod(tool.c_str(), 0755);
  return tool;
}

TEST(Upload, FailedFilesAreLeftOutAndTheRestTypedInOrder) {
  test_support::TempDir dir("mirvo-upload-test");
  const std::string tool = paste_test_tool(dir);
  // The failing path stands in the middle, which shows that the loop goes on after an error. The
  // last argument false leaves the local files alone.
  auto remote = upload_all(tool, "m/t1", {"/tmp/one", "/tmp/bad two", "/tmp/three"}, false);
  EXPECT_EQ(remote, (std::vector<std::string>{"/remote/one", "/remote/three"}));
  EXPECT_EQ(quote_paths(remote), "/remote/one /remote/three ");
  std::ifstream calls(dir.at("calls"));
  std::string first;
  std::getline(calls, first);
  EXPECT_EQ(first, "put --json m/t1 /tmp/one");
}

TEST(Upload, RelativePathsMissingToolsAndHangsFail) {
  test_support::TempDir dir("mirvo-upload-test");
  const std::string tool = paste_test_tool(dir);
  EXPECT_FALSE(upload(tool, "m/t1", "relative"));
  EXPECT_FALSE(upload(dir.at("no-such-tool"), "m/t1", "/tmp/x"));
  // The script would sleep 30 seconds; the limit of 200 ms has to end the wait.
  auto slow = upload(tool, "m/t1", "/tmp/slow", 200);
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error(), "timed out after 200 ms");
}

TEST(Upload, ImageFilesAreDeletedWhateverTheOutcome) {
  test_support::TempDir dir("mirvo-upload-test");
  const std::string tool = paste_test_tool(dir);
  const std::string good = dir.at("good.png"), bad = dir.at("bad.png");
  std::ofstream(good) << "x";
  std::ofstream(bad) << "x";
  EXPECT_EQ(upload_all(tool, "m/t1", {good, bad}, true), (std::vector<std::string>{"/remote/good.png"}));
  EXPECT_NE(::access(good.c_str(), F_OK), 0);
  // The upload of this one failed, and its file is gone all the same.
  EXPECT_NE(::access(bad.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace mirvo_app::terminal
