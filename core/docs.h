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
  // Documents live in `path` (JSON). An unreadable file is set aside and the store starts empty.
  explicit DocStore(std::string path);

  struct Doc {
    uint64_t version = 0;
    support::json::Value value;  // null: never written
  };

  // The stored document: version 0 and null for a name never written.
  const Doc& get(const std::string& name) const;

  // Stores `value` as version `based_on` + 1. Refused with kind "conflict" when `based_on` is not
  // the current version, and with kind "io" when the file cannot be written (nothing changes).
  [[nodiscard]] std::expected<uint64_t, rpc::Failure> set(const std::string& name, uint64_t based_on,
                                                           support::json::Value value);

 private:
  void load();
  std::string text_with(const std::string& name, const Doc& doc) const;

  std::string path_;
  std::map<std::string, Doc> docs_;
};

}  // namespace mirvo_core
