#pragma once
// The search's log lines: "<text>.<screen key> err=error.<name>", or "<text>error.<name>"
// when no screen is concerned. Nothing is built without a log hook.
#include <string_view>

#include "terminal/error.h"
#include "terminal/lib/log.h"

namespace terminal::search {

void log_error(lib::log::Level level, std::string_view scope, std::string_view text, std::string_view key_name,
               Error error);

// "primary" for screen key 0, "alternate" for 1.
std::string_view screen_key_name(size_t key);

}  // namespace terminal::search
