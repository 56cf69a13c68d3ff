// Bytes read as handlers of a script view that make dock areas, add panels to them (built by a
// registered class, by a class whose constructor throws, or by none), remove panels, load one
// area's dump into another, change docks at once and release areas, with the queued edits
// applied after each handler: no crash or sanitizer report; a layout loaded from a dump dumps
// to the same text; once the input's areas and views are released, nothing of them is left and
// the registered class holds none of the panels it built.
#include <cstdint>
#include <string>

#include "kit/shell/engine/quickjs/nested_views.h"
#include "kit/shell/engine/quickjs/panel_classes.h"
#include "kit/shell/entities/entity_store.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/shell_world.h"
#include "zoda/app/app.h"

namespace {

namespace qjs = rizi_vivuz::engine::quickjs;

constexpr const char* kMain = R"js(
import { View, div } from "zoda";
class Kept extends View {
  serialize() { return { k: 1 }; }
  deserialize(d) { this.d = d; }
  render() { return div(); }
}
class Broken extends View {
  constructor() { super(); throw new Error("no panel"); }
  render() { return div(); }
}
globalThis.Kept = Kept;
globalThis.Broken = Broken;
globalThis.areas = [];
globalThis.area = (i) => (areas.length ? areas[i % areas.length] : -1);
globalThis.live = (a) => { try { __dock_is_locked(a); return true; } catch (e) { return false; } };
export default class Root extends View {
  render() { return div(); }
}
)js";

constexpr const char* kNames[] = {"Kept", "Broken", "Nobody"};
constexpr const char* kPlacements[] = {"center", "left", "right", "bottom"};

fuzz::ShellWorld& world() {
  static fuzz::ShellWorld* w = [] {
    auto* made = new fuzz::ShellWorld(kMain);  // kept for the process: every input reuses it
    // Classes are registered once, before any panel is added, so a dump and its reload agree.
    made->handler("__dock_register_panel('Kept', Kept); __dock_register_panel('Broken', Broken);");
    return made;
  }();
  return *w;
}

std::string n(unsigned v) { return std::to_string(v); }

// Every live area dumped, loaded into a fresh area, and dumped again: the same text.
void check_round_trips(fuzz::ShellWorld& w) {
  w.handler(
      "globalThis.trips = areas.filter(live).map(a => { const d = __dock_dump(a); const x = __dock_area_new('x', null);"
      " __dock_load(x, JSON.parse(d)); return [x, d]; });");
  w.handler("globalThis.differ = trips.filter(([x, d]) => __dock_dump(x) !== d).length;"
            " trips.forEach(([x]) => __dock_release(x));");
  fuzz::check(w.eval("differ") == "0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ShellWorld& w = world();
  rizi_vivuz::entities::EntityStore& store = w.rt->entity_store();
  const size_t records = store.live_count();
  const uint32_t mark = store.next_handle();
  std::string body;
  size_t ops = 0;
  for (size_t i = 0; i < size && ops < 48; ++i, ++ops) {
    const uint8_t b = data[i];
    const uint8_t a = i + 1 < size ? data[++i] : 0;
    const std::string at = "area(" + n(a & 15) + ")";
    switch (b & 7) {
      case 0: body += "areas.push(__dock_area_new('a', null));\n"; break;
      case 1:
        body += "try { const v = cx.new(Kept); __dock_add_panel(" + at + ", v.__handle, {name: '" + kNames[(a >> 4) % 3] +
                "', placement: '" + kPlacements[(a >> 6) & 3] + "'}); } catch (e) {}\n";
        break;
      case 2:
        body += "try { const p = JSON.parse(__dock_panels(" + at + ")); if (p.length) __dock_remove_panel(" + at +
                ", p[" + n(a >> 4) + " % p.length].id); } catch (e) {}\n";
        break;
      case 3: body += "try { __dock_load(" + at + ", JSON.parse(__dock_dump(area(" + n(a >> 4) + ")))); } catch (e) {}\n"; break;
      case 4: body += "try { __dock_release(" + at + "); } catch (e) {}\n"; break;
      case 5:
        body += "try { __dock_toggle(" + at + ", '" + kPlacements[(a >> 4) & 3] + "'); __dock_set_size(" + at + ", '" +
                kPlacements[(a >> 6) & 3] + "', " + n(a) + "); } catch (e) {}\n";
        break;
      case 6: body += "try { __dock_set_locked(" + at + ", " + ((a & 16) ? "true" : "false") + "); } catch (e) {}\n"; break;
      default:
        w.handler(body);
        body.clear();
        check_round_trips(w);
        break;
    }
  }
  w.handler(body);
  check_round_trips(w);
  // The input's areas and views go before the next input.
  w.handler("areas.forEach(a => __dock_release(a)); areas.length = 0;");
  w.t.update([&](zoda::App& app) {
    for (uint32_t serial = mark; serial < store.next_handle(); ++serial) {
      const uint64_t handle = (uint64_t{store.store_id()} << 32) | serial;
      if (store.view(handle)) (void)qjs::release_view_handle(*w.rt, handle, app);
      else (void)store.release(handle);
    }
  });
  w.t.run_until_parked();
  fuzz::check(store.live_count() == records);
  // Each panel the class built went with its area or its removal, and the class let it go.
  auto* kept = dynamic_cast<qjs::dock_api::ScriptPanelClass*>(qjs::dock_api::panel_script(*w.rt, "shell:app/Kept").get());
  fuzz::check(kept && kept->built() == 0);
  return 0;
}
