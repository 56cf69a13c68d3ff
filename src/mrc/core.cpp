#include "src/mrc/core.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <mutex>
#include <system_error>
#include <thread>

#include "src/core_bin/core_bin.h"
#include "src/mrc/io.h"
#include "src/mrc/routes.h"
#include "src/mrc/rpc_error.h"
#include "src/mrc/wire.h"
#include "support/log.h"
#include "support/process.h"
#include "support/text.h"

namespace mirvo_app::mrc {

namespace process = support::process;

namespace {

// How frames reach the core's pipe, in the order they are sent. While no frame waits for the
// writer thread, the sending thread writes its frame itself (the pipe does not block): a key's
// bytes reach the core without waking another thread first. What the pipe cannot take at once
// (it is full) is queued, with every frame after it, for the writer thread.
struct PipeWriter {
  std::mutex mutex;  // guards what follows and every write of a sending thread
  int fd = -1;
  size_t queued = 0;  // frames given to the writer thread and not yet written in full
  bool stopped = false;
  support::Sender<std::string> queue;

  void send(std::string frame) {
    const std::lock_guard lock(mutex);
    if (stopped) return;  // dropped, as the writer thread would have
    if (queued == 0) {
      const SigpipeGuard no_sigpipe;
      size_t written = 0;
      while (written < frame.size()) {
        const ssize_t n = ::write(fd, frame.data() + written, frame.size() - written);
        if (n >= 0) {
          written += static_cast<size_t>(n);
          continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN) break;
        // The core's end is gone: the reader notices it; later frames are dropped.
        MIRVO_DEBUG("mirvo_app::mrc", "writing to the core stopped: {}", support::Error::os(errno).message());
        stopped = true;
        return;
      }
      if (written == frame.size()) return;
      frame.erase(0, written);
    }
    ++queued;
    queue.send(std::move(frame));
  }
};

}  // namespace

struct Core::Internals {
  std::shared_ptr<PipeWriter> writer = std::make_shared<PipeWriter>();
  std::mutex child_mutex;
  pid_t pid = -1;
  // Readable once the connection ends: wakes both threads out of any wait on the pipes.
  int cancel_fd = -1;
  std::thread writer_thread;
  std::thread reader_thread;
};

namespace {

// Writes the frames the pipe could not take at once. No sending thread writes while one is
// queued, so the pipe is this thread's alone until the last of them is out.
void core_writer_loop(std::shared_ptr<PipeWriter> writer, support::Receiver<std::string> queue, int cancel_fd) {
  ::pthread_setname_np(::pthread_self(), "mrc-writer");
  const SigpipeGuard no_sigpipe;
  while (std::optional<std::string> buffer = queue.recv()) {
    const int error = write_all(writer->fd, *buffer, cancel_fd);
    const std::lock_guard lock(writer->mutex);
    if (error != 0) {
      MIRVO_DEBUG("mirvo_app::mrc", "writing to the core stopped: {}", support::Error::os(error).message());
      break;
    }
    --writer->queued;
  }
  const std::lock_guard lock(writer->mutex);
  writer->stopped = true;  // later frames are dropped
  queue.reset();
  ::close(writer->fd);
}

bool core_released(int cancel_fd) {
  pollfd p{cancel_fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

void core_reader_loop(FdReader reader, int cancel_fd, std::shared_ptr<Routes> routes,
                      support::Sender<support::Unit> lost) {
  ::pthread_setname_np(::pthread_self(), "mrc-reader");
  while (std::optional<wire::Frame> frame = read_frame(reader)) routes->route(std::move(*frame));
  if (core_released(cancel_fd))
    MIRVO_DEBUG("mirvo_app::mrc", "connection to the core released");
  else
    MIRVO_WARN("mirvo_app::mrc", "lost the core");
  routes->lose();
  lost.reset();
}

// Wakes both threads out of their waits on the pipes, for good.
void core_cancel(int cancel_fd) {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(cancel_fd, &one, sizeof one);
}

// Nothing more is sent: the writer thread ends once it has written what is queued.
void close_writer(PipeWriter& writer) {
  const std::lock_guard lock(writer.mutex);
  writer.stopped = true;
  writer.queue.reset();
}

void core_close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

Core::Core(support::json::Value hello_facts, support::Receiver<support::Unit> lost_signal,
           std::unique_ptr<Internals> internals, std::shared_ptr<Routes> routes)
    : hello(std::move(hello_facts)),
      lost(std::move(lost_signal)),
      internals_(std::move(internals)),
      routes_(std::move(routes)) {}

std::expected<std::shared_ptr<Core>, support::Error> Core::connect() { return connect_program(core_bin::path()); }

std::expected<std::shared_ptr<Core>, support::Error> Core::connect_program(const std::string& program,
                                                                           int64_t hello_limit_ms) {
  process::Options options;
  options.in = process::Stdio::Pipe;
  options.out = process::Stdio::Pipe;
  options.err = process::Stdio::Inherit;
  auto started = process::spawn({program, "connect"}, options);
  if (!started)
    return std::unexpected(std::move(started.error()).context("cannot run `mrc connect`: is mirvo-core installed?"));
  process::Child child = *started;

  auto internals = std::make_unique<Internals>();
  internals->pid = child.pid;
  // A core that fails the hello is killed and reaped here, not left behind as a zombie.
  auto fail = [&](support::Error error) -> std::expected<std::shared_ptr<Core>, support::Error> {
    process::kill_and_reap(child.pid);
    process::close_pipes(child);
    core_close_fd(internals->cancel_fd);
    return std::unexpected(std::move(error));
  };

  internals->cancel_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (internals->cancel_fd < 0) return fail(support::Error::os(errno));
  if (!set_nonblocking(child.in)) return fail(support::Error::os(errno));
  FdReader reader(child.out, internals->cancel_fd);
  child.out = -1;

  {
    const SigpipeGuard no_sigpipe;
    if (const int error = write_all(child.in, wire::hello_request); error != 0) return fail(support::Error::os(error));
  }

  std::string line;
  const int64_t deadline = support::monotonic_ns() + hello_limit_ms * 1'000'000;
  switch (reader.read_line(line, wire::max_payload, deadline)) {
    case IoStatus::Ok:
    case IoStatus::End:
      break;
    case IoStatus::Failed:
      return fail(support::Error::os(reader.error()));
    case IoStatus::TimedOut:
    case IoStatus::Cancelled:
      return fail(support::Error(fmt::format("no hello reply from core within {} ms", hello_limit_ms)));
    case IoStatus::TooLong:
      return fail(support::Error("hello reply from core is too long"));
  }
  if (!support::text::is_utf8(line)) return fail(support::Error("hello reply from core is not valid UTF-8"));
  auto reply = support::json::parse(line);
  if (!reply) return fail(support::Error("bad hello reply from core", support::Error(reply.error().to_string())));
  if (const support::json::Value* refusal = reply->find("error"))
    return fail(support::Error("core refused hello: " + support::json::to_string(*refusal)));
  support::json::Value* result = reply->find("result");
  support::json::Value hello_facts = result ? std::move(*result) : support::json::Value();

  auto [writer, queue] = support::channel<std::string>();
  internals->writer->fd = child.in;
  internals->writer->queue = std::move(writer);
  try {
    internals->writer_thread = std::thread(core_writer_loop, internals->writer, std::move(queue), internals->cancel_fd);
  } catch (const std::system_error& e) {
    internals->writer->fd = -1;
    return fail(support::Error(e.what()));
  }
  child.in = -1;  // the writer thread closes it

  auto routes = std::make_shared<Routes>();
  auto [lost_sender, lost_receiver] = support::channel<support::Unit>();
  try {
    internals->reader_thread =
        std::thread(core_reader_loop, std::move(reader), internals->cancel_fd, routes, std::move(lost_sender));
  } catch (const std::system_error& e) {
    core_cancel(internals->cancel_fd);
    close_writer(*internals->writer);
    internals->writer_thread.join();
    return fail(support::Error(e.what()));
  }

  MIRVO_DEBUG("mirvo_app::mrc", "connected to {} (pid {})", program, child.pid);
  return std::shared_ptr<Core>(
      new Core(std::move(hello_facts), std::move(lost_receiver), std::move(internals), std::move(routes)));
}

Core::~Core() {
  // Both threads stop waiting on the pipes, even when something the core started still holds
  // them open; then the core is killed (it does not get to finish on its own) and reaped.
  core_cancel(internals_->cancel_fd);
  {
    const std::lock_guard lock(internals_->child_mutex);
    process::kill_and_reap(internals_->pid);
  }
  close_writer(*internals_->writer);
  internals_->writer_thread.join();
  internals_->reader_thread.join();
  ::close(internals_->cancel_fd);
}

void Core::send(uint32_t channel, uint8_t kind, std::string_view payload) const {
  internals_->writer->send(wire::encode_frame(channel, kind, payload));
}

std::expected<support::json::Value, support::Error> Core::call_timeout(std::string_view method,
                                                                       support::json::Value params,
                                                                       int64_t timeout_ms) const {
  const uint64_t id = next_id_.fetch_add(1);
  auto [slot, reply] = support::channel<Reply>();
  if (!routes_->add_pending(id, std::move(slot)))
    return std::unexpected(support::Error(std::string(method), support::Error("lost the core")));

  support::json::Value request = support::json::Value::object();
  request.set("jsonrpc", "2.0");
  request.set("id", static_cast<unsigned long long>(id));
  request.set("method", method);
  request.set("params", std::move(params));
  std::string frame = wire::begin_frame(64);
  support::json::write(frame, request, false);
  wire::seal_frame(frame, wire::rpc_channel, static_cast<uint8_t>(wire::Kind::Data));
  internals_->writer->send(std::move(frame));

  std::optional<Reply> answer = reply.recv_timeout(timeout_ms);
  if (!answer) {
    routes_->remove_pending(id);
    answer = reply.try_recv();  // a reply routed just before its entry went away still counts
    if (!answer) return std::unexpected(support::Error(std::string(method), support::Error("no reply from core")));
  }
  if (!answer->ok) return std::unexpected(call_error(method, RpcError{std::move(answer->value)}));
  return std::move(answer->value);
}

support::Receiver<Stream> Core::open_stream(uint32_t channel, bool automatic) const {
  auto [queue, receiver] = support::channel<Stream>();
  routes_->register_stream(channel, std::move(queue), automatic);
  return std::move(receiver);
}

void Core::close_stream(uint32_t channel) const { routes_->remove_stream(channel); }

void Core::when_lost(std::move_only_function<void()> wake) const {
  struct Once {
    std::atomic<bool> fired{false};
    std::move_only_function<void()> wake;
    void fire() {
      if (!fired.exchange(true)) wake();
    }
  };
  auto once = std::make_shared<Once>();
  once->wake = std::move(wake);
  lost.set_waker([once] { once->fire(); });
  if (lost.closed()) once->fire();
}

}  // namespace mirvo_app::mrc
