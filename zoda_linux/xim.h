// Input method servers through Xlib's XIM, used when XMODIFIERS names one ("@im=NAME").
//
// XIM runs on an Xlib connection of its own: the platform's connection leaves its event queue to
// XCB, while Xlib's input method code reads its protocol traffic through Xlib's queue. Key events
// of the platform's windows are given to it with `InputContext::filter_key` (the input method
// sees the key first); what the server sends back arrives on this connection: preedit changes
// (on-the-spot, shown as marked text), committed text, and keys it did not want.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "zoda/base/callback.h"
#include "zoda_linux/preedit.h"

struct _XDisplay;
struct _XIM;
struct _XIC;

namespace zoda_linux::xim {

// The server XMODIFIERS names ("@im=uim" → "uim"); none for none, "none" or an empty name.
std::optional<std::string> server_name(const char* xmodifiers);

// A key press the server gave back without taking it: it goes on to the window's bindings and
// text input. (Text the server commits goes to the window's composition target instead.)
struct ReturnedKey {
  uint32_t window = 0;
  uint32_t keycode = 0;
};

class InputContext;

class InputMethod {
 public:
  // Connects to the platform connection's display and opens the server XMODIFIERS names; none
  // when it names none, the locale has no XIM support or the server does not answer (logged).
  // Xlib exchanges composed text in the character-type locale's encoding: a locale that is not
  // UTF-8 is switched to the environment's, or to C.UTF-8, for the process.
  static std::unique_ptr<InputMethod> open(_XDisplay* platform_display);
  ~InputMethod();
  InputMethod(const InputMethod&) = delete;
  InputMethod& operator=(const InputMethod&) = delete;

  // The connection's socket, to be watched for input.
  int fd() const;
  // Handles what the connection has: Xlib's traffic with the server, preedit callbacks, and key
  // events coming back (each given to `returned`). Answers whether there was anything.
  bool process(zoda::FnRef<void(const ReturnedKey&)> returned);
  // An input context for the window; its composition goes to `target`. None when the server is
  // gone or refuses.
  std::unique_ptr<InputContext> create_context(uint32_t window, preedit::CompositionTarget& target);
  bool alive() const { return im_ != nullptr; }

 private:
  friend class InputContext;
  InputMethod(_XDisplay* display, _XIM* im) : display_(display), im_(im) {}
  static void destroyed(_XIM* im, char* client_data, char* call_data);

  _XDisplay* display_;
  _XIM* im_;
  std::map<uint32_t, InputContext*> contexts_;  // by window
};

class InputContext {
 public:
  ~InputContext();
  InputContext(const InputContext&) = delete;
  InputContext& operator=(const InputContext&) = delete;

  // Whether the composition is drawn in the text element (on-the-spot) rather than by the server
  // at the spot (over-the-spot).
  bool on_the_spot() const { return on_the_spot_; }
  void set_focus(bool focused);
  // A key press or release of the window (an X11 core key event's fields): true when the server
  // took it, and then nothing else may handle it.
  bool filter_key(bool press, uint32_t keycode, uint32_t state, uint32_t time, uint32_t root, int16_t root_x,
                  int16_t root_y, int16_t x, int16_t y);
  // Where the server draws an over-the-spot composition: window pixels, at the text's baseline.
  void set_spot(int16_t x, int16_t y);
  bool composing() const { return preedit_.composing(); }

 private:
  friend class InputMethod;
  InputContext(InputMethod& method, uint32_t window, preedit::CompositionTarget& target)
      : method_(&method), window_(window), target_(&target) {}
  static int preedit_start(_XIC* ic, char* client_data, char* call_data);
  static void preedit_done(_XIC* ic, char* client_data, char* call_data);
  static void preedit_draw(_XIC* ic, char* client_data, char* call_data);
  static void preedit_caret(_XIC* ic, char* client_data, char* call_data);

  InputMethod* method_;
  uint32_t window_;
  preedit::CompositionTarget* target_;
  _XIC* ic_ = nullptr;
  bool on_the_spot_ = false;
  preedit::Preedit preedit_;
};

}  // namespace zoda_linux::xim
