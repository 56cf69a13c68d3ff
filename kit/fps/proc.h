// The process figures the monitor shows, read from procfs: memory from `status`, CPU time from
// `stat` and GPU engine time from the DRM entries of `fdinfo`. The readers take the files'
// texts, so that they can be checked against fixed ones.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vave_vav::proc {

// Resident anonymous and shared memory plus what was swapped out (RssAnon + RssShmem + VmSwap),
// the figure closest to the process's physical footprint; VmRSS when those lines are missing.
// In bytes; none when the text has neither.
std::optional<uint64_t> memory_bytes(std::string_view status);

// utime + stime of a `stat` text, in clock ticks. The command name may hold spaces and
// parentheses, so the fields are counted from the last ')'.
std::optional<uint64_t> cpu_ticks(std::string_view stat);

// One DRM client's engine time: the client id and the sum of its "drm-engine-*" counters in
// nanoseconds. None for a descriptor that is not a DRM client.
struct DrmClient {
  uint64_t client_id = 0;
  uint64_t engine_ns = 0;
};
std::optional<DrmClient> drm_client(std::string_view fdinfo);

// The whole file, or none when it cannot be read.
std::optional<std::string> read_text(const std::filesystem::path& path);

}  // namespace vave_vav::proc
