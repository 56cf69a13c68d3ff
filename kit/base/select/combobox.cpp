/*
 * Passes callbacks and rendering on to the wrapped select, so the open, dismiss and confirm
 * behaviour lives there alone.
 */
#include "kit/base/select/combobox.h"

#include <utility>

#include "kit/base/select/select_internal.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace dedo_rive::combobox {

Combobox&& Combobox::on_open_change(zoda::Callback<void(bool open, Window&, App&)> callback) && {
  return forward(std::move(select_).on_open_change(std::move(callback)));
}
Combobox&& Combobox::on_dismiss(zoda::Callback<void(Window&, App&)> callback) && {
  return forward(std::move(select_).on_dismiss(std::move(callback)));
}
Combobox&& Combobox::on_confirm(zoda::Callback<void(Window&, App&)> callback) && {
  return forward(std::move(select_).on_confirm(std::move(callback)));
}

AnyElement Combobox::render(Window& window, App& cx) && { return std::move(select_).render(window, cx); }

// The context must match the one the constructor gives the select, or these keys would not reach
// its handlers.
void init(App& cx) { select::bind_select_keys(cx, kComboboxContext); }

}  // namespace dedo_rive::combobox
