/*
 * Runs a task on a detached thread that nobody can join, so the task must own whatever it uses.
 */
#include "src/update/spawn.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace mirvo_app::update {

void spawn_detached(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

}  // namespace mirvo_app::update
