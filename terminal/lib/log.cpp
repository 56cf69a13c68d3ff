/*
 * Passes log messages to a single process-wide hook held in atomics, and drops them while none is
 * set.
 */
#include "terminal/lib/log.h"

#include <atomic>
#include <string>

namespace terminal::lib::log {
namespace {

struct LogHookSlot {
  std::atomic<Hook> hook{nullptr};
  std::atomic<void*> context{nullptr};
};

LogHookSlot& log_hook_slot() {
  static LogHookSlot slot;
  return slot;
}

}  // namespace

void set_hook(Hook hook, void* context) {
  // Stored before the hook's release store, so a thread that acquires this hook also sees its
  // context.
  log_hook_slot().context.store(context, std::memory_order_relaxed);
  log_hook_slot().hook.store(hook, std::memory_order_release);
}

bool enabled() { return log_hook_slot().hook.load(std::memory_order_acquire) != nullptr; }

void write(Level level, std::string_view scope, std::string_view message) {
  Hook hook = log_hook_slot().hook.load(std::memory_order_acquire);
  if (hook) hook(log_hook_slot().context.load(std::memory_order_relaxed), level, scope, message);
}

void write_with(Level level, std::string_view scope, std::string_view message, std::string_view detail) {
  // Avoids building the string for nobody. `write` loads the hook again, so one removed in between
  // is not called.
  if (!enabled()) return;
  std::string text(message);
  text += detail;
  write(level, scope, text);
}

}  // namespace terminal::lib::log
