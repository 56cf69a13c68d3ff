// A script store: `localStorage` backed by a file, or `sessionStorage` in memory.
#pragma once

#include <string>

namespace rizi_vivuz::storage {

class Storage {
 public:
  // The in-memory session store, empty.
  static Storage session();
  // The file-backed store of `path`. Load problems stay inside the store, which reports them
  // when it is used.
  static Storage load(std::string path);

  const std::string& path() const { return path_; }
  bool persistent() const { return persistent_; }

 private:
  Storage(std::string path, bool persistent) : path_(std::move(path)), persistent_(persistent) {}

  std::string path_;
  bool persistent_ = false;
};

}  // namespace rizi_vivuz::storage
