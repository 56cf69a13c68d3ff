// The update module's short-lived workers and its checker run on unnamed detached threads.
#pragma once

#include <functional>

namespace mirvo_app::update {

// Starts `work` on a new detached thread; when the system cannot start one the process stops
// with "failed to spawn thread".
void spawn_detached(std::function<void()> work);

}  // namespace mirvo_app::update
