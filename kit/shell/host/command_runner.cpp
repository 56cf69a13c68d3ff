#include "kit/shell/host/command_runner.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "kit/shell/clock.h"
#include "support/channel.h"
#include "support/process.h"
#include "support/text.h"

namespace rizi_vivuz::process {

namespace {

constexpr size_t read_chunk = 8'192;
constexpr int64_t poll_period_ns = 5'000'000;

// Which stream passed its limit first: 0 none, 1 stdout, 2 stderr.
using Exceeded = std::atomic<uint8_t>;

// A reader's one message: the collected bytes, or why it stopped.
using StreamMessage = std::expected<std::string, std::string>;

std::string os_error(int code) { return std::strerror(code); }

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

struct ReaderWork {
  int fd = -1;
  uint64_t limit = 0;
  uint8_t code = 0;  // this stream's mark in the exceeded state
  std::shared_ptr<Exceeded> exceeded;
  support::Sender<StreamMessage> sender;

  ReaderWork() = default;
  ReaderWork(ReaderWork&& other) noexcept
      : fd(std::exchange(other.fd, -1)),
        limit(other.limit),
        code(other.code),
        exceeded(std::move(other.exceeded)),
        sender(std::move(other.sender)) {}
  ReaderWork& operator=(ReaderWork&&) = delete;
  ~ReaderWork() { close_fd(fd); }
};

namespace {

// The body of a reader thread: the pipe read to its end or to its limit, then one message.
void read_stream(ReaderWork& work) {
  std::string collected;
  char chunk[read_chunk];
  for (;;) {
    const ssize_t n = ::read(work.fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      work.sender.send(std::unexpected(os_error(errno)));
      break;
    }
    if (n == 0) {
      work.sender.send(std::move(collected));
      break;
    }
    // collected never passes the limit, so the subtraction cannot wrap.
    if (static_cast<uint64_t>(n) > work.limit - collected.size()) {
      uint8_t none = 0;
      work.exceeded->compare_exchange_strong(none, work.code, std::memory_order_acq_rel);
      work.sender.send(std::unexpected("exceeded " + std::to_string(work.limit) + " bytes"));
      break;
    }
    collected.append(chunk, static_cast<size_t>(n));
  }
  close_fd(work.fd);
  work.sender.reset();
}

// One stream's outcome as the polling loop sees it.
struct StreamSlot {
  const char* name;
  support::Receiver<StreamMessage> receiver;
  std::optional<StreamMessage> value;  // bytes, or the error text to fail with
};

std::optional<std::string> receive_stream(StreamSlot& slot) {
  if (slot.value) return std::nullopt;
  if (auto message = slot.receiver.try_recv()) {
    if (message->has_value())
      slot.value = std::move(*message);
    else
      slot.value = std::unexpected(std::string("child ") + slot.name + " " + message->error());
    return std::nullopt;
  }
  if (slot.receiver.closed()) return std::string("reading child ") + slot.name + " stopped unexpectedly";
  return std::nullopt;
}

// SIGKILL to the child's group, then to the child. The child is not reaped yet (exits are
// observed without reaping), so its id cannot have passed to another process.
void kill_process_tree(pid_t child) {
  ::kill(-child, SIGKILL);
  ::kill(child, SIGKILL);
}

void reap(pid_t child) {
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// The first PATH entry holding `command` as a regular file with an execute bit.
std::expected<std::string, support::Error> find_on_path(std::string_view command) {
  const std::string quoted = "running `" + std::string(command) + "` failed: ";
  const char* path = std::getenv("PATH");
  if (!path) return std::unexpected(support::Error(quoted + "the host PATH environment variable is not set"));
  std::string_view entries(path);
  for (;;) {
    const size_t colon = entries.find(':');
    const std::string_view entry = entries.substr(0, colon);
    // An empty entry is the working folder.
    std::string candidate(entry.empty() ? std::string_view(".") : entry);
    if (candidate.back() != '/') candidate += '/';
    candidate += command;
    struct stat info;
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
      return candidate;
    if (colon == std::string_view::npos) break;
    entries.remove_prefix(colon + 1);
  }
  return std::unexpected(support::Error(quoted + "executable was not found on the host PATH"));
}

// The exit of the child if it has ended, observed without reaping it (WNOWAIT), so that its id
// stays its own until the run reaps it. The error is the operating system's reason.
std::expected<std::optional<int32_t>, std::string> query_exit(pid_t child) {
  siginfo_t info{};
  for (;;) {
    if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0) break;
    if (errno != EINTR) return std::unexpected(os_error(errno));
  }
  if (info.si_pid == 0) return std::nullopt;
  return info.si_code == CLD_EXITED ? info.si_status : -1;
}

void sleep_ns(int64_t ns) {
  timespec pause{0, ns};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace

std::optional<std::string> start_reader_thread(ReaderWork& work) {
  try {
    std::thread([work = std::move(work)]() mutable { read_stream(work); }).detach();
    return std::nullopt;
  } catch (const std::system_error& e) {
    return e.code().message();
  }
}

std::expected<Output, support::Error> run_bounded(std::string_view command, std::span<const std::string> args,
                                                  const Limits& limits, const std::atomic<bool>& cancel,
                                                  ReaderStart start_reader) {
  const std::string name(command);
  std::string program = name;
  if (name.find('/') == std::string::npos) {
    auto found = find_on_path(name);
    if (!found) return std::unexpected(std::move(found.error()));
    program = std::move(*found);
  }
  // An empty environment, /dev/null as input, both outputs on pipes and a process group of its own.
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(std::move(program));
  argv.insert(argv.end(), args.begin(), args.end());
  const support::process::Options options{.in = support::process::Stdio::Null,
                                          .out = support::process::Stdio::Pipe,
                                          .err = support::process::Stdio::Pipe,
                                          .own_group = true,
                                          .inherit_env = false};
  auto spawned = support::process::spawn(argv, options);
  if (!spawned)
    return std::unexpected(support::Error("running `" + name + "` failed: " + spawned.error().message()));
  const pid_t child = spawned->pid;

  // Kills the group, reaps the child and gives `text` as the run's error.
  auto end_run = [child](std::string text) -> std::expected<Output, support::Error> {
    kill_process_tree(child);
    reap(child);
    return std::unexpected(support::Error(std::move(text)));
  };

  auto exceeded = std::make_shared<Exceeded>(0);
  StreamSlot slots[2] = {{"stdout", {}, std::nullopt}, {"stderr", {}, std::nullopt}};
  const int fds[2] = {spawned->out, spawned->err};
  const uint64_t stream_limits[2] = {limits.stdout_limit, limits.stderr_limit};
  std::optional<std::string> start_failure;
  for (int i = 0; i < 2; ++i) {
    auto [sender, receiver] = support::channel<StreamMessage>();
    slots[i].receiver = std::move(receiver);
    ReaderWork work;
    work.fd = fds[i];
    work.limit = stream_limits[i];
    work.code = static_cast<uint8_t>(i + 1);
    work.exceeded = exceeded;
    work.sender = std::move(sender);
    // A reader that did not start takes its pipe with it, and so does the other one's.
    if (start_failure) continue;
    start_failure = start_reader(work);
  }
  if (start_failure)
    return end_run("running `" + name + "` failed: could not start a reader thread: " + *start_failure);

  const zoda::Instant start = clock::now();
  std::optional<int32_t> code;
  for (;;) {
    for (StreamSlot& slot : slots)
      if (auto error = receive_stream(slot)) return end_run(std::move(*error));
    if (cancel.load(std::memory_order_acquire)) return end_run("`" + name + "` was cancelled");
    if (clock::now() - start >= limits.timeout)
      return end_run("`" + name + "` timed out after " + std::to_string(limits.timeout.nanos / 1'000'000) + " ms");
    if (const uint8_t which = exceeded->load(std::memory_order_acquire); which != 0)
      return end_run("`" + name + "` " + slots[which - 1].name + " exceeded " +
                     std::to_string(stream_limits[which - 1]) + " bytes");
    if (!code) {
      auto exit = query_exit(child);
      if (!exit) return end_run("waiting for `" + name + "` failed: " + exit.error());
      code = *exit;
    }
    if (code && slots[0].value && slots[1].value) {
      for (StreamSlot& slot : slots)
        if (!slot.value->has_value()) return end_run(std::move(slot.value->error()));
      reap(child);
      return Output{support::text::from_utf8_lossy(**slots[0].value), support::text::from_utf8_lossy(**slots[1].value),
                    *code};
    }
    sleep_ns(poll_period_ns);
  }
}

}  // namespace rizi_vivuz::process
