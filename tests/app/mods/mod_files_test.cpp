// Text files for scripts: bounded reading that never waits on a pipe, and writing that keeps a
// change made elsewhere, replaces files whole, follows links and keeps permission bits.
#include "src/mod_files/mod_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/app/temp_dir.h"

namespace mod_files = mirvo_app::mod_files;
namespace fs = std::filesystem;

namespace {

// Compared as a whole with the error of a refused write, so any change of wording in the module
// must be made here too.
constexpr std::string_view files_outside = "The file changed outside Mirvo. Reload before saving; your draft is still here.";

class ModFiles : public ::testing::Test {
 protected:
  std::string at(const std::string& relative) const { return dir.at(relative); }
  // Makes the parent folders first, so a nested name such as "real/target.txt" works. The stream
  // is a temporary that closes at the end of its statement, so the bytes are written out before
  // the test goes on.
  void put(const std::string& relative, std::string_view text) const {
    fs::create_directories(fs::path(at(relative)).parent_path());
    std::ofstream(at(relative), std::ios::binary) << text;
  }
  // A missing file gives an empty string, the same as an empty file, so tests that care about
  // absence ask fs::exists instead.
  std::string text(const std::string& relative) const {
    std::ifstream in(at(relative), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Temporary files left in the folder.
  std::vector<std::string> leftovers(const std::string& folder) const {
    std::vector<std::string> out;
    // Looks at the folder's direct entries without going deeper, which is why the tests ask about
    // each folder they wrote to.
    for (const auto& entry : fs::directory_iterator(at(folder)))
      if (entry.path().filename().string().starts_with(".mirvo-app-write-")) out.push_back(entry.path().string());
    return out;
  }
  mirvo_app::test_support::TempDir dir{"mirvo-mod-files"};
};

}  // namespace

TEST_F(ModFiles, ReadingIsBoundedAndRefusesWhatIsNoFile) {
  using Read = std::expected<std::optional<std::string>, std::string>;
  put("ok.txt", "text");
  // This file and the next sit on both sides of the limit: max_text bytes must be read whole, one
  // byte more must be refused.
  put("exact.txt", std::string(mod_files::max_text, 'a'));
  put("big.txt", std::string(mod_files::max_text + 1, 'a'));
  // The byte 0xff can't occur in UTF-8, so this file breaks after its first letter.
  put("bad.txt", "a\xff");
  fs::create_directories(at("folder"));
  // Nothing opens this pipe for writing, so an ordinary blocking open for reading would hang the
  // test here.
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  EXPECT_EQ(mod_files::read(at("ok.txt")), Read(std::optional<std::string>("text")));
  EXPECT_EQ(mod_files::read(at("missing.txt")), Read(std::optional<std::string>())) << "absent is no failure";
  EXPECT_EQ(mod_files::read(at("exact.txt"))->value().size(), mod_files::max_text);
  EXPECT_EQ(mod_files::read(at("big.txt")), Read(std::unexpected(std::string("Text file exceeds 1 MiB"))));
  EXPECT_EQ(mod_files::read(at("bad.txt")), Read(std::unexpected(std::string("stream did not contain valid UTF-8"))));
  EXPECT_EQ(mod_files::read(at("folder")), Read(std::unexpected(std::string("Is a directory (os error 21)"))));
  EXPECT_EQ(mod_files::read(at("pipe")), Read(std::unexpected(std::string("not a regular file")))) << "never waits";
}

TEST_F(ModFiles, AWriteGoesOnlyWhereTheFileIsAsTheScriptSawIt) {
  put("a.txt", "seen");
  struct Case {
    const char* file;
    std::optional<std::string> expected;
    bool ok;
  };
  // The cases run in order on the same files. The first two must leave a.txt holding "seen", or
  // the fourth would be refused; nullopt stands for a script that saw no file.
  const Case cases[] = {
      {"a.txt", std::nullopt, false},          // it exists
      {"a.txt", "other", false},               // it changed
      {"new.txt", "something", false},         // it is gone
      {"a.txt", "seen", true},
      {"deep/er/new.txt", std::nullopt, true}, // folders are made
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto written = mod_files::write(at(c.file), "draft", c.expected);
    EXPECT_EQ(written.has_value(), c.ok) << (written ? "" : written.error());
    if (!c.ok) {
      EXPECT_EQ(written.error(), files_outside);
    }
  }
  EXPECT_EQ(text("a.txt"), "draft");
  EXPECT_EQ(text("deep/er/new.txt"), "draft");
  // The size limit holds for writing as well, and the check below shows that a refused write
  // leaves no file behind.
  EXPECT_FALSE(mod_files::write(at("big.txt"), std::string(mod_files::max_text + 1, 'a'), std::nullopt));
  EXPECT_FALSE(fs::exists(at("big.txt")));
  EXPECT_EQ(mod_files::write("", "x", std::nullopt), std::unexpected(std::string("File needs a parent directory")));
  EXPECT_TRUE(leftovers("").empty());
  EXPECT_TRUE(leftovers("deep/er").empty());
}

TEST_F(ModFiles, TwoWritesFromTheSameTextOnlyTheFirstLands) {
  put("shared.txt", "v1");
  // Both writes claim to have seen "v1". The first turns the file into "from one", so the second's
  // expected text no longer matches and its draft is refused.
  EXPECT_TRUE(mod_files::write(at("shared.txt"), "from one", std::string("v1")));
  EXPECT_EQ(mod_files::write(at("shared.txt"), "from two", std::string("v1")).error(), files_outside);
  EXPECT_EQ(text("shared.txt"), "from one");
}

TEST_F(ModFiles, AReplacementKeepsPermissionBitsAndTheLink) {
  put("real/target.txt", "old");
  ::chmod(at("real/target.txt").c_str(), 0640);
  fs::create_symlink(at("real/target.txt"), at("link.txt"));
  ASSERT_TRUE(mod_files::write(at("link.txt"), "new", std::string("old")));
  // Renaming a new file over the link's own path would turn link.txt into an ordinary file and
  // leave the target old; this check and the next rule that out.
  EXPECT_TRUE(fs::is_symlink(at("link.txt")));
  EXPECT_EQ(text("real/target.txt"), "new");
  struct stat st{};
  ASSERT_EQ(::stat(at("real/target.txt").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries. 0640 is not what a new file
  // commonly gets, so it has to be carried over from the old one.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(leftovers("real").empty());
  EXPECT_TRUE(leftovers("").empty());
}

TEST_F(ModFiles, ANewFileNeverReplacesOneThatAppeared) {
  // A dangling link is a name taken: the new file is not put through it.
  fs::create_symlink(at("nowhere.txt"), at("taken.txt"));
  // Following taken.txt ends at a missing target, so it could pass for an absent file. The refusal
  // is the system's "File exists", not the text for an outside change.
  auto written = mod_files::write(at("taken.txt"), "x", std::nullopt);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "File exists (os error 17)");
  // Would be true if the write had gone through the link and made its target.
  EXPECT_FALSE(fs::exists(at("nowhere.txt")));
  EXPECT_TRUE(leftovers("").empty());
}
