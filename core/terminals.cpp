// How the server moves bytes between each terminal's program and its views, and how a terminal
// ends.
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/pty.h"
#include "core/server.h"
#include "src/mrc/wire.h"
#include "support/log.h"

namespace mirvo_core {

namespace json = support::json;
namespace wire = mirvo_app::mrc::wire;

namespace {

constexpr const char* terminals_log = "mirvo_core::terminal";
constexpr uint64_t terminals_token = uint64_t(5) << 56;

// One read from a program: small enough to spread among views quickly.
constexpr size_t terminals_read_size = size_t(64) << 10;
// Output taken from one terminal per turn of the loop, so a flood cannot starve the rest.
constexpr size_t terminals_turn_budget = size_t(1) << 20;
// When to look at the foreground process after activity.
constexpr int64_t terminals_probe_delay_ms = 300;
// How often views that hold a terminal up are looked at: every half second, or six times within
// a shorter stall time.
constexpr int64_t terminals_stall_check(int64_t stall_ms) { return std::clamp<int64_t>(stall_ms / 6, 1, 500); }
// Payload of one replay frame.
constexpr size_t terminals_replay_chunk = size_t(64) << 10;

// Output the program wrote that nobody read yet.
bool terminals_output_waits(int master) {
  int waiting = 0;
  return ::ioctl(master, FIONREAD, &waiting) == 0 && waiting > 0;
}

uint16_t terminals_u16(const char* p) {
  return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}


}  // namespace

void Server::publish(std::string_view type, const Terminal& t, json::Value data) {
  events_.publish(type, t.address, std::move(data));
}

// What may be read from the program now: as much as every view can still take. A view whose
// connection is full, or that still has a replay to receive, takes nothing for now; a view left
// behind does not count.
int64_t Server::room(const Terminal& t) {
  int64_t least = Terminal::window;
  for (const View& v : t.views) {
    if (v.behind) continue;
    const Connection* c = connection(v.connection);
    if (!c) continue;
    if (c->full || v.owed_sent < v.owed.size()) return 0;
    least = std::min(least, v.credit);
  }
  return least;
}

void Server::send_to_view(Connection& c, View& v, std::string_view bytes) {
  send_frame(c, v.channel, static_cast<uint8_t>(wire::Kind::Data), bytes);
  v.credit -= static_cast<int64_t>(bytes.size());
  v.sent_mark = c.queued_total;
  v.delivered_ms = 0;
}

void Server::pump_owed(Connection& c, View& v) {
  // Within the view's window, as live output: a replay that carries pictures may run to many
  // megabytes, which a client must not be sent before it has opened the channel and takes them.
  while (v.owed_sent < v.owed.size() && !c.full && !c.dead && v.credit > 0) {
    const std::string_view chunk = std::string_view(v.owed).substr(
        v.owed_sent, std::min(terminals_replay_chunk, static_cast<size_t>(v.credit)));
    send_to_view(c, v, chunk);
    v.owed_sent += chunk.size();
  }
  if (v.owed_sent == v.owed.size()) {
    v.owed.clear();
    v.owed_sent = 0;
  }
}

void Server::replay_to(Terminal& t, View& v, uint32_t history) {
  v.owed += t.emulator->replay(history);
  if (Connection* c = connection(v.connection)) pump_owed(*c, v);
}

// A view that holds its terminal up while the program has output waiting, and shows no sign of
// reading for the server's stall time, is left behind so the program and the other views go on.
void Server::check_stalls(int64_t now) {
  stall_check_at_ = 0;
  bool held = false;
  for (auto& [serial, tp] : terminals_) {
    Terminal& t = *tp;
    if (t.state != Terminal::State::Live || t.master < 0 || t.drained || room(t) > 0) continue;
    held = true;
    if (!terminals_output_waits(t.master)) continue;
    bool changed = false;
    for (View& v : t.views) {
      Connection* c = v.behind ? nullptr : connection(v.connection);
      if (!c || !(c->full || v.credit <= 0 || v.owed_sent < v.owed.size())) continue;
      bool stalled;
      if (c->written_total >= v.sent_mark && v.credit < Terminal::window) {
        // The client has everything sent to this view and does not acknowledge it.
        if (v.delivered_ms == 0) v.delivered_ms = now;
        stalled = now - std::max(v.acked_ms, v.delivered_ms) >= options_.stall_ms;
      } else {
        // Its bytes still wait in the connection's queue: stalled only when the client takes
        // nothing at all.
        stalled = c->out_bytes > 0 && now - c->progress_ms >= options_.stall_ms;
      }
      if (!stalled) continue;
      MIRVO_DEBUG(terminals_log, "terminal {}: the view on channel {} of client {} does not read; it is left behind",
                  t.address, v.channel, v.connection);
      v.behind = true;
      v.owed.clear();
      v.owed_sent = 0;
      changed = true;
    }
    if (changed) update_terminal_watch(t);
  }
  if (held) stall_check_at_ = now + terminals_stall_check(options_.stall_ms);
}

void Server::update_terminal_watch(Terminal& t) {
  const bool live_master = t.master >= 0;
  const bool read = live_master && !t.drained && room(t) > 0;
  const bool write = live_master && !t.pending_input.empty();
  // A terminal held up by a view is looked at again shortly (check_stalls).
  if (live_master && !t.drained && !read && stall_check_at_ == 0) stall_check_at_ = steady_ms() + terminals_stall_check(options_.stall_ms);
  if (read == t.reading && write == t.writing) return;
  // A master whose other side is closed reports a hang-up whatever is asked; when neither
  // reading nor writing is wanted it leaves the set altogether.
  const bool was = t.reading || t.writing;
  t.reading = read;
  t.writing = write;
  if (!read && !write) {
    if (was) unwatch(t.master);
    return;
  }
  watch(t.master, (read ? EPOLLIN : 0u) | (write ? EPOLLOUT : 0u), terminals_token | t.serial, !was);
}

void Server::on_terminal_io(Terminal& t, uint32_t events) {
  if (t.state != Terminal::State::Live || t.master < 0) return;
  if (events & (EPOLLHUP | EPOLLERR)) t.pending_input.clear();  // nobody reads input any more
  if (events & EPOLLOUT) write_input(t);
  if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) read_output(t);
  if (t.state == Terminal::State::Live) update_terminal_watch(t);
}

void Server::read_output(Terminal& t) {
  char buffer[terminals_read_size];
  bool idle = false;
  for (size_t taken = 0; taken < terminals_turn_budget && !idle && !t.drained;) {
    // Never more than every view can still take.
    const int64_t can = std::min<int64_t>(room(t), terminals_read_size);
    if (can <= 0) break;
    // What is there now goes out as one chunk: a program that writes faster than it is read
    // fills several of the terminal's small buffers between two reads.
    size_t got = 0;
    while (got < static_cast<size_t>(can)) {
      const ssize_t n = ::read(t.master, buffer + got, static_cast<size_t>(can) - got);
      if (n > 0) {
        got += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        idle = true;
      } else {
        // EIO (or the end): every writer of the terminal is gone and its output is all read.
        t.drained = true;
      }
      break;
    }
    if (got == 0) break;
    deliver(t, std::string_view(buffer, got));
    taken += got;
  }
  if (t.reaped && (t.drained || idle)) {
    finish(t);
    return;
  }
  update_terminal_watch(t);
}

void Server::deliver(Terminal& t, std::string_view bytes) {
  FeedResult fed;
  t.emulator->feed(bytes, fed);
  for (View& v : t.views)
    if (Connection* c = v.behind ? nullptr : connection(v.connection)) send_to_view(*c, v, bytes);
  if (!fed.replies.empty()) queue_input(t, fed.replies);
  if (fed.title_changed && t.emulator->title() != std::string_view(t.published_title)) {
    t.published_title = t.emulator->title();
    json::Value data = json::Value::object();
    data.set("title", t.title_text());
    publish("title", t, std::move(data));
  }
  const int64_t now = wall_ms();
  for (const FeedResult::StatusReport& r : fed.reports) {
    const bool turned = t.take_report(program_status::Report{r.state, r.payload}, now);
    publish("status", t, t.status_json());
    if (turned) {
      json::Value data = json::Value::object();
      data.set("turn", static_cast<unsigned long long>(t.turn));
      publish("turn", t, std::move(data));
    }
  }
  if (t.probe_at == 0) t.probe_at = steady_ms() + terminals_probe_delay_ms;
}

void Server::queue_input(Terminal& t, std::string_view bytes) {
  if (t.state != Terminal::State::Live || t.master < 0) return;
  if (t.pending_input.size() + bytes.size() > Terminal::max_pending_input) {
    warnings_.warn(terminals_log, "input " + t.address,
                   fmt::format("terminal {} does not read its input; dropped {} bytes", t.address, bytes.size()));
    return;
  }
  t.pending_input.append(bytes);
  write_input(t);
  if (t.probe_at == 0) t.probe_at = steady_ms() + terminals_probe_delay_ms;
}

void Server::write_input(Terminal& t) {
  while (!t.pending_input.empty()) {
    const ssize_t n = ::write(t.master, t.pending_input.data(), t.pending_input.size());
    if (n > 0) {
      t.pending_input.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    t.pending_input.clear();  // the program's side is closed
  }
  if (t.pending_input.empty()) warnings_.clear("input " + t.address);
  update_terminal_watch(t);
}

void Server::on_view_frame(Connection& c, uint32_t channel, Terminal& t, uint8_t kind, std::string_view payload) {
  View* v = t.view(c.id, channel);
  if (!v) return;
  const size_t index = static_cast<size_t>(v - t.views.data());
  switch (static_cast<wire::Kind>(kind)) {
    case wire::Kind::Data:
      queue_input(t, payload);
      break;
    case wire::Kind::Acknowledgement:
      if (payload.size() == 4) {
        uint32_t n = 0;
        std::memcpy(&n, payload.data(), 4);
        v->credit = std::min<int64_t>(v->credit + n, Terminal::window);
        v->acked_ms = steady_ms();
        if (v->owed_sent < v->owed.size()) pump_owed(c, *v);
        // Reading again after it was left behind: the screen as it stands, then live output.
        if (v->behind) {
          v->behind = false;
          replay_to(t, *v, v->history);
        }
        // A program that ended while a view held things up: read what is left, then end.
        if (t.reaped)
          read_output(t);
        else
          update_terminal_watch(t);
      }
      break;
    case wire::Kind::Close:
      // The view is done with the terminal; nothing more goes to this channel.
      detach(t, c.id, channel);
      c.terminal_channels.erase(channel);
      break;
    case wire::Kind::Resize:
      if (payload.size() == 4) {
        // Beyond what a screen shows: the largest grid that fits the bounds.
        std::tie(v->cols, v->rows) = clamp_size(terminals_u16(payload.data()), terminals_u16(payload.data() + 2));
        make_active(t, index);
      }
      break;
    case wire::Kind::Focus:
      if (payload.size() == 1) {
        const bool before = std::any_of(t.views.begin(), t.views.end(), [](const View& w) { return w.focused; });
        v->focused = payload[0] != 0;
        if (v->focused) make_active(t, index);
        note_focus(t, before);
      }
      break;
    case wire::Kind::Facts:
      if (auto facts = json::parse(payload); facts) {
        v->display = std::move(*facts);
        if (index == t.active_view) {
          t.display = v->display;
          apply_size(t, t.cols, t.rows);
        }
      }
      break;
    case wire::Kind::AutomaticInput:
      // Every view's emulator answers the program's queries; one answer is enough.
      if (index == t.active_view) queue_input(t, payload);
      break;
  }
}

// The view whose size the terminal takes: the one that attached, resized or gained focus last.
void Server::make_active(Terminal& t, size_t view) {
  t.active_view = view;
  const View& v = t.views[view];
  if (!v.display.is_null()) t.display = v.display;
  if (v.cols > 0 && v.rows > 0)
    apply_size(t, v.cols, v.rows);
  else
    apply_size(t, t.cols, t.rows);  // the view's cell
}

void Server::apply_size(Terminal& t, uint16_t cols, uint16_t rows) {
  const CellPixels cell = t.cell();
  if (t.state != Terminal::State::Live || (cols == t.cols && rows == t.rows && cell == t.emulator->cell())) return;
  const bool resized = cols != t.cols || rows != t.rows;
  t.cols = cols;
  t.rows = rows;
  t.emulator->resize(cols, rows, cell);
  pty::set_size(t.master, pty::Size{cols, rows, cell.width, cell.height});
  if (resized) publish("size", t, t.size_json());
}

void Server::note_focus(Terminal& t, bool before) {
  const bool after = std::any_of(t.views.begin(), t.views.end(), [](const View& w) { return w.focused; });
  if (after != before && t.emulator->focus_reporting()) queue_input(t, after ? "\x1b[I" : "\x1b[O");
}

void Server::detach(Terminal& t, uint64_t connection, uint32_t channel) {
  View* v = t.view(connection, channel);
  if (!v) return;
  const bool before = std::any_of(t.views.begin(), t.views.end(), [](const View& w) { return w.focused; });
  const size_t index = static_cast<size_t>(v - t.views.data());
  t.views.erase(t.views.begin() + static_cast<ptrdiff_t>(index));
  if (t.active_view > index)
    --t.active_view;
  else if (t.active_view == index)
    t.active_view = t.views.empty() ? 0 : t.views.size() - 1;
  if (t.state != Terminal::State::Live) return;
  note_focus(t, before);
  update_terminal_watch(t);
}

void Server::probe_foreground(Terminal& t) {
  t.probe_at = 0;
  if (t.state != Terminal::State::Live || t.master < 0) return;
  std::optional<Foreground> now = foreground_of(t.master);
  if (now == t.foreground) return;
  t.foreground = std::move(now);
  publish("foreground", t, t.foreground ? t.foreground->to_json() : json::Value());
}

void Server::kill_terminal(Terminal& t, int sig) {
  if (t.reaped && t.master < 0) return;
  // The program leads its own session and group; a job the shell put in the foreground has a
  // group of its own.
  const pid_t foreground = t.master >= 0 ? ::tcgetpgrp(t.master) : -1;
  if (!t.reaped) ::kill(-t.pid, sig);
  if (foreground > 0 && foreground != t.pid) ::kill(-foreground, sig);
  if (sig == SIGHUP) {
    if (!t.reaped) ::kill(-t.pid, SIGCONT);
    if (foreground > 0 && foreground != t.pid) ::kill(-foreground, SIGCONT);
  }
}

void Server::on_child_exit(pid_t pid, int status) {
  const auto it = by_pid_.find(pid);
  if (it == by_pid_.end()) return;
  Terminal& t = *terminals_.at(it->second);
  by_pid_.erase(it);
  t.reaped = true;
  t.wait_status = status;
  if (t.state != Terminal::State::Live) return;
  // What the program wrote last may still wait in the terminal: read it before ending.
  t.give_up_at = steady_ms() + Terminal::give_up_ms;
  if (room(t) > 0) read_output(t);
}

void Server::finish(Terminal& t) {
  if (t.state != Terminal::State::Live) return;
  t.state = Terminal::State::Finished;
  t.finished_ms = wall_ms();
  if (t.reason.empty()) t.reason = t.kill_asked ? "killed" : "exited";
  if (t.reaped && WIFEXITED(t.wait_status)) t.exit_code = WEXITSTATUS(t.wait_status);
  if (t.reaped && WIFSIGNALED(t.wait_status)) t.signal = WTERMSIG(t.wait_status);
  const std::string end = json::to_string(t.end_json());
  for (View& v : t.views)
    if (Connection* c = connection(v.connection)) {
      // A view left behind sees the last screen; what is owed goes whole, the close after it.
      if (v.behind) {
        v.owed = t.emulator->replay(0);
        v.owed_sent = 0;
      }
      for (; v.owed_sent < v.owed.size(); v.owed_sent += terminals_replay_chunk)
        send_frame(*c, v.channel, static_cast<uint8_t>(wire::Kind::Data),
                   std::string_view(v.owed).substr(v.owed_sent, terminals_replay_chunk));
      send_frame(*c, v.channel, static_cast<uint8_t>(wire::Kind::Close), end);
      c->terminal_channels.erase(v.channel);
    }
  t.views.clear();
  t.pending_input.clear();
  if (t.master >= 0) {
    if (t.reading || t.writing) unwatch(t.master);
    ::close(t.master);  // hangs up whatever still holds the terminal
    t.master = -1;
  }
  t.reading = t.writing = false;
  t.foreground.reset();
  t.probe_at = t.kill_at = t.give_up_at = 0;
  t.remove_at = steady_ms() + options_.linger_ms;
  MIRVO_INFO(terminals_log, "terminal {} {} (exit code {}, signal {})", t.address, t.reason,
             t.exit_code ? std::to_string(*t.exit_code) : "none", t.signal ? std::to_string(*t.signal) : "none");
  publish("finished", t, t.end_json());
}

void Server::remove_terminal(Terminal& t) {
  const uint64_t serial = t.serial;
  publish("removed", t, json::Value::object());
  warnings_.clear("input " + t.address);
  by_address_.erase(t.address);
  if (!t.reaped) by_pid_.erase(t.pid);
  terminals_.erase(serial);
}

}  // namespace mirvo_core
