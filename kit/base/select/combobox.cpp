#include "kit/base/select/combobox.h"

#include "kit/base/select/select_internal.h"

namespace dedo_rive::combobox {

AnyElement Combobox::render(Window& window, App& cx) && { return std::move(select_).render(window, cx); }

void init(App& cx) { select::bind_select_keys(cx, kComboboxContext); }

}  // namespace dedo_rive::combobox
