/*
 * Runs the collecting loop: each turn first brings the worker in line with the shared switch, then
 * applies at most one event to the day in memory, then ticks. The tick adds elapsed time, changes
 * the day when the UTC date does, saves, sends when due and publishes. The worker's copies of the
 * epoch and of the collecting state tell it what changed since its last look at ON and EPOCH.
 * Files in the telemetry folder carry the id, the day so far, the last queued date and the waiting
 * reports from one run to the next.
 */
#include "src/telemetry/worker.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <filesystem>
#include <limits>

#include "src/mods/app_dir.h"
#include "src/persist/persist.h"
#include "src/programs/programs.h"
#include "src/telemetry/files.h"
#include "src/telemetry/state.h"
#include "src/update/core.h"
#include "support/text.h"
#include "zoda/platform/curl_http_client.h"

namespace mirvo_app::telemetry {

namespace {

namespace fs = std::filesystem;

constexpr int64_t worker_ns_per_s = 1'000'000'000;
// today.json and the id are a few KiB at most; anything larger is not ours.
constexpr size_t worker_file_limit = size_t(1) << 20;
constexpr std::string_view worker_builtin_themes[] = {"ink", "moss", "paper", "win98", "graphite", "atom-one-dark"};

int64_t worker_wall_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * worker_ns_per_s + now.tv_nsec;
}

// The core's version as the update module's core record holds it.
std::optional<std::string> worker_core_version() { return update::core().version; }

// Writes the bytes in place, as the owner's alone; errors ignored.
void worker_write_plain(const std::string& path, std::string_view bytes) {
  // With O_NOFOLLOW a symbolic link at the path makes the open fail, so its target is not
  // truncated. The mode applies only when the file is created.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  // A write may take only part of the bytes, so the rest is offered again. Empty input skips the
  // loop and leaves an empty file, which is all the "running" marker needs.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  ::close(fd);
}

std::optional<std::string> worker_read(const std::string& path) {
  auto text = persist::read_file(path, worker_file_limit);
  if (!text) return std::nullopt;
  return std::move(*text);
}

bool worker_is_hex_id(std::string_view id) {
  return id.size() == 32 && std::ranges::all_of(id, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// The test subtracts instead of adding, so it cannot overflow itself; a sum past the maximum stays
// at the maximum instead of wrapping to a small count.
uint64_t worker_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint32_t worker_add1(uint32_t a) { return a == UINT32_MAX ? a : a + 1; }

// A date the queue may be named by: "YYYY-MM-DD" of a real day, not after today. Anything else
// from a file is never used in a path, nor queued where it would stop later days.
bool worker_queueable_date(std::string_view date, std::string_view today) {
  // The length is checked before any position is read. Comparing as text orders dates correctly
  // because year, month and day stand in that order with fixed widths.
  if (date.size() != 10 || date > today || date[4] != '-' || date[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (date[i] < '0' || date[i] > '9') return false;
  const int month = (date[5] - '0') * 10 + (date[6] - '0');
  const int day = (date[8] - '0') * 10 + (date[9] - '0');
  if (month < 1 || month > 12 || day < 1) return false;
  // All four characters are known to be digits here, so stoi cannot throw.
  const int year = std::stoi(std::string(date.substr(0, 4)));
  static constexpr std::array<int, 12> lengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // 2024-02-29 passes, since 28 + 1 allows day 29; 2023-02-29 fails against 28.
  return day <= lengths[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Two random values as 32 lower-case hexadecimal digits.
std::string worker_new_id() { return fmt::format("{:016x}{:016x}", random_u64(), random_u64()); }

}  // namespace

Worker::Worker(WorkerSetup setup) : clock(std::move(setup.clock)), client(std::move(setup.client)) {
  // The clock's gaps are filled first because today() and the first tick below already read it.
  if (!clock.monotonic_ns) clock.monotonic_ns = support::monotonic_ns;
  if (!clock.unix_ns) clock.unix_ns = worker_wall_ns;
  if (!client) client = std::make_shared<zoda::CurlHttpClient>();
  home = mods::app_dir();
  folder = (fs::path(home) / "telemetry").string();
  current = Day::fresh(today());
  epoch = EPOCH.load();
  last_setting = SETTING.load();
  last_tick = clock.monotonic_ns();
  // The first sending pass becomes due 20 to 119 seconds after construction.
  next_send = last_tick + static_cast<int64_t>(random_u64() % 100 + 20) * worker_ns_per_s;
}

int64_t Worker::now_ns() const { return clock.monotonic_ns(); }

std::string Worker::today() const {
  const int64_t ns = clock.unix_ns();
  // A wall clock before 1970 counts as second 0 instead of giving a negative time.
  return utc_date(ns > 0 ? ns / worker_ns_per_s : 0);
}

void Worker::run(support::Receiver<Message>& events) {
  open();
  for (;;) {
    std::optional<Message> message = events.recv_timeout(tick_ms);
    if (!message && events.closed()) {
      // A last look at the switch, so that reporting turned off just before the queue closed still
      // deletes the stored data. Nothing needs saving here, as each turn made while reporting is
      // on ends with a save.
      follow_switch();
      return;
    }
    turn(std::move(message));
  }
}

void Worker::open() {
  // Starting with reporting off also wipes, which removes what an earlier run left in the folder.
  const bool on = ON.load();
  if (on) begin();
  else wipe();
  collecting = on;
  publish();
}

void Worker::follow_switch() {
  const uint64_t now_epoch = EPOCH.load();
  const bool on = ON.load();
  if (now_epoch != epoch) {
    // Reporting went off at least once since the last look: everything collected goes.
    epoch = now_epoch;
    wipe();
    collecting = false;
    if (ON.load()) {
      collecting = true;
      begin();
    }
  } else if (on != collecting) {
    // Switching on does not raise EPOCH, so it is noticed here. So is a switch-off seen after
    // set_setting cleared ON but before it raised EPOCH; the next look then finds the new epoch
    // and wipes once more, which does no harm.
    collecting = on;
    if (on) begin();
    else wipe();
  } else if (SETTING.load() == last_setting) {
    // A setting that changed while the environment keeps reporting off does not return here: the
    // status object shows the setting and must be published again.
    return;
  }
  last_setting = SETTING.load();
  publish();
}

void Worker::turn(std::optional<Message> message) {
  // This must come before the epoch comparison, which would otherwise use an outdated epoch.
  follow_switch();
  // An event of an earlier epoch belongs to what was forgotten.
  if (message && message->first == epoch) {
    if (ON.load() && collecting) {
      // The date is checked first, so the first event after midnight UTC counts for the new day.
      roll();
      apply(std::move(message->second));
    }
  }
  tick();
}

void Worker::tick() {
  const int64_t now = now_ns();
  std::optional<uint64_t> gap;
  // Turns caused by events come at any moment. Until 30 whole seconds have passed last_tick stays
  // put, so short turns lose no time: 29.9 seconds truncates to 29 and is counted later.
  if (const int64_t elapsed = (now - last_tick) / worker_ns_per_s; elapsed >= tick_ms / 1000) {
    gap = static_cast<uint64_t>(elapsed);
    // Moved even while reporting is off, so that the time spent off is not counted after switching
    // on again.
    last_tick = now;
  }
  if (!ON.load()) return;
  // A long gap is a machine that slept: it is not counted at all.
  if (gap && *gap < 120) {
    current.open_secs = worker_add(current.open_secs, *gap);
    if (in_front) current.foreground_secs = worker_add(current.foreground_secs, *gap);
    dirty = true;
  }
  roll();
  save();
  // Only a failed pass moves next_send. After a good one it stays in the past, and a newly queued
  // report goes out on the next turn. Sending blocks this loop while events wait in the queue.
  if (std::optional<std::string> address = endpoint(); address && now >= next_send) send_pass(*address);
  publish();
}

void Worker::apply(Event event) {
  struct Apply {
    Worker& w;
    void operator()(const Event::Command& e) const {
      w.current.commands.emplace(e.name);
      w.dirty = true;
    }
    void operator()(const Event::Count& e) const {
      // A new name starts at 0 and an existing count is kept.
      auto it = w.current.events.try_emplace(std::string(e.name), 0).first;
      it->second = worker_add1(it->second);
      w.dirty = true;
    }
    void operator()(const Event::WindowOpen& e) const {
      if (w.current.startup_ms.size() < max_startup_times) w.current.startup_ms.push_back(e.ms);
      w.dirty = true;
    }
    // Nothing to count: the event only wakes the loop, and the turn has already followed the
    // switch.
    void operator()(const Event::Setting&) const {}
    void operator()(const Event::Quit&) const {
      w.dirty = true;
      w.save();
      std::error_code ignored;
      // Without the marker the next begin() does not count this run as an unclean exit.
      fs::remove(fs::path(w.folder) / "running", ignored);
    }
    void operator()(const Event::Observe& e) const {
      w.apply(e.observation);
      w.dirty = true;
    }
  };
  std::visit(Apply{*this}, event.what);
}

void Worker::apply(const Observation& o) {
  // Kept for later ticks, which credit a whole gap according to the state seen last.
  in_front = o.window_active;
  for (const std::optional<std::string>& program : o.agent_programs)
    current.agents.insert(programs::agent_name(program ? std::optional<std::string_view>(*program) : std::nullopt));
  // The day keeps peaks, not sums: observations of 3 and then 1 open agents leave 3.
  current.agents_open = std::max<uint64_t>(current.agents_open, o.agent_programs.size());
  current.agents_working = std::max(current.agents_working, o.working_agents);
  current.spaces = std::max(current.spaces, o.space_count);
  current.tabs = std::max(current.tabs, o.tab_count);
  current.terminals = std::max(current.terminals, o.terminal_count);
  const bool shipped = std::ranges::find(shipped_layouts, o.layout_name) != shipped_layouts.end();
  // A layout name that is not shipped is recorded only as "custom".
  current.layouts.insert(shipped ? o.layout_name : "custom");
  current.mods.insert(o.visible_mods.begin(), o.visible_mods.end());
  if (o.welcome_state == "skipped" || o.welcome_state == "finished") current.welcome = o.welcome_state;
  if (std::ranges::find(worker_builtin_themes, o.theme_name) == std::end(worker_builtin_themes))
    current.theme_custom = true;
  if (std::optional<std::string> core = worker_core_version()) current.core = std::move(core);
}

void Worker::roll() {
  std::string date = today();
  if (date == current.day) return;
  // Any other date ends the day, even an earlier one after the clock was set back; freeze()
  // decides whether the old day may be queued.
  Day finished = std::exchange(current, Day::fresh(std::move(date)));
  dirty = true;
  save();
  freeze(finished);
}

void Worker::save() {
  if (!dirty) return;
  // A failed write is tried again only after the next change.
  (void)write_atomic((fs::path(folder) / "today.json").string(), current.json_text());
  dirty = false;
}

void Worker::wipe() {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  current = Day::fresh(today());
  install_id.reset();
  dirty = false;
}

void Worker::begin() {
  std::error_code ignored;
  fs::create_directories(fs::path(folder) / "queue", ignored);
  // The install id and the day are the person's business alone.
  fs::permissions(folder, fs::perms::owner_all, ignored);

  const std::string id_path = (fs::path(folder) / "id").string();
  std::optional<std::string> id = worker_read(id_path);
  // The text is not trimmed, so an id followed by a line break has 33 characters and is replaced
  // by a new one.
  if (!id || !worker_is_hex_id(*id)) {
    id = worker_new_id();
    worker_write_plain(id_path, *id);
  }
  // Set before the stored day is looked at, because freeze() does nothing without an id.
  install_id = std::move(id);

  if (std::optional<std::string> text = worker_read((fs::path(folder) / "today.json").string()))
    if (std::optional<Day> stored = Day::parse(*text)) {
      if (stored->day != current.day) freeze(*stored);
      else current = std::move(*stored);
    }

  const std::string running = (fs::path(folder) / "running").string();
  // The marker is still there when the last run never handled Quit. The exit is counted in the
  // current day, whichever day that run ended.
  if (fs::exists(fs::symlink_status(running, ignored))) current.unclean_exits = worker_add1(current.unclean_exits);
  worker_write_plain(running, "");

  // Also rises when reporting is switched on in the middle of a run, since that comes through here
  // too.
  current.startups = worker_add1(current.startups);
  dirty = true;
  save();
}

void Worker::freeze(const Day& finished) {
  if (!install_id) return;
  const std::string frozen_path = (fs::path(folder) / "frozen").string();
  const std::string frozen(support::text::trim(worker_read(frozen_path).value_or("")));
  if (finished.day.empty() || finished.day <= frozen) return;
  // Reached with a future date when the clock was set back: a day 2024-03-02 ending as today
  // becomes 2024-03-01 is dropped, and the marker stays as it was.
  if (!worker_queueable_date(finished.day, today())) return;
  // The marker is written before the report. An interruption between the two loses that day's
  // report but cannot queue the day twice.
  if (!write_atomic(frozen_path, finished.day)) return;
  const std::string text = support::json::to_string(finished.report(*install_id, home));
  (void)write_atomic((fs::path(folder) / "queue" / (finished.day + ".json")).string(), text);
}

std::vector<std::pair<std::string, std::string>> Worker::queued() {
  const int64_t ns = clock.unix_ns();
  const int64_t day_number = ns > 0 ? ns / worker_ns_per_s / 86'400 : 0;
  // On 2024-03-10 the cutoff is 2024-03-03: that day's report stays and the one of 2024-03-02 is
  // deleted.
  const std::string cutoff = date_of_day(day_number - 7);
  std::vector<std::pair<std::string, std::string>> out;
  std::error_code error;
  fs::directory_iterator entries(fs::path(folder) / "queue", error);
  if (error) return out;
  for (const fs::directory_entry& entry : entries) {
    const fs::path& path = entry.path();
    std::error_code ignored;
    // Half-written by an interrupted write: never sent.
    if (path.extension() == ".tmp") {
      fs::remove(path, ignored);
      continue;
    }
    if (path.extension() != ".json") continue;
    const std::string name = path.stem().string();
    if (!support::text::is_utf8(name)) continue;
    if (name < cutoff) {
      fs::remove(path, ignored);
      continue;
    }
    out.emplace_back(path.string(), name);
  }
  // Directory order is unspecified. The paths share one folder, so sorting by path sorts by date.
  std::ranges::sort(out);
  return out;
}

}  // namespace mirvo_app::telemetry
