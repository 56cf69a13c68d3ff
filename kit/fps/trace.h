// The frame trace, shared by every monitor of the process: the first guard switches the
// framework's frame-timing record on, the last one switches it off again unless it was on before
// the first guard was taken.
#pragma once

#include <cstddef>

namespace vave_vav {

struct TraceState {
  size_t guards = 0;
  bool was_enabled = false;  // the trace was already on when the first guard was taken
};

class FrameTraceGuard {
 public:
  static FrameTraceGuard acquire();
  FrameTraceGuard(FrameTraceGuard&& other) noexcept : held_(other.held_) { other.held_ = false; }
  FrameTraceGuard& operator=(FrameTraceGuard&& other) noexcept;
  FrameTraceGuard(const FrameTraceGuard&) = delete;
  FrameTraceGuard& operator=(const FrameTraceGuard&) = delete;
  ~FrameTraceGuard() { release(); }

  // The live guards of the process.
  static size_t count();

 private:
  FrameTraceGuard() : held_(true) {}
  void release();
  bool held_ = false;
};

}  // namespace vave_vav
