/*
 * Turns the accordion parts into elements, setting accessibility roles on the way. Control runs
 * down from the item: it writes its state into the trigger and the panel, then renders the header,
 * which renders the trigger in turn, and the panel. A click changes nothing here; it only reports
 * the wished state, and the section moves once the owner builds a frame with the new value.
 */
#include "kit/base/display/accordion.h"

#include "zoda/accessibility/node.h"
#include "zoda/elements/interactivity.h"

namespace dedo_rive::display {

namespace {

// Puts `first` ahead of the children already in `base`.
void accordion_prepend(zoda::Div& base, AnyElement first) {
  // The children are moved out before the same list is refilled; the clear gives the moved-from
  // list a known empty state.
  zoda::SmallVec<AnyElement, 2> own = std::move(base.children_list());
  zoda::SmallVec<AnyElement, 2>& list = base.children_list();
  list.clear();
  list.reserve(own.size() + 1);
  list.emplace_back(std::move(first));
  for (AnyElement& child : own) list.emplace_back(std::move(child));
}

}  // namespace

AnyElement Accordion::render(Window&, App&) && {
  base_.interactivity().role = zoda::accessibility::Role::Group;
  return zoda::element::into_any(std::move(base_));
}

AnyElement AccordionTrigger::render(Window&, App&) && {
  zoda::Interactivity& record = base_.interactivity();
  record.role = zoda::accessibility::Role::Button;
  record.aria_mut().expanded = open_;
  // A disabled trigger gets no click handler at all. The wished state is fixed at render: a
  // trigger drawn open reports false on each click until it is drawn again.
  if (!disabled_ && on_change_) {
    record.on_click([change = std::move(*on_change_), wished = !open_](const zoda::ClickEvent&, Window& window,
                                                                       App& app) { (*change)(wished, window, app); });
  }
  return zoda::element::into_any(std::move(base_));
}

AnyElement AccordionHeader::render(Window& window, App& app) && {
  accordion_prepend(base_, std::move(trigger_).render(window, app));
  zoda::Interactivity& record = base_.interactivity();
  if (record.element_id) {
    record.role = zoda::accessibility::Role::Heading;
    record.aria_mut().level = aria_level_;
  }
  return zoda::element::into_any(std::move(base_));
}

AnyElement AccordionPanel::render(Window&, App&) && {
  // Shut and not kept: nothing of the panel's content is in the tree this frame.
  if (!open_ && !keep_mounted_) return zoda::element::into_any(zoda::element::any_element::Empty{});
  zoda::Interactivity& record = base_.interactivity();
  if (record.element_id) record.role = zoda::accessibility::Role::Region;
  return zoda::element::into_any(std::move(base_));
}

AnyElement AccordionItem::render(Window& window, App& app) && {
  zoda::SmallVec<AnyElement, 2> own = std::move(base_.children_list());
  zoda::SmallVec<AnyElement, 2>& list = base_.children_list();
  list.clear();
  list.reserve(own.size() + 2);
  if (header_) {
    // The item's state is the truth; whatever the trigger was built with is overwritten.
    header_->trigger_.open_ = open_;
    // Both writes must precede the header's render, where the trigger turns them into its expanded
    // flag and click handler.
    header_->trigger_.disabled_ = disabled_;
    list.emplace_back(std::move(*header_).render(window, app));
  }
  if (panel_) {
    // Set before the render, which uses it to choose between the panel's box and an empty element.
    panel_->open_ = open_;
    list.emplace_back(std::move(*panel_).render(window, app));
  }
  for (AnyElement& child : own) list.emplace_back(std::move(child));
  return zoda::element::into_any(std::move(base_));
}

}  // namespace dedo_rive::display
