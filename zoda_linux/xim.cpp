/*
 * Connects Xlib's input methods to the windows through a display connection of its own.
 * `InputMethod::open` sets up the locale and the server, and `create_context` gives a window its
 * input context. Keys go in through `filter_key`; what the server makes of them comes back in
 * `process`, as committed text, as a returned key, or as callbacks that update the context's
 * `preedit_` and its `target_`. Method and contexts point at each other without owning, so each
 * destructor unhooks the other side. A null `ic_` marks a context whose server is gone, and its
 * calls then do nothing.
 */
#include "zoda_linux/xim.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string_view>
#include <vector>

#include "support/log.h"
#include "zoda/base/utf8.h"

namespace zoda_linux::xim {

namespace {

constexpr const char* LOG_TARGET = "zoda::platform::xim";

// Accepts either spelling in any case, such as `en_US.UTF-8` or `de_DE.utf8`. Null, which
// `setlocale` returns on failure, counts as no.
bool is_utf8_locale(const char* name) {
  if (!name) return false;
  std::string lower(name);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// The text of an XIMText: multibyte text is UTF-8 (the locale is a UTF-8 one), wide text is
// UCS-4.
std::optional<std::string> ximtext_utf8(const XIMText* text) {
  // No text at all is kept apart from empty text, because `preedit_draw` passes that difference
  // on.
  if (!text) return std::nullopt;
  if (text->encoding_is_wchar) {
    if (!text->string.wide_char) return std::string();
    std::string out;
    char buffer[4];
    for (unsigned short i = 0; i < text->length; ++i) {
      auto c = char32_t(text->string.wide_char[i]);
      // The text ends at a zero even before `length`. Values above 0x10FFFF become U+FFFD, so the
      // 4-byte buffer holds any encoded character.
      if (c == 0) break;
      out.append(buffer, zoda::utf8::encode(c > 0x10ffff ? U'\uFFFD' : c, buffer));
    }
    return out;
  }
  // `length` counts characters, not bytes, so multibyte text is taken up to its terminator.
  return text->string.multi_byte ? std::string(text->string.multi_byte) : std::string();
}

// The text the server committed with a key press it sent back; none for a key of its own (its
// text is typed by the window as the key's).
std::optional<std::string> committed_text(XIC ic, XKeyEvent& key) {
  std::vector<char> buffer(64);
  KeySym keysym = 0;
  Status status = 0;
  int length = Xutf8LookupString(ic, &key, buffer.data(), int(buffer.size()), &keysym, &status);
  // On overflow Xlib returns the size it needs, and the second call with the larger buffer gets
  // the whole text.
  if (status == XBufferOverflow) {
    buffer.resize(size_t(length) + 1);
    length = Xutf8LookupString(ic, &key, buffer.data(), int(buffer.size()), &keysym, &status);
  }
  // Only text without a keysym counts as committed. An ordinary key such as "a" gives both, which
  // is `XLookupBoth`, and so yields none here.
  if (status != XLookupChars || length <= 0) return std::nullopt;
  std::string text(buffer.data(), size_t(length));
  if (!zoda::utf8::is_valid(text)) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> server_name(const char* xmodifiers) {
  if (!xmodifiers) return std::nullopt;
  std::string_view text(xmodifiers);
  size_t at = text.find("@im=");
  if (at == std::string_view::npos) return std::nullopt;
  // Skips the four characters of `@im=` and stops at the next `@`: `@im=foo@other=1` gives `foo`.
  // An empty name or `none` means that no server is wanted.
  std::string_view name = text.substr(at + 4);
  name = name.substr(0, name.find('@'));
  if (name.empty() || name == "none") return std::nullopt;
  return std::string(name);
}

std::unique_ptr<InputMethod> InputMethod::open(Display* platform_display) {
  std::optional<std::string> server = server_name(std::getenv("XMODIFIERS"));
  if (!server) return nullptr;
  // Xlib's input methods exchange text in the encoding of the character-type locale: it must be
  // a UTF-8 one for compositions in any script.
  if (!is_utf8_locale(std::setlocale(LC_CTYPE, nullptr))) {
    // The current locale is kept if it is UTF-8 already; otherwise the environment's is tried,
    // then `C.UTF-8`. This changes the character type of the whole process, and it has to come
    // before the Xlib checks below, which look at the current locale.
    const char* chosen = std::setlocale(LC_CTYPE, "");
    if (!is_utf8_locale(chosen)) std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  if (!XSupportsLocale()) {
    MIRVO_INFO(LOG_TARGET, "Xlib does not support the locale {}: no input method", std::setlocale(LC_CTYPE, nullptr));
    return nullptr;
  }
  // The empty string makes Xlib take its modifiers from `XMODIFIERS`; `XOpenIM` uses them to find
  // the server, so this has to come first.
  if (!XSetLocaleModifiers("")) {
    MIRVO_INFO(LOG_TARGET, "Xlib refused XMODIFIERS: no input method");
    return nullptr;
  }
  // A second connection to the same X server, with its own event queue and descriptor. The method
  // owns it from here and each failure below has to close it.
  Display* display = XOpenDisplay(DisplayString(platform_display));
  if (!display) return nullptr;
  XIM im = XOpenIM(display, nullptr, nullptr, nullptr);
  if (!im) {
    MIRVO_INFO(LOG_TARGET, "the input method server \"{}\" did not answer", *server);
    XCloseDisplay(display);
    return nullptr;
  }
  std::unique_ptr<InputMethod> method(new InputMethod(display, im));
  // Xlib keeps the object's address. It stays valid when the `unique_ptr` is returned, since
  // moving the pointer does not move the object.
  XIMCallback destroy{reinterpret_cast<XPointer>(method.get()), reinterpret_cast<XIMProc>(&InputMethod::destroyed)};
  XSetIMValues(im, XNDestroyCallback, &destroy, nullptr);
  MIRVO_DEBUG(LOG_TARGET, "input method server \"{}\" opened", *server);
  return method;
}

InputMethod::~InputMethod() {
  // Contexts belong to their windows and may outlive the method. Clearing both pointers makes
  // their own destructors return early. The order matters: contexts, then the method, then the
  // display they use.
  for (auto& [window, context] : contexts_) {
    if (context->ic_) XDestroyIC(context->ic_);
    context->ic_ = nullptr;
    context->method_ = nullptr;
  }
  if (im_) XCloseIM(im_);
  XCloseDisplay(display_);
}

void InputMethod::destroyed(XIM, char* client_data, char*) {
  // The server went away: its contexts are gone with it, and so are their compositions.
  auto* method = reinterpret_cast<InputMethod*>(client_data);
  // Xlib frees the method and its contexts itself after this callback, so the pointers are cleared
  // and not destroyed. The contexts stay registered, and `create_context` gives nothing from now
  // on.
  method->im_ = nullptr;
  for (auto& [window, context] : method->contexts_) {
    context->ic_ = nullptr;
    context->preedit_.done(*context->target_);
  }
  MIRVO_INFO(LOG_TARGET, "the input method server went away");
}

int InputMethod::fd() const { return ConnectionNumber(display_); }

bool InputMethod::process(zoda::FnRef<void(const ReturnedKey&)> returned) {
  bool handled = false;
  while (XPending(display_) > 0) {
    handled = true;
    XEvent event;
    XNextEvent(display_, &event);
    // Xlib takes the server's protocol messages here, and the preedit callbacks run inside this
    // call. Such events still count as handled in the result.
    if (XFilterEvent(&event, 0)) continue;
    if (event.type != KeyPress) continue;
    auto it = contexts_.find(uint32_t(event.xkey.window));
    if (it == contexts_.end()) continue;
    InputContext& context = *it->second;
    if (!context.ic_) continue;
    // Text the server committed comes as a key press of its own; a key it did not take comes
    // back as it was.
    if (std::optional<std::string> committed = committed_text(context.ic_, event.xkey)) {
      context.preedit_.commit(*committed, *context.target_);
    } else if (event.xkey.keycode != 0) {
      // A key that brought no text goes back to the caller with its window and keycode. Keycode 0
      // stands for no physical key, so such an event without text is dropped.
      returned(ReturnedKey{uint32_t(event.xkey.window), event.xkey.keycode});
    }
  }
  return handled;
}

std::unique_ptr<InputContext> InputMethod::create_context(uint32_t window, preedit::CompositionTarget& target) {
  if (!im_) return nullptr;
  XIMStyles* styles = nullptr;
  // `XGetIMValues` returns null on success, otherwise the name of the argument that failed.
  if (XGetIMValues(im_, XNQueryInputStyle, &styles, nullptr) || !styles) return nullptr;
  auto offers = [&](XIMStyle style) {
    for (unsigned short i = 0; i < styles->count_styles; ++i)
      if (styles->supported_styles[i] == style) return true;
    return false;
  };
  const XIMStyle on_the_spot = XIMPreeditCallbacks | XIMStatusNothing;
  const XIMStyle over_the_spot = XIMPreeditPosition | XIMStatusNothing;
  const XIMStyle root = XIMPreeditNothing | XIMStatusNothing;
  const XIMStyle none = XIMPreeditNone | XIMStatusNone;
  std::vector<XIMStyle> wanted;
  // The order is the preference: callbacks first, so that the window shows the composition, then a
  // server window at a given spot, then the styles without either. `offers` reads `styles`, so it
  // must not be called after the `XFree` below.
  for (XIMStyle style : {on_the_spot, over_the_spot, root, none})
    if (offers(style)) wanted.push_back(style);
  XFree(styles);

  // The context has to exist before the X input context, because the callbacks carry its address.
  std::unique_ptr<InputContext> context(new InputContext(*this, window, target));
  XPointer self = reinterpret_cast<XPointer>(context.get());
  XICCallback start{self, &InputContext::preedit_start};
  XIMCallback done{self, reinterpret_cast<XIMProc>(&InputContext::preedit_done)};
  XIMCallback draw{self, reinterpret_cast<XIMProc>(&InputContext::preedit_draw)};
  XIMCallback caret{self, reinterpret_cast<XIMProc>(&InputContext::preedit_caret)};
  XPoint spot{0, 0};
  for (XIMStyle style : wanted) {
    XIC ic = nullptr;
    if (style == on_the_spot) {
      XVaNestedList preedit = XVaCreateNestedList(0, XNPreeditStartCallback, &start, XNPreeditDoneCallback, &done,
                                                  XNPreeditDrawCallback, &draw, XNPreeditCaretCallback, &caret, nullptr);
      ic = XCreateIC(im_, XNInputStyle, style, XNClientWindow, Window(window), XNFocusWindow, Window(window),
                     XNPreeditAttributes, preedit, nullptr);
      XFree(preedit);
    } else if (style == over_the_spot) {
      XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
      ic = XCreateIC(im_, XNInputStyle, style, XNClientWindow, Window(window), XNFocusWindow, Window(window),
                     XNPreeditAttributes, preedit, nullptr);
      XFree(preedit);
    } else {
      ic = XCreateIC(im_, XNInputStyle, style, XNClientWindow, Window(window), XNFocusWindow, Window(window), nullptr);
    }
    // A style the server offers may still be refused at creation, so the next one is tried. The
    // first that works ends the loop.
    if (!ic) continue;
    context->ic_ = ic;
    context->on_the_spot_ = style == on_the_spot;
    break;
  }
  XFlush(display_);
  if (!context->ic_) {
    MIRVO_INFO(LOG_TARGET, "the input method server refused an input context for window 0x{:x}", window);
    return nullptr;
  }
  // Registered only once it works; `process` finds the context for an incoming key through this
  // map.
  contexts_[window] = context.get();
  return context;
}

InputContext::~InputContext() {
  // A null `method_` means the method was destroyed first and has already released everything,
  // display included.
  if (!method_) return;
  method_->contexts_.erase(window_);
  if (ic_) XDestroyIC(ic_);
  XFlush(method_->display_);
}

void InputContext::set_focus(bool focused) {
  // A set `ic_` also means a live `method_`: the method's destructor clears both together.
  if (!ic_) return;
  if (focused) XSetICFocus(ic_);
  else XUnsetICFocus(ic_);
  XFlush(method_->display_);
}

bool InputContext::filter_key(bool press, uint32_t keycode, uint32_t state, uint32_t time, uint32_t root,
                              int16_t root_x, int16_t root_y, int16_t x, int16_t y) {
  if (!ic_ || !method_) return false;
  Display* display = method_->display_;
  // Key presses for the window arrive on the platform's connection, so the event is rebuilt here
  // as if it came from this one. Fields not set below stay zero.
  XEvent event{};
  XKeyEvent& key = event.xkey;
  key.type = press ? KeyPress : KeyRelease;
  key.serial = LastKnownRequestProcessed(display);
  key.display = display;
  key.window = window_;
  key.root = root;
  key.time = time;
  key.x = x;
  key.y = y;
  key.x_root = root_x;
  key.y_root = root_y;
  key.state = state;
  key.keycode = keycode;
  key.same_screen = True;
  // True means the input method took the key. Its outcome arrives later through `process`, so the
  // caller must not also type it. The flush sends the key on its way without waiting for another
  // request.
  bool taken = XFilterEvent(&event, window_);
  XFlush(display);
  return taken;
}

void InputContext::set_spot(int16_t x, int16_t y) {
  // With callbacks the window draws the composition itself, so the server needs no position.
  if (!ic_ || on_the_spot_) return;
  XPoint spot{x, y};
  XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
  XSetICValues(ic_, XNPreeditAttributes, preedit, nullptr);
  XFree(preedit);
  XFlush(method_->display_);
}

int InputContext::preedit_start(XIC, char* client_data, char*) {
  auto* context = reinterpret_cast<InputContext*>(client_data);
  context->preedit_.start();
  return -1;  // no limit on the composition's length
}

void InputContext::preedit_done(XIC, char* client_data, char*) {
  auto* context = reinterpret_cast<InputContext*>(client_data);
  context->preedit_.done(*context->target_);
}

void InputContext::preedit_draw(XIC, char* client_data, char* call_data) {
  auto* context = reinterpret_cast<InputContext*>(client_data);
  auto* draw = reinterpret_cast<XIMPreeditDrawCallbackStruct*>(call_data);
  if (!draw) return;
  // `text` has to live until `draw` returns, because only a view of it is passed. None stands for
  // a change that brings no new text.
  std::optional<std::string> text = ximtext_utf8(draw->text);
  context->preedit_.draw(draw->caret, draw->chg_first, draw->chg_length,
                         text ? std::optional<std::string_view>(*text) : std::nullopt, *context->target_);
}

void InputContext::preedit_caret(XIC, char* client_data, char* call_data) {
  auto* context = reinterpret_cast<InputContext*>(client_data);
  auto* caret = reinterpret_cast<XIMPreeditCaretCallbackStruct*>(call_data);
  if (!caret) return;
  int size = int(context->preedit_.text().size());
  int position = caret->position;
  switch (caret->direction) {
    case XIMForwardChar: position = int(context->preedit_.caret()) + 1; break;
    case XIMBackwardChar: position = int(context->preedit_.caret()) - 1; break;
    case XIMLineStart: position = 0; break;
    case XIMLineEnd: position = size; break;
    case XIMAbsolutePosition: break;
    default: return;  // word and line moves have no meaning in one line of composition
  }
  // Keeps the caret inside the composition: with size 4 and the caret at 4, a forward move asks
  // for 5 and stays at 4. The result is also written back to the struct, which is how the server
  // learns where the caret ended up.
  position = std::clamp(position, 0, size);
  context->preedit_.move_caret(position, *context->target_);
  caret->position = position;
}

}  // namespace zoda_linux::xim
