// The server's log: kept to a size while it runs, and warnings that repeat written once.
#include "core/log_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/log.h"
#include "tests/app/temp_dir.h"

namespace {

namespace logging = support::log;

// Reads the whole file as it stands; one that cannot be opened gives an empty string, so a missing
// log fails the searches below instead of throwing.
std::string log_read(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CoreLogFile, StartsAfreshPastItsSizeKeepingTheOldOne) {
  mirvo_app::test_support::TempDir dir("log");
  const std::string path = dir.at("core.log");
  // Kept so that the test process gets its own standard error back; the log takes a file over only
  // while descriptor 2 is that file.
  const int saved = ::dup(STDERR_FILENO);
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, STDERR_FILENO);
  ::close(file);
  {
    // The inner scope ends the log while standard error is still the file, before the descriptor
    // is put back.
    mirvo_core::LogFile log;
    log.install(path, 100);
    for (int i = 0; i < 5; ++i) log.write("line " + std::to_string(i) + " " + std::string(40, 'x'));
  }
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  // Lines of 48 bytes: the third passed 100, and the file started afresh after it.
  const std::string old = log_read(path + ".old");
  EXPECT_EQ(old.find("line 0"), 0u);
  EXPECT_NE(old.find("line 2"), std::string::npos);
  EXPECT_EQ(log_read(path).find("line 3"), 0u);
  EXPECT_NE(log_read(path).find("line 4"), std::string::npos);
}

TEST(CoreLogFile, OnlyAFileThatIsStandardErrorIsTakenOver) {
  mirvo_app::test_support::TempDir dir("log");
  const std::string path = dir.at("core.log");
  std::ofstream(path) << "";
  mirvo_core::LogFile log;
  log.install(path, 10);  // standard error is not this file: nothing changes
  log.write("a line longer than ten bytes");  // (goes to standard error)
  EXPECT_EQ(log_read(path), "");
  EXPECT_FALSE(std::filesystem::exists(path + ".old"));
}

// Collects log lines while it lives. The sink holds this object's address, so it must stay where
// it was built.
struct LogCapture {
  std::vector<std::string> lines;
  LogCapture() {
    logging::set_sink([](void* self, logging::Level, std::string_view line) {
      static_cast<LogCapture*>(self)->lines.emplace_back(line);
    }, this);
    logging::set_filter(logging::Filter::parse("warn"));
  }
  ~LogCapture() {
    // The sink goes first, before `lines` is destroyed; then the filter is set from the
    // environment again.
    logging::set_sink(nullptr, nullptr);
    logging::init_from_env();
  }
};

TEST(CoreLogFile, ARepeatingWarningIsWrittenOnceWithItsCount) {
  LogCapture captured;
  mirvo_core::RepeatedWarnings warnings;
  // The first call is written and the other 999 are only counted, under the key "input t1".
  for (int i = 0; i < 1000; ++i) warnings.warn("mirvo_core::terminal", "input t1", "terminal t1 does not read its input");
  warnings.warn("mirvo_core::terminal", "input t2", "terminal t2 does not read its input");
  ASSERT_EQ(captured.lines.size(), 2u);
  EXPECT_NE(captured.lines[0].find("terminal t1 does not read its input"), std::string::npos);
  warnings.clear("input t1");
  ASSERT_EQ(captured.lines.size(), 3u);
  EXPECT_NE(captured.lines[2].find("(and 999 more time(s) since)"), std::string::npos) << captured.lines[2];
  warnings.clear("input t2");  // it did not repeat: nothing more
  EXPECT_EQ(captured.lines.size(), 3u);
  warnings.warn("mirvo_core::terminal", "input t1", "terminal t1 does not read its input");  // a new episode
  EXPECT_EQ(captured.lines.size(), 4u);
}

}  // namespace
