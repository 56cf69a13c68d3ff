/*
 * Counts the live guards under one mutex, so that switching the trace and changing the count
 * happen as one step even across threads.
 */
#include "kit/fps/trace.h"

#include <mutex>

#include "zoda/profiler/profiler.h"

namespace vave_vav {

namespace {

std::mutex& trace_mutex() {
  static std::mutex m;
  return m;
}

TraceState& trace_state() {
  static TraceState state;
  return state;
}

}  // namespace

FrameTraceGuard FrameTraceGuard::acquire() {
  std::lock_guard lock(trace_mutex());
  TraceState& state = trace_state();
  // A false result is read as no change, meaning that the trace was already on.
  if (state.guards == 0) state.was_enabled = !zoda::profiler::set_trace_enabled(true);
  ++state.guards;
  return FrameTraceGuard();
}

FrameTraceGuard& FrameTraceGuard::operator=(FrameTraceGuard&& other) noexcept {
  if (this != &other) {
    // The guard already held is given up first, or its count would never drop.
    release();
    held_ = other.held_;
    other.held_ = false;
  }
  return *this;
}

void FrameTraceGuard::release() {
  if (!held_) return;
  held_ = false;
  std::lock_guard lock(trace_mutex());
  TraceState& state = trace_state();
  if (state.guards == 0) return;
  if (--state.guards == 0 && !state.was_enabled) zoda::profiler::set_trace_enabled(false);
}

size_t FrameTraceGuard::count() {
  std::lock_guard lock(trace_mutex());
  return trace_state().guards;
}

}  // namespace vave_vav
