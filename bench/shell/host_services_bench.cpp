// Host services against their floors: a store change in a full store against one in an empty
// store, a 64 MiB text read against plain read(2), TCP through the net module's halves over a
// loopback echo server, and fetch of 8 MiB against the curl command.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <quickjs.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/host/fetch.h"
#include "kit/shell/host/file_work.h"
#include "kit/shell/host/net_module.h"
#include "kit/shell/host/script_json.h"
#include "kit/shell/policy/capabilities.h"
#include "kit/shell/storage/storage.h"

namespace {

namespace storage = rizi_vivuz::storage;

// A 100-byte value, two spellings so every set changes the store.
const std::string store_values[2] = {std::string(100, 'a'), std::string(100, 'b')};

// The index runs 0, 1, 0, 1, so two sets in a row differ. All of them go to the one key "bench",
// so the store stops growing after the first set.
void store_set_loop(benchmark::State& state, storage::Storage& store) {
  size_t i = 0;
  for (auto _ : state) {
    auto r = store.set("bench", store_values[i++ & 1]);
    if (!r) state.SkipWithError(r.error().c_str());
  }
}

void BM_StorageSetEmpty(benchmark::State& state) {
  auto store = storage::Storage::session();
  store_set_loop(state, store);
}
BENCHMARK(BM_StorageSetEmpty);

// 4,000 keys holding 4 MiB.
void BM_StorageSetFull(benchmark::State& state) {
  auto store = storage::Storage::session();
  // Values take 4,000 × 1,040 = 4,160,000 bytes and the keys, "key-0" to "key-3999", another
  // 30,890. With the 105 bytes of the "bench" entry that makes 4,190,995, which is 3,309 short of
  // 4 MiB; a longer value would pass that mark. The filling is done before the timed loop.
  std::string value(1'040, 'v');
  for (int k = 0; k < 4000; ++k)
    if (!store.set("key-" + std::to_string(k), value)) state.SkipWithError("filling the store failed");
  store_set_loop(state, store);
}
BENCHMARK(BM_StorageSetFull);

// A 64 MiB text file in a private folder, made once.
struct BigFile {
  std::string folder;
  std::string path;
  BigFile() {
    // mkdtemp replaces the X's in this string, so it has to be writable, and `folder` can be taken
    // from it only after the call.
    std::string pattern = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/shell-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    path = folder + "/big.txt";
    // 64 chunks of 1 MiB give 67,108,864 bytes of plain ASCII, which is also valid UTF-8 for the
    // text read. A short write aborts, because the byte rates below assume the full size.
    std::string chunk(1 << 20, 'x');
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    for (int i = 0; i < 64; ++i)
      if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) std::abort();
    ::close(fd);
  }
  // The file goes first, as rmdir removes only an empty folder.
  ~BigFile() {
    ::unlink(path.c_str());
    ::rmdir(folder.c_str());
  }
};
BigFile& big_file() {
  // Made on first use and shared by the three read benchmarks, so a run that filters them out does
  // not write the file. It is removed at normal process exit.
  static BigFile file;
  return file;
}

// What fs.readFile does off and on the UI thread: the bounded read (and for text the UTF-8
// check and the engine's layout), then the script value in the shell's own runtime (its
// allocator is part of the cost): the engine's string, or a Uint8Array over the bytes, no copy.
void read_file_loop(benchmark::State& state, bool text) {
  BigFile& file = big_file();
  // Grants reading under the private folder. The grant itself is opened anew in every iteration,
  // so its cost is in the measured time.
  auto caps = rizi_vivuz::capability::Capabilities().read_roots({file.folder});
  auto rt = *rizi_vivuz::engine::quickjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
  JSContext* ctx = rt->context();
  for (auto _ : state) {
    auto grant = caps.open(file.path, false);
    if (!grant) state.SkipWithError("no grant");
    auto contents = rizi_vivuz::file_work::read_file(*grant, grant->relative_path, text);
    if (!contents) state.SkipWithError(contents.error().c_str());
    // The `text` flag given to read_file decides which field is used here: `text` for the string,
    // `bytes` for the array. The bytes are moved to hand their storage over.
    JSValue value = text ? contents->text->to_js(ctx)
                         : rizi_vivuz::engine::quickjs::host::uint8_array(ctx, std::move(contents->bytes));
    if (JS_IsException(value)) state.SkipWithError("the engine refused the value");
    JS_FreeValue(ctx, value);
  }
  // The cast comes before the multiplication on purpose: 32 iterations of 64 MiB already make
  // 2^31, one more than a 32-bit int holds.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (64 << 20));
}
void BM_ReadFile64MiB(benchmark::State& state) { read_file_loop(state, true); }
BENCHMARK(BM_ReadFile64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ReadFileBytes64MiB(benchmark::State& state) { read_file_loop(state, false); }
BENCHMARK(BM_ReadFileBytes64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainRead64MiB(benchmark::State& state) {
  BigFile& file = big_file();
  // Allocated and zeroed once outside the loop, so the floor holds no allocation or first touch of
  // the pages.
  std::string buffer(64 << 20, '\0');
  for (auto _ : state) {
    int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    size_t filled = 0;
    // read may return less than was asked for, so the loop goes on from `filled` until the buffer
    // is full, the file ends or an error occurs.
    while (filled < buffer.size()) {
      ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
      if (n <= 0) break;
      filled += static_cast<size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (64 << 20));
}
BENCHMARK(BM_PlainRead64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A loopback echo server on its own thread for one connection.
struct EchoServer {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  uint16_t port = 0;
  std::thread thread;
  EchoServer() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is left at 0, so the kernel picks a free one and getsockname reads it back.
    // Listening starts before the constructor returns, so a client can connect before the thread
    // reaches accept4.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      std::abort();
    port = ntohs(address.sin_port);
    thread = std::thread([this] {
      int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::string buffer(1 << 16, '\0');
      for (;;) {
        ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        // send may take part of the data: if 40,000 of 65,536 bytes go out, the next call starts
        // at offset 40,000. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE
        // that would end the benchmark process.
        for (ssize_t sent = 0; sent < n;) {
          ssize_t m = ::send(fd, buffer.data() + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
          if (m <= 0) break;
          sent += m;
        }
      }
      ::close(fd);
    });
  }
  ~EchoServer() {
    ::shutdown(listener, SHUT_RDWR);
    // The shutdown wakes a thread still blocked in accept4, and the close waits for the join so
    // the descriptor number cannot be reused under it. A thread already echoing ends when its peer
    // shuts down, so clients must do that before the server is destroyed.
    thread.join();
    ::close(listener);
  }
};

// 1 MiB written in one socket.write and read back with socket.read(65536) calls.
void BM_NetEcho1MiB(benchmark::State& state) {
  // Declared before the socket and so destroyed after it. The shutdown at the end of the function
  // ends the server's recv loop, without which its join would wait.
  EchoServer server;
  auto socket = rizi_vivuz::net::connect("127.0.0.1", server.port);
  if (!socket) {
    state.SkipWithError(socket.error().c_str());
    return;
  }
  const std::string payload(1 << 20, 'e');
  for (auto _ : state) {
    // Writing needs its own thread because the echo comes back while the payload is still going
    // out. One thread sending the whole MiB first could fill the buffers both ways and leave both
    // ends blocked.
    std::thread writer([&] { (void)rizi_vivuz::net::write(*socket->writer, payload); });
    size_t received = 0;
    while (received < payload.size()) {
      auto chunk = rizi_vivuz::net::read(*socket->reader, 65'536);
      if (!chunk || !*chunk) {
        state.SkipWithError("the echo ended early");
        break;
      }
      // Chunk sizes are up to the stream, so progress is counted in bytes and not in reads.
      received += (*chunk)->size();
    }
    writer.join();
  }
  // The payload is counted once per round trip, although it crosses the loopback twice.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
  ::shutdown(socket->control->get(), SHUT_RDWR);
}
BENCHMARK(BM_NetEcho1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A loopback HTTP/1.1 server answering every request with the same 8 MiB body.
struct BodyServer {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  uint16_t port = 0;
  std::thread thread;
  std::string answer;
  BodyServer() {
    std::string body(8 << 20, 'f');
    // Header and 8,388,608-byte body are joined once up front, so the server does no formatting
    // per request. "Connection: close" matches the thread, which closes the connection after one
    // answer.
    answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      std::abort();
    port = ntohs(address.sin_port);
    thread = std::thread([this] {
      // Connections are served one after another until accept4 fails, which the destructor's
      // shutdown brings about.
      for (;;) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        std::string head;
        char buffer[4096];
        // The request may arrive in pieces, so it is collected until the blank line that ends an
        // HTTP head.
        while (head.find("\r\n\r\n") == std::string::npos) {
          ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          head.append(buffer, static_cast<size_t>(n));
        }
        // A view over `answer`, so a partial send just moves the start forward and the 8 MiB are
        // not copied per request.
        std::string_view out = answer;
        while (!out.empty()) {
          ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
          if (n <= 0) break;
          out.remove_prefix(static_cast<size_t>(n));
        }
        ::close(fd);
      }
    });
  }
  ~BodyServer() {
    ::shutdown(listener, SHUT_RDWR);
    thread.join();
    ::close(listener);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/body"; }
};

// fetch(url) and text(): the exchange through the libcurl client, then the engine's string.
void BM_FetchLocal8MiB(benchmark::State& state) {
  namespace fetch = rizi_vivuz::engine::quickjs::standard::fetch;
  BodyServer server;
  auto url = rizi_vivuz::url::parse(server.url());
  JSRuntime* rt = JS_NewRuntime();
  JSContext* ctx = JS_NewContext(rt);
  for (auto _ : state) {
    auto response = fetch::request({*url, "GET", {}, {}, rizi_vivuz::capability::Capabilities(), nullptr});
    // A body of another length counts as a failure, since its time would not stand for 8 MiB. The
    // break still leads to the engine's cleanup below.
    if (!response || response->body.size() != (8u << 20)) {
      state.SkipWithError(response ? "short body" : response.error().c_str());
      break;
    }
    JS_FreeValue(ctx, JS_NewStringLen(ctx, response->body.data(), response->body.size()));
  }
  // The context belongs to the runtime and must be freed before it.
  JS_FreeContext(ctx);
  JS_FreeRuntime(rt);
}
BENCHMARK(BM_FetchLocal8MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same body fetched by Debian's curl command into /dev/null.
void BM_CurlCli8MiB(benchmark::State& state) {
  BodyServer server;
  std::string url = server.url();
  char program[] = "/usr/bin/curl";
  char silent[] = "-s";
  char output[] = "-o";
  char null_device[] = "/dev/null";
  // posix_spawn wants mutable char pointers, hence the arrays instead of literals. `url` must
  // outlive the loop, as its buffer is used directly.
  char* argv[] = {program, silent, output, null_device, url.data(), nullptr};
  // With an empty environment, variables such as proxy settings do not reach curl from the calling
  // shell.
  char* environment[] = {nullptr};
  for (auto _ : state) {
    pid_t pid = -1;
    int status = 0;
    // The order of the tests matters: the child is waited for only if it was started, and `status`
    // is read only once waitpid has returned that child. Process start and exit are part of the
    // time.
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environment) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
  }
}
BENCHMARK(BM_CurlCli8MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
