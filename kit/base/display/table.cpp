/*
 * Turns each table part into an element by writing its numbering into the accessibility record of
 * its base div and then handing that div over. Each render consumes its part by moving the base
 * out, so the record must be complete before the hand-over.
 */
#include "kit/base/display/table.h"

#include "zoda/accessibility/node.h"
#include "zoda/elements/interactivity.h"

namespace dedo_rive::display {

namespace {

using zoda::accessibility::Role;

AnyElement table_part(zoda::Div& base, Role role) {
  base.interactivity().role = role;
  return zoda::element::into_any(std::move(base));
}

}  // namespace

AnyElement Table::render(Window&, App&) && {
  zoda::Interactivity& record = base_.interactivity();
  // The aria properties are touched only when at least one value was given. A count left unset is
  // then passed on as an empty optional.
  if (label_ || row_count_ || column_count_) {
    zoda::element::interactivity::AriaProperties& aria = record.aria_mut();
    if (label_) aria.label = std::move(*label_);
    aria.row_count = row_count_;
    aria.column_count = column_count_;
  }
  return table_part(base_, Role::Table);
}

AnyElement TableHeader::render(Window&, App&) && { return table_part(base_, Role::RowGroup); }

AnyElement TableBody::render(Window&, App&) && { return table_part(base_, Role::RowGroup); }

// The caption takes no role, so it skips `table_part`.
AnyElement TableCaption::render(Window&, App&) && { return zoda::element::into_any(std::move(base_)); }

AnyElement TableRow::render(Window&, App&) && {
  base_.interactivity().aria_mut().row_index = index_;
  return table_part(base_, Role::Row);
}

AnyElement TableHead::render(Window&, App&) && {
  base_.interactivity().aria_mut().column_index = index_;
  return table_part(base_, Role::ColumnHeader);
}

AnyElement TableCell::render(Window&, App&) && {
  base_.interactivity().aria_mut().column_index = index_;
  return table_part(base_, Role::Cell);
}

}  // namespace dedo_rive::display
