// The requests of the colour commands: xterm's OSC 4, 5, 10 to 19, 104, 105 and 110 to 119,
// and the kitty colour protocol's OSC 21.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "terminal/screen/color.h"

namespace terminal::osc {

// The requests of one command in order. The first two are held inline, so the common single
// query or set costs no allocation.
template <class T>
class RequestList {
 public:
  static constexpr size_t inline_count = 2;

  // False when memory ran out; the list is then unchanged.
  bool push(const T& request) {
    if (inline_used_ < inline_count) {
      inline_[inline_used_++] = request;
      return true;
    }
    try {
      more_.push_back(request);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  size_t size() const { return inline_used_ + more_.size(); }
  bool empty() const { return size() == 0; }
  const T& operator[](size_t i) const { return i < inline_count ? inline_[i] : more_[i - inline_count]; }
  // Empties the list and releases its memory.
  void clear() {
    inline_used_ = 0;
    std::vector<T>().swap(more_);
  }

 private:
  std::array<T, inline_count> inline_{};
  uint8_t inline_used_ = 0;
  std::vector<T> more_;
};

// One request of an xterm colour command.
struct ColorTarget {
  enum class Kind : uint8_t { palette, special, dynamic };
  Kind kind = Kind::palette;
  // palette: 0 to 255; special: 0 to 4 (OSC 4's 256 to 260); dynamic: the OSC number of the
  // colour, 10 foreground, 11 background, 12 cursor, 13 to 19 the others.
  uint8_t index = 0;
};

struct ColorRequest {
  enum class Kind : uint8_t { set, query, reset, reset_palette, reset_special };
  Kind kind = Kind::set;
  ColorTarget target;  // set, query, reset
  color::RGB color;    // set
};

struct ColorOperation {
  RequestList<ColorRequest> requests;
  uint16_t source = 0;  // the OSC number that produced it
};

// One request of the kitty colour protocol. A key is a palette index or one of eight names.
enum class KittyColorName : uint8_t {
  foreground, background, selection_foreground, selection_background, cursor, cursor_text, visual_bell,
  second_transparent_background,
};
const char* kitty_color_name(KittyColorName name);

struct KittyColorKey {
  bool is_index = false;
  uint8_t index = 0;
  KittyColorName name = KittyColorName::foreground;
};

struct KittyColorRequest {
  enum class Kind : uint8_t { query, set, reset };
  Kind kind = Kind::query;
  KittyColorKey key;
  color::RGB color;  // set
};

// More keys than this in one OSC 21 drop the whole command.
inline constexpr size_t kitty_color_max_requests = 526;

}  // namespace terminal::osc
