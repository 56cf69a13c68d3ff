// Folding a description node's recorded operations, in recording order, into what every element
// builder reads: the base style, the `Behavior`, the state styles and the slots. Single-valued
// fields take the last operation's value; handler lists, actions, dock commands and slots by
// name accumulate. The fold never fails: an operation it cannot use is skipped, and a name
// outside its vocabulary, a failing parameter style or a malformed dock command is logged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "kit/shell/description/arena.h"
#include "kit/shell/materialize/behavior.h"
#include "kit/shell/value.h"
#include "zoda/fwd.h"
#include "zoda/style/style.h"

namespace rizi_vivuz::materialize {

struct Resolved {
  // Read for every node of every frame, so first.
  // Nothing here asks a container for an id, a hitbox of its own or a wrapper: it can stay a
  // plain box (hover alone does not count).
  bool plain = false;
  // A hover, active or focus style changes opacity or visibility.
  bool states_fade = false;
  float opacity = 1.0f;  // the base style's `fade_factor`
  // The text colour the node puts in force for what it holds.
  std::optional<zoda::Hsla> text_color;
  zoda::StyleRefinement base;
  Behavior behavior;
  StateStyles states;
  SlotList slots;
};

// Whether a node with these results can stay a plain box.
bool plain_container(const Behavior& b, const StateStyles& states);

// What a style multiplies the fade by: its opacity, or 0 when hidden.
float fade_factor(const zoda::StyleRefinement& base);

// `node` is a live node of `arena`; callers check the id first.
Resolved resolve_ops(const spec::SpecArena& arena, const spec::SpecNode& node);

struct SlotParts {
  zoda::StyleRefinement base;
  Behavior behavior;
  SlotList slots;
};

// A slot's target as the component that builds its content reads it: a stale id gives empty
// parts; state styles are reported under `part` and dropped.
SlotParts resolve_slot(const spec::SpecArena& arena, uint32_t node, std::string_view part, zoda::Window& window,
                       zoda::App& app);

// A count from the first argument: a number, to single precision, at least 0, truncated; none
// without a numeric first argument.
std::optional<uint64_t> whole_count(std::span<const value::Bridged> arguments);

// The truthiness of a boolean operation's first argument: none is true, null false, a number
// true unless 0 or NaN, a string true unless empty.
bool truthy(std::span<const value::Bridged> arguments);

}  // namespace rizi_vivuz::materialize
