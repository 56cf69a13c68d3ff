/*
 * Adds up the DRM engine nanoseconds found through the process's descriptors and turns the growth
 * between two samples into a percentage of the time between them. The probe keeps the last total
 * and its time, so a percentage needs an earlier successful reading.
 */
#include "kit/fps/gpu.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "kit/fps/proc.h"

namespace vave_vav::gpu::platform {

namespace fs = std::filesystem;

std::optional<Probe> Probe::create(fs::path proc, const fs::path& dri) {
  std::error_code ec;
  for (fs::directory_iterator it(dri, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) return Probe(std::move(proc));
  }
  return std::nullopt;
}

std::optional<uint64_t> Probe::total_engine_ns(const fs::path& proc) {
  std::vector<proc::DrmClient> clients;
  std::error_code ec;
  for (fs::directory_iterator it(proc / "fdinfo", ec), end; !ec && it != end; it.increment(ec)) {
    std::optional<std::string> text = proc::read_text(it->path());
    if (!text) continue;
    std::optional<proc::DrmClient> client = proc::drm_client(*text);
    if (!client) continue;
    auto same = [&](const proc::DrmClient& c) { return c.client_id == client->client_id; };
    if (std::find_if(clients.begin(), clients.end(), same) == clients.end()) clients.push_back(*client);
  }
  if (clients.empty()) return std::nullopt;
  uint64_t total = 0;
  for (const proc::DrmClient& c : clients) total += c.engine_ns;
  return total;
}

std::optional<float> Probe::sample(zoda::Instant now) {
  std::optional<uint64_t> total = total_engine_ns(proc_);
  // A failed reading leaves the stored pair alone, so the next success is averaged over the whole
  // longer gap.
  if (!total) return std::nullopt;
  std::optional<float> percent;
  if (last_total_ && last_read_ && now > *last_read_) {
    // The total falls when a client closes, and the unsigned difference would then wrap. For
    // example, 5 ms more engine time over 500 ms gives 1 percent.
    const double busy = *total > *last_total_ ? double(*total - *last_total_) : 0.0;
    percent = float(busy / double((now - *last_read_).nanos) * 100.0);
  }
  last_total_ = total;
  last_read_ = now;
  return percent;
}

}  // namespace vave_vav::gpu::platform
