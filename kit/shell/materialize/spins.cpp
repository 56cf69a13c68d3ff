/*
 * Draws spinning icons in two phases of one frame. A slot's prepaint records where its icon landed
 * in `SPINS`, and the layer's paint, later in the frame, reads those records and draws the icons
 * turned. The tables are keyed by view entity id, so the slots and the layer must be given the
 * same id. A layer that finds spins also asks for the next wake, which keeps the motion going.
 */
#include "kit/shell/materialize/spins.h"

#include <utility>

#include "kit/shell/materialize/motion.h"
#include "kit/shell/materialize/thread_state.h"
#include "kit/shell/root/shell_root.h"
#include "zoda/app/app.h"
#include "zoda/elements/canvas.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::materialize {

zoda::AnyElement spin_slot(uint64_t view, zoda::SharedString path, zoda::Hsla colour, const zoda::StyleRefinement& style,
                           double period) {
  // The fade is applied once, here: the layer paints the stored colour as it is and does not read
  // `FADE`.
  colour.a *= FADE;
  auto slot = zoda::canvas(
      [view, path = std::move(path), colour, period](zoda::Bounds<zoda::Pixels> bounds, zoda::Window& window, zoda::App&) {
        // The clip in force at the slot is saved now, because the layer paints under its own mask.
        SPINS[view].push_back(Spin{path, bounds, window.content_mask(), colour, period});
        return 0;
      },
      [](zoda::Bounds<zoda::Pixels>, int, zoda::Window&, zoda::App&) {});
  slot.style().refine(style);
  return zoda::element::into_any_element(std::move(slot));
}

zoda::AnyElement spin_layer(uint64_t view) {
  auto layer = zoda::canvas([](zoda::Bounds<zoda::Pixels>, zoda::Window&, zoda::App&) { return 0; },
                            [view](zoda::Bounds<zoda::Pixels>, int, zoda::Window& window, zoda::App& app) {
                              auto entry = SPINS.find(view);
                              // Returning here also skips the wake below, so a view with no spins,
                              // or one listed in `INLINE`, is not woken by this layer.
                              if (entry == SPINS.end() || entry->second.empty() || INLINE.contains(view)) return;
                              // A copy, so the loop does not rely on the table staying unchanged
                              // while icons are painted.
                              const std::vector<Spin> spins = entry->second;
                              const double t = loop_clock_ms(app);
                              const float s = window.scale_factor();
                              const zoda::scene::ContentMask<zoda::Pixels> mask = window.content_mask();
                              for (const Spin& spin : spins) {
                                const zoda::Point<zoda::Pixels> c{
                                    zoda::px(spin.bounds.origin.x.value + spin.bounds.size.width.value / 2),
                                    zoda::px(spin.bounds.origin.y.value + spin.bounds.size.height.value / 2)};
                                // Read from the last step back: move the centre to the origin,
                                // turn, move it back. Without the two moves the icon would swing
                                // around the origin. The matrix works in scaled pixels: a 20x20
                                // icon at (40, 10) has its centre at (50, 20), which at scale 2
                                // becomes (100, 40).
                                const zoda::scene::TransformationMatrix turn =
                                    zoda::scene::TransformationMatrix::unit()
                                        .translate({zoda::ScaledPixels(s * c.x.value), zoda::ScaledPixels(s * c.y.value)})
                                        .rotate(spin_angle(spin.period, t))
                                        .translate({zoda::ScaledPixels(-s * c.x.value), zoda::ScaledPixels(-s * c.y.value)});
                                window.with_content_mask(mask.intersect(spin.clip), [&](zoda::Window&) {
                                  (void)window.paint_svg(spin.bounds, spin.path, std::nullopt, turn, spin.colour, app);
                                });
                              }
                              wake_view_after(zoda::Duration::milliseconds(100), window, app);
                            });
  // Absolute and full size, so the layer covers the view without taking room in its layout.
  layer.style().position = zoda::style::Position::Absolute;
  layer.style().size.width = zoda::Length(zoda::relative(1.0f));
  layer.style().size.height = zoda::Length(zoda::relative(1.0f));
  return zoda::element::into_any_element(std::move(layer));
}

void forget_spins(uint64_t view) {
  SPINS.erase(view);
  SHOWN.erase(view);
  INLINE.erase(view);
}

void install_spin_layer() {
  root::SpinLayerPort& port = root::spin_layer_port();
  port.insert_root = [](zoda::EntityId view) { SHOWN.insert(view.as_u64()); };
  port.layer = [](zoda::EntityId view, zoda::Window&, zoda::App&) -> std::optional<zoda::AnyElement> {
    return spin_layer(view.as_u64());
  };
  port.forget = [](zoda::EntityId view) { forget_spins(view.as_u64()); };
}

}  // namespace rizi_vivuz::materialize
