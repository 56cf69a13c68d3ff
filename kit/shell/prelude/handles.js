// Retained-state handles (text inputs, text areas, editors, sliders, one-time codes, calendars,
// focus, virtual-list scrolling, nested views, dock areas), the dock chrome commands and the
// members every cx gets. Each is a thin object over host natives: checks, conversions, defaults
// and narrowing happen here, the natives do the work. A handle's methods close over its number,
// so nothing is read back from the object when one runs.

function nullWhenAbsent(value) {
  return value === undefined || value === null ? null : value;
}

function isFiniteNumber(value) {
  return typeof value === "number" && Number.isFinite(value);
}

// The methods of input and text-area states that edit inline tokens: the handle, the method's
// name and all its arguments go to the state's token-call native as one array.
function tokenMethods(handle, tokenCall) {
  const methods = {};
  for (const name of ["content", "tokens", "replace_with_token", "replace_range_with_token", "set_selected_range",
                      "replace"]) {
    methods[name] = function (...args) { return tokenCall(handle, name, args); };
  }
  return methods;
}

// A plain object is a content snapshot with tokens; anything else is the text.
function textSetter(handle, tokenCall, setValue) {
  return function set_value(value) {
    if (typeof value === "object" && value !== null) return tokenCall(handle, "set_value", [value]);
    return setValue(handle, value === undefined || value === null ? "" : String(value));
  };
}

function inputHandle(handle) {
  const tokenCall = (h, name, args) => __input_token_call(h, name, args);
  const bound = (value) => (value === undefined || value === null ? null : Number(value));
  return {
    __handle: handle,
    ...tokenMethods(handle, tokenCall),
    set_value: textSetter(handle, tokenCall, (h, text) => __input_set_value(h, text)),
    value() { return __input_value(handle); },
    on(event, handler) { return __input_on(handle, String(event), handler); },
    set_step(step) { return __input_set_step(handle, bound(step)); },
    set_min(min) { return __input_set_min(handle, bound(min)); },
    set_max(max) { return __input_set_max(handle, bound(max)); },
    set_masked(masked) { return __input_set_masked(handle, Boolean(masked)); },
    set_loading(loading) { return __input_set_loading(handle, Boolean(loading)); },
    focus() { return __input_focus(handle); },
    release() { return __input_release(handle); },
  };
}

function textareaHandle(handle) {
  const tokenCall = (h, name, args) => __textarea_token_call(h, name, args);
  return {
    __handle: handle,
    ...tokenMethods(handle, tokenCall),
    set_value: textSetter(handle, tokenCall, (h, text) => __textarea_set_value(h, text)),
    value() { return __textarea_value(handle); },
    on(event, handler) { return __textarea_on(handle, String(event), handler); },
    set_rows(rows) { return __textarea_set_rows(handle, checkOneBased(rows, "set_rows(rows)")); },
    set_auto_grow(minRows, maxRows) {
      checkOneBased(minRows, "set_auto_grow(min_rows, max_rows) min_rows");
      checkOneBased(maxRows, "set_auto_grow(min_rows, max_rows) max_rows");
      return __textarea_set_auto_grow(handle, minRows, maxRows);
    },
    set_soft_wrap(wrap) { return __textarea_set_soft_wrap(handle, Boolean(wrap)); },
    focus() { return __textarea_focus(handle); },
    release() { return __textarea_release(handle); },
  };
}

function editorHandle(handle) {
  return {
    __handle: handle,
    value() { return __editor_value(handle); },
    set_value(text) { return __editor_set_value(handle, String(text)); },
    on(event, handler) { return __editor_on(handle, String(event), handler); },
    release() { return __editor_release(handle); },
  };
}

// One thumb crosses as a list of one number, a range as a list of two.
function sliderValue(value, label) {
  if (Array.isArray(value)) {
    if (value.length === 2 && isFiniteNumber(value[0]) && isFiniteNumber(value[1])) return [value[0], value[1]];
  } else if (isFiniteNumber(value)) {
    return [value];
  }
  throw new TypeError(label + " expects a finite number, or a pair [start, end] of them");
}

function sliderHandle(handle) {
  return {
    __handle: handle,
    value() {
      const list = __slider_value(handle);
      return list.length === 1 ? list[0] : list;
    },
    set_value(value) { return __slider_set_value(handle, sliderValue(value, "set_value(value)")); },
    min_value() { return __slider_bounds(handle)[0]; },
    max_value() { return __slider_bounds(handle)[1]; },
    step_value() { return __slider_bounds(handle)[2]; },
    on(event, handler) { return __slider_on(handle, String(event), handler); },
    release() { return __slider_release(handle); },
  };
}

function otpHandle(handle) {
  return {
    __handle: handle,
    value() { return __otp_value(handle); },
    set_value(text) { return __otp_set_value(handle, text === undefined || text === null ? "" : String(text)); },
    len() { return __otp_len(handle); },
    is_masked() { return __otp_is_masked(handle); },
    set_masked(masked) { return __otp_set_masked(handle, Boolean(masked)); },
    focus() { return __otp_focus(handle); },
    on(event, handler) { return __otp_on(handle, String(event), handler); },
    release() { return __otp_release(handle); },
  };
}

// The host's calendar value is a list of slots: one for a single date, two for a range. The
// count says which was meant, since a range without its end reads like a single day otherwise.
function calendarNarrow(slots) {
  if (!Array.isArray(slots)) return null;
  if (slots.length === 2) return [nullWhenAbsent(slots[0]), nullWhenAbsent(slots[1])];
  return nullWhenAbsent(slots[0]);
}

function calendarWiden(value, label) {
  if (value === undefined || value === null) return [null];
  if (Array.isArray(value)) {
    if (value.length !== 2) throw new TypeError(label + " range expects a two-element array [start, end]");
    return [value[0] === undefined ? null : value[0], value[1] === undefined ? null : value[1]];
  }
  if (typeof value !== "string") throw new TypeError(label + ' expects null, a "YYYY-MM-DD" string, or a pair of those');
  return [value];
}

function calendarHandle(handle) {
  return {
    __handle: handle,
    month_days() { return __calendar_month_days(handle); },
    year() { return __calendar_year(handle); },
    month() { return __calendar_month(handle); },
    today() { return __calendar_today(handle); },
    value() { return calendarNarrow(__calendar_value(handle)); },
    set_value(value) { return __calendar_set_value(handle, calendarWiden(value, "set_value(value)")); },
    next_month() { return __calendar_next_month(handle); },
    prev_month() { return __calendar_prev_month(handle); },
    on(event, handler) {
      return __calendar_on(handle, String(event), (slots, cx) => handler(calendarNarrow(slots), cx));
    },
    release() { return __calendar_release(handle); },
  };
}

function focusHandle(handle) {
  return {
    __handle: handle,
    focus() { return __focus_focus(handle); },
    is_focused() { return __focus_is_focused(handle); },
    release() { return __focus_release(handle); },
  };
}

function scrollHandle(handle) {
  return {
    __handle: handle,
    // "top" puts the item at the near edge, "center" in the middle.
    scroll_to_item(index, strategy) {
      if (!Number.isInteger(index) || index < 0) throw new TypeError("scroll_to_item(index) needs a whole, non-negative index");
      return __virtual_scroll_to_item(handle, index, strategy === undefined || strategy === null ? "top" : String(strategy));
    },
    scroll_to_bottom() { return __virtual_scroll_to_bottom(handle); },
    release() { return __virtual_scroll_release(handle); },
  };
}

// A nested view: `__entity` is what tells it from the other handles when it is given as a child.
function entityHandle(handle) {
  return {
    __handle: handle,
    __entity: true,
    set_props(props) { return __view_set_props(handle, props); },
    release() { return __view_release(handle); },
  };
}

function isViewClass(value) {
  return typeof value === "function" && value.prototype instanceof View;
}

// ---- dock areas

const DOCK_PLACEMENTS = ["center", "left", "right", "bottom"];

function dockPlacement(value, label) {
  const text = value === undefined || value === null ? "center" : String(value);
  if (!DOCK_PLACEMENTS.includes(text)) throw new TypeError(label + ' expects "center", "left", "right" or "bottom"');
  return text;
}

function wholePosition(value, label) {
  if (!Number.isSafeInteger(value) || value < 0) throw new TypeError(label + " expects a whole, non-negative position");
  return value;
}

function dockFiniteNumber(value, label) {
  if (!isFiniteNumber(value)) throw new TypeError(label + " expects a finite number");
  return value;
}

function dockNonNegativeNumber(value, label) {
  dockFiniteNumber(value, label);
  if (value < 0) throw new RangeError(label + " expects a non-negative number");
  return value;
}

function panelBounds(bounds) {
  if (bounds === undefined || bounds === null) return null;
  const label = "add_panel(view, options) bounds";
  if (typeof bounds !== "object") throw new TypeError(label + " expects an object");
  return {
    x: dockFiniteNumber(bounds.x, label + ".x"),
    y: dockFiniteNumber(bounds.y, label + ".y"),
    width: dockNonNegativeNumber(bounds.width, label + ".width"),
    height: dockNonNegativeNumber(bounds.height, label + ".height"),
  };
}

const flagOr = (value) => (value === undefined ? true : Boolean(value));

function dockHandle(handle) {
  const h = handle;
  const placementCall = (native, label) => (placement) => native(h, dockPlacement(placement, label));
  return {
    __handle: h,
    __dock: h,
    // The panel exists once this call has returned; `panels` names it afterwards.
    add_panel(view, options) {
      if (view === null || typeof view !== "object" || typeof view.__handle !== "number" || !view.__entity)
        throw new TypeError("add_panel(view, options) expects a view from cx.new(Class): a panel's body is a view, not an element");
      const o = options === undefined || options === null ? {} : options;
      if (typeof o.name !== "string" || o.name.length === 0)
        throw new TypeError("add_panel(view, options) needs a name: it is what the panel is filed under in a saved " +
                            "layout, and what register_panel finds it again by");
      const settings = {
        name: o.name,
        placement: dockPlacement(o.placement, "add_panel placement"),
        size: o.size === undefined || o.size === null ? null : dockNonNegativeNumber(o.size, "add_panel(view, options) size"),
        bounds: panelBounds(o.bounds),
        closable: flagOr(o.closable),
        zoomable: flagOr(o.zoomable),
        visible: flagOr(o.visible),
      };
      __dock_add_panel(h, view.__handle, settings);
    },
    remove_panel(id) { return __dock_remove_panel(h, wholePosition(id, "remove_panel(id)")); },
    panels() { return JSON.parse(__dock_panels(h)); },
    dump() { return JSON.parse(__dock_dump(h)); },
    // Takes effect once this call has returned: rebuilding a panel constructs a view.
    load(state) { return __dock_load(h, state); },
    has_dock: placementCall((a, p) => __dock_has(a, p), "has_dock(placement)"),
    is_dock_open: placementCall((a, p) => __dock_is_open(a, p), "is_dock_open(placement)"),
    toggle_dock: placementCall((a, p) => __dock_toggle(a, p), "toggle_dock(placement)"),
    remove_dock: placementCall((a, p) => __dock_remove(a, p), "remove_dock(placement)"),
    dock_size: placementCall((a, p) => __dock_size(a, p), "dock_size(placement)"),
    set_dock_size(placement, size) {
      const label = "set_dock_size(placement, size)";
      return __dock_set_size(h, dockPlacement(placement, label), dockNonNegativeNumber(size, label));
    },
    set_dock_collapsible(placement, collapsible) {
      return __dock_set_collapsible(h, dockPlacement(placement, "set_dock_collapsible(placement, collapsible)"),
                                    Boolean(collapsible));
    },
    is_locked() { return __dock_is_locked(h); },
    set_locked(locked) { return __dock_set_locked(h, Boolean(locked)); },
    is_zoomed() { return __dock_is_zoomed(h); },
    zoom_out() { return __dock_zoom_out(h); },
    on(event, handler) { return __dock_on(h, String(event), handler); },
    release() { return __dock_release(h); },
  };
}

// The dock area's element, with its four chrome hooks as own methods: no other element has them.
function dockAreaElement(area) {
  const dock = area === null || area === undefined ? undefined : area.__dock;
  if (typeof dock !== "number") throw new TypeError("dock_area(area) expects a DockArea from DockArea.new(id)");
  const node = element(__dock_area_element(dock));
  for (const hook of ["tab_bar", "empty_group", "drop_indicator", "dock"]) {
    Object.defineProperty(node, hook, {
      value(handler) {
        if (typeof handler !== "function") throw new TypeError(hook + "(handler) expects a function returning an element");
        __apply(this.__id, hook, [(payload, cx) => {
          payload.__dock = dock;
          return handler(payload, cx);
        }]);
        return this;
      },
      writable: true,
      configurable: true,
    });
  }
  return node;
}

// Chrome commands carry no script value, only which container changes and how.
function chromeArea(target, label) {
  const dock = target === null || target === undefined ? undefined : target.__dock;
  if (typeof dock !== "number")
    throw new TypeError(label + " expects the group or dock your chrome handler was given as its first argument");
  return dock;
}

function chromeGroup(group, label) {
  const dock = chromeArea(group, label);
  if (typeof group.node !== "number")
    throw new TypeError(label + " expects a tab group, which is what tab_bar and empty_group are given");
  return [dock, group.node];
}

defineMethod("select_tab", function select_tab(group, index) {
  const label = "select_tab(group, index)";
  const [dock, node] = chromeGroup(group, label);
  __apply(this.__id, "select_tab", [dock, node, wholePosition(index, label)]);
  return this;
});
defineMethod("close_panel", function close_panel(group, panel) {
  const [dock, node] = chromeGroup(group, "close_panel(group, panel_id)");
  __apply(this.__id, "close_panel", [dock, node, Number(panel)]);
  return this;
});
defineMethod("toggle_zoom", function toggle_zoom(group) {
  const [dock, node] = chromeGroup(group, "toggle_zoom(group)");
  __apply(this.__id, "toggle_zoom", [dock, node]);
  return this;
});
defineMethod("drag_tab", function drag_tab(group, index) {
  const label = "drag_tab(group, index)";
  const [dock, node] = chromeGroup(group, label);
  __apply(this.__id, "drag_tab", [dock, node, wholePosition(index, label)]);
  return this;
});
// Without an index the tab is appended.
defineMethod("drop_tab", function drop_tab(group, index) {
  const label = "drop_tab(group, index)";
  const [dock, node] = chromeGroup(group, label);
  __apply(this.__id, "drop_tab", [dock, node, index === undefined || index === null ? null : wholePosition(index, label)]);
  return this;
});
for (const name of ["toggle_dock", "resize_dock"]) {
  defineMethod(name, function (target) {
    const label = name + "(dock)";
    const dock = chromeArea(target, label);
    __apply(this.__id, name, [dock, dockPlacement(target.placement, label)]);
    return this;
  });
}

// ---- state constructors

Object.assign(zoda, {
  InputState: kind(function (options) {
    const o = options === undefined || options === null ? {} : options;
    return inputHandle(__input_state_new(nullWhenAbsent(o.placeholder), nullWhenAbsent(o.value)));
  }),
  TextareaState: kind(function (options) {
    const o = options === undefined || options === null ? {} : options;
    const rows = o.rows === undefined || o.rows === null ? null : checkOneBased(o.rows, "TextareaState.new rows");
    return textareaHandle(__textarea_state_new(nullWhenAbsent(o.placeholder), nullWhenAbsent(o.value), rows));
  }),
  EditorState: kind(function (options = {}) {
    return editorHandle(__editor_state_new(JSON.stringify(options)));
  }),
  CalendarState: kind(function () {
    return calendarHandle(__calendar_state_new());
  }),
  SliderState: kind(function (options) {
    const o = options === undefined || options === null ? {} : options;
    const min = o.min === undefined ? 0 : o.min;
    const max = o.max === undefined ? 100 : o.max;
    const step = o.step === undefined ? 1 : o.step;
    const scale = o.scale === undefined ? "linear" : String(o.scale);
    for (const [name, value] of [["min", min], ["max", max], ["step", step]]) {
      if (!isFiniteNumber(value)) throw new TypeError("SliderState.new " + name + " must be a finite number");
    }
    if (!(max > min)) throw new TypeError("SliderState.new needs a max greater than its min");
    if (!(step > 0)) throw new TypeError("SliderState.new step must be greater than 0");
    if (scale !== "linear" && scale !== "logarithmic") throw new TypeError("SliderState.new scale must be linear or logarithmic");
    if (scale === "logarithmic" && !(min > 0))
      throw new TypeError("SliderState.new with a logarithmic scale needs a min greater than 0");
    const value = sliderValue(o.value === undefined ? min : o.value, "SliderState.new value");
    return sliderHandle(__slider_state_new(min, max, step, scale, value));
  }),
  OtpState: kind(function (length, options) {
    if (!Number.isInteger(length) || length < 1 || length > 64)
      throw new TypeError("OtpState.new(length) expects a whole number between 1 and 64");
    const o = options === undefined || options === null ? {} : options;
    return otpHandle(__otp_state_new(length, nullWhenAbsent(o.value), Boolean(o.masked)));
  }),
  VirtualListScrollHandle: kind(function () {
    return scrollHandle(__virtual_scroll_new());
  }),
  DockArea: Object.freeze({
    new(id, options) {
      const version = options === undefined || options === null ? undefined : options.version;
      if (version !== undefined && version !== null && (!Number.isSafeInteger(version) || version < 0))
        throw new TypeError("DockArea.new(id, options) version expects a whole, non-negative safe integer");
      return dockHandle(__dock_area_new(String(id), version === undefined ? null : version));
    },
    // For the whole application; registering a name again replaces the class (what a reload does).
    register_panel(name, Class) {
      if (typeof name !== "string" || name.length === 0)
        throw new TypeError("DockArea.register_panel(name, Class) needs the name the panel is added under");
      if (!isViewClass(Class))
        throw new TypeError("DockArea.register_panel(name, Class) expects the View subclass the panel is rebuilt from");
      return __dock_register_panel(name, Class);
    },
  }),
  dock_area: dockAreaElement,

  // The members every cx shares, asked for once per context: each checks the binding of the cx
  // (or of its timer) it was called on first, so one set serves calls, async work and tasks alike.
  __context_members(check) {
    return {
      theme() {
        check(this);
        // The unchanged theme without a further call: this is read in every render.
        return themeCurrent !== undefined ? themeCurrent : currentTheme();
      },
      open_url(url) {
        check(this);
        return __open_url(String(url));
      },
      read_from_clipboard() {
        check(this);
        return __clipboard_read_text();
      },
      write_to_clipboard(text) {
        check(this);
        return __clipboard_write_text(String(text));
      },
      focus_handle() {
        check(this);
        return focusHandle(__focus_handle_new());
      },
      bind_keys(bindings) {
        check(this);
        if (!Array.isArray(bindings))
          throw new TypeError("cx.bind_keys(bindings) expects an array of { keystroke, action, context? }");
        return __bind_keys(bindings);
      },
      new(Class, props) {
        check(this);
        if (!isViewClass(Class)) throw new TypeError("cx.new(Class, props) expects a View subclass");
        return entityHandle(__view_new(Class, props));
      },
      spawn(body, options) {
        check(this);
        return __spawn(body, options);
      },
      sleep(milliseconds) {
        check(this);
        return __sleep(milliseconds);
      },
      timer: {
        after(milliseconds, handler, options) {
          check(this);
          return __timer_after(milliseconds, handler, options);
        },
        every(milliseconds, handler, options) {
          check(this);
          return __timer_every(milliseconds, handler, options);
        },
      },
    };
  },
});
