// The commits an application's dependencies resolved to, pinned in `rizi-vivuz-lock.json` beside
// its manifest. A dependency whose URL and selector are unchanged loads its pinned commit (with no
// git at all once that checkout exists), so fetched code never changes under an application
// unasked; a changed URL or selector, or a deleted entry, resolves again and is pinned anew.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "kit/shell/dependencies/store.h"

namespace rizi_vivuz::plugin {
struct GitDependency;
}

namespace rizi_vivuz::dependencies {

inline constexpr std::string_view lock_file_name = "rizi-vivuz-lock.json";

struct Pin {
  std::string git;
  std::string selector;  // the refspec fetched
  std::string commit;
  friend bool operator==(const Pin&, const Pin&) = default;
};
using Pins = std::map<std::string, Pin, std::less<>>;

// The pins in a lock file's text, or what is wrong with it.
Result<Pins> parse_lock_file(std::string_view text);
// Pretty JSON, members by name, with a final line feed.
std::string lock_file_text(const Pins& pins);

using Materialized = std::map<std::string, MaterializedDependency, std::less<>>;

// Every dependency of the application in `root`, in name order, pinned commits honoured; the lock
// file is rewritten when what it should say changed (a failed write is only a warning). A lock
// file that does not read fails.
Result<Materialized> materialize_application(GitDependencyStore& store, const std::string& root,
                                             const std::map<std::string, plugin::GitDependency>& dependencies);

}  // namespace rizi_vivuz::dependencies
