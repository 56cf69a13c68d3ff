/*
 * Passes formatted messages to one installed hook and limits some of them to once per process. The
 * hook and the table of claimed keys are atomics, so no lock is taken. The helpers test for a hook
 * before they build a string, then hand the text to write().
 */
#include "terminal/stream/stream_log.h"

#include <array>
#include <atomic>
#include <string>

namespace terminal::stream_log {
namespace {

std::atomic<Hook> log_hook{nullptr};

// -1 marks a free slot; keys are 16-bit, so they never collide with it.
constexpr int32_t once_free = -1;
std::atomic<int32_t> once_slots[16] = {once_free, once_free, once_free, once_free, once_free, once_free,
                                       once_free, once_free, once_free, once_free, once_free, once_free,
                                       once_free, once_free, once_free, once_free};

std::string log_number(uint64_t value, bool hex) {
  if (!hex) return std::to_string(value);
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  // The body runs at least once, so 0 gives "0"; 0x1B gives "1b".
  do {
    out.insert(out.begin(), digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return out;
}

}  // namespace

void set_hook(Hook hook) { log_hook.store(hook, std::memory_order_release); }

bool enabled() { return log_hook.load(std::memory_order_acquire) != nullptr; }

void write(Level level, std::string_view scope, std::string_view message) {
  // One load serves both the test and the call, so a hook cleared in between cannot lead to a null
  // call.
  if (Hook hook = log_hook.load(std::memory_order_acquire)) hook(level, scope, message);
}

bool claim_once(uint16_t key) {
  for (auto& slot : once_slots) {
    int32_t held = slot.load(std::memory_order_acquire);
    // A failed exchange reloads held: a spurious failure tries again, while a key stored by
    // another thread ends the loop and is compared below.
    while (held == once_free) {
      if (slot.compare_exchange_weak(held, key, std::memory_order_acq_rel, std::memory_order_acquire)) return true;
    }
    if (held == key) return false;
  }
  return false;
}

void warn_sequence(std::string_view scope, std::string_view message, std::string_view sequence) {
  if (!enabled()) return;
  std::string text(message);
  for (unsigned char c : sequence) {
    if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else {
      text += "\\x";
      // log_number() drops leading zeros, so byte 7 is padded to \x07.
      if (c < 0x10) text += '0';
      text += log_number(c, true);
    }
  }
  write(Level::warn, scope, text);
}

void warn_value(std::string_view scope, std::string_view message, uint64_t value, bool hex) {
  if (!enabled()) return;
  write(Level::warn, scope, std::string(message) + log_number(value, hex));
}

void once_value(uint16_t key, std::string_view scope, std::string_view message, uint64_t value, bool hex) {
  // The hook is tested first, so a call without one does not use up the key.
  if (!enabled() || !claim_once(key)) return;
  write(Level::warn, scope, std::string(message) + log_number(value, hex));
}

}  // namespace terminal::stream_log
