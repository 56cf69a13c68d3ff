// The window's short texts for mod copies: a key binding "<mod>.<command>" goes to every shown
// copy of the mod, "focus" to the one copy the keyboard went to. Each loaded copy has a queue of
// its own, registered under its mod's name and its copy number while its script module is built;
// the copy takes the texts in order with nextCommand(). Everything here lives on the UI thread.
// Also here: the ids of overlays and notifications, one counter for the window and the scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "zoda/async/async.h"

namespace mirvo_app::mods {

// Why a copy's wait for a command ends without one: the application's tables went.
inline constexpr std::string_view commands_shutting_down = "mirvo-app is shutting down";

namespace detail {
struct CommandQueue;
}

// One receiving handle on a copy's queue. Copies share the queue: a text goes to exactly one of
// them. A route whose handles are all gone is closed, and is forgotten at the next delivery.
class CommandReceiver {
 public:
  explicit CommandReceiver(std::shared_ptr<detail::CommandQueue> queue);
  CommandReceiver(const CommandReceiver& other);
  CommandReceiver& operator=(const CommandReceiver& other);
  CommandReceiver(CommandReceiver&& other) noexcept;
  CommandReceiver& operator=(CommandReceiver&& other) noexcept;
  ~CommandReceiver();

  // The oldest text not taken yet.
  std::optional<std::string> try_take();
  // No text will ever come again: the route went, and what it queued is taken.
  bool closed() const;
  // The oldest text, waiting for one; once closed, commands_shutting_down.
  zoda::Async<std::expected<std::string, std::string>> next() const;

 private:
  void release();
  std::shared_ptr<detail::CommandQueue> queue_;
};

// Registers the queue of copy `copy` of mod `mod` and gives the handle the copy keeps.
CommandReceiver register_queue(std::string mod, uint64_t copy);

// Hands `text` to every copy of `mod` in `shown` (the copy numbers shown now): true when at least
// one took it. A copy that is loaded but not shown gets nothing, and nothing is kept for it.
bool send_command(const std::set<uint64_t>& shown, std::string_view mod, std::string_view text);
// Hands `text` to copy `copy` when it is in `shown`: true when its queue took it.
bool send_command_to(const std::set<uint64_t>& shown, uint64_t copy, std::string_view text);

// Closes every route, as when the UI thread's tables go: waiting copies hear
// commands_shutting_down. For tests.
void forget_command_routes();
// The routes the table holds now. For tests.
size_t command_routes_held();

// "o1", "o2", ...: the next id of an overlay or notification.
std::string new_overlay_id();

}  // namespace mirvo_app::mods
