// What the pane's tests share: the scripted fake core with its frame log, the settings put back
// after a test, and a headless application whose tasks run until a condition holds while the
// core's reader thread delivers in real time.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/mrc/core.h"
#include "src/settings/effective.h"
#include "src/terminal/terminal_view.h"
#include "tests/app/mrc/fake_core_fixture.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"

namespace mirvo_app::pane_test {

// Puts the settings in effect back when it goes.
class RestoreSettings {
 public:
  RestoreSettings() : saved_(*settings::get()) {}
  ~RestoreSettings() { settings::install(saved_); }
  RestoreSettings(const RestoreSettings&) = delete;
  RestoreSettings& operator=(const RestoreSettings&) = delete;

 private:
  settings::Settings saved_;
};

// A hello that offers automatic input, and one that does not.
inline constexpr const char* hello_automatic =
    R"(hello {"jsonrpc":"2.0","id":0,"result":{"generation":1,"version":"0.1.13","features":["automatic_input"]}})";
inline constexpr const char* hello_plain = R"(hello {"jsonrpc":"2.0","id":0,"result":{"generation":1,"version":"0.1.13"}})";

// A scripted answer of the fake core: the result or the error of the remembered request.
inline std::string reply(const std::string& result) { return R"({"jsonrpc":"2.0","id":ID,"result":)" + result + "}"; }
inline std::string failure(const std::string& error) { return R"({"jsonrpc":"2.0","id":ID,"error":)" + error + "}"; }

// A root view that draws nothing.
struct Blank {
  zoda::AnyElement render(zoda::Window&, zoda::Context<Blank>&);
};

class PaneTest : public test_support::FakeCoreTest {
 protected:
  // Runs the application's work until `done` holds, waiting for the core's threads in between;
  // fails the test after about a minute.
  void run_until(const std::function<bool()>& done) {
    for (int i = 0; i < 30000; ++i) {  // a bound only a broken run reaches
      t.run_until_parked();
      if (done()) return;
      ::usleep(2000);
    }
    ADD_FAILURE() << "timed out";
  }

  // Waits until the fake has read everything sent so far: frames are written in the order they
  // were queued, and the fake logs each one before it answers the next call.
  void settle(const mrc::Core& core) { ASSERT_TRUE(core.call_timeout("echo", nullptr, 5000)); }

  // Forgets what the fakes logged so far.
  void clear_log() { std::ofstream(temp_.path() / "log", std::ios::trunc); }

  // The frames the fake logged on `channel`, as "<kind> <payload>".
  std::vector<std::string> sent_on(uint32_t channel) const {
    const std::string prefix = "frame " + std::to_string(channel) + " ";
    std::vector<std::string> out;
    for (const std::string& line : frames())
      if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
    return out;
  }

  RestoreSettings settings_;
  zoda_test::TestApp t;
};

// A pane shown as the root view of a headless window.
class PaneWindowTest : public PaneTest {
 protected:
  // Opens the window with a pane of the terminal "t-7" attaching through `core`.
  void open(std::shared_ptr<mrc::Core> core, float width = 500, float height = 300) {
    zoda::WindowOptions options;
    options.window_bounds = zoda::WindowBounds::windowed({{}, {zoda::px(width), zoda::px(height)}});
    handle = t.open_window<terminal::TerminalView>(
        [&](zoda::Window&, zoda::App& app) {
          return app.new_entity<terminal::TerminalView>(
              [&](terminal::TerminalView::Context& cx) { return terminal::TerminalView::attach(core, "t-7", 80, 24, cx); });
        },
        std::move(options));
  }
  template <class F>
  void in_window(F&& f) {
    t.update([&](zoda::App& app) {
      zoda::Result<void> done = handle->update(
          app, [&](terminal::TerminalView& view, zoda::Window& window, terminal::TerminalView::Context& cx) {
            f(view, window, cx);
          });
      ASSERT_TRUE(done);
    });
  }
  void draw() {
    t.update([&](zoda::App& app) {
      (void)app.update_window(*handle,
                              [](zoda::AnyView, zoda::Window& window, zoda::App& inner) { window.draw(inner).clear(inner); });
    });
    t.run_until_parked();
  }
  // Runs the application's work until the pane's attach has succeeded.
  void run_until_attached() {
    run_until([&] {
      std::optional<uint32_t> channel;
      in_window([&](terminal::TerminalView& view, zoda::Window&, terminal::TerminalView::Context&) {
        channel = view.grid->borrow()->channel;
      });
      return channel.has_value();
    });
  }
  terminal::GridSize grid_cells() {
    terminal::GridSize size;
    in_window([&](terminal::TerminalView& view, zoda::Window&, terminal::TerminalView::Context&) {
      size = {view.grid->borrow()->vt->cols, view.grid->borrow()->vt->rows};
    });
    return size;
  }

  std::optional<zoda::WindowHandle<terminal::TerminalView>> handle;
};

// Everything the emulator holds, history and screen, one line per row with its trailing blanks
// cut, and where the cursor is.
inline std::string all_text(vt::Vt& vt) {
  std::string out;
  const std::optional<dededoz_terminal_scrollbar> bar = vt.scrollbar();
  const uint64_t total = bar ? bar->total : vt.rows;
  for (uint64_t top = 0; top < total; top += vt.rows) {
    vt.scroll_to_row(top);
    // The last page stops at the bottom: its first rows were on the page before.
    const std::optional<dededoz_terminal_scrollbar> at = vt.scrollbar();
    const uint64_t skip = at && at->offset < top ? top - at->offset : 0;
    const vt::Snapshot shown = vt.frame();
    for (size_t r = static_cast<size_t>(skip); r < shown.rows.size() && top + r - skip < total; ++r) {
      std::string line;
      for (const vt::Cell& cell : *shown.rows[r]) line += cell.text.empty() ? std::string(" ") : cell.text;
      line.erase(line.find_last_not_of(' ') + 1);
      out += line + "\n";
    }
  }
  vt.scroll_to_bottom();
  const vt::CursorAt at = vt.frame().cursor_at;
  return out + "cursor " + std::to_string(at.x) + "," + std::to_string(at.y);
}

// Bytes as the fake core's script takes them and its log shows them.
inline std::string fake_escaped(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c >= 0x20 && c < 0x7f) {
      out.push_back(char(c));
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// The size frame the core is sent: columns and rows, little-endian, as the fake logs it.
inline std::string size_frame(terminal::GridSize size) {
  const char bytes[] = {char(size.cols & 0xff), char(size.cols >> 8), char(size.rows & 0xff), char(size.rows >> 8)};
  return "3 " + fake_escaped(std::string_view(bytes, sizeof bytes));
}

inline zoda::AnyElement Blank::render(zoda::Window&, zoda::Context<Blank>&) { return zoda::element::into_any(zoda::div()); }

}  // namespace mirvo_app::pane_test
