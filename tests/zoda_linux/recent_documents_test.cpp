// Recently used documents in the desktop's XBEL file: added as the newest bookmark, replaced
// atomically, other applications' bookmarks kept, a file that is not XBEL left alone.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/zoda_linux/servers.h"
#include "zoda_linux/platform.h"
#include "zoda_linux/x11/recent_documents.h"
#include "zoda_test/app.h"

namespace zoda_linux_recent_documents_test {

namespace recent = zoda_linux::x11::recent_documents;

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// search in the caller.
std::string read_all(const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Names beginning with a dot are left out, which also drops "." and "..". A folder that cannot be
// opened gives an empty list, and the order is whatever `readdir` yields.
std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(dir);
  }
  return names;
}

// Owns a fresh directory under /tmp and deletes the whole tree when it goes out of scope, so it
// must be declared before anything that still uses the path.
class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/zoda-recent-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TempFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(RecentDocuments, EachDocumentIsOneBookmarkTheNewestLast) {
  // Empty input starts a new document instead of being refused. The time is passed in, which lets
  // the test tell the bookmarks apart by date.
  std::optional<std::string> one = recent::with_document("", "/home/me/a b.txt", "mirvo", "2026-01-01T00:00:00Z");
  ASSERT_TRUE(one);
  EXPECT_NE(one->find("<bookmark href=\"file:///home/me/a%20b.txt\" added=\"2026-01-01T00:00:00Z\""), std::string::npos);
  // The command's single quotes are written as `&apos;` inside the attribute.
  EXPECT_NE(one->find("name=\"mirvo\" exec=\"&apos;mirvo %u&apos;\""), std::string::npos);
  // These characters would break the XML if written raw; in the URI they appear as %3C, %3E and
  // %26.
  std::optional<std::string> two = recent::with_document(*one, "/tmp/<x>&y", "mirvo", "2026-01-02T00:00:00Z");
  ASSERT_TRUE(two);
  std::optional<std::string> again = recent::with_document(*two, "/home/me/a b.txt", "mirvo", "2026-01-03T00:00:00Z");
  ASSERT_TRUE(again);
  // Three additions of two distinct paths leave two bookmarks. The repeated one moves behind
  // /tmp's, and its first date, 2026-01-01, is gone from the text altogether.
  EXPECT_EQ(count(*again, "<bookmark href="), 2u);
  EXPECT_EQ(count(*again, "</bookmark>"), 2u);
  EXPECT_LT(again->find("file:///tmp/%3Cx%3E%26y"), again->find("file:///home/me/a%20b.txt"));
  EXPECT_EQ(again->find("2026-01-01"), std::string::npos);
  EXPECT_TRUE(again->ends_with("</xbel>\n"));
  // Not a bookmark file: nothing.
  EXPECT_EQ(recent::with_document("hello", "/a", "mirvo", "t"), std::nullopt);
  // The opening tag alone is not enough: without the closing tag there is no place to insert a
  // bookmark, and the text is refused.
  EXPECT_EQ(recent::with_document("<xbel version=\"1.0\">", "/a", "mirvo", "t"), std::nullopt);
}

TEST(RecentDocuments, AddingReplacesTheFileAndKeepsOtherApplicationsEntries) {
  TempFolder folder;
  std::string file = folder.path() + "/share/recently-used.xbel";
  // The "share" folder does not exist yet, so this first call has to create it as well as the
  // file.
  ASSERT_TRUE(recent::add(file, "/doc/one", "other-app"));
  ASSERT_TRUE(recent::add(file, "/doc/two", "mirvo"));
  std::string text = read_all(file);
  EXPECT_NE(text.find("file:///doc/one"), std::string::npos);
  EXPECT_NE(text.find("name=\"other-app\""), std::string::npos);
  EXPECT_NE(text.find("file:///doc/two"), std::string::npos);
  EXPECT_EQ(entries(folder.path() + "/share"), std::vector<std::string>{"recently-used.xbel"});  // no temporary left

  EXPECT_FALSE(recent::add(file, "relative/path", "mirvo"));
  // The temporary stream closes at the end of this statement, so the text is on disk before `add`
  // reads it.
  std::ofstream(file) << "not xml";
  zoda::Result<void> refused = recent::add(file, "/doc/three", "mirvo");
  EXPECT_FALSE(refused);
  EXPECT_EQ(read_all(file), "not xml");
}

TEST(RecentDocuments, ThePlatformWritesUnderXdgDataHome) {
  zoda_test::UiThreadScope ui_thread;
  TempFolder folder;
  // Set before the platform is built and, being declared earlier, restored only after the platform
  // is destroyed.
  zoda_linux_test::EnvScope data("XDG_DATA_HOME", folder.path() + "/data");
  zoda_linux::PlatformOptions options;
  options.headless = true;
  options.system_bus = false;
  zoda_linux::LinuxPlatform platform(std::move(options));
  platform.add_recent_document("/srv/notes.md");
  // Read with no wait in between, so the test depends on the file being complete when
  // `add_recent_document` returns.
  EXPECT_NE(read_all(folder.path() + "/data/recently-used.xbel").find("file:///srv/notes.md"), std::string::npos);
}

}  // namespace zoda_linux_recent_documents_test
