/*
 * Names description nodes and builds the two components whose records hold a policy. A name is
 * looked up by tag in a constant table, except for kinds whose payload decides it, which `name`
 * settles before falling back to `kind_name`. Both builders move their record into a shared
 * constant object, so copies of a node read the same record and cannot alter it through the
 * payload.
 */
#include "kit/shell/description/component.h"

#include <array>

#include "kit/shell/policy/policy.h"
#include "zoda/base/error.h"

namespace rizi_vivuz::spec {

namespace {

// By tag; the four kinds named by their payload are filled in by `Component::name`.
constexpr std::array<std::string_view, KIND_COUNT> KIND_NAMES = {
    "div", "h_flex", "v_flex", "module_component", "TextView", "child_view", "text", "",
    "Button", "Link", "Checkbox", "Switch", "Scrollbar", "Input", "Textarea", "Editor",
    "NumberInput", "OtpInput", "svg", "Accordion", "AccordionItem", "AccordionHeader", "AccordionPanel",
    "AccordionTrigger", "Pagination", "Avatar", "AvatarImage", "AvatarFallback", "image", "", "Tabs", "Tab",
    "Progress", "ProgressTrack", "ProgressIndicator", "FpsMonitor", "Slider", "SliderTrack", "SliderIndicator",
    "SliderThumb", "Radio", "Toggle", "RadioGroup", "ToggleGroup", "Table", "TableHeader", "TableBody", "TableRow",
    "TableHead", "TableCell", "TableCaption", "", "resizable_panel", "Collapsible", "Popover", "HoverCard",
    "Popup", "Select", "Combobox", "DatePicker", "dock_area", "dock_content", "", "",
};

}  // namespace

// `FreeSlot` has tag 64, equal to the table size, so the bound turns it into an empty name instead
// of a read past the end.
std::string_view kind_name(Kind kind) {
  size_t tag = static_cast<size_t>(kind);
  return tag < KIND_NAMES.size() ? KIND_NAMES[tag] : std::string_view();
}

Component Component::text_view(TextViewSpec spec) {
  return {Kind::TextView, std::make_shared<const TextViewSpec>(std::move(spec))};
}

Component Component::module_component(ModuleComponentSpec spec) {
  return {Kind::ModuleComponent, std::make_shared<const ModuleComponentSpec>(std::move(spec))};
}

// The result views a literal or the registry's static text, so it stays valid after the component
// is gone.
std::string_view Component::name() const {
  switch (kind) {
    case Kind::Registered: {
      const RegisteredSpec* spec = registered_spec();
      return spec ? spec->name : std::string_view();
    }
    // A payload of another form or a null pointer counts as false here, giving "path stroke"; the
    // virtual and lazy lists fall back the same way.
    case Kind::Path: {
      auto* spec = std::get_if<std::shared_ptr<const PathSpec>>(&payload);
      return spec && *spec && (*spec)->fill ? "path fill" : "path stroke";
    }
    case Kind::Resizable: {
      auto* spec = std::get_if<ResizableSpec>(&payload);
      return spec && spec->horizontal ? "h_resizable" : "v_resizable";
    }
    case Kind::VirtualList: {
      auto* spec = std::get_if<std::shared_ptr<const VirtualListSpec>>(&payload);
      return spec && *spec && (*spec)->horizontal ? "h_virtual_list" : "v_virtual_list";
    }
    case Kind::LazyList: {
      auto* spec = std::get_if<std::shared_ptr<const ListSpec>>(&payload);
      return spec && *spec && (*spec)->uniform ? "uniform_list" : "list";
    }
    case Kind::FreeSlot:
      zoda::fatal("the name of a free description slot was asked for");
    default:
      return kind_name(kind);
  }
}

}  // namespace rizi_vivuz::spec
