// The holder of an async host function's work: a task whose output is the call's value or error.
#pragma once

#include "kit/shell/host_modules/host_modules.h"
#include "zoda/async/task.h"

namespace rizi_vivuz::host_modules {

struct HostFutureHolder {
  zoda::Task<HostResult<HostValue>> task;
};

inline HostFuture make_host_future(zoda::Task<HostResult<HostValue>> task) {
  return std::make_shared<HostFutureHolder>(HostFutureHolder{std::move(task)});
}

}  // namespace rizi_vivuz::host_modules
