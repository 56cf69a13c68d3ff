// Render, frame-script and materialisation counters of one shell runtime. Every timer costs two
// clock reads and a few additions, and allocates nothing: it wraps every render and every node.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kit/shell/clock.h"

namespace rizi_vivuz::metrics {

// Whole nanoseconds from `from` to `to`; 2^64 - 1 when that does not fit, 0 when time went back.
uint64_t elapsed_ns(zoda::Instant from, zoda::Instant to);

struct Duration {
  uint64_t seconds = 0;
  uint32_t nanoseconds = 0;
  static Duration from_ns(uint64_t ns) { return {ns / 1'000'000'000u, static_cast<uint32_t>(ns % 1'000'000'000u)}; }
  friend bool operator==(Duration, Duration) = default;
};

// The engine heap one loaded application holds, in bytes as the heap limit counts them.
struct ApplicationHeap {
  std::string application;
  uint64_t bytes = 0;
  friend bool operator==(const ApplicationHeap&, const ApplicationHeap&) = default;
};

struct Report {
  uint64_t script_renders = 0;
  uint64_t frame_scripts = 0;
  uint64_t materializations = 0;
  Duration script_render;
  Duration script_render_max;
  Duration materialize;
  // Each loaded application's heap, in load order, and what the runtime holds itself.
  std::vector<ApplicationHeap> heaps;
  uint64_t runtime_heap_bytes = 0;
  friend bool operator==(const Report&, const Report&) = default;
};

struct Metrics {
  uint64_t script_renders = 0;
  uint64_t script_render_ns = 0;
  uint64_t script_render_max_ns = 0;
  uint64_t frame_scripts = 0;
  uint64_t materializations = 0;
  uint64_t materialize_ns = 0;  // materialisations and frame scripts together
  // Renders whose new description hashed the same as the previous one, and those that did not.
  uint64_t unchanged_renders = 0;
  uint64_t changed_renders = 0;
  // Nanoseconds spent in synchronous host-module calls.
  uint64_t host_call_ns = 0;

  template <class F>
  decltype(auto) time_script_render(F&& work) {
    Timer t{this, &Metrics::add_script_render};
    return std::forward<F>(work)();
  }
  template <class F>
  decltype(auto) time_frame_script(F&& work) {
    Timer t{this, &Metrics::add_frame_script};
    return std::forward<F>(work)();
  }
  template <class F>
  decltype(auto) time_materialize(F&& work) {
    Timer t{this, &Metrics::add_materialize};
    return std::forward<F>(work)();
  }

  void add_script_render(uint64_t ns);
  void add_frame_script(uint64_t ns);
  void add_materialize(uint64_t ns);
  // Saturates at the largest count rather than wrapping.
  void add_host_call(uint64_t ns) { host_call_ns = ns > UINT64_MAX - host_call_ns ? UINT64_MAX : host_call_ns + ns; }
  void count_render(bool unchanged) { ++(unchanged ? unchanged_renders : changed_renders); }

  Report report() const;

 private:
  // Records on every way out of the work, a throw included.
  struct Timer {
    Metrics* metrics;
    void (Metrics::*add)(uint64_t);
    zoda::Instant start = clock::now();
    ~Timer() { (metrics->*add)(elapsed_ns(start, clock::now())); }
  };
};

}  // namespace rizi_vivuz::metrics
