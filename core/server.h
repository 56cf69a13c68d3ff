// The long-running server: one per user and environment. It holds every terminal, serves any
// number of clients on a private Unix socket, keeps the documents, and outlives its clients.
//
// One thread runs everything from one epoll loop over non-blocking descriptors: the listening
// socket, the clients, the terminals' pseudo-terminal masters, a signalfd (children, stop) and a
// timerfd. No client can hold up another: writes to a client are queued and sent as its socket
// takes them, and what may be queued for it is bounded.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/docs.h"
#include "core/events.h"
#include "core/log_file.h"
#include "core/rpc.h"
#include "core/terminal.h"
#include "support/error.h"
#include "support/json.h"

namespace mirvo_core {

struct ServerOptions {
  std::string socket_path;
  std::string lock_path;
  std::string state_dir;
  // How long a finished terminal stays listed and readable.
  int64_t linger_ms = 60'000;
  // A client must say hello this soon after connecting, and send a frame it began this soon.
  int64_t hello_within_ms = 5000;
  int64_t frame_within_ms = 10'000;
  // A view that holds its terminal up and acknowledges nothing for this long is left behind.
  int64_t stall_ms = 3000;
};

class Server {
 public:
  // Limits on what a client may send.
  static constexpr size_t max_hello_line = size_t(64) << 10;
  static constexpr uint32_t max_frame_payload = uint32_t(16) << 20;
  static constexpr uint32_t max_json_depth = 128;
  // The largest answer: beyond it the caller gets an error instead (clients accept 64 MiB).
  static constexpr size_t max_reply = size_t(32) << 20;
  // Output waiting for one client. Past the first bound its terminals wait (they are not read)
  // until half of it has gone; past the second its requests wait too and its input is not read;
  // past the third it is disconnected, which only a client that breaks the protocol can reach.
  static constexpr size_t full_at = size_t(4) << 20;
  static constexpr size_t pause_reading_at = size_t(8) << 20;
  static constexpr size_t disconnect_at = size_t(64) << 20;

  // Takes the server lock, binds the socket and prepares the loop. Fails when another server
  // holds the lock or the socket cannot be made.
  [[nodiscard]] static std::expected<std::unique_ptr<Server>, support::Error> open(ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Serves until SIGTERM or SIGINT; ends every terminal on the way out.
  void run();

  // The methods served on channel 0, in the order the hello lists them.
  static const std::vector<std::string_view>& methods();

 private:
  struct Connection {
    uint64_t id = 0;
    int fd = -1;
    bool framed = false;   // the hello was answered; frames follow
    bool closing = false;  // close once the queue is written
    bool dead = false;     // to be removed at the end of this turn of the loop
    bool reading = true;
    bool polling_out = false;
    std::string in;
    size_t in_begin = 0;
    std::deque<std::string> out;
    size_t out_front = 0;  // bytes of out.front() already written
    size_t out_bytes = 0;
    uint64_t queued_total = 0;   // bytes ever queued
    uint64_t written_total = 0;  // bytes ever written to the socket
    int64_t progress_ms = 0;     // when the socket last took bytes, or the queue last began
    bool full = false;           // past full_at: its terminals wait
    bool input_held = false;     // past pause_reading_at: its requests wait
    int64_t due_ms = 0;          // the hello or an unfinished frame is due by then; 0: nothing
    uint32_t next_channel = 1;
    std::unordered_map<uint32_t, std::string> terminal_channels;  // channel -> address
  };

  explicit Server(ServerOptions options);

  // The loop
  void watch(int fd, uint32_t events, uint64_t token, bool add);
  void unwatch(int fd);
  void on_signal();
  void on_timer();
  void arm_timer();
  void accept_clients();
  void finish_turn();

  // Clients
  void on_readable(Connection& c);
  void on_writable(Connection& c);
  void handle_input(Connection& c);
  void answer_hello(Connection& c, std::string_view line);
  void handle_frame(Connection& c, uint32_t channel, uint8_t kind, std::string_view payload);
  void handle_request(Connection& c, std::string_view payload);
  void send_frame(Connection& c, uint32_t channel, uint8_t kind, std::string_view payload);
  void send_line(Connection& c, std::string_view line);
  void queue(Connection& c, std::string bytes);
  void flush_out(Connection& c);
  void update_client_watch(Connection& c);
  void resume(Connection& c);
  void remove_dead();
  Connection* connection(uint64_t id);

  // Methods
  rpc::Result call(Connection& c, std::string_view method, const rpc::Json& params);
  rpc::Result terminal_run(const rpc::Json& params);
  rpc::Result terminal_attach(Connection& c, const rpc::Json& params);
  void replay_to(Terminal& t, View& v, uint32_t history);
  rpc::Result terminal_get(const rpc::Json& params);
  rpc::Result terminal_list(const rpc::Json& params);
  rpc::Result terminal_read(const rpc::Json& params);
  rpc::Result terminal_kill(const rpc::Json& params);
  rpc::Result terminal_label(const rpc::Json& params);
  rpc::Result terminal_keep(const rpc::Json& params);
  rpc::Result events_subscribe(Connection& c);
  rpc::Result doc_get(const rpc::Json& params);
  rpc::Result doc_set(const rpc::Json& params);
  rpc::Result server_status();
  std::expected<Terminal*, rpc::Failure> find_terminal(const rpc::Json& params);
  rpc::Json terminal_list_json() const;

  // Terminals
  void on_terminal_io(Terminal& t, uint32_t events);
  int64_t room(const Terminal& t);
  void send_to_view(Connection& c, View& v, std::string_view bytes);
  void pump_owed(Connection& c, View& v);
  void check_stalls(int64_t now);
  void read_output(Terminal& t);
  void deliver(Terminal& t, std::string_view bytes);
  void write_input(Terminal& t);
  void queue_input(Terminal& t, std::string_view bytes);
  void update_terminal_watch(Terminal& t);
  void on_view_frame(Connection& c, uint32_t channel, Terminal& t, uint8_t kind, std::string_view payload);
  void make_active(Terminal& t, size_t view);
  void apply_size(Terminal& t, uint16_t cols, uint16_t rows);
  void note_focus(Terminal& t, bool before);
  void detach(Terminal& t, uint64_t connection, uint32_t channel);
  void probe_foreground(Terminal& t);
  void on_child_exit(pid_t pid, int status);
  void maybe_finish(Terminal& t);
  void finish(Terminal& t);
  void kill_terminal(Terminal& t, int sig);
  void remove_terminal(Terminal& t);
  Terminal* terminal(const std::string& address);
  void publish(std::string_view type, const Terminal& t, rpc::Json data);
  void flush_events();

  ServerOptions options_;
  int epoll_ = -1;
  int listener_ = -1;
  int signals_ = -1;
  int timer_ = -1;
  int lock_fd_ = -1;
  ino_t socket_inode_ = 0;
  bool stopping_ = false;
  int64_t accept_again_at_ = 0;  // accepting paused (out of descriptors) until then
  int64_t started_ms_ = 0;

  uint64_t next_connection_ = 1;
  std::map<uint64_t, std::unique_ptr<Connection>> connections_;
  uint64_t next_serial_ = 1;
  std::map<uint64_t, std::unique_ptr<Terminal>> terminals_;  // by serial: creation order
  std::unordered_map<std::string, uint64_t> by_address_;
  std::unordered_map<pid_t, uint64_t> by_pid_;

  EventHub events_;
  std::unique_ptr<DocStore> docs_;
  // Work that must follow the reply being sent (a replay after an attach reply).
  std::vector<std::function<void()>> after_reply_;
  // Connections whose queue fell below a bound this turn: their terminals and input go on.
  std::vector<uint64_t> to_resume_;
  int64_t stall_check_at_ = 0;  // look for stalled views then; 0: nothing waits
  RepeatedWarnings warnings_;
};

}  // namespace mirvo_core
