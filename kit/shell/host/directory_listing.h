// Directory listings for scripts: bounded (10,000 entries, 1 MiB of names; a larger directory is
// refused whole, never listed in part), names decoded from their bytes with U+FFFD for what is
// not UTF-8, sorted by bytes. And the options of `fs.mkdir`.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "kit/shell/engine/quickjs/engine_error.h"

namespace rizi_vivuz::engine::quickjs::host {

inline constexpr size_t listing_entry_limit = 10000;
inline constexpr uint64_t listing_name_limit = 1'048'576;

struct Dirent {
  std::string name;
  bool is_directory = false;  // as the directory reports it: a link to a folder is no folder
  friend bool operator==(const Dirent&, const Dirent&) = default;
};

// The entries of the directory at `relative` beneath the folder `root`, or the failure text.
// Blocks: runs on a background thread.
std::expected<std::vector<Dirent>, std::string> read_dir(int root, std::string_view relative);

// An entry as scripts see it: `name` and `isDirectory()`.
JSValue dirent_to_js(JSContext* ctx, const Dirent& entry);

struct MakeDirectory {
  bool recursive = false;
  // undefined or null: not recursive; an object may hold `recursive` only.
  static EngineResult<MakeDirectory> from_js(JSContext* ctx, JSValueConst value);
};

// The own enumerable string keys of `object`; the first that is not `allowed` is returned in
// `unknown` (empty when every key is allowed).
EngineResult<void> only_key(JSContext* ctx, JSValueConst object, std::string_view allowed, std::string& unknown);

}  // namespace rizi_vivuz::engine::quickjs::host
