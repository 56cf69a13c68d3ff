#include "src/files/text_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>

#include "tests/app/temp_dir.h"

namespace {

namespace files = mirvo_app::files;

void text_cache_write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

// Gives the file a modification time of its own, as a later write in another tick of the file
// system's clock would.
void text_cache_touch(const std::string& path, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Step by step on one file: what is read, and whether the disk was read for it.
TEST(TextCache, ReadsAFileAgainOnlyWhenItChanged) {
  mirvo_app::test_support::TempDir home("text-cache");
  const std::string path = home.at("settings.error");
  files::TextCache cache(/*settle_ns=*/0);
  struct Step {
    const char* what;
    std::function<void()> change;
    std::optional<std::string> text;
    bool read_from_disk;
  };
  const Step steps[] = {
      {"missing", [] {}, std::nullopt, false},
      {"written", [&] { text_cache_write(path, "bad\n"); }, "bad\n", true},
      {"unchanged", [] {}, "bad\n", false},
      {"the same size written in place", [&] {
         text_cache_write(path, "odd\n");
         text_cache_touch(path, 1'000'000);
       }, "odd\n", true},
      {"replaced by another file", [&] {
         text_cache_write(path + ".new", "new text\n");
         std::filesystem::rename(path + ".new", path);
       }, "new text\n", true},
      {"unchanged again", [] {}, "new text\n", false},
      {"removed", [&] { std::filesystem::remove(path); }, std::nullopt, false},
      {"a folder in its place", [&] { std::filesystem::create_directory(path); }, std::nullopt, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    const uint64_t reads = cache.reads();
    EXPECT_EQ(cache.read(path), step.text);
    EXPECT_EQ(cache.reads() - reads, step.read_from_disk ? 1u : 0u);
  }
}

// A file written a moment ago may be written again within the same tick of the file system's
// clock, leaving the same times: it is read every time until its times are old enough.
TEST(TextCache, AFileChangedJustNowIsReadEveryTime) {
  mirvo_app::test_support::TempDir home("text-cache");
  const std::string path = home.at("keys.error");
  text_cache_write(path, "one\n");
  files::TextCache cache;
  EXPECT_EQ(cache.read(path), "one\n");
  text_cache_write(path, "two\n");
  EXPECT_EQ(cache.read(path), "two\n");
  EXPECT_EQ(cache.reads(), 2u);
}

}  // namespace
