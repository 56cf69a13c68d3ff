#pragma once
// Drives a terminal through printing, editing, styles, links, screen switches and resizes
// chosen by a string of bytes. After every step both screens must pass the integrity check;
// across every rewrapping resize the primary screen's logical lines must stay the same.
// The randomized test feeds it random bytes, the fuzz target feeds it the fuzzer's input.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "terminal/screen/terminal.h"
#include "tests/terminal/screen_check.h"

namespace terminal_test {

class ResizeDriver {
 public:
  explicit ResizeDriver(std::span<const uint8_t> bytes) : bytes_(bytes) {
    terminal::Terminal::Options o;
    o.cols = 12;
    o.rows = 5;
    auto t = terminal::Terminal::init(o);
    if (t) t_ = std::move(*t);
  }

  terminal::Terminal& terminal() { return *t_; }
  bool done() const { return pos_ >= bytes_.size(); }
  size_t resizes() const { return resizes_; }

  // One step; empty when everything still holds, else what went wrong.
  std::string step() {
    if (!t_) return "terminal could not be made";
    terminal::Terminal& t = *t_;
    terminal::Screen& s = t.screen();
    switch (take(13)) {
      case 0:
      case 1:
      case 2: {
        static constexpr uint32_t pool[] = {' ', 0x4E2D, 0x301, 0x1F600, 0xFE0F, 0x200D, 0x1F1E6, 0xFF21, 0xE9};
        std::vector<uint32_t> cps;
        for (uint32_t n = take(30); n > 0; --n) {
          uint32_t r = take(16);
          cps.push_back(r < 8 ? 'a' + take(26) : pool[r - 8]);
        }
        if (take(2)) {
          if (!t.print_slice(cps)) return "print_slice failed";
        } else {
          for (uint32_t cp : cps) {
            if (!t.print(cp)) return "print failed";
          }
        }
        break;
      }
      case 3:
        t.carriage_return();
        if (!t.index()) return "index failed";
        break;
      case 4: t.set_cursor_pos(static_cast<uint16_t>(1 + take(t.rows)), static_cast<uint16_t>(1 + take(t.cols))); break;
      case 5:
        if (take(3) == 0) {
          t.erase_display(static_cast<terminal::Terminal::EraseDisplay>(take(3)), false);
        } else {
          t.erase_line(static_cast<terminal::Terminal::EraseLine>(take(3)), false);
        }
        break;
      case 6: {
        terminal::style::Style st;
        if (take(2)) st.fg_color = terminal::style::Color::palette(static_cast<uint8_t>(take(16)));
        if (take(2)) st.bg_color = terminal::style::Color::rgb(static_cast<uint8_t>(take(256)), 0, 0);
        s.cursor.style = st;
        (void)s.manual_style_update();
        break;
      }
      case 7:
        if (take(2)) {
          s.end_hyperlink();
        } else {
          std::string uri = "https://example.test/" + std::to_string(take(8));
          (void)s.start_hyperlink(uri, take(2) ? std::optional<std::string_view>("id") : std::nullopt);
        }
        break;
      case 8: {
        bool alt = t.screens.active_key == terminal::ScreenSet::Key::primary;
        if (!t.switch_screen_mode(terminal::Terminal::ScreenMode::mode_1049, alt)) return "screen switch failed";
        break;
      }
      case 9:
        switch (take(4)) {
          case 0: (void)t.scroll_up(static_cast<uint16_t>(take(3))); break;
          case 1: t.scroll_down(static_cast<uint16_t>(take(3))); break;
          case 2: t.insert_lines(static_cast<uint16_t>(take(3))); break;
          default: t.delete_lines(static_cast<uint16_t>(take(3))); break;
        }
        break;
      default: {
        uint16_t cols = static_cast<uint16_t>(1 + take(90));
        uint16_t rows = static_cast<uint16_t>(1 + take(30));
        if (take(5) == 0) t.flags.anchor_bottom = !t.flags.anchor_bottom;
        const bool wrap = take(8) != 0;
        t.mode_state.set(terminal::modes::Mode::autowrap, wrap);
        std::vector<std::string> before = logical_lines(t.screens.primary->pages);
        if (!t.resize(cols, rows)) return "resize failed";
        t.mode_state.set(terminal::modes::Mode::autowrap, true);
        ++resizes_;
        if (t.cols != cols || t.rows != rows) return "terminal did not take the new size";
        // One column has no room for a wide character: such a resize drops them by design.
        if (wrap && cols > 1 && logical_lines(t.screens.primary->pages) != before) {
          return "text changed across a resize to " + std::to_string(cols) + "x" + std::to_string(rows);
        }
        break;
      }
    }
    for (const terminal::Screen* sc : {t.screens.primary.get(), t.screens.alternate.get()}) {
      if (!sc) continue;
      if (std::string problem = screen_problem(*sc); !problem.empty()) return problem;
    }
    return {};
  }

 private:
  // The next byte taken modulo `n`; 0 once the bytes run out.
  uint32_t take(uint32_t n) {
    if (n == 0 || pos_ >= bytes_.size()) return 0;
    return bytes_[pos_++] % n;
  }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  size_t resizes_ = 0;
  std::unique_ptr<terminal::Terminal> t_;
};

}  // namespace terminal_test
