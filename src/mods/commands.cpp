#include "src/mods/commands.h"

#include <deque>
#include <utility>
#include <vector>

#include "support/channel.h"
#include "zoda/async/oneshot.h"

namespace mirvo_app::mods {

namespace detail {

struct CommandQueue {
  std::deque<std::string> items;
  size_t receivers = 0;
  bool open = true;  // the route still holds the sending end
  // Calls of next() waiting now; each is woken by every new text and by the closing, and takes a
  // text, or waits again, when it runs.
  std::vector<zoda::oneshot::Sender<support::Unit>> waiting;

  void wake() {
    for (auto& waiter : std::exchange(waiting, {})) std::move(waiter).send(support::Unit{});
  }
};

}  // namespace detail

namespace {

struct CommandRoute {
  std::string mod;
  uint64_t copy = 0;
  std::shared_ptr<detail::CommandQueue> queue;
};

// Closes the queues when the UI thread's tables go.
struct CommandRoutes {
  std::vector<CommandRoute> routes;
  ~CommandRoutes() { close_all(); }
  void close_all() {
    for (CommandRoute& route : std::exchange(routes, {})) {
      route.queue->open = false;
      route.queue->wake();
    }
  }
  // Forgets the routes whose copies hold no handle any more.
  void prune() {
    std::erase_if(routes, [](const CommandRoute& route) { return route.queue->receivers == 0; });
  }
};

CommandRoutes& command_routes() {
  thread_local CommandRoutes routes;
  return routes;
}

bool command_push(detail::CommandQueue& queue, std::string_view text) {
  if (!queue.open || queue.receivers == 0) return false;
  queue.items.emplace_back(text);
  queue.wake();
  return true;
}

zoda::Async<std::expected<std::string, std::string>> command_next(CommandReceiver receiver,
                                                                  std::shared_ptr<detail::CommandQueue> queue) {
  for (;;) {
    if (std::optional<std::string> text = receiver.try_take()) co_return std::move(*text);
    if (receiver.closed()) co_return std::unexpected(std::string(commands_shutting_down));
    auto [woken, wait] = zoda::oneshot::channel<support::Unit>();
    queue->waiting.push_back(std::move(woken));
    co_await wait;
  }
}

}  // namespace

CommandReceiver::CommandReceiver(std::shared_ptr<detail::CommandQueue> queue) : queue_(std::move(queue)) {
  ++queue_->receivers;
}
CommandReceiver::CommandReceiver(const CommandReceiver& other) : queue_(other.queue_) {
  if (queue_) ++queue_->receivers;
}
CommandReceiver& CommandReceiver::operator=(const CommandReceiver& other) {
  if (this != &other) *this = CommandReceiver(other);
  return *this;
}
CommandReceiver::CommandReceiver(CommandReceiver&& other) noexcept : queue_(std::move(other.queue_)) {}
CommandReceiver& CommandReceiver::operator=(CommandReceiver&& other) noexcept {
  if (this != &other) {
    release();
    queue_ = std::move(other.queue_);
  }
  return *this;
}
CommandReceiver::~CommandReceiver() { release(); }

void CommandReceiver::release() {
  if (queue_) --queue_->receivers;
  queue_.reset();
}

std::optional<std::string> CommandReceiver::try_take() {
  if (!queue_ || queue_->items.empty()) return std::nullopt;
  std::string text = std::move(queue_->items.front());
  queue_->items.pop_front();
  return text;
}

bool CommandReceiver::closed() const { return !queue_ || (!queue_->open && queue_->items.empty()); }

zoda::Async<std::expected<std::string, std::string>> CommandReceiver::next() const { return command_next(*this, queue_); }

CommandReceiver register_queue(std::string mod, uint64_t copy) {
  auto queue = std::make_shared<detail::CommandQueue>();
  CommandReceiver receiver(queue);
  // Copies come and go without a key binding in between: the table holds the live ones only.
  CommandRoutes& table = command_routes();
  table.prune();
  table.routes.push_back(CommandRoute{std::move(mod), copy, std::move(queue)});
  return receiver;
}

bool send_command(const std::set<uint64_t>& shown, std::string_view mod, std::string_view text) {
  CommandRoutes& table = command_routes();
  table.prune();
  bool taken = false;
  for (CommandRoute& route : table.routes)
    if (route.mod == mod && shown.contains(route.copy)) taken |= command_push(*route.queue, text);
  return taken;
}

bool send_command_to(const std::set<uint64_t>& shown, uint64_t copy, std::string_view text) {
  if (!shown.contains(copy)) return false;
  CommandRoutes& table = command_routes();
  table.prune();
  for (CommandRoute& route : table.routes)
    if (route.copy == copy && command_push(*route.queue, text)) return true;
  return false;
}

void forget_command_routes() { command_routes().close_all(); }

size_t command_routes_held() { return command_routes().routes.size(); }

std::string new_overlay_id() {
  thread_local uint64_t overlay_seq = 0;
  return "o" + std::to_string(++overlay_seq);
}

}  // namespace mirvo_app::mods
