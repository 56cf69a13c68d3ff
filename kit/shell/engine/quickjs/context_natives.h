// Small natives of the script context beside `cx` itself: the page list of a pagination control,
// the date picker's constructor with its focus-handle rule, and the request that makes a script
// view render again.
#pragma once

#include <quickjs.h>

#include "kit/shell/view/script_view.h"
#include "zoda/app/context.h"
#include "zoda/fwd.h"

namespace rizi_vivuz::engine::quickjs {

// `__pagination_items(current, total, visible)`: [{page}, {ellipsis: [first, last]}, ...].
JSValue pagination_items_native(JSContext* ctx, JSValueConst this_val, int argc, JSValueConst* argv);
// `__date_picker(id, focus_handle)`: the new node's index.
JSValue date_picker_native(JSContext* ctx, JSValueConst this_val, int argc, JSValueConst* argv);

// Inside the view's update: its next draw asks the script for a new description, and the view
// is notified. Answers that the request was carried out.
bool refresh_view(view::ScriptView& view, zoda::Context<view::ScriptView>& cx);
// The same for the current host call's view; false without one.
bool refresh_current_view(zoda::App& app);

}  // namespace rizi_vivuz::engine::quickjs
