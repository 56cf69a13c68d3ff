// The id of a process that has ended: a child that exits at once, waited for. No other process
// gets that id until the system has gone round all of them.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mirvo_app::test_support {

inline pid_t gone_process_id() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  return pid;
}

}  // namespace mirvo_app::test_support
