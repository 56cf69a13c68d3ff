/*
 * Keeps named documents in memory and mirrors them in one JSON file. The constructor loads that
 * file into `docs_`, and `get` answers from this map without touching the disk. `set` checks the
 * version, writes the whole file anew and only then updates the map, so memory never runs ahead of
 * the disk. A file that cannot be used goes through `set_aside`, which may fill `blocked_`, and
 * `set` then refuses to write. No lock is taken here, so callers must not overlap `set` with other
 * calls.
 */
#include "core/docs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "src/persist/persist.h"
#include "support/log.h"

namespace mirvo_core {

namespace {

constexpr const char* docs_log = "mirvo_core::docs";

// Returns the whole file, or the errno of the open or read that failed; an empty file gives an
// empty string, not an error.
std::expected<std::string, int> docs_read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because `close` may overwrite errno.
      const int error = errno;
      ::close(fd);
      return std::unexpected(error);
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace

DocStore::DocStore(std::string path) : path_(std::move(path)) { load(); }

// The file: {"docs": {"<name>": {"version": n, "value": ...}, ...}}
void DocStore::load() {
  auto text = docs_read_file(path_);
  if (!text) {
    // A missing file is the normal first start: the store is empty and unblocked, and the first
    // `set` writes the file.
    if (text.error() != ENOENT) set_aside(std::string("cannot read it: ") + std::strerror(text.error()));
    return;
  }
  std::string problem;
  if (auto parsed = support::json::parse(*text)) {
    const support::json::Value* docs = parsed->find("docs");
    if (docs && docs->is_object()) {
      for (const support::json::Member& m : *docs->as_object()) {
        const support::json::Value* version = m.value.find("version");
        const support::json::Value* value = m.value.find("value");
        if (!version || !version->as_u64() || !value) {
          problem = "document `" + m.key + "` has no version or value";
          break;
        }
        // Entries go in as they are read, so a bad third document leaves two in the map until
        // `set_aside` clears them.
        docs_[m.key] = Doc{*version->as_u64(), *value};
      }
    } else {
      problem = "no `docs` object";
    }
  } else {
    problem = parsed.error().to_string();
  }
  if (!problem.empty()) set_aside("not a document file: " + problem);
}

// Nothing is lost: the file is kept beside and the store starts empty, or, when it cannot be
// moved, it stays where it is and nothing is written over it.
void DocStore::set_aside(const std::string& problem) {
  docs_.clear();
  const std::string aside = mirvo_app::persist::aside(path_, "corrupt");
  if (std::rename(path_.c_str(), aside.c_str()) == 0) {
    MIRVO_ERROR(docs_log, "{}: {}; moved it to {}", path_, problem, aside);
    return;
  }
  blocked_ = path_ + " is there but unusable (" + problem + ") and cannot be moved aside: " + std::strerror(errno);
  MIRVO_ERROR(docs_log, "{}; documents are not stored until it is fixed or removed", blocked_);
}

// The reference points into the map, so a later `set` of the same name changes what it shows; copy
// the `Doc` to keep the old state.
const DocStore::Doc& DocStore::get(const std::string& name) const {
  static const Doc never_written;
  const auto it = docs_.find(name);
  return it == docs_.end() ? never_written : it->second;
}

// Builds the file as it would be after the write, leaving `docs_` alone. With a at 3 and b at 1,
// passing a at 4 gives a 4 and b 1.
std::string DocStore::text_with(const std::string& name, const Doc& doc) const {
  support::json::Value docs = support::json::Value::object();
  for (const auto& [key, stored] : docs_) {
    const Doc& d = key == name ? doc : stored;
    support::json::Value entry = support::json::Value::object();
    entry.set("version", static_cast<unsigned long long>(d.version));
    entry.set("value", d.value);
    docs.set(key, std::move(entry));
  }
  // The loop only replaces names already stored; a new one is added here.
  if (!docs_.contains(name)) {
    support::json::Value entry = support::json::Value::object();
    entry.set("version", static_cast<unsigned long long>(doc.version));
    entry.set("value", doc.value);
    docs.set(name, std::move(entry));
  }
  support::json::Value file = support::json::Value::object();
  file.set("docs", std::move(docs));
  return support::json::to_pretty_string(file) + "\n";
}

std::expected<uint64_t, rpc::Failure> DocStore::set(const std::string& name, uint64_t based_on,
                                                     support::json::Value value) {
  // A name never written has version 0, so its first write must pass 0 and returns 1.
  const uint64_t current = get(name).version;
  if (based_on != current)
    return std::unexpected(rpc::Failure{"the document changed elsewhere (version " + std::to_string(current) +
                                            ", not " + std::to_string(based_on) + ")",
                                        "conflict", "read it again with doc.get", rpc::refused});
  if (!blocked_.empty())
    return std::unexpected(rpc::Failure{"cannot store the document: " + blocked_, "io", "fix or remove the file", rpc::refused});
  // Measures the value alone in its `to_string` form; the limit on the file below counts the
  // pretty-printed text with names and versions.
  if (support::json::to_string(value).size() > max_doc_bytes)
    return std::unexpected(rpc::invalid_params("a document holds at most " + std::to_string(max_doc_bytes) + " bytes"));
  Doc next{current + 1, std::move(value)};
  const std::string text = text_with(name, next);
  if (text.size() > max_file_bytes)
    return std::unexpected(rpc::invalid_params("the documents together hold at most " + std::to_string(max_file_bytes) + " bytes"));
  if (auto written = mirvo_app::persist::write_atomic(path_, text); !written)
    return std::unexpected(
        rpc::Failure{"cannot store the document: " + written.error().message, "io", "", rpc::refused});
  // Reached only once the write succeeded; a failure above leaves the old version current, so the
  // same `based_on` can be tried again.
  docs_[name] = std::move(next);
  return current + 1;
}

}  // namespace mirvo_core
