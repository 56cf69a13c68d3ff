// The accordion parts. An `Accordion` (a group) holds `AccordionItem`s; each item has a header
// whose `AccordionTrigger` (a button) opens and shuts it, and a panel shown while it is open.
// The item is told every frame whether it is open and disabled and passes both on to its
// trigger and panel; the trigger reports the wished state through `on_change`, and the owner
// decides, there, whether opening one item shuts the others: the kit enforces no rule.
//
//   Accordion("faq").children(questions | [&](const Question& q) {
//     return AccordionItem().open(q.open)
//         .header(AccordionHeader(AccordionTrigger(q.id).child(q.title).on_change(toggle(q.id))).id(q.head_id))
//         .panel(AccordionPanel().id(q.panel_id).child(q.answer));
//   })
//
// A shut panel leaves its children out of the tree unless it is `keep_mounted`, in which case it
// draws exactly as when open and hiding it is the caller's. Built while a frame renders and
// consumed by its render. UI thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <source_location>
#include <utility>

#include "kit/base/display/div_part.h"
#include "zoda/base/callback.h"
#include "zoda/base/rc.h"

namespace dedo_rive::display {

using zoda::AnyElement;
using zoda::App;
using zoda::Window;

// Told the open state an accordion item's trigger asks for.
using AccordionChange = zoda::Rc<zoda::Callback<void(bool open, Window&, App&)>>;

class Accordion : public DivPart<Accordion> {
 public:
  using DivPart::DivPart;
  AnyElement render(Window& window, App& app) &&;
};

// The button that opens and shuts an item. Its `open` and `disabled` are overwritten by the item
// it belongs to.
class AccordionTrigger : public DivPart<AccordionTrigger> {
 public:
  using DivPart::DivPart;

  AccordionTrigger&& open(bool on) && {
    open_ = on;
    return std::move(*this);
  }
  AccordionTrigger&& disabled(bool on) && {
    disabled_ = on;
    return std::move(*this);
  }
  // `f(bool open, Window&, App&)` on a click, with the state asked for; replaces an earlier one.
  template <class F>
  AccordionTrigger&& on_change(F f) && {
    on_change_ = AccordionChange::make(std::move(f));
    return std::move(*this);
  }

  AnyElement render(Window& window, App& app) &&;

 private:
  friend class AccordionItem;
  std::optional<AccordionChange> on_change_;
  bool open_ = false;
  bool disabled_ = false;
};

// The heading around a trigger: with an id it is a heading of level `aria_level` (3 unless
// given), without one a plain box.
class AccordionHeader : public DivPart<AccordionHeader> {
 public:
  explicit AccordionHeader(AccordionTrigger trigger, std::source_location location = std::source_location::current())
      : DivPart(location), trigger_(std::move(trigger)) {}

  template <class I>
  AccordionHeader&& id(I&& id) && {
    base_.interactivity().element_id = zoda::ElementId(std::forward<I>(id));
    return std::move(*this);
  }
  AccordionHeader&& aria_level(size_t level) && {
    aria_level_ = level;
    return std::move(*this);
  }

  AnyElement render(Window& window, App& app) &&;

 private:
  friend class AccordionItem;
  AccordionTrigger trigger_;
  size_t aria_level_ = 3;
};

// What an open item shows: with an id it is a region, without one a plain box.
class AccordionPanel : public DivPart<AccordionPanel> {
 public:
  explicit AccordionPanel(std::source_location location = std::source_location::current()) : DivPart(location) {}

  template <class I>
  AccordionPanel&& id(I&& id) && {
    base_.interactivity().element_id = zoda::ElementId(std::forward<I>(id));
    return std::move(*this);
  }
  // Overwritten by the item the panel belongs to.
  AccordionPanel&& open(bool on) && {
    open_ = on;
    return std::move(*this);
  }
  // Keeps the children in the tree (and their element state) while shut.
  AccordionPanel&& keep_mounted(bool on) && {
    keep_mounted_ = on;
    return std::move(*this);
  }

  AnyElement render(Window& window, App& app) &&;

 private:
  friend class AccordionItem;
  bool open_ = false;
  bool keep_mounted_ = false;
};

// One section of an accordion; announces nothing itself. Its header comes first, then its panel,
// then its own children.
class AccordionItem : public DivPart<AccordionItem> {
 public:
  explicit AccordionItem(std::source_location location = std::source_location::current()) : DivPart(location) {}

  // Replaces an earlier header.
  AccordionItem&& header(AccordionHeader header) && {
    header_.emplace(std::move(header));
    return std::move(*this);
  }
  // Replaces an earlier panel.
  AccordionItem&& panel(AccordionPanel panel) && {
    panel_.emplace(std::move(panel));
    return std::move(*this);
  }
  AccordionItem&& open(bool on) && {
    open_ = on;
    return std::move(*this);
  }
  // A disabled item's trigger ignores clicks, whatever the trigger was built with.
  AccordionItem&& disabled(bool on) && {
    disabled_ = on;
    return std::move(*this);
  }

  AnyElement render(Window& window, App& app) &&;

 private:
  std::optional<AccordionHeader> header_;
  std::optional<AccordionPanel> panel_;
  bool open_ = false;
  bool disabled_ = false;
};

}  // namespace dedo_rive::display

namespace dedo_rive {
using display::Accordion;
using display::AccordionChange;
using display::AccordionHeader;
using display::AccordionItem;
using display::AccordionPanel;
using display::AccordionTrigger;
}  // namespace dedo_rive
