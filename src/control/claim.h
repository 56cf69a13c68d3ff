// Which process serves a home folder: the one that holds the advisory lock on "mirvo-app.lock"
// in the control socket's folder. Taking the lock is the decision, so any number of starts at
// once leave one window; every other start waits until that window serves its socket and hands
// over to it, as a later start does. The holder writes its process id into the file, so that a
// start that finds the claim held by a window that does not answer can name it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace mirvo_app::control {

// Makes `folder` when it is missing (0700, the folders above it as any folder would be) and
// checks, through a descriptor that follows no link, that it is a real folder of `owner`'s that
// nobody else may enter; its mode is never changed. Nothing when it is fit, else why not.
std::optional<std::string> private_folder(const std::string& folder, uid_t owner);

class HomeClaim {
 public:
  enum class Outcome : uint8_t {
    Taken,        // this process serves the home folder until the claim is dropped
    Held,         // another process does (or is starting to)
    Unavailable,  // the lock file cannot be had: see problem()
  };

  // Tries to take the claim on `folder` (the socket's folder) without waiting.
  static HomeClaim try_take(const std::string& folder);
  // The same on this home folder's socket folder (socket_folder).
  static HomeClaim try_take();
  // Whether another process holds the claim on `folder` (a window serves there, or is starting
  // to), looked at without taking it or making anything.
  static bool held_elsewhere(const std::string& folder);
  // The process id the holder of the claim on `folder` wrote when it took it; nothing when no
  // claim was ever taken there or the file does not name one.
  static std::optional<pid_t> holder(const std::string& folder);

  HomeClaim(HomeClaim&& other) noexcept;
  HomeClaim& operator=(HomeClaim&& other) noexcept;
  HomeClaim(const HomeClaim&) = delete;
  HomeClaim& operator=(const HomeClaim&) = delete;
  ~HomeClaim();

  Outcome outcome() const { return outcome_; }
  const std::string& problem() const { return problem_; }

 private:
  HomeClaim(Outcome outcome, int fd, std::string problem) : outcome_(outcome), fd_(fd), problem_(std::move(problem)) {}
  Outcome outcome_ = Outcome::Unavailable;
  int fd_ = -1;  // the locked file while Taken; closing it releases the lock
  std::string problem_;
};

}  // namespace mirvo_app::control
