#include "kit/shell/host/tcp_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "support/channel.h"

namespace rizi_vivuz::connect {

namespace {

constexpr size_t max_waiting_jobs = 64;

using Resolution = std::expected<std::vector<Address>, std::string>;

struct ResolveJob {
  std::string host;
  uint16_t port = 0;
  zoda::Instant deadline;
  std::string resolving;  // "resolving {label}"
  Resolver resolver = nullptr;
  support::Sender<Resolution> reply;
};

int64_t remaining_ns(zoda::Instant deadline) { return (deadline - zoda::time::monotonic_now()).nanos; }

// The process's resolver threads and their queue. Made on first use and never stopped: a lookup
// that outlives its caller keeps a worker busy until the system resolver returns, and its
// answer is dropped, so abandoned lookups never add threads.
struct ResolverPool {
  std::mutex mutex;
  std::condition_variable changed;  // jobs arrived (workers) or room was made (callers)
  std::deque<ResolveJob> jobs;
};

void run_job(ResolveJob& job) {
  if (remaining_ns(job.deadline) <= 0) {
    job.reply.send(std::unexpected(job.resolving + " timed out"));
    return;
  }
  Resolution resolved = job.resolver(job.host, job.port);
  if (!resolved) resolved = std::unexpected(job.resolving + " failed: " + resolved.error());
  job.reply.send(std::move(resolved));  // dropped when the caller stopped waiting
}

void resolver_worker(ResolverPool& pool) {
  for (;;) {
    std::unique_lock lock(pool.mutex);
    pool.changed.wait(lock, [&pool] { return !pool.jobs.empty(); });
    ResolveJob job = std::move(pool.jobs.front());
    pool.jobs.pop_front();
    pool.changed.notify_all();
    lock.unlock();
    run_job(job);
  }
}

// The pool, or why it could not start; creation is tried once per process.
std::expected<ResolverPool*, std::string>& resolver_pool() {
  static std::expected<ResolverPool*, std::string> pool = []() -> std::expected<ResolverPool*, std::string> {
    auto* made = new ResolverPool;  // lives as long as the process: its threads are never joined
    for (int n = 0; n < 2; ++n) {
      try {
        // Named before the pool is handed out, so the names are in place once it is used.
        std::thread worker([made] { resolver_worker(*made); });
        const std::string name = "zedo-zid-" + std::to_string(n);
        pthread_setname_np(worker.native_handle(), name.c_str());
        worker.detach();
      } catch (const std::system_error& e) {
        return std::unexpected("starting DNS resolver worker failed: " + e.code().message());
      }
    }
    return made;
  }();
  return pool;
}

// Resolves through the pool, waiting no longer than the deadline.
std::expected<std::vector<Address>, std::string> resolve(std::string_view host, uint16_t port, zoda::Instant deadline,
                                                          std::string_view label, Resolver resolver) {
  const std::string resolving = "resolving " + std::string(label);
  const std::string timed_out = resolving + " timed out";
  auto& pool = resolver_pool();
  if (!pool) return std::unexpected(pool.error());

  auto [reply, answer] = support::channel<Resolution>();
  {
    std::unique_lock lock((*pool)->mutex);
    while ((*pool)->jobs.size() >= max_waiting_jobs) {
      const int64_t left = remaining_ns(deadline);
      if (left <= 0) return std::unexpected(timed_out);
      (*pool)->changed.wait_for(lock, std::chrono::nanoseconds(left));
    }
    (*pool)->jobs.push_back({std::string(host), port, deadline, resolving, resolver, std::move(reply)});
    // Callers waiting for room share the condition variable: wake all so a worker is among them.
    (*pool)->changed.notify_all();
  }

  const int64_t left = remaining_ns(deadline);
  std::optional<Resolution> resolved;
  if (left > 0) resolved = answer.recv_timeout((left + 999'999) / 1'000'000);
  if (!resolved) {
    if (left > 0 && answer.closed()) return std::unexpected(resolving + " stopped unexpectedly");
    return std::unexpected(timed_out);
  }
  return std::move(*resolved);
}

// One connection attempt, non-blocking and bounded by `left_ns`; the error is the reason.
std::expected<capability::OwnedFd, std::string> connect_address(const Address& address, int64_t left_ns) {
  capability::OwnedFd socket(
      ::socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
  if (!socket) return std::unexpected(std::string(std::strerror(errno)));
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
    if (errno != EINPROGRESS) return std::unexpected(std::string(std::strerror(errno)));
    const int64_t deadline = zoda::time::monotonic_now().nanos + left_ns;
    for (;;) {
      const int64_t left = deadline - zoda::time::monotonic_now().nanos;
      if (left <= 0) return std::unexpected(std::string(std::strerror(ETIMEDOUT)));
      pollfd wait{socket.get(), POLLOUT, 0};
      const int ready = ::poll(&wait, 1, static_cast<int>(std::min<int64_t>((left + 999'999) / 1'000'000, 1 << 30)));
      if (ready > 0) break;
      if (ready < 0 && errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error != 0) return std::unexpected(std::string(std::strerror(error)));
  }
  const int flags = ::fcntl(socket.get(), F_GETFL);
  if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return std::unexpected(std::string(std::strerror(errno)));
  return socket;
}

}  // namespace

std::expected<std::vector<Address>, std::string> system_resolver(const std::string& host, uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) return std::unexpected(std::string(rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc)));
  std::vector<Address> addresses;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Address address;
    std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
    address.length = a->ai_addrlen;
    addresses.push_back(address);
  }
  ::freeaddrinfo(found);
  return addresses;
}

std::expected<Connected, support::Error> connect_tcp(std::string_view host, uint16_t port, zoda::Duration timeout,
                                                     std::string_view label, Resolver resolver) {
  const zoda::Instant deadline = zoda::time::monotonic_now() + timeout;
  auto addresses = resolve(host, port, deadline, label, resolver);
  if (!addresses) return std::unexpected(support::Error(std::move(addresses.error())));

  const std::string connecting = "connecting to " + std::string(label);
  std::string last_error = "host resolved to no addresses";
  for (const Address& address : *addresses) {
    const int64_t left = remaining_ns(deadline);
    if (left <= 0) return std::unexpected(support::Error(connecting + " timed out"));
    auto socket = connect_address(address, left);
    if (socket) return Connected{std::move(*socket), deadline};
    last_error = std::move(socket.error());
  }
  return std::unexpected(support::Error(connecting + " failed: " + last_error));
}

}  // namespace rizi_vivuz::connect
