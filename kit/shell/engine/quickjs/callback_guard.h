// Around a script callback that builds an element while a frame lays out: puts the runtime's
// inline callback-recording marker back as it found it, and, when the call began recording the
// handlers its description registers and did not commit them, drops them again.
#pragma once

#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"

namespace rizi_vivuz::engine::quickjs {

class [[nodiscard]] CallbackGuard {
 public:
  explicit CallbackGuard(ShellRuntime& runtime)
      : runtime_(runtime), marker_(runtime.recording().inline_callback_recording) {}
  ~CallbackGuard() {
    runtime_.recording().inline_callback_recording = marker_;
    if (armed_) runtime_.callbacks().borrow_mut()->abort();
  }
  CallbackGuard(const CallbackGuard&) = delete;
  CallbackGuard& operator=(const CallbackGuard&) = delete;

  // Recording began for this call.
  void arm() { armed_ = true; }
  // What it recorded stays.
  void commit() { armed_ = false; }

 private:
  ShellRuntime& runtime_;
  bool marker_;
  bool armed_ = false;
};

}  // namespace rizi_vivuz::engine::quickjs
