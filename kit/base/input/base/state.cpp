#include "kit/base/input/base/state.h"

#include <algorithm>
#include <utility>

// The implementation lives in internal headers, one per concern, instantiated here once
// for the three modes.
#include "kit/base/input/base/state_impl.h"
#include "kit/base/input/base/pipeline_impl.h"
#include "kit/base/input/base/input_handler_impl.h"
#include "kit/base/input/base/movement_impl.h"
#include "kit/base/input/base/clipboard_impl.h"
#include "kit/base/input/base/layout_state_impl.h"
#include "kit/base/input/base/scroll_impl.h"
#include "kit/base/input/base/typing_aids_impl.h"
#include "kit/base/input/base/indent_search_impl.h"
#include "kit/base/input/base/tokens_impl.h"
#include "kit/base/input/base/touch_impl.h"

namespace dedo_rive::input {

template class InputBaseState<InputMode>;
template class InputBaseState<TextareaMode>;
template class InputBaseState<EditorMode>;

}  // namespace dedo_rive::input
