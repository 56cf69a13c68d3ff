// Spinning icons. Where the view's root carries a spin layer, a spinning svg is drawn by that
// layer on top of the view every frame, turned about its centre from the shared clock, so the
// view itself is not drawn again; elsewhere the icon is drawn inline, rotated, and the view woken
// ten times a second.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "zoda/base/color.h"
#include "zoda/base/geometry.h"
#include "zoda/base/shared_string.h"
#include "zoda/element/any_element.h"
#include "zoda/fwd.h"
#include "zoda/scene/scene.h"
#include "zoda/style/style.h"

namespace rizi_vivuz::materialize {

// One svg registered for the spin layer by the draw of its view.
struct Spin {
  zoda::SharedString path;  // the asset key
  zoda::Bounds<zoda::Pixels> bounds;
  zoda::scene::ContentMask<zoda::Pixels> clip;
  zoda::Hsla colour;  // already faded
  double period = 1000;
};
// By view entity id, the spins its current draw registered.
inline thread_local std::unordered_map<uint64_t, std::vector<Spin>> SPINS;

// The element standing in for a spinning svg of `view`: it takes the icon's place in the layout
// and registers the icon with the layer as it is prepainted.
zoda::AnyElement spin_slot(uint64_t view, zoda::SharedString path, zoda::Hsla colour, const zoda::StyleRefinement& style,
                           double period);
// The layer a root puts over the script view it hosts.
zoda::AnyElement spin_layer(uint64_t view);
// Drops the view's entries from the spin tables.
void forget_spins(uint64_t view);
// Fills the root's spin layer port with the three above.
void install_spin_layer();

}  // namespace rizi_vivuz::materialize
