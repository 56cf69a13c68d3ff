// Controls: whole headless frames of a 1000 x 600 window holding 500 of the kit's controls, 100
// each of button, check box, switch, radio and tab, each with its callback (`kit_controls_frame`),
// against 500 plain divs with the same ids, click handlers and roles (`kit_controls_frame_plain`).
// The difference is what the controls cost: the focus handles kept per id in the window's keyed
// state, focus tracking and Tab stops, the state styles and the centring.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "bench/common/allocations.h"
#include "bench/kit/scene_window.h"
#include "kit/base/button/button.h"
#include "kit/base/button/checkbox.h"
#include "kit/base/button/radio.h"
#include "kit/base/button/tabs.h"
#include "zoda/accessibility/node.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/any_element.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/window.h"

namespace kit_controls_bench {
namespace {

using zoda::AnyElement;
using zoda::App;
using zoda::ClickEvent;
using zoda::Context;
using zoda::ElementId;
using zoda::Window;
using zoda::px;
using zoda::accessibility::Role;

constexpr float kWidth = 1000, kHeight = 600;
constexpr size_t kEach = 100;

// The five kinds, their id names and the roles they announce.
enum class Kind : uint8_t { Button, Checkbox, Switch, Radio, Tab };
constexpr std::array<Kind, 5> kKinds = {Kind::Button, Kind::Checkbox, Kind::Switch, Kind::Radio, Kind::Tab};
constexpr std::array<const char*, 5> kNames = {"button", "checkbox", "switch", "radio", "tab"};
constexpr std::array<Role, 5> kRoles = {Role::Button, Role::CheckBox, Role::Switch, Role::RadioButton, Role::Tab};

// Every control is a 40 x 20 box in a wrapping row, with the same look whichever the kind.
template <class E>
E boxed(E element) {
  element.style().size.width = px(40);
  element.style().size.height = px(20);
  element.style().background = zoda::style::Fill{zoda::Background::from(zoda::hsla(0, 0, 0.9f, 1))};
  return element;
}

void clicked(const ClickEvent&, Window&, App&) {}
void changed(bool, Window&, App&) {}

AnyElement control(Kind kind, ElementId id) {
  switch (kind) {
    case Kind::Button:
      return zoda::element::into_any_element(boxed(dedo_rive::Button(std::move(id))).on_click(clicked));
    case Kind::Checkbox:
      return zoda::element::into_any_element(boxed(dedo_rive::Checkbox(std::move(id))).on_change(changed));
    case Kind::Switch:
      return zoda::element::into_any_element(boxed(dedo_rive::Switch(std::move(id))).on_change(changed));
    case Kind::Radio:
      return zoda::element::into_any_element(boxed(dedo_rive::Radio(std::move(id))).on_change(changed));
    case Kind::Tab:
      return zoda::element::into_any_element(boxed(dedo_rive::Tab(std::move(id))).on_click(clicked));
  }
  return zoda::element::into_any_element(zoda::div());
}

AnyElement plain(size_t kind, ElementId id) {
  return zoda::element::into_any_element(boxed(zoda::div().id(std::move(id))).role(kRoles[kind]).on_click(clicked));
}

struct ControlsScene {
  bool kit = true;

  AnyElement render(Window&, Context<ControlsScene>&) {
    zoda::Div page = zoda::div();
    page.style().size.width = px(kWidth);
    page.style().size.height = px(kHeight);
    page.style().display = zoda::style::Display::Flex;
    page.style().flex_wrap = zoda::style::FlexWrap::Wrap;
    page.children_list().reserve(kKinds.size() * kEach);
    for (size_t k = 0; k < kKinds.size(); ++k) {
      for (size_t i = 0; i < kEach; ++i) {
        ElementId id = ElementId::named_integer(kNames[k], i);
        page.children_list().emplace_back(kit ? control(kKinds[k], std::move(id)) : plain(k, std::move(id)));
      }
    }
    return zoda::element::into_any_element(std::move(page));
  }
};

void controls_frame(benchmark::State& state, bool kit) {
  kit_bench::SceneWindow<ControlsScene> window({px(kWidth), px(kHeight)}, [kit](App& app) {
    return app.new_entity<ControlsScene>([kit](Context<ControlsScene>&) { return ControlsScene{kit}; });
  });
  // The first frame makes the kept focus handles; the measured ones find them.
  for (int i = 0; i < 3; ++i) window.frame();
  const uint64_t before = bench_allocations();
  for (auto _ : state) window.frame();
  state.counters["allocs"] =
      static_cast<double>(bench_allocations() - before) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

void kit_controls_frame(benchmark::State& state) { controls_frame(state, true); }
void kit_controls_frame_plain(benchmark::State& state) { controls_frame(state, false); }
BENCHMARK(kit_controls_frame);
BENCHMARK(kit_controls_frame_plain);

}  // namespace
}  // namespace kit_controls_bench
