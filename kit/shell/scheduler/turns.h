// Script tasks take turns with the window on the UI thread. Before a task's job runs it waits for
// the next turn of the thread's loop (pending input is handled and a frame drawn meanwhile), and,
// while tasks have lately taken more than a third of the thread's time, until what they took
// beyond a few milliseconds has been given back. A busy script within its budgets then slows
// what a person types only by one task at a time, however long it keeps busy.
#pragma once

#include "kit/shell/scheduler/task.h"
#include "zoda/async/task.h"
#include "zoda/async/time.h"

namespace rizi_vivuz::engine::quickjs::scheduler {

// Completes when a task may run its job through the host's window.
zoda::Async<void> take_turn(Host host);
// A task's job took `spent` of the UI thread, ending at `now`. Instants are the shell's clock's
// (kit/shell/clock.h), which times the scripts' budgets too.
void note_task_time(zoda::Instant now, zoda::Duration spent);
// How long a task that asks at `now` still waits for its turn; zero when it may go.
zoda::Duration turn_wait(zoda::Instant now);
// Forgets what tasks took so far (tests).
void forget_task_time();

}  // namespace rizi_vivuz::engine::quickjs::scheduler
