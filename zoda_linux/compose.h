// Dead keys and Compose sequences without an input method server: xkbcommon's compose table for
// the locale (LC_ALL, LC_CTYPE, LANG). A dead key or the Compose key opens a sequence; the keys
// after it either finish it (the composed text is committed) or cancel it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct xkb_context;
struct xkb_compose_table;
struct xkb_compose_state;

namespace zoda_linux::compose {

// The locale whose compose table applies: LC_ALL, else LC_CTYPE, else LANG, else "C".
std::string compose_locale();

class Composer {
 public:
  // The table of `locale`; one for "en_US.UTF-8" when the locale has none (the C locale). Null
  // when neither loads.
  static std::unique_ptr<Composer> for_locale(std::string_view locale);
  ~Composer();
  Composer(const Composer&) = delete;
  Composer& operator=(const Composer&) = delete;

  enum class Step {
    Unused,     // the key is no part of a sequence: it types as usual
    Composing,  // the key began or continued a sequence
    Composed,   // the key finished a sequence: `take_text` has the result
    Cancelled,  // the key broke off a sequence: it types nothing
  };
  Step feed(uint32_t keysym);
  // The text of the finished sequence (empty when it composes a keysym without text).
  std::string take_text();
  bool composing() const;
  // Drops an open sequence (focus moved, the layout changed).
  void reset();

 private:
  Composer(xkb_context* context, xkb_compose_table* table, xkb_compose_state* state)
      : context_(context), table_(table), state_(state) {}
  xkb_context* context_;
  xkb_compose_table* table_;
  xkb_compose_state* state_;
};

}  // namespace zoda_linux::compose
