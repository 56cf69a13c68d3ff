// GPU time of this process: the DRM engine counters of its descriptors on the machine's render
// nodes, read from `fdinfo`. Under a software rasteriser the process holds no such descriptor,
// so there is no figure and the display hides its GPU row.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "zoda/async/time.h"

namespace vave_vav::gpu::platform {

class Probe {
 public:
  // A probe when the machine has at least one DRM render node under `dri`; `proc` is the
  // process's procfs folder.
  static std::optional<Probe> create(std::filesystem::path proc = "/proc/self",
                                     const std::filesystem::path& dri = "/dev/dri");

  // The share of one second the engines spent on this process since the last sample, in
  // percent; none on the first reading and while no descriptor of this process has counters.
  std::optional<float> sample(zoda::Instant now);

  // The engine time of every DRM client of this process, each client counted once (duplicated
  // descriptors share one); none when no descriptor is a DRM client with counters.
  static std::optional<uint64_t> total_engine_ns(const std::filesystem::path& proc);

 private:
  explicit Probe(std::filesystem::path proc) : proc_(std::move(proc)) {}
  std::filesystem::path proc_;
  std::optional<uint64_t> last_total_;
  std::optional<zoda::Instant> last_read_;
};

}  // namespace vave_vav::gpu::platform
