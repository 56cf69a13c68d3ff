#pragma once
// Kitty graphics commands for tests: building them, and a terminal of 80 x 24 cells of
// 10 x 20 pixels to run them on.
#include <string>
#include <string_view>

#include "terminal/simd/codepoint.h"
#include "tests/terminal/handler_fixture.h"

namespace terminal_test {

inline std::string kitty_b64(std::string_view bytes) {
  std::string out(terminal::simd::base64_encoded_length(bytes.size()), '\0');
  out.resize(terminal::simd::base64_encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out.data()));
  return out;
}

// One command: control data, then the payload (raw bytes, sent as base64) when there is one.
inline std::string kg(std::string_view control, std::string_view payload = {}) {
  std::string s = "\x1b_G" + std::string(control);
  if (!payload.empty()) s += ";" + kitty_b64(payload);
  return s + "\x1b\\";
}

// The reply to a command: ids, then the message.
inline std::string kg_reply(std::string_view ids, std::string_view message = "OK") {
  return "\x1b_G" + std::string(ids) + ";" + std::string(message) + "\x1b\\";
}

// `count` pixels of one rgba colour.
inline std::string rgba_pixels(size_t count, uint32_t rgba = 0x11223344) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out += static_cast<char>(rgba >> 24);
    out += static_cast<char>(rgba >> 16);
    out += static_cast<char>(rgba >> 8);
    out += static_cast<char>(rgba);
  }
  return out;
}

struct KittyVt : Vt {
  KittyVt() : Vt(80, 24) {
    t().width_px = 800;
    t().height_px = 480;
  }
  terminal::kitty::ImageStorage& storage() { return screen().image_storage; }
  const terminal::kitty::Image* image(uint32_t id) { return storage().image(id); }
  size_t placements() { return storage().placements.size(); }
  // Stores a `w` x `h` rgba image under `id` (without reply).
  void put_image(uint32_t id, uint32_t w, uint32_t h, uint32_t rgba = 0x11223344) {
    write(kg("a=t,q=2,f=32,i=" + std::to_string(id) + ",s=" + std::to_string(w) + ",v=" + std::to_string(h),
             rgba_pixels(size_t{w} * h, rgba)));
  }
};

}  // namespace terminal_test
