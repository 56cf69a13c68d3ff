// The update module's costs: the release notes of a range as the what's-new screen asks for them
// on the UI thread, the update status the window builds every 400 ms, and an archive downloaded
// to disk with its digest beside the curl program fetching the same file.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "src/control/shot.h"
#include "src/update/checker.h"
#include "src/update/fetch.h"
#include "src/update/status.h"
#include "src/update_notes/library.h"
#include "support/process.h"
#include "tests/net/loopback_server.h"

namespace {

namespace fs = std::filesystem;
namespace update = mirvo_app::update;
namespace notes = mirvo_app::update_notes;

// A folder for the whole run, removed at exit.
const std::string& bench_folder() {
  static const std::string folder = [] {
    std::string pattern = (fs::temp_directory_path() / "mirvo-update-bench-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so the string itself must be writable and afterwards
    // holds the real name. The static runs this once, so every later call returns the same folder.
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

// 100 versions of `items` items, each item with a picture, every picture stored; the last run
// was before all of them, so the range holds every note.
notes::Library* make_hundred_versions(int items) {
    // The item count is part of the name, so the one-item and ten-item libraries keep separate
    // records and pictures: home-1 and home-10.
    const std::string home = bench_folder() + "/home-" + std::to_string(items);
    fs::create_directories(home + "/update-notes-media");
    std::string changelog;
    mirvo_app::control::RgbaImage image{8, 6, std::vector<uint8_t>(8 * 6 * 4, 128)};
    // Encoded once and written under every address below; only the addresses differ.
    const std::vector<uint8_t> png = *mirvo_app::control::encode_png(image);
    // Newest version first, from 0.2.100 down to 0.2.1.
    for (int v = 100; v >= 1; --v) {
      const std::string version = "0.2." + std::to_string(v);
      changelog += "## [" + version + "] - 2027-01-01\n<!-- spotlight -->\n### New\n";
      for (int i = 0; i < items; ++i) {
        // Version and item number make each address unique, so ten items per version give 1,000
        // picture files.
        const std::string address = "https://media.example/" + version + "/shot-" + std::to_string(i) + ".png";
        changelog += "- **Item " + std::to_string(i) + "** what changed in this item, in a sentence or two.\n";
        changelog += "![shot](" + address + ")\n";
        std::FILE* out = std::fopen(notes::media_path(address, home).c_str(), "wb");
        std::fwrite(png.data(), 1, png.size(), out);
        std::fclose(out);
      }
    }
    // Neither this text nor the library is ever deleted, so both last until the process ends and
    // the static pointers below stay valid.
    std::string* kept = new std::string(changelog);
    std::FILE* record = std::fopen((home + "/update-notes.json").c_str(), "w");
    // 0.2.0 lies just below the oldest version, 0.2.1, and the record is on disk before the
    // library is constructed.
    std::fputs(R"({"last_run":"0.2.0","presented":[]})", record);
    std::fclose(record);
    auto* made = new notes::Library({home, "0.2.100", *kept, [](std::vector<notes::Note>) {}});
    made->started(false);
    // A range with fewer notes would make the timings look better than they are, so the run stops
    // here. It also keeps the first notes() call out of the timed loops.
    if (made->notes(std::nullopt).size() != 100) std::abort();
    return made;
}

// Built on the first call and then shared by the range benchmark and the ten-item status
// benchmark. Callers fetch it before their timed loop, so writing the files is not measured.
notes::Library& hundred_versions() {
  static notes::Library* library = make_hundred_versions(10);
  return *library;
}
notes::Library& hundred_short_versions() {
  static notes::Library* library = make_hundred_versions(1);
  return *library;
}

void BM_UpdateNotesForRange(benchmark::State& state) {
  notes::Library& library = hundred_versions();
  for (auto _ : state) benchmark::DoNotOptimize(library.notes(std::nullopt));
}
BENCHMARK(BM_UpdateNotesForRange)->Name("update_notes_for_range")->Unit(benchmark::kMicrosecond);

// The status with 100 notes of one item each; then of ten items each, as the range above.
void BM_UpdateStatus(benchmark::State& state) {
  // Only an argument of 1 picks the short notes; any other value gets the ten-item library.
  notes::Library& library = state.range(0) == 1 ? hundred_short_versions() : hundred_versions();
  update::Checker checker({{}, {}, {}, update::system_clock()});
  for (auto _ : state) benchmark::DoNotOptimize(update::status_of(checker, true, library));
}
BENCHMARK(BM_UpdateStatus)->Name("update_status")->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

// 64 x 2^20 = 67,108,864 bytes. The server's Content-Length, the check for a short download and
// the throughput figures all depend on it.
constexpr size_t download_size = size_t(64) << 20;

// A loopback server answering every request with the same 64 MiB.
test_net::LoopbackServer& archive_server() {
  // Initialized before the server, whose handler uses it without a capture because it is static.
  static const std::string* body = new std::string(download_size, 'z');
  static test_net::LoopbackServer* server = new test_net::LoopbackServer([](int fd) {
    char head[4096];
    std::string got;
    // A request may arrive in several pieces, so they are collected until the blank line that ends
    // the headers. A closed connection or an error ends the handler without a reply.
    while (got.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(fd, head, sizeof head, 0);
      if (n <= 0) return;
      got.append(head, size_t(n));
    }
    test_net::LoopbackServer::send_all(
        fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body->size()) + "\r\nConnection: close\r\n\r\n");
    test_net::LoopbackServer::send_all(fd, *body);
  });
  return *server;
}

std::string archive_url() { return "http://127.0.0.1:" + std::to_string(archive_server().port()) + "/app.tar.gz"; }

// The resident size now, in KiB.
long rss_kib() {
  long pages = 0;
  long resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    // The second field is the resident size in pages; with 4 KiB pages, 2,560 of them give 10,240
    // KiB. If the file can't be opened or parsed, the result is 0.
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The largest resident size seen every millisecond while it lives.
class RssSampler {
 public:
  RssSampler() : thread_([this] {
    while (!done_) {
      // Only this thread writes peak_, so the separate load and store can't lose an update. A rise
      // and fall between two samples goes unseen.
      peak_ = std::max(peak_.load(), rss_kib());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }) {}
  // The flag must be set before the join, or the loop would never end; the wait is about one sleep
  // at most. Destroying a thread that is still joinable would terminate the process.
  ~RssSampler() {
    done_ = true;
    thread_.join();
  }
  long peak() const { return peak_; }

 private:
  std::atomic<bool> done_{false};
  std::atomic<long> peak_{0};
  // Declared last because members are initialized in this order: the thread reads done_ and peak_
  // as soon as it starts.
  std::thread thread_;
};

void BM_UpdateDownload64MiB(benchmark::State& state) {
  const std::string url = archive_url();
  const std::string file = bench_folder() + "/app.tar.gz";
  // Read after archive_url() has started the server, so the 64 MiB body is already resident and
  // does not count as growth.
  const long before = rss_kib();
  RssSampler sampler;
  for (auto _ : state) {
    auto got = update::download(url, file, uint64_t(512) << 20, 600'000);
    if (!got || got->bytes != download_size) {
      state.SkipWithError(got ? "short download" : got.error().c_str());
      break;
    }
    // Removing the file is untimed, and each download starts with no file at that path.
    state.PauseTiming();
    fs::remove(file);
    state.ResumeTiming();
  }
  // KiB to MiB: a peak 8,192 KiB above the start is reported as 8. The figure covers the whole
  // process, the server's side included.
  state.counters["rss_growth_MiB"] = double(sampler.peak() - before) / 1024;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(download_size));
}
// Wall time, since CPU time would leave out the waits for data from the server.
BENCHMARK(BM_UpdateDownload64MiB)->Name("update_download_64mib")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlCli64MiB(benchmark::State& state) {
  const std::string url = archive_url();
  const std::string file = bench_folder() + "/curl.tar.gz";
  support::process::Options options;
  options.out = support::process::Stdio::Null;
  for (auto _ : state) {
    // Each iteration also pays for starting the process. With -f an HTTP error becomes a failing
    // exit status, which the check below catches.
    auto ran = support::process::run({"curl", "-fsS", "-o", file, url}, options);
    if (!ran || !ran->exit.success()) {
      state.SkipWithError("curl failed");
      break;
    }
    state.PauseTiming();
    fs::remove(file);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(download_size));
}
// The transfer happens in a child process, whose work this process's CPU time would miss, so wall
// time is used here too.
BENCHMARK(BM_CurlCli64MiB)->Name("bench_curl_cli_64mib")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Written out in place of BENCHMARK_MAIN so that the folder can be removed once all benchmarks
// have run. The error_code overload keeps a failed removal from throwing.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ignored;
  fs::remove_all(bench_folder(), ignored);
  return 0;
}
