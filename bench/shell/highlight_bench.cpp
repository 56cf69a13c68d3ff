// The code editor's highlighter on files of 10,000 lines made by repeating the repository's own
// sources (JavaScript from kit/shell/prelude/, Python from tools/*.py, C from terminal/c/, C++
// from zoda/), beside `batcat` (Debian's bat, which also highlights TextMate-style grammars on
// Oniguruma) on the same files in the same run:
//   BM_HighlightFull10k/<language>: the whole file highlighted and styled by a fresh highlighter;
//     `lines_per_second` in processor time, `ratio_to_bat` ours over batcat's (its time on an empty
//     file taken off), absent, with a label saying so, when batcat is not installed;
//   BM_HighlightKeystroke10k: a keystroke inside a line of the JavaScript file, then the styles of
//     a 60-line window around it and the fold ranges: `p99_us`, and `state_bytes` of the file's
//     line states and runs;
//   BM_HighlightCommentOpen10k: "/*" put at the start of the JavaScript file and taken away again,
//     each followed by the styles of the 60 lines at the top: `ms_per_edit`.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kit/base/input/base/mode.h"
#include "kit/base/input/base/rope.h"
#include "kit/shell/syntax/syntax_highlighter.h"
#include "kit/shell/syntax/syntax_styles.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using dedo_rive::input::Rope;
using rizi_vivuz::syntax::SyntaxHighlighter;

constexpr size_t kLines = 10'000;
constexpr size_t kWindow = 60;

struct Language {
  const char* name;       // the highlighter's language
  const char* extension;  // batcat reads it from the file name
  const char* folder;
  std::vector<const char*> suffixes;
  bool recursive;
};

const Language kLanguages[] = {
    {"javascript", "js", "kit/shell/prelude", {".js"}, false},
    {"python", "py", "tools", {".py"}, false},
    {"c", "c", "terminal/c", {".c", ".h", ".cpp"}, false},
    {"cpp", "cpp", "zoda", {".cpp", ".h"}, true},
};

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The folder's sources in name order, repeated and cut to kLines lines.
std::string ten_thousand_lines(const Language& l) {
  std::vector<fs::path> files;
  const fs::path root = fs::path(MIRVO_SOURCE_DIR) / l.folder;
  auto take = [&](const fs::directory_entry& e) {
    if (!e.is_regular_file()) return;
    for (const char* s : l.suffixes)
      if (e.path().extension() == s) files.push_back(e.path());
  };
  if (l.recursive)
    for (const auto& e : fs::recursive_directory_iterator(root)) take(e);
  else
    for (const auto& e : fs::directory_iterator(root)) take(e);
  std::sort(files.begin(), files.end());
  std::string out;
  size_t lines = 0;
  while (lines < kLines && !files.empty()) {
    for (const fs::path& p : files) {
      std::ifstream in(p, std::ios::binary);
      std::string line;
      while (lines < kLines && std::getline(in, line)) {
        out += line + "\n";
        ++lines;
      }
      if (lines == kLines) break;
    }
  }
  return out;
}

// The texts, and their files for batcat, in a folder of their own for the run.
struct Corpus {
  fs::path dir;
  std::array<std::string, std::size(kLanguages)> texts;
  Corpus() {
    dir = fs::temp_directory_path() / ("mirvo-highlight-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (size_t i = 0; i < std::size(kLanguages); ++i) {
      texts[i] = ten_thousand_lines(kLanguages[i]);
      std::ofstream(file(i), std::ios::binary) << texts[i];
    }
    std::ofstream(dir / "empty.js");
  }
  ~Corpus() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  fs::path file(size_t i) const { return dir / (std::string("bench.") + kLanguages[i].extension); }
};

const Corpus& corpus() {
  static const Corpus c;
  return c;
}

// batcat's processor time on a file (user and system, the least of three runs); none when it
// cannot be run.
std::optional<double> batcat_seconds(const fs::path& file) {
  std::optional<double> best;
  for (int run = 0; run < 3; ++run) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string path = file.string();
    const char* argv[] = {"batcat", "--color=always", "--paging=never", "--style=plain", path.c_str(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "batcat", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    const double seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    best = best ? std::min(*best, seconds) : seconds;
  }
  return best;
}

void BM_HighlightFull10k(benchmark::State& state) {
  const size_t i = size_t(state.range(0));
  const Language& l = kLanguages[i];
  const Rope text(corpus().texts[i]);
  const rizi_vivuz::syntax::SyntaxStyles palette;
  double spent = 0;
  for (auto _ : state) {
    const double t0 = cpu_seconds();
    std::unique_ptr<SyntaxHighlighter> h = SyntaxHighlighter::make(l.name);
    h->apply(std::nullopt, text, true);
    benchmark::DoNotOptimize(h->styles({0, text.len()}, palette));
    benchmark::DoNotOptimize(h->fold_ranges());
    spent += cpu_seconds() - t0;
  }
  const double ours = double(kLines) * double(state.iterations()) / spent;
  state.counters["lines_per_second"] = ours;
  const std::optional<double> bat = batcat_seconds(corpus().file(i));
  const std::optional<double> empty = batcat_seconds(corpus().dir / "empty.js");
  if (bat && empty && *bat > *empty) {
    const double theirs = double(kLines) / (*bat - *empty);
    state.counters["bat_lines_per_second"] = theirs;
    state.counters["ratio_to_bat"] = ours / theirs;
    state.SetLabel(l.name);
  } else {
    state.SetLabel(std::string(l.name) + ": batcat is not installed (apt install bat), no ratio_to_bat");
  }
}
BENCHMARK(BM_HighlightFull10k)->DenseRange(0, int(std::size(kLanguages)) - 1)->Unit(benchmark::kMillisecond);

// One replacement of the text, told to the highlighter as the text state tells it.
void replace(SyntaxHighlighter& h, Rope& text, size_t start, size_t end, std::string_view inserted) {
  Rope after = text;
  after.splice({start, end}, inserted);
  const auto edit = dedo_rive::input::replacement_input_edit(text, after, {start, end}, inserted.size());
  text = after;
  h.apply(edit, text, true);
}

zoda::style::Range window_around(const Rope& text, size_t row) {
  const size_t first = row > kWindow / 2 ? row - kWindow / 2 : 0;
  return {text.line_to_offset(first), text.line_to_offset(std::min(first + kWindow, text.line_count()))};
}

void BM_HighlightKeystroke10k(benchmark::State& state) {
  Rope text(corpus().texts[0]);
  std::unique_ptr<SyntaxHighlighter> h = SyntaxHighlighter::make("javascript");
  h->apply(std::nullopt, text, true);
  (void)h->runs();
  const rizi_vivuz::syntax::SyntaxStyles palette;
  // Keystrokes go inside the middle of lines down the file, one typed, the next taken back.
  std::vector<double> times;
  const size_t read_before = h->lines_tokenized();
  size_t row = 37, n = 0, at = 0;
  for (auto _ : state) {
    if (n % 2 == 0) {
      const size_t start = text.line_to_offset(row), end = text.line_to_offset(row + 1);
      at = start + (end - start) / 2;
    }
    const double t0 = cpu_seconds();
    if (n % 2 == 0) replace(*h, text, at, at, "x");
    else replace(*h, text, at, at + 1, "");
    benchmark::DoNotOptimize(h->styles(window_around(text, row), palette));
    benchmark::DoNotOptimize(h->fold_ranges());
    times.push_back(cpu_seconds() - t0);
    if (n++ % 2 == 1) row = (row + 211) % (kLines - 2);
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) state.counters["p99_us"] = times[std::min(times.size() - 1, times.size() * 99 / 100)] * 1e6;
  state.counters["state_bytes"] = double(h->state_bytes());
  state.counters["lines_read"] =
      benchmark::Counter(double(h->lines_tokenized() - read_before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HighlightKeystroke10k)->Unit(benchmark::kMicrosecond);

void BM_HighlightCommentOpen10k(benchmark::State& state) {
  Rope text(corpus().texts[0]);
  std::unique_ptr<SyntaxHighlighter> h = SyntaxHighlighter::make("javascript");
  h->apply(std::nullopt, text, true);
  (void)h->runs();
  const rizi_vivuz::syntax::SyntaxStyles palette;
  double spent = 0;
  size_t n = 0;
  for (auto _ : state) {
    const double t0 = cpu_seconds();
    if (n++ % 2 == 0) replace(*h, text, 0, 0, "/*");
    else replace(*h, text, 0, 2, "");
    benchmark::DoNotOptimize(h->styles(window_around(text, 0), palette));
    spent += cpu_seconds() - t0;
  }
  state.counters["ms_per_edit"] = spent * 1e3 / double(state.iterations());
}
BENCHMARK(BM_HighlightCommentOpen10k)->Unit(benchmark::kMicrosecond);

}  // namespace
