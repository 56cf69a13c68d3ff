// The window's port to the real core connection.
#pragma once

#include <memory>

#include "src/mrc/core.h"
#include "src/window/ports.h"

namespace mirvo_app::window {

// Passes the calls of the CoreLink port on to one shared mrc::Core and hands results and errors
// back unchanged; exchange alone takes a detour, running a mirror_sync round over that core.
class CoreConnection final : public CoreLink {
 public:
  explicit CoreConnection(std::shared_ptr<const mrc::Core> core) : core_(std::move(core)) {}
  std::expected<support::json::Value, support::Error> call_timeout(std::string_view method, support::json::Value params,
                                                                   int64_t timeout_ms) const override {
    return core_->call_timeout(method, std::move(params), timeout_ms);
  }
  void detach(uint32_t channel) const override { core_->detach(channel); }
  mirror_sync::Finished exchange(mirror_sync::Work work, int64_t budget_ms) const override {
    // Blocks the calling thread for the round, so the window calls it from a background task, or
    // directly while quitting.
    return mirror_sync::round_timeout(*core_, std::move(work), budget_ms);
  }
  std::expected<mrc::Subscription, support::Error> subscribe() const override { return core_->subscribe(); }
  void acknowledge(uint32_t channel, uint32_t bytes) const override { core_->acknowledge(channel, bytes); }
  void on_lost(std::move_only_function<void()> wake) const override { core_->when_lost(std::move(wake)); }
  const std::shared_ptr<const mrc::Core>& core() const { return core_; }

 private:
  // The forwarding members dereference this unchecked, so it must not be null.
  std::shared_ptr<const mrc::Core> core_;
};

}  // namespace mirvo_app::window
