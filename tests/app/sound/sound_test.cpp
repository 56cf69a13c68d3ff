#include "src/sound/sound.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "src/settings/effective.h"
#include "tests/app/log_capture.h"
#include "tests/app/settings/settings_home.h"

namespace sound = mirvo_app::sound;
namespace settings = mirvo_app::settings;
namespace fs = std::filesystem;

namespace {

// A home folder, a private temporary folder, and a PATH that holds only the fake players a test
// writes (plus the system's sh for their scripts).
class Sound : public settings_test::Home {
 protected:
  void SetUp() override {
    Home::SetUp();
    for (const char* name : {"PATH", "TMPDIR", "MIRVO_APP_NO_SOUND"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "tmp");
    ::setenv("PATH", (dir_ / "bin").c_str(), 1);
    ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    ::unsetenv("MIRVO_APP_NO_SOUND");
  }
  void TearDown() override {
    release_players();
    wait_quiet();
    if (gate_ >= 0) ::close(gate_);
    settings::install(settings::Settings{});
    for (auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    Home::TearDown();
  }

  // A player that exits with `status`, noting each file it is given in played.log.
  void player(const std::string& name, int status, const std::string& extra = "") {
    write("bin/" + name, "#!/bin/sh\n" + extra + "for last; do :; done\necho \"$last\" >> " +
                             (dir_ / "played.log").string() + "\nexit " + std::to_string(status) + "\n");
    ::chmod(path("bin/" + name).c_str(), 0755);
  }
  // A player that stays busy until the test lets it go: it waits for a line on a pipe.
  void held_player(const std::string& name) {
    const std::string gate = path("gate");
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    // Held open for reading and writing, so players open it without waiting for a writer.
    gate_ = ::open(gate.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(gate_, 0);
    player(name, 0, "read go < '" + gate + "'\n");
  }
  // Lets every held player, present and to come, go on.
  void release_players() {
    if (gate_ < 0) return;
    const std::string lines(64, '\n');  // more than ever play in one test
    ASSERT_EQ(::write(gate_, lines.data(), lines.size()), ssize_t(lines.size()));
  }
  static void wait_quiet() {
    // Generous: only a player that never ends reaches it (and is stopped after 15 s anyway).
    ASSERT_TRUE(sound::wait_quiet(60'000));
    ASSERT_EQ(sound::playing(), 0);
  }
  std::string played() const { return exists("played.log") ? read("played.log") : ""; }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  int gate_ = -1;
};

TEST_F(Sound, ErrorNamesEveryPlayerTried) {
  player("paplay", 1);
  player("ffplay", 0, "kill -9 $$\n");
  player("mpv", 3);
  auto result = sound::play_file("/x/ding.mp3");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            "no MP3 player worked (paplay: exited with exit status: 1; pw-play: No such file or directory; "
            "ffplay: exited with signal: 9 (SIGKILL); mpg123: No such file or directory; "
            "mpv: exited with exit status: 3)");
  EXPECT_EQ(played(), "/x/ding.mp3\n/x/ding.mp3\n");  // ffplay was killed before it wrote
}

TEST_F(Sound, FirstWorkingPlayerEndsTheSearch) {
  player("paplay", 1);
  player("pw-play", 0);
  player("mpv", 0);
  EXPECT_TRUE(sound::play_file("/x/ding.mp3"));
  EXPECT_EQ(played(), "/x/ding.mp3\n/x/ding.mp3\n");
}

TEST_F(Sound, BuiltInClipsLiveInAPrivateFolder) {
  auto done = sound::bundled("done");
  ASSERT_TRUE(done) << done.error();
  const fs::path folder = dir_ / "tmp" / ("mirvo-app-" + std::to_string(::geteuid()));
  EXPECT_EQ(*done, (folder / ("mirvo-app-" + std::to_string(::getpid()) + "-done.mp3")).string());
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string bytes = read("tmp/" + folder.filename().string() + "/" + fs::path(*done).filename().string());
  EXPECT_EQ(bytes.substr(0, 3), "ID3");
  EXPECT_EQ(bytes, std::string(sound::shipped_clips()[1].bytes));

  auto other = sound::bundled("chime");  // every other name is the blocked clip
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->ends_with("-blocked.mp3"));
  auto before = fs::last_write_time(*done);
  EXPECT_EQ(sound::bundled("done"), done);  // reused, not written again
  EXPECT_EQ(fs::last_write_time(*done), before);
}

TEST_F(Sound, FolderThatIsNotPrivateIsRefused) {
  const std::string folder = "mirvo-app-" + std::to_string(::geteuid());
  fs::create_directories(dir_ / "elsewhere");
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "tmp" / folder);
  auto linked = sound::bundled("done");
  ASSERT_FALSE(linked);
  EXPECT_TRUE(linked.error().starts_with("cannot write " + (dir_ / "tmp" / folder).string() + "/mirvo-app-"));
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));

  fs::remove(dir_ / "tmp" / folder);
  fs::create_directory(dir_ / "tmp" / folder);
  fs::permissions(dir_ / "tmp" / folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  auto open = sound::bundled("done");
  ASSERT_FALSE(open);
  EXPECT_TRUE(open.error().ends_with(": the folder is not private to this user"));
}

TEST_F(Sound, NoSoundMeansNoThread) {
  player("paplay", 0);
  ::setenv("MIRVO_APP_NO_SOUND", "", 1);
  sound::play("done");
  sound::play("chime.mp3");
  EXPECT_EQ(sound::playing(), 0);
  wait_quiet();
  EXPECT_EQ(played(), "");
}

TEST_F(Sound, ChosenAttentionSoundFallsBackToTheBuiltInClip) {
  player("paplay", 0, "[ -f \"$1\" ] || exit 1\n");
  settings::Settings s;
  s.sounds.done = "sounds/ding.mp3";
  settings::install(s);
  write("sounds/ding.mp3", "ding");
  sound::play("done");
  wait_quiet();
  EXPECT_EQ(played(), path("sounds/ding.mp3") + "\n");

  fs::remove(dir_ / "sounds/ding.mp3");
  fs::remove(dir_ / "played.log");
  sound::play("done");
  wait_quiet();
  EXPECT_TRUE(played().ends_with("-done.mp3\n")) << played();
}

TEST_F(Sound, FilesNeverFallBackToAClip) {
  player("paplay", 0, "[ -f \"$1\" ] || exit 1\n");
  sound::play("chime.mp3");
  wait_quiet();
  EXPECT_EQ(played(), "");
  write("chime.mp3", "x");
  sound::play("chime.mp3");
  sound::play("/abs/none.mp3");
  wait_quiet();
  EXPECT_EQ(played(), path("chime.mp3") + "\n");
  EXPECT_EQ(sound::resolve("/abs/x.mp3"), "/abs/x.mp3");
}

TEST_F(Sound, BurstsArePlayedAtMostFourAtATime) {
  held_player("paplay");
  write("chime.mp3", "x");
  for (int i = 0; i < 10; ++i) sound::play("chime.mp3");
  EXPECT_EQ(sound::playing(), sound::max_playing);
  release_players();
  wait_quiet();
  std::string log = played();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), sound::max_playing);
}

// Alerts that find every player busy wait and play next: none of "done" or "blocked" is lost,
// and the same alert waits only once.
TEST_F(Sound, ABurstOfAlertsLosesNoKindOfAlert) {
  held_player("paplay");
  write("sounds/done.mp3", "d");
  write("sounds/blocked.mp3", "b");
  settings::Person person;
  person.sounds.done = "sounds/done.mp3";
  person.sounds.blocked = "sounds/blocked.mp3";
  settings::install(settings::Settings::compose(person, {}, true));
  for (const char* alert : {"done", "done", "done", "done", "blocked", "done", "blocked", "done"}) sound::play(alert);
  EXPECT_EQ(sound::playing(), sound::max_playing);
  release_players();
  wait_quiet();
  const std::string log = played();
  auto times = [&](const std::string& file) {
    size_t n = 0;
    for (size_t at = log.find(path(file)); at != std::string::npos; at = log.find(path(file), at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(times("sounds/blocked.mp3"), 1u) << log;  // the two waiting blocked alerts as one
  EXPECT_EQ(times("sounds/done.mp3"), 5u) << log;     // four at once, then the waiting ones as one
}

TEST_F(Sound, OnlyTheQueueBoundDropsAnAlertAndSaysSo) {
  mirvo_test::LogCapture log;
  held_player("paplay");
  settings::Person person;
  for (size_t i = 0; i < sound::max_playing + sound::max_waiting + 1; ++i) {
    person.sounds.done = "sounds/done-" + std::to_string(i) + ".mp3";  // each a different alert
    write(*person.sounds.done, "d");
    settings::install(settings::Settings::compose(person, {}, true));
    sound::play("done");
  }
  EXPECT_EQ(sound::playing(), sound::max_playing);
  release_players();
  wait_quiet();
  const std::string played_log = played();
  EXPECT_EQ(std::count(played_log.begin(), played_log.end(), '\n'), sound::max_playing + sound::max_waiting);
  EXPECT_EQ(log.count("sound done dropped: 4 playing and 8 waiting"), 1u);
}

}  // namespace
