// One Xvfb for a whole test suite. Xvfb resets when its last client leaves, refusing connections
// meanwhile, so one connection stays open for the whole suite.
#pragma once

#include <xcb/xcb.h>

#include "tests/zoda_linux/servers.h"

namespace zoda_linux_test {

struct SuiteXvfb {
  Xvfb* server = nullptr;  // none when it did not start
  xcb_connection_t* keeper = nullptr;

  void start() {
    server = new Xvfb;
    if (!server->start()) {
      stop();
      return;
    }
    keeper = xcb_connect(server->name().c_str(), nullptr);
  }
  void stop() {
    if (keeper) xcb_disconnect(keeper);
    keeper = nullptr;
    delete server;
    server = nullptr;
  }
};

}  // namespace zoda_linux_test
