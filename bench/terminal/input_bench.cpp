// Input encoding per event: typed text, ctrl combinations and cursor keys in the legacy
// encoding and under the kitty keyboard protocol, and mouse motion reports in SGR form. Each
// iteration encodes the whole set into the 128- and 64-byte buffers the terminal view uses.
#include <benchmark/benchmark.h>

#include <vector>

#include "terminal/input/key_encode.h"
#include "terminal/input/mouse_encode.h"

namespace {

using terminal::input::Key;
using terminal::input::KeyEvent;
using terminal::input::Mods;

std::vector<KeyEvent> input_bench_keys() {
  std::vector<KeyEvent> keys;
  // Static because each event's text is a view into this array and must stay valid after the
  // function returns.
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
  for (int i = 0; i < 26; ++i) {
    KeyEvent e;
    e.key = terminal::input::letter_key(letters[i]);
    e.text = std::string_view(letters + i, 1);
    e.unshifted_codepoint = static_cast<uint32_t>(letters[i]);
    // The ctrl test comes first, so i = 0 is ctrl although 7 divides it too. That gives 6 ctrl
    // letters (a, f, k, p, u, z), 3 shift letters (h, o, v) and 17 plain ones.
    e.mods.bits = i % 5 == 0 ? Mods::ctrl : i % 7 == 0 ? Mods::shift : 0;
    keys.push_back(e);
  }
  // Seven keys with neither text nor modifiers set, which brings the set to 33 events.
  for (Key k : {Key::arrow_up, Key::arrow_down, Key::enter, Key::backspace, Key::tab, Key::escape, Key::page_up}) {
    KeyEvent e;
    e.key = k;
    keys.push_back(e);
  }
  return keys;
}

void input_bench_keys_run(benchmark::State& state, uint8_t kitty_flags) {
  const std::vector<KeyEvent> keys = input_bench_keys();
  terminal::input::key_encode::Options options;
  options.kitty_flags = kitty_flags;
  uint8_t buf[128];
  for (auto _ : state) {
    for (const KeyEvent& e : keys) {
      benchmark::DoNotOptimize(terminal::input::key_encode::encode(e, options, buf, sizeof(buf)));
      // Makes the compiler treat memory as observed, so the bytes written to the buffer are not
      // dropped as dead stores.
      benchmark::ClobberMemory();
    }
  }
  // Counts events and not passes: 33 per iteration.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void BM_KeyEncodeLegacy(benchmark::State& state) { input_bench_keys_run(state, 0); }
// 31 is 1 + 2 + 4 + 8 + 16, which turns on all five of the protocol's enhancement flags; 0 above
// leaves them off.
void BM_KeyEncodeKitty(benchmark::State& state) { input_bench_keys_run(state, 31); }

void BM_MouseEncodeSgrMotion(benchmark::State& state) {
  terminal::input::mouse_encode::Encoder enc;
  enc.tracking = terminal::input::mouse_encode::Tracking::any;
  enc.format = terminal::input::mouse_encode::Format::sgr;
  enc.set_geometry({2000, 1400, 8, 20, {}});
  terminal::input::MouseEvent e;
  e.action = terminal::input::MouseAction::motion;
  uint8_t buf[64];
  float x = 0;
  for (auto _ : state) {
    e.x = x;
    e.y = x * 0.5f;
    // Moves the pointer for every report, so no two in a row have the same position. x climbs from
    // 0 to 1995 in steps of 7.5 and then restarts, while y reaches 997.5.
    x = x > 1990 ? 0 : x + 7.5f;
    benchmark::DoNotOptimize(terminal::input::mouse_encode::encode(enc, e, buf, sizeof(buf)));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_KeyEncodeLegacy);
BENCHMARK(BM_KeyEncodeKitty);
BENCHMARK(BM_MouseEncodeSgrMotion);

}  // namespace
