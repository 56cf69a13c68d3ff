#include "src/sound/sound.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "src/settings/effective.h"
#include "src/settings/files.h"
#include "support/channel.h"
#include "support/error.h"
#include "support/log.h"
#include "support/process.h"

namespace mirvo_app::sound {

namespace {

constexpr std::string_view sound_target = "mirvo_app::sound";

struct SoundPlayer {
  std::string_view program;
  std::vector<std::string_view> arguments;  // before the file path
};

// Tried in this order; each is a Debian package's command-line player.
const SoundPlayer sound_players[] = {
    {"paplay", {}},
    {"pw-play", {}},
    {"ffplay", {"-nodisp", "-autoexit", "-loglevel", "quiet"}},
    {"mpg123", {"-q"}},
    {"mpv", {"--no-video", "--really-quiet"}},
};

constexpr int64_t sound_limit_ns = 15'000'000'000;

struct SoundRequest {
  std::string name;
  std::optional<std::string> first;  // a file to try before anything else
  bool attention = false;            // "done" or "blocked": falls back to the built-in clip
  friend bool operator==(const SoundRequest&, const SoundRequest&) = default;
};

// At most max_playing threads play at once. Attention sounds that find them all busy wait here
// and are played by the next thread that finishes; an alert never silently goes missing.
struct SoundQueue {
  std::mutex mutex;
  int playing = 0;
  std::deque<SoundRequest> waiting;
  std::condition_variable quiet;  // notified when the last player thread is done

  // With the mutex held: one player thread fewer.
  void finished() {
    if (--playing == 0) quiet.notify_all();
  }
};

SoundQueue& sound_queue() {
  static SoundQueue* queue = new SoundQueue;  // player threads may outlive static destruction
  return *queue;
}
std::mutex sound_clip_mutex;

std::string sound_os_error(int code) { return support::Error::os(code).message(); }

// How the system words an exit status: "exit status: 1", "signal: 9 (SIGKILL)".
std::string sound_status_text(int status) {
  if (WIFEXITED(status)) return fmt::format("exit status: {}", WEXITSTATUS(status));
  int sig = WTERMSIG(status);
  const char* abbrev = ::sigabbrev_np(sig);
  return abbrev ? fmt::format("signal: {} (SIG{})", sig, abbrev) : fmt::format("signal: {}", sig);
}

// Runs one player on the file; nothing on success, else the reason.
std::optional<std::string> sound_try(const SoundPlayer& player, const std::string& path) {
  std::vector<std::string> argv;
  argv.emplace_back(player.program);
  argv.insert(argv.end(), player.arguments.begin(), player.arguments.end());
  argv.push_back(path);
  using support::process::Stdio;
  auto started = support::process::spawn(argv, {.in = Stdio::Null, .out = Stdio::Null, .err = Stdio::Null});
  if (!started) return started.error().message();
  const pid_t pid = started->pid;
  // Asleep until the player ends or its time is up.
  auto ended = support::process::wait_for(pid, sound_limit_ns / 1'000'000);
  if (!ended) return ended.error().message();
  if (!*ended) {
    support::process::kill_and_reap(pid);
    return std::string("took too long");
  }
  if ((*ended)->success()) return std::nullopt;
  return "exited with " + sound_status_text((*ended)->status);
}

void sound_run(const SoundRequest& request) {
  if (request.first) {
    auto played = play_file(*request.first);
    if (played) return;
    MIRVO_WARN(sound_target, "sound {}: {}", *request.first, played.error());
  }
  if (!request.attention) return;
  auto clip = bundled(request.name);
  if (!clip) {
    MIRVO_WARN(sound_target, "sound {}: {}", request.name, clip.error());
    return;
  }
  if (auto played = play_file(*clip); !played) MIRVO_WARN(sound_target, "sound {}: {}", request.name, played.error());
}

// The folder for the built-in clips: private to this user, never reached through a link, so no
// one else can put another file in the place a player is about to open.
std::expected<int, std::string> sound_private_folder(std::string& folder) {
  const char* tmp = std::getenv("TMPDIR");
  folder = fmt::format("{}/mirvo-app-{}", tmp && *tmp ? tmp : "/tmp", ::geteuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(sound_os_error(errno));
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(sound_os_error(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    ::close(fd);
    return std::unexpected(std::string("the folder is not private to this user"));
  }
  return fd;
}

}  // namespace

int playing() {
  SoundQueue& queue = sound_queue();
  std::lock_guard lock(queue.mutex);
  return queue.playing;
}

bool wait_quiet(int64_t timeout_ms) {
  SoundQueue& queue = sound_queue();
  std::unique_lock lock(queue.mutex);
  return queue.quiet.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return queue.playing == 0; });
}

std::string resolve(std::string_view path) {
  if (path.starts_with('/')) return std::string(path);
  return settings::home_path(path);
}

std::expected<std::string, std::string> bundled(std::string_view name) {
  const std::string_view clip_name = name == "done" ? "done" : "blocked";
  std::string_view bytes;
  for (const ShippedFile& f : shipped_clips())
    if (f.name.substr(0, f.name.find('.')) == clip_name) bytes = f.bytes;
  std::string folder;
  auto dir = sound_private_folder(folder);
  const std::string file = fmt::format("mirvo-app-{}-{}.mp3", ::getpid(), clip_name);
  const std::string path = folder + "/" + file;
  if (!dir) return std::unexpected(fmt::format("cannot write {}: {}", path, dir.error()));

  std::lock_guard lock(sound_clip_mutex);
  struct stat st {};
  std::optional<std::string> error;
  if (::fstatat(*dir, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
      static_cast<size_t>(st.st_size) == bytes.size()) {
    ::close(*dir);
    return path;  // written earlier by this process
  }
  ::unlinkat(*dir, file.c_str(), 0);  // a broken earlier write
  int fd = ::openat(*dir, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) error = sound_os_error(errno);
  for (size_t done = 0; fd >= 0 && !error && done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = sound_os_error(errno);
    else done += static_cast<size_t>(n);
  }
  if (fd >= 0) ::close(fd);
  if (error) ::unlinkat(*dir, file.c_str(), 0);
  ::close(*dir);
  if (error) return std::unexpected(fmt::format("cannot write {}: {}", path, *error));
  return path;
}

std::expected<void, std::string> play_file(const std::string& path) {
  std::string tried;
  for (const SoundPlayer& player : sound_players) {
    std::optional<std::string> reason = sound_try(player, path);
    if (!reason) return {};
    if (!tried.empty()) tried += "; ";
    tried += fmt::format("{}: {}", player.program, *reason);
  }
  return std::unexpected(fmt::format("no MP3 player worked ({})", tried));
}

void play(std::string_view name) {
  if (std::getenv("MIRVO_APP_NO_SOUND")) return;
  SoundRequest request{std::string(name), std::nullopt, false};
  if (name == "done" || name == "blocked") {
    const settings::Sounds& sounds = settings::get()->sounds;
    const std::optional<std::string>& chosen = name == "done" ? sounds.done : sounds.blocked;
    if (chosen && !chosen->empty()) request.first = resolve(*chosen);
    request.attention = true;
  } else {
    request.first = resolve(name);
  }
  SoundQueue& queue = sound_queue();
  {
    std::lock_guard lock(queue.mutex);
    if (queue.playing >= max_playing) {
      // A burst of agents finishing is not played over itself without end: other sounds are
      // dropped, alerts wait, and the same alert waits only once.
      if (!request.attention) {
        MIRVO_DEBUG(sound_target, "sound {} dropped: {} already playing", name, max_playing);
      } else if (std::find(queue.waiting.begin(), queue.waiting.end(), request) != queue.waiting.end()) {
        MIRVO_DEBUG(sound_target, "sound {} already waiting", name);
      } else if (queue.waiting.size() >= max_waiting) {
        MIRVO_WARN(sound_target, "sound {} dropped: {} playing and {} waiting", name, max_playing, max_waiting);
      } else {
        queue.waiting.push_back(std::move(request));
      }
      return;
    }
    ++queue.playing;
  }
  try {
    std::thread([request = std::move(request)]() mutable {
      SoundQueue& queue = sound_queue();
      for (;;) {
        sound_run(request);
        std::lock_guard lock(queue.mutex);
        if (queue.waiting.empty()) {
          queue.finished();
          return;
        }
        request = std::move(queue.waiting.front());
        queue.waiting.pop_front();
      }
    }).detach();
  } catch (const std::system_error& e) {
    std::lock_guard lock(queue.mutex);
    queue.finished();
    MIRVO_WARN(sound_target, "sound {}: cannot start a thread: {}", name, e.what());
  }
}

}  // namespace mirvo_app::sound
