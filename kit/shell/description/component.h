// The kind of a description node together with the data the kind needs. The tag order is fixed:
// it is folded into the arena's hash and dispatched on by everything that reads a description.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kit/shell/component_registry/data_value.h"
#include "zoda/app/entity_map.h"
#include "zoda/base/rc.h"
#include "zoda/base/shared_string.h"

namespace rizi_vivuz::policy {
class Policy;
}

namespace rizi_vivuz::spec {

// Tags 0-63 are node kinds; 64 marks an index that holds no node.
enum class Kind : uint8_t {
  Div, HFlex, VFlex, ModuleComponent, TextView, ChildView, Text, Registered,
  Button, Link, Checkbox, Switch, Scrollbar, Input, Textarea, Editor,
  NumberInput, OtpInput, Svg, Accordion, AccordionItem, AccordionHeader, AccordionPanel, AccordionTrigger,
  Pagination, Avatar, AvatarImage, AvatarFallback, Image, Path, Tabs, Tab,
  Progress, ProgressTrack, ProgressIndicator, FpsMonitor, Slider, SliderTrack, SliderIndicator, SliderThumb,
  Radio, Toggle, RadioGroup, ToggleGroup, Table, TableHeader, TableBody, TableRow,
  TableHead, TableCell, TableCaption, Resizable, ResizablePanel, Collapsible, Popover, HoverCard,
  Popup, Select, Combobox, DatePicker, DockArea, DockContent, VirtualList, LazyList,
  FreeSlot,
};
inline constexpr size_t KIND_COUNT = 64;

enum class TextFormat : uint8_t { Html, Markdown };

struct TextViewSpec {
  zoda::SharedString id;
  zoda::SharedString text;
  zoda::Rc<policy::Policy> policy;
  TextFormat format = TextFormat::Html;
};

struct ChildViewSpec {
  zoda::AnyEntity view;
  // The script's retained-entity handle of the view; one mount per handle and pass.
  uint64_t handle = 0;
};

struct ModuleComponentSpec {
  component_registry::ComponentDataValue props;
  zoda::SharedString module;
  zoda::SharedString name;
  zoda::SharedString id;
  zoda::Rc<policy::Policy> policy;
};

struct RegisteredSpec {
  // Static text of the registry entry: it outlives every description.
  std::string_view name;
  // Built by the component's constructor from the script's arguments; read by its materializer.
  std::shared_ptr<const void> props;
  uint32_t registry_id = 0;
};

struct ColorStop {
  std::string color;
  float percentage = 0;
  friend bool operator==(const ColorStop&, const ColorStop&) = default;
};

// The script's `Background` values; colours stay script texts until materialization.
struct BackgroundKind {
  struct Solid {
    std::string color;
    friend bool operator==(const Solid&, const Solid&) = default;
  };
  struct LinearGradient {
    float angle = 0;
    ColorStop from;
    ColorStop to;
    friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
  };
  struct Slash {
    std::string color;
    float line_width = 0;
    float interval = 0;
    friend bool operator==(const Slash&, const Slash&) = default;
  };
  struct Checkerboard {
    std::string color;
    float cell_size = 0;
    friend bool operator==(const Checkerboard&, const Checkerboard&) = default;
  };
  std::variant<Solid, LinearGradient, Slash, Checkerboard> value;
  friend bool operator==(const BackgroundKind&, const BackgroundKind&) = default;
};

struct BackgroundSpec {
  BackgroundKind kind;
  float opacity = 1;  // finite, not negative
  std::string color_space = "srgb";  // "srgb" or "oklab"
  friend bool operator==(const BackgroundSpec&, const BackgroundSpec&) = default;
};

struct PathSpec {
  bool fill = true;
  float stroke_width = 0;
  BackgroundSpec paint;
};

struct IndexedSpec {
  uint64_t index = 0;  // one-based
  std::string id;
};

struct ResizableSpec {
  bool horizontal = true;
  std::string id;
};

struct DatePickerSpec {
  uint64_t focus_handle = 0;
  std::string id;
};

struct VirtualListSpec {
  std::string id;
  std::shared_ptr<const std::vector<double>> item_sizes;
  uint64_t get_key = 0;
  uint64_t render = 0;
  bool horizontal = false;
};

struct ListSpec {
  std::string id;
  uint64_t item_count = 0;
  uint64_t get_key = 0;
  uint64_t render = 0;
  bool uniform = false;
};

// A retained entity (an input's or slider's state, a dock area) by its script handle.
struct EntityHandle {
  uint64_t handle = 0;
};

struct Component {
  using Payload = std::variant<std::monostate, std::string, EntityHandle, std::shared_ptr<const TextViewSpec>,
                               std::shared_ptr<const ModuleComponentSpec>, std::shared_ptr<ChildViewSpec>,
                               RegisteredSpec, std::shared_ptr<const PathSpec>, IndexedSpec, ResizableSpec,
                               DatePickerSpec, std::shared_ptr<const VirtualListSpec>, std::shared_ptr<const ListSpec>>;

  Kind kind = Kind::FreeSlot;
  // Owned strings (text, element ids, sources) are copied with the node; records behind shared
  // pointers are shared by copies.
  Payload payload;

  bool is_free() const { return kind == Kind::FreeSlot; }
  // The script-facing name; never asked of a free slot.
  std::string_view name() const;

  // Kinds without payload (div, h_flex, ...).
  static Component plain(Kind kind) { return {kind, std::monostate{}}; }
  static Component free_slot() { return {Kind::FreeSlot, std::monostate{}}; }
  // Kinds whose payload is one owned string: text, sources and element ids.
  static Component with_string(Kind kind, std::string text) { return {kind, std::move(text)}; }
  static Component with_entity(Kind kind, uint64_t handle) { return {kind, EntityHandle{handle}}; }

  static Component Text(std::string text) { return with_string(Kind::Text, std::move(text)); }
  static Component Svg(std::string path) { return with_string(Kind::Svg, std::move(path)); }
  static Component Image(std::string source) { return with_string(Kind::Image, std::move(source)); }
  static Component Button(std::string id) { return with_string(Kind::Button, std::move(id)); }
  static Component Link(std::string id) { return with_string(Kind::Link, std::move(id)); }
  static Component Checkbox(std::string id) { return with_string(Kind::Checkbox, std::move(id)); }
  static Component Switch(std::string id) { return with_string(Kind::Switch, std::move(id)); }
  static Component Scrollbar(std::string id) { return with_string(Kind::Scrollbar, std::move(id)); }
  static Component Accordion(std::string id) { return with_string(Kind::Accordion, std::move(id)); }
  static Component AccordionTrigger(std::string id) { return with_string(Kind::AccordionTrigger, std::move(id)); }
  static Component Pagination(std::string id) { return with_string(Kind::Pagination, std::move(id)); }
  static Component AvatarImage(std::string source) { return with_string(Kind::AvatarImage, std::move(source)); }
  static Component Tabs(std::string id) { return with_string(Kind::Tabs, std::move(id)); }
  static Component Tab(std::string id) { return with_string(Kind::Tab, std::move(id)); }
  static Component Progress(std::string id) { return with_string(Kind::Progress, std::move(id)); }
  static Component Radio(std::string id) { return with_string(Kind::Radio, std::move(id)); }
  static Component Toggle(std::string id) { return with_string(Kind::Toggle, std::move(id)); }
  static Component RadioGroup(std::string id) { return with_string(Kind::RadioGroup, std::move(id)); }
  static Component ToggleGroup(std::string id) { return with_string(Kind::ToggleGroup, std::move(id)); }
  static Component Table(std::string id) { return with_string(Kind::Table, std::move(id)); }
  static Component TableHeader(std::string id) { return with_string(Kind::TableHeader, std::move(id)); }
  static Component TableBody(std::string id) { return with_string(Kind::TableBody, std::move(id)); }
  static Component TableCaption(std::string id) { return with_string(Kind::TableCaption, std::move(id)); }
  static Component Popover(std::string id) { return with_string(Kind::Popover, std::move(id)); }
  static Component HoverCard(std::string id) { return with_string(Kind::HoverCard, std::move(id)); }
  static Component Popup(std::string id) { return with_string(Kind::Popup, std::move(id)); }
  static Component Select(std::string id) { return with_string(Kind::Select, std::move(id)); }
  static Component Combobox(std::string id) { return with_string(Kind::Combobox, std::move(id)); }
  static Component TableRow(std::string id, uint64_t index) { return {Kind::TableRow, IndexedSpec{index, std::move(id)}}; }
  static Component TableHead(std::string id, uint64_t index) { return {Kind::TableHead, IndexedSpec{index, std::move(id)}}; }
  static Component TableCell(std::string id, uint64_t index) { return {Kind::TableCell, IndexedSpec{index, std::move(id)}}; }
  static Component Slider(uint64_t state) { return with_entity(Kind::Slider, state); }
  static Component SliderTrack(uint64_t state) { return with_entity(Kind::SliderTrack, state); }
  static Component SliderIndicator(uint64_t state) { return with_entity(Kind::SliderIndicator, state); }
  static Component SliderThumb(uint64_t state) { return with_entity(Kind::SliderThumb, state); }

  // Out of line: the records hold the script's policy, which this header only names.
  static Component text_view(TextViewSpec spec);
  static Component module_component(ModuleComponentSpec spec);
  static Component child_view(ChildViewSpec spec) { return {Kind::ChildView, std::make_shared<ChildViewSpec>(std::move(spec))}; }
  static Component registered(RegisteredSpec spec) { return {Kind::Registered, std::move(spec)}; }
  static Component path(PathSpec spec) { return {Kind::Path, std::make_shared<const PathSpec>(std::move(spec))}; }
  static Component resizable(bool horizontal, std::string id) { return {Kind::Resizable, ResizableSpec{horizontal, std::move(id)}}; }
  static Component date_picker(uint64_t focus_handle, std::string id) {
    return {Kind::DatePicker, DatePickerSpec{focus_handle, std::move(id)}};
  }
  static Component virtual_list(VirtualListSpec spec) {
    return {Kind::VirtualList, std::make_shared<const VirtualListSpec>(std::move(spec))};
  }
  static Component lazy_list(ListSpec spec) { return {Kind::LazyList, std::make_shared<const ListSpec>(std::move(spec))}; }

  // Readers of the payload; null when the node is of another form.
  const std::string* string_payload() const { return std::get_if<std::string>(&payload); }
  const RegisteredSpec* registered_spec() const { return std::get_if<RegisteredSpec>(&payload); }
  const ChildViewSpec* child_view_spec() const {
    auto* p = std::get_if<std::shared_ptr<ChildViewSpec>>(&payload);
    return p ? p->get() : nullptr;
  }
};

// The name of a kind with a fixed name; "" for the kinds whose name depends on their payload.
std::string_view kind_name(Kind kind);

}  // namespace rizi_vivuz::spec
