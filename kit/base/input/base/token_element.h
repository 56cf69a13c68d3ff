// The chip of one inline token: the element the text element measures, places over the token's
// gap in its row and paints after the text. Its listeners hand presses, clicks and hovers to the
// text state and call the owner's callbacks once the state is let go.
#pragma once

#include "kit/base/input/base/mode.h"
#include "kit/base/input/base/token_presentation.h"
#include "zoda/app/entity_map.h"
#include "zoda/element/any_element.h"
#include "zoda/fwd.h"
#include "zoda/window/frame/element_id.h"

namespace dedo_rive::input {

template <class M>
class InputBaseState;
struct InlineTokenContext;

// The chip's identity: the token's start, then its id, text and label, then whether it reports
// hovers.
zoda::ElementId token_element_id(size_t token_start, const InlineToken& token, bool hover_enabled);

// The chip for the context's token, ready to be laid out as a root. Its identity follows the token
// and whether it can report hovers, so element state survives frames for the same chip.
template <class M>
zoda::AnyElement token_element(const zoda::Entity<InputBaseState<M>>& state, const InlineTokenContext& context,
                               zoda::Window& window, zoda::App& app);

// The frame's inline tokens before its lines are laid out: whether chips are laid out at all (an
// unmasked field without an input mask, tokens on, at least one token). When they are, the chips
// are measured (all of them when the stored widths are not valid for `key`, otherwise those in
// `visible`, a byte range of the text) and the wrapper takes their widths; otherwise it takes
// none. Owed un-hovers are reported either way.
template <class M>
bool measure_token_chips(const zoda::Entity<InputBaseState<M>>& state, const TokenMeasureKey& key, ByteRange visible,
                         zoda::Window& window, zoda::App& app);

// Hands the frame's chip table to the state, then reports every un-hover it owes, one update each.
template <class M>
void settle_token_chips(const zoda::Entity<InputBaseState<M>>& state, ChipTableUpdate update, zoda::Window& window,
                        zoda::App& app);

}  // namespace dedo_rive::input
