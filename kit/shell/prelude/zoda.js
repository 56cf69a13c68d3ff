// The element interface applications import: constructors, builders and `View`, published as
// `globalThis.__zoda`.

function plain(native) {
  return function () { return element(native()); };
}
function named(native) {
  return function (text) { return element(native(String(text))); };
}
function kind(make) {
  return Object.freeze({ new: make });
}

// A trigger element's node, or the TypeError `message`.
function triggerId(trigger, message) {
  const id = trigger === null || trigger === undefined ? undefined : trigger.__id;
  if (typeof id !== "number") throw new TypeError(message);
  return id;
}

function indexed(native, label) {
  return kind(function (id, index) {
    checkOneBased(index, label);
    return element(native(String(id), index));
  });
}

// Constructors over retained state: the state's handle crosses to the native.
function overState(nativeName) {
  return kind(function (state) {
    return element(globalThis[nativeName](state === null || state === undefined ? undefined : state.__handle));
  });
}

const zoda = {
  __element: element,
  View,

  div: plain(() => __div()),
  h_flex: plain(() => __h_flex()),
  v_flex: plain(() => __v_flex()),
  fps_monitor: plain(() => __fps_monitor()),
  dock_content: plain(() => __dock_content()),
  svg: named((t) => __svg(t)),
  image: named((t) => __image(t)),
  h_resizable: named((t) => __h_resizable(t)),
  v_resizable: named((t) => __v_resizable(t)),

  Button: kind(named((t) => __button(t))),
  Link: kind(named((t) => __link(t))),
  Checkbox: kind(named((t) => __checkbox(t))),
  Switch: kind(named((t) => __switch(t))),
  Tabs: kind(named((t) => __tabs(t))),
  Tab: kind(named((t) => __tab(t))),
  Progress: kind(named((t) => __progress(t))),
  Accordion: kind(named((t) => __accordion(t))),
  AccordionTrigger: kind(named((t) => __accordion_trigger(t))),
  Pagination: kind(named((t) => __pagination(t))),
  Radio: kind(named((t) => __radio(t))),
  Toggle: kind(named((t) => __toggle(t))),
  RadioGroup: kind(named((t) => __radio_group(t))),
  ToggleGroup: kind(named((t) => __toggle_group(t))),
  Table: kind(named((t) => __table(t))),
  TableHeader: kind(named((t) => __table_header(t))),
  TableBody: kind(named((t) => __table_body(t))),
  TableCaption: kind(named((t) => __table_caption(t))),
  Popover: kind(named((t) => __popover(t))),
  HoverCard: kind(named((t) => __hover_card(t))),
  Select: kind(named((t) => __select(t))),
  Combobox: kind(named((t) => __combobox(t))),
  Scrollbar: Object.freeze({
    new: named((t) => __scrollbar(t)),
    horizontal(id) { return element(__scrollbar(String(id))).axis("horizontal"); },
    vertical(id) { return element(__scrollbar(String(id))).axis("vertical"); },
  }),
  AccordionItem: kind(plain(() => __accordion_item())),
  AccordionPanel: kind(plain(() => __accordion_panel())),
  Avatar: kind(plain(() => __avatar())),
  AvatarFallback: kind(plain(() => __avatar_fallback())),
  ProgressTrack: kind(plain(() => __progress_track())),
  ProgressIndicator: kind(plain(() => __progress_indicator())),
  Collapsible: kind(plain(() => __collapsible())),
  AvatarImage: kind(named((t) => __avatar_image(t))),

  AccordionHeader: kind(function (trigger) {
    const id = triggerId(trigger, "AccordionHeader.new(trigger) expects an AccordionTrigger element: the heading owns " +
                                  "the button that opens the item, and base has none of its own");
    return element(__accordion_header()).trigger({ __id: id });
  }),
  Popup: kind(function (id, trigger) {
    const node = triggerId(trigger, "Popup.new(id, trigger) expects the trigger element; a popup anchors its content " +
                                    "to the trigger's bounds, so it cannot be built without one");
    return element(__popup(String(id))).trigger({ __id: node });
  }),
  DatePicker: kind(function (id, focusHandle) {
    const handle = handleNumber(focusHandle, "DatePicker.new(id, focus_handle) expects a FocusHandle from " +
      "cx.focus_handle(); the picker takes the keyboard through that handle, and base has no builder to supply one later");
    return element(__date_picker(String(id), handle));
  }),
  TableRow: indexed((id, i) => __table_row(id, i), "TableRow.new row index"),
  TableHead: indexed((id, i) => __table_head(id, i), "TableHead.new column index"),
  TableCell: indexed((id, i) => __table_cell(id, i), "TableCell.new column index"),

  Input: overState("__input_element"),
  NumberInput: overState("__number_input_element"),
  Editor: overState("__editor_element"),
  Textarea: overState("__textarea_element"),
  Slider: overState("__slider_element"),
  SliderTrack: overState("__slider_track_element"),
  SliderIndicator: overState("__slider_indicator_element"),
  SliderThumb: overState("__slider_thumb_element"),
  OtpInput: overState("__otp_element"),

  component(module, name) {
    return Object.freeze({
      new(id, props) {
        if (typeof id !== "string" || id.length === 0) throw new TypeError("a component needs a non-empty string id");
        return element(__component(String(module), String(name), id,
                                   props === undefined || props === null ? {} : props));
      },
    });
  },

  pagination_items(current, total, visible) {
    return __pagination_items(Number(current), Number(total), visible === undefined ? 7 : Number(visible));
  },
  show_fps_monitor(options) { return __show_fps_monitor(options); },
  hide_fps_monitor() { return __hide_fps_monitor(); },
  fps_monitor_visible() { return __fps_monitor_visible(); },

  resizable_panel() {
    const panel = element(__resizable_panel());
    Object.defineProperty(panel, "size", {
      value(pixels) {
        __apply(this.__id, "panel_size", [checkFiniteNonNegative(pixels, "resizable_panel size")]);
        return this;
      },
      writable: true, configurable: true,
    });
    Object.defineProperty(panel, "visible", {
      value(visible) {
        __apply(this.__id, "panel_visible", [Boolean(visible)]);
        return this;
      },
      writable: true, configurable: true,
    });
    return panel;
  },

  TextView: Object.freeze({
    html(id, text) { return element(__text_view(String(id), String(text), "html")); },
    markdown(id, text) { return element(__text_view(String(id), String(text), "markdown")); },
  }),

  v_virtual_list,
  h_virtual_list,
  list,
  uniform_list,
  PathBuilder,
  Background,

  // The members every cx gets; the handles and window parts replace this with the full set.
  __context_members(check) { return {}; },
};

globalThis.__zoda = zoda;
