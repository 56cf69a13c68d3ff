// SHA-256 digests as 64 lower-case hexadecimal digits, of a whole text or of bytes as they come.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace mirvo_app::update {

std::string sha256(std::string_view bytes);

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void add(std::string_view bytes);
  // The digest of everything added; the digest then starts over.
  std::string hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace mirvo_app::update
