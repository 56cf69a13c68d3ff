/*
 * Reads one directory into a sorted vector of entries, turns an entry into a script object, and
 * checks the options of `fs.mkdir`. read_dir uses no JSContext and reports failure as plain text,
 * while dirent_to_js, only_key and MakeDirectory::from_js work on a context and report failure as
 * an exception pending in it. The two halves meet only in Dirent, which holds no script value.
 */
#include "kit/shell/host/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fmt/core.h>

#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/host/script_json.h"
#include "kit/shell/policy/confined.h"
#include "support/text.h"

namespace rizi_vivuz::engine::quickjs::host {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// data[0] is the boolean that dirent_to_js bound to the function, so the answer does not depend on
// `this`.
JSValue dirent_is_directory(JSContext* ctx, JSValueConst, int, JSValueConst*, int, JSValue* data) {
  return JS_DupValue(ctx, data[0]);
}

}  // namespace

std::expected<std::vector<Dirent>, std::string> read_dir(int root, std::string_view relative) {
  auto opened = capability::open_beneath(root, relative, O_RDONLY | O_DIRECTORY);
  if (!opened) return std::unexpected(opened.error().message());
  DIR* raw = ::fdopendir(opened->get());
  if (!raw) return std::unexpected(std::string(std::strerror(errno)));
  opened->release();  // the stream owns the descriptor now
  std::unique_ptr<DIR, DirCloser> dir(raw);
  std::vector<Dirent> entries;
  uint64_t name_bytes = 0;
  // readdir returns null both at the end and on an error, and only errno tells them apart, so it
  // is cleared before each call.
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") {
      errno = 0;
      continue;
    }
    // Raw bytes are counted, before decoding can lengthen a name: U+FFFD takes three bytes in
    // UTF-8.
    name_bytes += name.size();
    // Exactly 10,000 entries pass; the 10,001st finds the vector full and fails the call.
    if (entries.size() == listing_entry_limit || name_bytes > listing_name_limit)
      return std::unexpected(fmt::format("directory exceeded the {}-entry or {}-name-byte fs.readdir limit",
                                         listing_entry_limit, listing_name_limit));
    bool is_directory = entry->d_type == DT_DIR;
    // Some file systems leave the type out, so the entry itself is asked, without following a
    // link. If that fails, for instance because the entry has just been removed, it is listed as
    // no directory.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st{};
      is_directory = ::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back({support::text::from_utf8_lossy(name), is_directory});
    errno = 0;
  }
  if (errno != 0) return std::unexpected(std::string(std::strerror(errno)));
  std::ranges::sort(entries, {}, &Dirent::name);
  return entries;
}

JSValue dirent_to_js(JSContext* ctx, const Dirent& entry) {
  JSValue object = JS_NewObject(ctx);
  if (JS_IsException(object)) return object;
  JSValue flag = JS_NewBool(ctx, entry.is_directory);
  JSValue is_directory = JS_NewCFunctionData(ctx, &dirent_is_directory, 0, 0, 1, &flag);
  if (JS_IsException(is_directory) ||
      JS_SetPropertyStr(ctx, object, "name", JS_NewStringLen(ctx, entry.name.data(), entry.name.size())) < 0 ||
      JS_SetPropertyStr(ctx, object, "isDirectory", is_directory) < 0) {
    JS_FreeValue(ctx, object);
    return JS_EXCEPTION;
  }
  return object;
}

EngineResult<void> only_key(JSContext* ctx, JSValueConst object, std::string_view allowed, std::string& unknown) {
  JSPropertyEnum* names = nullptr;
  uint32_t count = 0;
  if (JS_GetOwnPropertyNames(ctx, &names, &count, object, JS_GPN_STRING_MASK | JS_GPN_ENUM_ONLY) < 0)
    return std::unexpected(EngineError::exception());
  unknown.clear();
  bool failed = false;
  for (uint32_t i = 0; i < count; ++i) {
    const char* key = JS_AtomToCString(ctx, names[i].atom);
    if (!key) {
      failed = true;
      break;
    }
    bool other = std::string_view(key) != allowed;
    // The key is copied before its C string is freed.
    if (other) unknown = key;
    JS_FreeCString(ctx, key);
    if (other) break;
  }
  free_property_names(ctx, names, count);
  if (failed) return std::unexpected(EngineError::exception());
  return {};
}

EngineResult<MakeDirectory> MakeDirectory::from_js(JSContext* ctx, JSValueConst value) {
  if (JS_IsUndefined(value) || JS_IsNull(value)) return MakeDirectory{};
  if (!JS_IsObject(value))
    return std::unexpected(throw_type_error(ctx, "fs.mkdir(path, options) expects an object, such as { recursive: true }"));
  std::string unknown;
  if (auto r = only_key(ctx, value, "recursive", unknown); !r) return std::unexpected(r.error());
  if (!unknown.empty())
    return std::unexpected(throw_type_error(
        ctx, fmt::format("unknown option `{}` for fs.mkdir(path, options); expected recursive", unknown)));
  JSValue recursive = JS_GetPropertyStr(ctx, value, "recursive");
  if (JS_IsException(recursive)) return std::unexpected(EngineError::exception());
  MakeDirectory out;
  // `{ recursive: undefined }` counts as leaving the option out; other non-boolean values, such as
  // 1 or null, are refused rather than converted.
  if (!JS_IsUndefined(recursive)) {
    if (!JS_IsBool(recursive)) {
      JS_FreeValue(ctx, recursive);
      return std::unexpected(throw_type_error(ctx, "fs.mkdir(path, options): `recursive` must be a boolean"));
    }
    out.recursive = JS_ToBool(ctx, recursive) != 0;
  }
  JS_FreeValue(ctx, recursive);
  return out;
}

}  // namespace rizi_vivuz::engine::quickjs::host
