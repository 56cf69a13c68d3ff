// Logging of the terminal library. The library never writes anywhere by itself: its host may
// install a hook, and without one every log call costs only the check of the hook.
#pragma once

#include <cstdint>
#include <string_view>

namespace terminal::stream_log {

enum class Level : uint8_t { err, warn, info, debug };

using Hook = void (*)(Level level, std::string_view scope, std::string_view message);

void set_hook(Hook hook);
bool enabled();
void write(Level level, std::string_view scope, std::string_view message);

// Messages that are printed at most once per process share one table of 16 keys (a control
// byte, a final byte, a mode number). Returns true when `key` was not yet in the table and a
// free slot could be claimed for it; once all slots are taken it always returns false.
bool claim_once(uint16_t key);

// Helpers that format only when a hook is installed.
void warn_sequence(std::string_view scope, std::string_view message, std::string_view sequence);
void warn_value(std::string_view scope, std::string_view message, uint64_t value, bool hex = false);
void once_value(uint16_t key, std::string_view scope, std::string_view message, uint64_t value, bool hex = false);

}  // namespace terminal::stream_log
