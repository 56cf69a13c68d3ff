// A first start in a home folder on a real file system of 1 MiB, too small for the shipped files:
// nothing is cut, the full disk is named, and a start once there is room completes the home. The
// file system is a tmpfs mounted in a mount namespace of a child process's own (as root, or as
// the root of a user namespace where the system lets anyone make one); where neither can be had,
// the test says so and is skipped. The fault seam of the writer covers the same everywhere
// (workspace_test.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "src/keys/keys.h"
#include "src/mods/home_files.h"
#include "src/mods/install.h"
#include "src/mods/layouts.h"
#include "src/mods/workspace.h"
#include "src/persist/persist.h"
#include "src/settings/person.h"
#include "src/window/window.h"
#include "tests/app/temp_dir.h"

namespace mods = mirvo_app::mods;
namespace persist = mirvo_app::persist;
namespace fs = std::filesystem;

namespace {

// The child's exit status when no namespace of its own can be had here.
constexpr int small_home_unavailable = 77;

bool small_home_write(const char* path, std::string_view text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// A private mount namespace for this (single-threaded, forked) process; the reason when none.
std::string small_home_namespace() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (uid == 0) {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace: ") + std::strerror(errno);
  } else {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("no user namespace: ") + std::strerror(errno);
    if (!small_home_write("/proc/self/setgroups", "deny") ||
        !small_home_write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !small_home_write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return std::string("cannot map the user: ") + std::strerror(errno);
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("cannot keep mounts private: ") + std::strerror(errno);
  return {};
}

std::string small_home_read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The files of a start whose bytes are known, by their path in the home folder.
std::map<std::string, std::string> small_home_expected() {
  std::map<std::string, std::string> files;
  for (const mods::ShippedFile& file : mods::shipped_mods()) files["mods/" + std::string(file.path)] = file.bytes;
  for (const mods::ShippedFile& file : mods::shipped_frame()) files["frame/" + std::string(file.path)] = file.bytes;
  files["AGENTS.md"] = mods::agents_manual(mods::manual_body(""));
  files["mirvo.d.ts"] = mods::mirvo_declarations();
  files["keys.json"] = mirvo_app::keys::default_text();
  for (std::string_view name : mirvo_app::window::shipped_layout_names)
    files["layouts/" + std::string(name) + ".json"] = mirvo_app::window::shipped_layout_text(name);
  return files;
}

// What a start writes into the home folder before and as its window opens. The workspace's
// answer.
std::expected<void, persist::IoError> small_home_start(const std::string& home) {
  persist::forget_no_room();  // a start is a process of its own
  (void)mirvo_app::settings::load_person();
  auto workspace = mods::write_workspace(mods::manual_body(""));
  (void)mirvo_app::keys::load();
  std::vector<mods::ShippedLayout> layouts;
  for (std::string_view name : mirvo_app::window::shipped_layout_names)
    layouts.push_back({name, mirvo_app::window::shipped_layout_text(name)});
  (void)mods::sync_layouts(home, layouts);
  return workspace;
}

// Every file of the home folder is whole: as shipped where its bytes are known, a settings file
// that loads, an install record whose every mod is on disk as recorded; nothing temporary is
// left. The files missing, by path; the faults found go to standard error.
std::vector<std::string> small_home_check(const std::string& home, bool& ok) {
  auto fail = [&](const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    ok = false;
  };
  std::map<std::string, std::string> expected = small_home_expected();
  std::error_code ec;
  for (fs::recursive_directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const std::string relative = fs::relative(it->path(), home).string();
    const std::string bytes = small_home_read(it->path());
    if (relative.find(".tmp.") != std::string::npos) fail("left behind: " + relative);
    if (relative.find("-edited") != std::string::npos) fail("set aside: " + relative);
    if (auto known = expected.find(relative); known != expected.end()) {
      if (bytes != known->second)
        fail("cut: " + relative + " holds " + std::to_string(bytes.size()) + " of " +
             std::to_string(known->second.size()) + " bytes");
      expected.erase(known);
    } else if (relative == "installed.json") {
      const mods::InstallRecords records = mods::parse_install_records(bytes);
      if (records.empty()) fail("installed.json unreadable: " + bytes);
      for (const auto& [name, record] : records)
        if (!name.starts_with("layout:") && !mods::as_shipped(home + "/mods/" + name, record))
          fail("recorded but not on disk as recorded: " + name);
    } else if (relative == "settings.json") {
      if (!mirvo_app::settings::load_person()) fail("settings.json does not load: " + bytes);
    }
  }
  if (ec) fail("cannot walk the home folder: " + ec.message());
  std::vector<std::string> missing;
  for (const auto& [path, bytes] : expected) missing.push_back(path);
  return missing;
}

// The child: the two starts, each checked. 0 when every check held.
int small_home_child(const std::string& home) {
  if (std::string why = small_home_namespace(); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return small_home_unavailable;
  }
  if (::mount("tmpfs", home.c_str(), "tmpfs", 0, "size=1m") != 0) {
    std::fprintf(stderr, "cannot mount a tmpfs: %s\n", std::strerror(errno));
    return small_home_unavailable;
  }
  ::setenv("MIRVO_APP_HOME", home.c_str(), 1);
  bool ok = true;
  auto fail = [&](const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    ok = false;
  };

  // The first start: the shipped mods alone are larger than the disk.
  auto first = small_home_start(home);
  const std::optional<std::string> full = mods::home_full(home);
  if (!full || !full->starts_with("the home folder is full: ") || !full->ends_with(" files not written"))
    fail("the full disk is not named: " + full.value_or("(nothing)"));
  if (first || !first.error().message.starts_with("the home folder is full: "))
    fail("the workspace's answer: " + (first ? std::string("ok") : first.error().message));
  if (small_home_check(home, ok).empty()) fail("the disk was not full");
  if (!mods::take_sync_notes().empty()) fail("copies set aside on the first start");

  // The second start, with room.
  if (::mount("tmpfs", home.c_str(), "tmpfs", MS_REMOUNT, "size=64m") != 0) {
    fail(std::string("cannot make room: ") + std::strerror(errno));
    return 1;
  }
  if (auto second = small_home_start(home); !second) fail("the second start: " + second.error().message);
  if (auto still = mods::home_full(home)) fail("after the second start: " + *still);
  for (const std::string& path : small_home_check(home, ok)) fail("missing after the second start: " + path);
  std::set<std::string> wanted;
  for (const mods::ShippedFile& file : mods::shipped_mods()) wanted.emplace(file.path.substr(0, file.path.find('/')));
  for (std::string_view name : mirvo_app::window::shipped_layout_names) wanted.insert("layout:" + std::string(name));
  std::set<std::string> recorded;
  for (const auto& [name, record] : mods::read_install_records(home + "/installed.json")) recorded.insert(name);
  if (recorded != wanted) fail("installed.json records " + std::to_string(recorded.size()) + " of " +
                               std::to_string(wanted.size()) + " mods and layouts");
  if (!mods::take_sync_notes().empty()) fail("copies set aside on the second start");
  if (!mirvo_app::keys::load()) fail("keys.json does not load");
  return ok ? 0 : 1;
}

}  // namespace

TEST(SmallHome, AFirstStartOnAFullDiskCutsNothingAndNamesItAndAStartWithRoomCompletesTheHome) {
  mirvo_app::test_support::TempDir home{"mirvo-small-home"};
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(out[1], STDERR_FILENO);
    ::_exit(small_home_child(home.path().string()));
  }
  ::close(out[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    said.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status) << "\n" << said;
  if (WEXITSTATUS(status) == small_home_unavailable)
    GTEST_SKIP() << "no file system of 1 MiB can be mounted here: " << said;
  EXPECT_EQ(WEXITSTATUS(status), 0) << said;
}
