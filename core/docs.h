// Named documents with version numbers, kept for the clients (the application keeps each
// machine's shared layout here). A write names the version it was based on; a write based on
// any other version than the current one is refused, so two writers never overwrite each other
// unnoticed. Every accepted write is on disk before it is answered.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>

#include "core/rpc.h"
#include "support/json.h"

namespace mirvo_core {

class DocStore {
 public:
  // One document, and all of them together, as stored.
  static constexpr size_t max_doc_bytes = size_t(4) << 20;
  static constexpr size_t max_file_bytes = size_t(16) << 20;

  // Documents live in `path` (JSON). A file that cannot be read or is not a document file is set
  // aside and the store starts empty; when it cannot be set aside, every write is refused (kind
  // "io") while it is there, so it is never overwritten.
  explicit DocStore(std::string path);

  struct Doc {
    uint64_t version = 0;
    support::json::Value value;  // null: never written
  };

  // The stored document: version 0 and null for a name never written.
  const Doc& get(const std::string& name) const;

  // Stores `value` as version `based_on` + 1. Refused with kind "conflict" when `based_on` is not
  // the current version, "invalid_params" past the sizes above, and "io" when the file cannot be
  // written (nothing changes).
  [[nodiscard]] std::expected<uint64_t, rpc::Failure> set(const std::string& name, uint64_t based_on,
                                                           support::json::Value value);

 private:
  void load();
  void set_aside(const std::string& problem);
  std::string text_with(const std::string& name, const Doc& doc) const;

  std::string path_;
  std::string blocked_;  // why writes are refused; empty: they are not
  std::map<std::string, Doc> docs_;
};

}  // namespace mirvo_core
