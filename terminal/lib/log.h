#pragma once
// The library logs only through a hook its host may install. Without one nothing is
// formatted or written: a log call costs the `enabled()` check.
#include <string_view>

namespace terminal::lib::log {

enum class Level : int { err = 0, warn = 1, info = 2, debug = 3 };

using Hook = void (*)(void* context, Level level, std::string_view scope, std::string_view message);

void set_hook(Hook hook, void* context);
bool enabled();
void write(Level level, std::string_view scope, std::string_view message);
// Writes `message` followed by `detail` (an error's name, say); nothing is built without a hook.
void write_with(Level level, std::string_view scope, std::string_view message, std::string_view detail);

}  // namespace terminal::lib::log
