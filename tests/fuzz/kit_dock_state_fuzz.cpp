// Any bytes into the dock state reader: a state or an error placed inside the input. An accepted
// state is loaded (every region built with panels that keep their own state, then normalised)
// and saved again; that text reads back, and a second load and save of it gives the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/base/dock/state.h"
#include "tests/kit/base/dock/fake_panels.h"

namespace {

using dedo_rive::dock::DockAreaState;
using dedo_rive::dock::state::parse_dock_area_state;
using dedo_rive::dock::state::to_json;

std::string saved_text(const DockAreaState& state) {
  dock_fake::FakePanels panels;
  return to_json(dock_fake::load_and_save(state, panels));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto state = parse_dock_area_state(input);
  if (!state) {
    if (state.error().message.empty() || state.error().pos.line == 0) std::abort();
    return 0;
  }
  // The reader writes back what it read.
  auto again = parse_dock_area_state(to_json(*state));
  if (!again || !(*again == *state)) std::abort();

  std::string first = saved_text(*state);
  auto reloaded = parse_dock_area_state(first);
  if (!reloaded) std::abort();
  if (saved_text(*reloaded) != first) std::abort();
  return 0;
}
