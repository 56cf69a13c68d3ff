#include "src/mods/exec.h"

#include <poll.h>
#include <simdutf.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "kit/shell/host_modules/host_value.h"
#include "src/mods/app_dir.h"
#include "support/channel.h"
#include "support/json.h"
#include "support/process.h"
#include "support/text.h"
#include "zoda/async/oneshot.h"

namespace mirvo_app::mods {

namespace json = support::json;
namespace host = rizi_vivuz::host_modules;

namespace {

// What the core's tool is asked to allow a remote program, in seconds.
constexpr int exec_remote_limit_s = 30;
// The local run of the tool gets longer, so that the tool's own answer about its limit reaches
// the script rather than the local limit's.
constexpr int64_t exec_tool_limit_ms = 35'000;
constexpr size_t exec_remote_file_limit = 1'048'576;

std::atomic<uint64_t> g_captured_now{0};
std::atomic<uint64_t> g_captured_peak{0};

// What the calls of scripts hold, over all copies and by copy, under one lock.
struct ExecUse {
  size_t programs = 0;
  uint64_t bytes = 0;
};
struct ExecBudget {
  std::mutex lock;
  ExecBounds bounds;
  ExecUse all;
  std::unordered_map<uint64_t, ExecUse> copies;
};
ExecBudget& exec_budget() {
  static ExecBudget* budget = new ExecBudget;
  return *budget;
}

std::string exec_mib(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

void exec_count(uint64_t bytes) {
  const uint64_t now = g_captured_now.fetch_add(bytes) + bytes;
  uint64_t peak = g_captured_peak.load();
  while (now > peak && !g_captured_peak.compare_exchange_weak(peak, now)) {
  }
}

// The capacity to grow a stream's bytes to for `needed` bytes: the smallest of the limit halved
// again and again (rounding up) that holds them. Each step doubles the last, as the string's own
// growth would, so it takes exactly what is asked and the last step is the limit itself.
size_t exec_capacity(size_t keep, size_t needed) {
  size_t capacity = keep;
  for (size_t half = (capacity + 1) / 2; half >= needed && half >= 4096; half = (capacity + 1) / 2) capacity = half;
  return capacity;
}

// One output stream's bytes as text, and how much memory was counted for it.
struct ExecStream {
  std::string text;
  uint64_t counted = 0;
};

// Counts `bytes` more held by a run, and charges its share: false when the share refuses them.
bool exec_hold(ExecStream& stream, ExecShare* share, uint64_t bytes) {
  if (share && !share->take(bytes)) return false;
  exec_count(bytes);
  stream.counted += bytes;
  return true;
}

// Reads `fd` to its end, or until `stop` turns readable, keeping the first `keep` bytes. Once
// told to stop it still takes what the pipe holds already (the program has ended: at most what
// the pipe can hold), without waiting for more. When `share` refuses more memory it stops at
// once, with what it had (the run then fails).
ExecStream exec_read(int fd, int stop, size_t keep, ExecShare* share) {
  constexpr int reads_after_stop = 16;
  ExecStream stream;
  std::string kept;
  char buffer[65536];
  int stopping = -1;  // reads left once told to stop; -1 until then
  for (;;) {
    pollfd polls[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
    if (::poll(polls, stopping < 0 ? 2 : 1, stopping < 0 ? -1 : 0) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (stopping < 0 && polls[1].revents != 0) {
      stopping = reads_after_stop;
      continue;
    }
    if (stopping == 0 || (stopping > 0 && polls[0].revents == 0)) break;
    if (stopping > 0) --stopping;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    const size_t take = std::min(static_cast<size_t>(n), keep - kept.size());
    if (kept.size() + take > kept.capacity()) {
      const size_t capacity = exec_capacity(keep, kept.size() + take);
      if (!exec_hold(stream, share, capacity - kept.capacity())) break;
      kept.reserve(capacity);
    }
    kept.append(buffer, take);
  }
  ::close(fd);
  if (support::text::is_utf8(kept)) {
    stream.text = std::move(kept);
  } else if (const uint64_t most = 3 * uint64_t(kept.size()); exec_hold(stream, share, most)) {
    // Every byte may become a three-byte U+FFFD: that much is held first, the rest given back.
    stream.text = support::text::from_utf8_lossy(kept);
    const uint64_t unused = most - std::min<uint64_t>(most, stream.text.capacity());
    if (share) share->give(unused);
    g_captured_now.fetch_sub(unused);
    stream.counted -= unused;
  }
  return stream;
}

struct ExecReader {
  std::thread thread;
  support::Receiver<ExecStream> done;
};

std::string exec_seconds(int64_t ms) {
  if (ms % 1000 == 0) return std::to_string(ms / 1000);
  std::string text = std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1);
  while (text.back() == '0') text.pop_back();
  return text;
}

}  // namespace

CapturedBytes captured_bytes() { return {g_captured_now.load(), g_captured_peak.load()}; }
void reset_captured_peak() { g_captured_peak = g_captured_now.load(); }

ExecBounds exec_bounds() {
  ExecBudget& budget = exec_budget();
  std::lock_guard hold(budget.lock);
  return budget.bounds;
}

void set_exec_bounds(ExecBounds bounds) {
  ExecBudget& budget = exec_budget();
  std::lock_guard hold(budget.lock);
  budget.bounds = bounds;
}

ExecHeld exec_held() {
  ExecBudget& budget = exec_budget();
  std::lock_guard hold(budget.lock);
  return {budget.all.programs, budget.all.bytes};
}

std::expected<std::shared_ptr<ExecShare>, std::string> ExecShare::admit(uint64_t copy) {
  ExecBudget& budget = exec_budget();
  std::lock_guard hold(budget.lock);
  if (budget.all.programs >= budget.bounds.programs)
    return std::unexpected("too many programs are running for mods (" + std::to_string(budget.bounds.programs) +
                           " at once); try again when one has finished");
  ExecUse& own = budget.copies[copy];
  if (own.programs >= budget.bounds.copy_programs)
    return std::unexpected("this mod runs " + std::to_string(budget.bounds.copy_programs) +
                           " programs already, as many as one mod may at once; try again when one has finished");
  ++budget.all.programs;
  ++own.programs;
  return std::shared_ptr<ExecShare>(new ExecShare(copy));
}

ExecShare::~ExecShare() {
  ExecBudget& budget = exec_budget();
  std::lock_guard hold(budget.lock);
  const uint64_t held = held_.load();
  budget.all.bytes -= held;
  --budget.all.programs;
  auto own = budget.copies.find(copy_);
  own->second.bytes -= held;
  if (--own->second.programs == 0) budget.copies.erase(own);
}

bool ExecShare::take(uint64_t bytes) {
  ExecBudget& budget = exec_budget();
  std::lock_guard hold(budget.lock);
  ExecUse& own = budget.copies[copy_];
  if (budget.all.bytes + bytes > budget.bounds.bytes) {
    refused_.store(1);
    return false;
  }
  if (own.bytes + bytes > budget.bounds.copy_bytes) {
    refused_.store(2);
    return false;
  }
  budget.all.bytes += bytes;
  own.bytes += bytes;
  held_ += bytes;
  return true;
}

void ExecShare::give(uint64_t bytes) {
  ExecBudget& budget = exec_budget();
  std::lock_guard hold(budget.lock);
  budget.all.bytes -= bytes;
  budget.copies[copy_].bytes -= bytes;
  held_ -= bytes;
}

std::optional<std::string> ExecShare::refusal(std::string_view program) const {
  switch (refused_.load()) {
    case 1:
      return std::string(program) + " printed more than the " + exec_mib(exec_bounds().bytes) +
             " the programs of all mods may hold at once and was stopped";
    case 2:
      return std::string(program) + " printed more than the " + exec_mib(exec_bounds().copy_bytes) +
             " this mod's programs may hold at once and was stopped";
    default: return std::nullopt;
  }
}

ExecResult run_blocking(const std::string& program, const std::vector<std::string>& args,
                        const std::optional<std::string>& folder, const RunLimits& limits) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  support::process::Options options{.in = support::process::Stdio::Null,
                                    .out = support::process::Stdio::Pipe,
                                    .err = support::process::Stdio::Pipe,
                                    .own_group = true};
  // An empty folder given is none there is: the start fails as for any folder the child cannot enter.
  if (folder && folder->empty()) return std::unexpected("cannot run " + program + ": " + std::strerror(ENOENT));
  if (folder) {
    options.cwd = *folder;
  } else {
    options.cwd = home_dir();
    if (options.cwd.empty()) options.cwd = "/";
  }
  auto started = support::process::spawn(argv, options);
  if (!started) return std::unexpected("cannot run " + program + ": " + started.error().message());
  support::process::Child child = *started;
  const int64_t start_ns = support::monotonic_ns();

  const int stop = ::eventfd(0, EFD_CLOEXEC);
  ExecReader readers[2];
  uint64_t counted = 0;
  auto finish = [&](bool wait_for_output) {
    const int64_t until = support::monotonic_ns() + limits.drain_ms * 1'000'000;
    ExecStream streams[2];
    bool have[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
      if (!readers[i].thread.joinable()) continue;
      if (wait_for_output) {
        const int64_t left_ms = std::max<int64_t>(0, (until - support::monotonic_ns()) / 1'000'000);
        if (auto stream = readers[i].done.recv_timeout(left_ms)) {
          streams[i] = std::move(*stream);
          have[i] = true;
        }
      }
    }
    // What still reads (a program it started keeps the output open) stops now with what it has.
    const uint64_t one = 1;
    if (stop >= 0) (void)!::write(stop, &one, sizeof one);
    for (int i = 0; i < 2; ++i) {
      if (!readers[i].thread.joinable()) continue;
      if (!have[i])
        if (auto stream = readers[i].done.recv()) streams[i] = std::move(*stream);
      readers[i].thread.join();
      counted += streams[i].counted;
    }
    if (stop >= 0) ::close(stop);
    return std::pair{std::move(streams[0].text), std::move(streams[1].text)};
  };
  struct Uncount {
    uint64_t& bytes;
    ~Uncount() { g_captured_now.fetch_sub(bytes); }
  } uncount{counted};

  const int fds[2] = {child.out, child.err};
  for (int i = 0; i < 2; ++i) {
    auto [sender, receiver] = support::channel<ExecStream>();
    readers[i].done = std::move(receiver);
    try {
      readers[i].thread = std::thread([fd = fds[i], stop, keep = limits.keep_bytes, share = limits.share,
                                       sender = std::move(sender)] { sender.send(exec_read(fd, stop, keep, share)); });
    } catch (const std::system_error& failure) {
      for (int j = i; j < 2; ++j) ::close(fds[j]);
      support::process::kill_and_reap(child.pid, true);
      finish(false);
      return std::unexpected("cannot run " + program + ": " + failure.what());
    }
  }

  // A reader the share refused has stopped reading: the program is stopped before it is waited for.
  auto refused = [&] { return limits.share ? limits.share->refusal(program) : std::nullopt; };
  for (;;) {
    if (std::optional<std::string> why = refused()) {
      support::process::kill_and_reap(child.pid, true);
      finish(false);
      return std::unexpected(std::move(*why));
    }
    auto ended = support::process::wait_for(child.pid, 10);
    if (!ended) {
      finish(false);
      return std::unexpected(ended.error().message());
    }
    if (*ended) {
      const int status = (*ended)->status;
      const int32_t code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      auto [out, err] = finish(true);
      if (std::optional<std::string> why = refused()) return std::unexpected(std::move(*why));
      return ExecOutput{std::move(out), code, std::move(err)};
    }
    if (support::monotonic_ns() - start_ns > limits.time_limit_ms * 1'000'000) {
      support::process::kill_and_reap(child.pid, true);
      finish(false);
      return std::unexpected(program + " took longer than " + exec_seconds(limits.time_limit_ms) +
                             " s and was stopped");
    }
  }
}

std::expected<std::string, std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0)
    return std::unexpected("invalid base64: " + std::to_string(text.size()) + " characters, not a multiple of 4");
  auto bad_byte = [&](size_t at) {
    return std::unexpected("invalid base64: byte " + std::to_string(static_cast<unsigned char>(text[at])) +
                           " at offset " + std::to_string(at));
  };
  // The decoder passes over white space, which no reply holds.
  if (size_t blank = text.find_first_of(" \t\n\f\r"); blank != std::string_view::npos) return bad_byte(blank);
  std::string out(simdutf::maximal_binary_length_from_base64(text.data(), text.size()), '\0');
  size_t length = out.size();
  const simdutf::result decoded = simdutf::base64_to_binary_safe(text.data(), text.size(), out.data(), length,
                                                                 simdutf::base64_default,
                                                                 simdutf::last_chunk_handling_options::strict);
  switch (decoded.error) {
    case simdutf::error_code::SUCCESS: out.resize(length); return out;
    case simdutf::error_code::INVALID_BASE64_CHARACTER: return bad_byte(std::min(decoded.count, text.size() - 1));
    case simdutf::error_code::BASE64_EXTRA_BITS: return std::unexpected(std::string("invalid base64: trailing bits set"));
    default: return std::unexpected(std::string("invalid base64: an incomplete last group"));
  }
}

ExecResult exec_reply(std::string_view command, std::string_view machine, std::string_view out, std::string_view err) {
  auto reply = json::parse(support::text::trim(out));
  if (!reply) reply = json::parse(support::text::trim(err));
  if (!reply) return std::unexpected("mrc exec: " + std::string(support::text::trim(err)));
  const json::Value& v = *reply;
  if (const json::Value* error = v.is_object() ? v.find("error") : nullptr) {
    // A failure always says something: an empty or blank message counts as none.
    const json::Value* message = error->is_object() ? error->find("message") : nullptr;
    const std::string_view text = message && message->is_string() ? support::text::trim(*message->as_string()) : "";
    return std::unexpected(text.empty() ? std::string("mrc exec failed") : std::string(text));
  }
  if (const json::Value* timed_out = v.is_object() ? v.find("timed_out") : nullptr; timed_out && timed_out->as_bool() == true)
    return std::unexpected(std::string(command) + " took longer than " + std::to_string(exec_remote_limit_s) + " s on " +
                           std::string(machine) + " and was stopped");
  ExecOutput output;
  output.code = -1;
  if (const json::Value* code = v.is_object() ? v.find("code") : nullptr)
    if (std::optional<int64_t> wide = code->as_i64()) output.code = static_cast<int32_t>(static_cast<uint32_t>(*wide));
  auto stream = [&](const char* name) -> std::expected<std::string, std::string> {
    const json::Value* text = v.is_object() ? v.find(name) : nullptr;
    return text && text->is_string() ? decode_base64(*text->as_string()) : std::string();
  };
  auto stdout_bytes = stream("stdout");
  if (!stdout_bytes) return std::unexpected(stdout_bytes.error());
  auto stderr_bytes = stream("stderr");
  if (!stderr_bytes) return std::unexpected(stderr_bytes.error());
  output.out = std::move(*stdout_bytes);
  output.err = std::move(*stderr_bytes);
  return output;
}

ExecResult run_remote(const std::string& machine, const std::string& command, const std::vector<std::string>& args,
                      const std::optional<std::string>& folder, ExecShare* share) {
  std::vector<std::string> tool{"exec", "--json", "--on", machine, "--timeout", std::to_string(exec_remote_limit_s)};
  if (folder) {
    tool.emplace_back("--cwd");
    tool.push_back(*folder);
  }
  tool.emplace_back("--");
  tool.push_back(command);
  tool.insert(tool.end(), args.begin(), args.end());
  ExecResult ran = run_blocking("mrc", tool, std::nullopt, RunLimits{.time_limit_ms = exec_tool_limit_ms, .share = share});
  if (!ran) return ran;
  ExecResult reply = exec_reply(command, machine, ran->out, ran->err);
  // The decoded streams are held beside the tool's answer until it goes.
  if (reply && share && !share->take(reply->out.size() + reply->err.size()))
    return std::unexpected(*share->refusal(command));
  return reply;
}

std::expected<std::optional<std::string>, std::string> read_remote(const std::string& machine, const std::string& path) {
  ExecResult read = run_remote(machine, "cat", {"--", path}, std::nullopt);
  if (!read && read.error().find("cannot start") != std::string::npos) {
    std::string windows_path = path;
    std::ranges::replace(windows_path, '/', '\\');
    read = run_remote(machine, "cmd", {"/d", "/c", "type", windows_path}, std::nullopt);
  }
  if (!read) return std::unexpected(read.error());
  if (read->code != 0) return std::optional<std::string>();
  if (read->out.size() > exec_remote_file_limit) return std::unexpected(std::string("Text file exceeds 1 MiB"));
  return std::optional<std::string>(support::text::from_utf8_lossy(read->out));
}

host::HostResult<host::HostValue> exec_value(std::optional<ExecResult> outcome) {
  if (!outcome) return std::unexpected(host::HostError{"the command was lost"});
  if (!*outcome) return std::unexpected(host::HostError{std::move(outcome->error())});
  host::HostObject object;
  object.field("code", static_cast<double>((*outcome)->code));
  object.field("stdout", std::move((*outcome)->out));
  object.field("stderr", std::move((*outcome)->err));
  return std::move(object).build();
}

namespace {

// A finished run with its share of the bounds, which goes once the script has the result.
struct ExecDone {
  ExecResult result;
  std::shared_ptr<ExecShare> share;
};

zoda::Async<host::HostResult<host::HostValue>> exec_settle(zoda::oneshot::Receiver<ExecDone> outcome) {
  std::optional<ExecDone> done = co_await outcome;
  if (!done) co_return exec_value(std::nullopt);
  host::HostResult<host::HostValue> value = exec_value(std::move(done->result));
  done.reset();
  co_return value;
}

zoda::Async<host::HostResult<host::HostValue>> exec_refused(std::string why) {
  co_return std::unexpected(host::HostError{std::move(why)});
}

}  // namespace

zoda::Async<host::HostResult<host::HostValue>> exec_future(std::string command, std::vector<std::string> args,
                                                           std::optional<std::string> folder,
                                                           std::optional<std::string> machine, uint64_t copy) {
  std::expected<std::shared_ptr<ExecShare>, std::string> share = ExecShare::admit(copy);
  if (!share) return exec_refused(std::move(share.error()));
  auto [sender, receiver] = zoda::oneshot::channel<ExecDone>();
  try {
    std::thread([sender = std::move(sender), command = std::move(command), args = std::move(args),
                 folder = std::move(folder), machine = std::move(machine), share = std::move(*share)]() mutable {
      if (!machine) {
        ExecResult ran = run_blocking(command, args, folder, RunLimits{.share = share.get()});
        std::move(sender).send(ExecDone{std::move(ran), std::move(share)});
        return;
      }
      ExecResult ran = run_remote(*machine, command, args, folder, share.get());
      if (ran) {
        ran->out = support::text::from_utf8_lossy(ran->out);
        ran->err = support::text::from_utf8_lossy(ran->err);
      }
      std::move(sender).send(ExecDone{std::move(ran), std::move(share)});
    }).detach();
  } catch (const std::system_error&) {
    // The thread never started: its sender and share went with the closure, and the future hears so.
  }
  return exec_settle(std::move(receiver));
}

}  // namespace mirvo_app::mods
