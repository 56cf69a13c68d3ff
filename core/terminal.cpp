/*
 * Turns a terminal's stored state into the JSON that clients receive, and folds the program's
 * status reports back into that state. The server feeds each report to take_report, which updates
 * the kept records, the current status and the turn count, then publishes status_json. The full
 * record is assembled from the same status and end parts that events carry, so both show the same
 * values. Grid bounds, cell size and the two clocks are small helpers without shared state.
 */
#include "core/terminal.h"

#include <time.h>

#include <algorithm>

#include "support/text.h"

namespace mirvo_core {

namespace json = support::json;

namespace {

json::Value terminal_optional_int(const std::optional<int>& v) { return v ? json::Value(*v) : json::Value(); }

// An error still counts as busy: going from working to error completes no turn, while leaving
// error for a non-busy state does.
bool terminal_busy_word(std::string_view word) { return word == "working" || word == "blocked" || word == "error"; }

std::string_view terminal_word_of(const json::Value& status) {
  const json::Value* state = status.find("state");
  return state && state->is_string() ? std::string_view(*state->as_string()) : std::string_view();
}

// A missing or non-string id reads as empty, so reports without an id share one record and replace
// each other.
std::string_view terminal_id_of(const json::Value& record) {
  const json::Value* id = record.find("id");
  return id && id->is_string() ? std::string_view(*id->as_string()) : std::string_view();
}

}  // namespace

CellPixels display_cell(const json::Value& display) {
  const json::Value* cell = display.find("cell");
  const json::Value::Array* wh = cell ? cell->as_array() : nullptr;
  if (!wh || wh->size() != 2) return {};
  // The cap keeps the value within uint16_t: [10, 9000] gives 10 x 4096, and anything that is not
  // an unsigned number gives 0.
  const auto px = [](const json::Value& v) { return static_cast<uint16_t>(std::min<uint64_t>(v.as_u64().value_or(0), 4096)); };
  return {px((*wh)[0]), px((*wh)[1])};
}

int64_t wall_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// Deadlines and stall checks use this clock because the wall clock can be set back or forward.
int64_t steady_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// The pointer goes into the views vector, so adding or erasing a view invalidates it.
View* Terminal::view(uint64_t connection, uint32_t channel) {
  for (View& v : views)
    if (v.connection == connection && v.channel == channel) return &v;
  return nullptr;
}

bool size_allowed(uint64_t cols, uint64_t rows) {
  // Both sides are bounded before the multiplication, so the product cannot overflow.
  return cols >= 1 && rows >= 1 && cols <= Terminal::max_cols && rows <= Terminal::max_rows &&
         cols * rows <= Terminal::max_cells;
}

std::pair<uint16_t, uint16_t> clamp_size(uint16_t cols, uint16_t rows) {
  const auto c = static_cast<uint16_t>(std::min<uint32_t>(cols, Terminal::max_cols));
  auto r = static_cast<uint16_t>(std::min<uint32_t>(rows, Terminal::max_rows));
  // 4096 x 4096 becomes 4096 x 1024, since max_cells is 4194304. The test on c avoids dividing by
  // zero; a zero side stays zero.
  if (c > 0 && uint64_t(c) * r > Terminal::max_cells) r = static_cast<uint16_t>(Terminal::max_cells / c);
  return {c, r};
}

std::string Terminal::title_text() const {
  return emulator ? support::text::from_utf8_lossy(emulator->title()) : std::string();
}

json::Value Terminal::end_json() const {
  json::Value out = json::Value::object();
  // Null while live; finish switches the state before it calls this, so the closing frame carries
  // the reason.
  out.set("reason", state == State::Finished ? json::Value(reason) : json::Value());
  out.set("exit_code", terminal_optional_int(exit_code));
  out.set("signal", terminal_optional_int(signal));
  out.set("finished_ms", state == State::Finished ? json::Value(static_cast<long long>(finished_ms)) : json::Value());
  return out;
}

json::Value Terminal::status_json() const {
  json::Value out = json::Value::object();
  out.set("status", status);
  out.set("records", records);
  out.set("reported", reported_ms ? json::Value(static_cast<long long>(*reported_ms)) : json::Value());
  return out;
}

json::Value Terminal::size_json() const {
  json::Value out = json::Value::object();
  out.set("cols", cols);
  out.set("rows", rows);
  return out;
}

json::Value Terminal::record() const {
  json::Value out = json::Value::object();
  out.set("address", address);
  out.set("state", state == State::Live ? "live" : "finished");
  json::Value args = json::Value::array();
  // Arguments are raw bytes and JSON text must be valid UTF-8.
  for (const std::string& arg : argv) args.push_back(support::text::from_utf8_lossy(arg));
  out.set("argv", std::move(args));
  out.set("cwd", support::text::from_utf8_lossy(cwd));
  if (!name.empty()) out.set("name", name);
  if (!parent.empty()) out.set("parent", parent);
  out.set("labels", labels);
  out.set("title", title_text());
  out.set("keep", keep);
  out.set("cols", cols);
  out.set("rows", rows);
  // The pid field keeps its old number after the end, when the system may give that number to
  // another process.
  out.set("pid", state == State::Live ? json::Value(static_cast<long long>(pid)) : json::Value());
  out.set("created_ms", static_cast<long long>(created_ms));
  json::Value reports = status_json();
  for (json::Member& m : *reports.as_object()) out.set(m.key, std::move(m.value));
  out.set("turn", static_cast<unsigned long long>(turn));
  out.set("foreground", foreground && state == State::Live ? foreground->to_json() : json::Value());
  json::Value end = end_json();
  for (json::Member& m : *end.as_object()) out.set(m.key, std::move(m.value));
  return out;
}

bool Terminal::take_report(const program_status::Report& report, int64_t now_ms) {
  const program_status::Fields fields = program_status::read_fields(report);
  // Copied, because status is overwritten below and a view into it would dangle.
  const std::string previous(terminal_word_of(status));
  json::Value::Array& kept = *records.as_array();
  const auto same_id = [&](const json::Value& r) { return terminal_id_of(r) == fields.id; };
  if (fields.state == program_status::State::Clear) {
    if (fields.id.empty())
      kept.clear();
    else
      std::erase_if(kept, same_id);
    // The newest remaining record takes over: with a then b kept, clearing b brings back a's
    // status.
    status = kept.empty() ? json::Value() : kept.back();
  } else {
    json::Value r = json::Value::object();
    r.set("state", program_status::state_name(fields.state));
    if (!fields.id.empty()) r.set("id", fields.id);
    if (!fields.app.empty()) r.set("app", fields.app);
    if (!fields.title.empty()) r.set("title", fields.title);
    if (!fields.message.empty()) r.set("msg", fields.message);
    if (!fields.kind.empty()) r.set("kind", fields.kind);
    if (fields.progress) r.set("progress", static_cast<unsigned>(*fields.progress));
    // Erasing before appending moves a repeated id to the end, so the list stays ordered by latest
    // report and the front is the one to drop when a 17th id arrives.
    std::erase_if(kept, same_id);
    kept.push_back(r);
    if (kept.size() > max_records) kept.erase(kept.begin());
    status = std::move(r);
  }
  reported_ms = now_ms;
  // A turn is one piece of work that came to a result: busy before, finished now.
  const std::string_view now_word = terminal_word_of(status);
  // Clearing the last record leaves an empty word and counts no turn, but clearing a busy one that
  // uncovers an older non-busy record does.
  if (terminal_busy_word(previous) && !now_word.empty() && !terminal_busy_word(now_word)) {
    ++turn;
    return true;
  }
  return false;
}

}  // namespace mirvo_core
