// A layout file and its click state, both arbitrary, through the window's load, reload and save.
// Never a crash, and never a write into a layout file the window could not read.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "src/persist/persist.h"
#include "src/window/window.h"
#include "support/log.h"

namespace {

void window_files_expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "window files: %s\n", what);
  std::abort();
}

void window_files_put(const std::string& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string window_files_get(const std::string& path) {
  auto text = mirvo_app::persist::read_file(path);
  return text ? *text : std::string();
}

mirvo_app::window::AppWindow& window_files_window() {
  static std::unique_ptr<mirvo_app::window::AppWindow> window = [] {
    support::log::set_sink([](void*, support::log::Level, std::string_view) {}, nullptr);
    std::string pattern = (std::filesystem::temp_directory_path() / "window-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    mirvo_app::window::Ports ports;
    ports.home = pattern;
    // The configuration readers take the home folder from the environment: never the person's.
    ::setenv("MIRVO_APP_HOME", pattern.c_str(), 1);
    return std::make_unique<mirvo_app::window::AppWindow>(std::move(ports));
  }();
  return *window;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace layout = mirvo_app::layout;
  mirvo_app::window::AppWindow& w = window_files_window();
  // The input is the layout text, a NUL, the click state's text, a NUL, and the text of an edit.
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  std::string_view parts[3];
  std::string_view rest = all;
  for (int i = 0; i < 3; ++i) {
    const size_t cut = rest.find('\0');
    parts[i] = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  std::filesystem::create_directories(w.ports.home + "/layouts/.state");
  const std::string file = w.layout_path("fz");
  window_files_put(file, parts[0]);
  window_files_put(w.state_path("fz"), parts[1]);

  w.load_layout("fz");
  if (!layout::Node::parse(parts[0])) window_files_expect(!w.layout_writable, "an invalid layout is writable");
  if (auto first = w.layout.panes(); !first.empty()) w.layout.remove(first.front()->id);
  const std::string before = window_files_get(file);
  w.save();
  if (!w.layout_writable) window_files_expect(window_files_get(file) == before, "an invalid layout file was written");

  window_files_put(file, parts[2]);
  w.check_layout_file();
  const std::string edited = window_files_get(file);
  const bool valid = layout::Node::parse(parts[2]).has_value();
  w.save();
  if (!valid) window_files_expect(window_files_get(file) == edited, "an invalid edited layout file was written");
  return 0;
}
