/*
 * Turns key sequences such as dead keys into text through libxkbcommon's compose tables. Feed each
 * keysym, and when a step answers Composed, take the text before feeding another, because the next
 * key resets the sequence.
 */
#include "zoda_linux/compose.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdlib>

#include "zoda/base/utf8.h"

namespace zoda_linux::compose {

std::string compose_locale() {
  // The first variable that is set and not empty wins, in the order POSIX gives them.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return "C";
}

std::unique_ptr<Composer> Composer::for_locale(std::string_view locale) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!context) return nullptr;
  // The library needs a terminated string, which a view does not promise.
  std::string name(locale);
  xkb_compose_table* table = xkb_compose_table_new_from_locale(context, name.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
  // A locale without a table of its own still gets the common sequences.
  if (!table) table = xkb_compose_table_new_from_locale(context, "en_US.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
  if (!table) {
    xkb_context_unref(context);
    return nullptr;
  }
  xkb_compose_state* state = xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS);
  return std::unique_ptr<Composer>(new Composer(context, table, state));
}

Composer::~Composer() {
  xkb_compose_state_unref(state_);
  xkb_compose_table_unref(table_);
  xkb_context_unref(context_);
}

Composer::Step Composer::feed(uint32_t keysym) {
  // A key pressed after a finished or broken-off sequence starts afresh.
  xkb_compose_status before = xkb_compose_state_get_status(state_);
  if (before == XKB_COMPOSE_COMPOSED || before == XKB_COMPOSE_CANCELLED) xkb_compose_state_reset(state_);
  // Ignored keysyms, such as Shift, leave a running sequence intact, so Unused can be answered
  // while composing() stays true.
  if (xkb_compose_state_feed(state_, keysym) == XKB_COMPOSE_FEED_IGNORED) return Step::Unused;
  switch (xkb_compose_state_get_status(state_)) {
    case XKB_COMPOSE_COMPOSING: return Step::Composing;
    case XKB_COMPOSE_COMPOSED: return Step::Composed;
    case XKB_COMPOSE_CANCELLED: return Step::Cancelled;
    case XKB_COMPOSE_NOTHING: break;
  }
  return Step::Unused;
}

std::string Composer::take_text() {
  std::array<char, 64> buffer{};
  int written = xkb_compose_state_get_utf8(state_, buffer.data(), buffer.size());
  // The text is already copied out, so the reset cannot lose it.
  xkb_compose_state_reset(state_);
  // The library returns the full length even when it had to cut the text, so 64 bytes or more
  // yields nothing rather than a fragment.
  if (written <= 0 || size_t(written) >= buffer.size()) return {};
  std::string text(buffer.data(), size_t(written));
  // A table may carry anything: text that is not UTF-8 types nothing.
  return zoda::utf8::is_valid(text) ? text : std::string();
}

bool Composer::composing() const { return xkb_compose_state_get_status(state_) == XKB_COMPOSE_COMPOSING; }

void Composer::reset() { xkb_compose_state_reset(state_); }

}  // namespace zoda_linux::compose
