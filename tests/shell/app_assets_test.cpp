// The application's asset source: relative paths and cache keys, listings with their limits,
// loads with theirs, links and FIFOs, and the once-per-path report of a missing file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "kit/shell/assets/app_assets.h"
#include "tests/shell/temp_tree.h"
#include "tests/support/log_lines.h"

namespace {

namespace assets = rizi_vivuz::assets;

std::string load_text(const assets::AppAssets& a, const std::string& path) {
  auto r = a.load(path);
  if (!r) return "error: " + r.error().detail();
  if (!*r) return "missing";
  return std::string((*r)->begin(), (*r)->end());
}

// A file of `size` bytes without writing them.
void sized_file(const std::string& path, off_t size) {
  std::ofstream(path).close();
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

TEST(AppAssets, RelativePathsAndKeys) {
  const std::pair<const char*, const char*> rows[] = {
      {"img/a.png", "img/a.png"}, {"/img/a.png", "img/a.png"}, {"./img/./a.png", "img/a.png"}, {"img//a.png", "img/a.png"},
      {"img/", "img"},           {"..", nullptr},             {"a/../b", nullptr},            {".", nullptr},
      {"", nullptr},             {"/", nullptr},
  };
  for (const auto& [path, relative] : rows) {
    std::optional<std::string> got = assets::AppAssets::relative_path(path);
    if (relative) {
      EXPECT_EQ(got, std::string(relative)) << path;
    } else {
      EXPECT_FALSE(got) << path;
    }
  }
  EXPECT_EQ(assets::AppAssets::cache_key("/img/a.png"), assets::AppAssets::cache_key("img/./a.png"));
  EXPECT_EQ(assets::AppAssets::cache_key("./img/a.png"), zoda::SharedString("img/a.png"));
  EXPECT_EQ(assets::AppAssets::cache_key("../x.png"), zoda::SharedString("../x.png"));
}

TEST(AppAssets, Loading) {
  shell_test::TempTree outside;
  outside.file("secret.txt", "secret");
  shell_test::TempTree tree;
  tree.folder("img");
  tree.file("img/a.png", "png");
  tree.link("img/out.png", outside.at("secret.txt"));
  tree.link("img/in.png", "a.png");
  assets::AppAssets a(tree.path());
  EXPECT_EQ(load_text(a, "img/a.png"), "png");
  EXPECT_EQ(load_text(a, "/img/./a.png"), "png");
  EXPECT_EQ(load_text(a, "img/in.png"), "png");  // a link that stays inside is followed
  EXPECT_EQ(load_text(a, "../secret.txt"), "error: `../secret.txt` is outside the application directory");
  EXPECT_EQ(load_text(a, "."), "error: `.` is outside the application directory");
  // A link out is refused by the confined open itself, not as "outside".
  EXPECT_EQ(load_text(a, "img/out.png"), "error: `img/out.png` leads outside its granted folder");
  // A FIFO or a folder in a file's place: refused at once.
  ASSERT_EQ(::mkfifo(tree.at("img/pipe").c_str(), 0600), 0);
  EXPECT_EQ(load_text(a, "img/pipe"), "error: asset `img/pipe` is not a regular file");
  EXPECT_EQ(load_text(a, "img"), "error: asset `img` is not a regular file");
  // The limit is inclusive.
  sized_file(tree.at("limit.bin"), assets::load_byte_limit);
  auto at_limit = a.load("limit.bin");
  ASSERT_TRUE(at_limit && *at_limit);
  EXPECT_EQ((*at_limit)->size(), assets::load_byte_limit);
  sized_file(tree.at("over.bin"), assets::load_byte_limit + 1);
  EXPECT_EQ(load_text(a, "over.bin"), "error: asset `over.bin` is 16777217 bytes, over the 16777216-byte limit");
  // A root that cannot be opened has nothing inside it.
  assets::AppAssets gone(tree.at("no-such-folder"));
  EXPECT_EQ(load_text(gone, "a.png"), "error: `a.png` is outside the application directory");
}

TEST(AppAssets, MissingFilesAreReportedOncePerPath) {
  shell_test::TempTree tree;
  assets::AppAssets a(tree.path());
  support_test::LogLines log;
  auto reported = [&](const shell_test::TempTree& in, const std::string& path, const std::string& file) {
    return log.count("asset `" + path + "` was not found at " + in.at(file) +
                     "; asset paths resolve against the application directory, not against the file that asked for "
                     "them");
  };
  EXPECT_EQ(load_text(a, "img/missing.png"), "missing");
  EXPECT_EQ(load_text(a, "img/missing.png"), "missing");
  EXPECT_EQ(load_text(a, "/img/./missing.png"), "missing");  // the same file
  EXPECT_EQ(reported(tree, "img/missing.png", "img/missing.png"), 1u);
  EXPECT_EQ(reported(tree, "/img/./missing.png", "img/missing.png"), 0u);
  // Another application's directory missing the same path is told too.
  shell_test::TempTree other_tree;
  assets::AppAssets other(other_tree.path());
  EXPECT_EQ(load_text(other, "img/missing.png"), "missing");
  EXPECT_EQ(reported(other_tree, "img/missing.png", "img/missing.png"), 1u);
  // After 256 other files it is reported again.
  const std::string file = tree.at("img/missing.png");
  for (int i = 0; i < 256; ++i) EXPECT_TRUE(assets::MissingAssetReports::insert(file + "-other-" + std::to_string(i)));
  EXPECT_TRUE(assets::MissingAssetReports::insert(file));
  EXPECT_FALSE(assets::MissingAssetReports::insert(file));
}

TEST(AppAssets, Listing) {
  shell_test::TempTree tree;
  tree.folder("icons");
  for (const char* name : {"b", ".hidden", "a"}) tree.file(std::string("icons/") + name);
  assets::AppAssets a(tree.path());
  EXPECT_EQ(a.list("icons").value(), (std::vector<std::string>{".hidden", "a", "b"}));
  EXPECT_EQ(a.list("/icons/").value(), (std::vector<std::string>{".hidden", "a", "b"}));
  EXPECT_TRUE(a.list("missing").value().empty());
  EXPECT_TRUE(a.list("../x").value().empty());
  tree.folder("many");
  for (size_t i = 0; i < assets::list_entry_limit; ++i) tree.file("many/" + std::to_string(i), "");
  EXPECT_EQ(a.list("many").value().size(), assets::list_entry_limit);
  tree.file("many/one-more", "");
  auto over = a.list("many");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().detail(), "asset list `many` exceeded its entry limit");
  // Names of 255 bytes: the 4,113th passes the 1 MiB of names.
  tree.folder("long");
  for (int i = 0; i < 4200; ++i) {
    std::string name = std::to_string(i);
    tree.file("long/" + name + std::string(255 - name.size(), 'x'), "");
  }
  EXPECT_EQ(a.list("long").error().detail(), "asset list `long` exceeded its name-byte limit");
}

}  // namespace
