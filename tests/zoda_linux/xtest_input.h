// Pointer and key input injected into an X server with XTest, as a user's hand would give it. Xlib
// stays in the .cpp file: its macros (None, Bool, True) collide with everything else.
#pragma once

#include <string>

struct _XDisplay;

namespace zoda_linux_test {

// Each call returns once the server has handled the input (a round trip): the pointer is where
// it was moved and the events it made are queued for their clients, in order, before anything a
// later call or another connection's later request makes.
class XTestPointer {
 public:
  // Connects to `display`; false when it cannot or the server has no XTest.
  bool open(const std::string& display);
  ~XTestPointer();
  void move_to(int x, int y);
  // With a `delay_ms`, the server holds the input back that long before it handles it (and stamps
  // its events); the call returns once it has.
  void button(unsigned number, bool down, unsigned delay_ms = 0);
  // Presses or releases the key of an X keycode.
  void key(unsigned keycode, bool down);

 private:
  _XDisplay* display_ = nullptr;
};

class Xvfb;

// Returns once the server has carried out every request `display` sent (a round trip): the
// events those made for it, and those that requests other clients finished before had made,
// are read and wait in its queue.
void sync_with_server(_XDisplay* display);

// Starts an Xvfb and an XTest connection to it for a whole suite: the connection also keeps the
// server from resetting (and refusing connections) whenever a test's last client leaves. Both
// stay null when either cannot be had.
void start_input_server(Xvfb*& xvfb, XTestPointer*& injector);
void stop_input_server(Xvfb*& xvfb, XTestPointer*& injector);

}  // namespace zoda_linux_test
