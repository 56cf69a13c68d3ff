// Element objects: a plain object whose only own property is `__id`, the node it stands for in
// the description under way. Every method records at once through a native; nothing of the tree
// is kept in script.

// The shared prototype, its generated methods (styles and behaviours) already in place as
// natives. Fixed methods below replace generated ones of the same name.
const methods = globalThis.__elementMethods;
delete globalThis.__elementMethods;

// The prototype of the diagnostic re-run: a missing method names itself through `__unknown`.
const diagnostic = new Proxy(methods, {
  get(target, key, receiver) {
    if (key in target) return Reflect.get(target, key, receiver);
    if (typeof key === "string" && !key.startsWith("__")) return function unknownMethod() { return __unknown(key); };
    return undefined;
  },
});

globalThis.__diagnostics = false;

function FastElement(id) {
  this.__id = id;
}
FastElement.prototype = methods;
function DiagnosticElement(id) {
  this.__id = id;
}
DiagnosticElement.prototype = diagnostic;

function element(id) {
  return globalThis.__diagnostics ? new DiagnosticElement(id) : new FastElement(id);
}

function defineMethod(name, fn) {
  Object.defineProperty(methods, name, { value: fn, writable: true, configurable: true });
}

// The node a child stands for, making a text, text-slot or child-view node where needed.
function childId(value) {
  if (value !== null && value !== undefined) {
    const id = value.__id;
    if (id !== undefined) return id;
  }
  const type = typeof value;
  if (type === "string" || type === "number" || type === "boolean") return __text(String(value));
  if (value !== null && (type === "object" || type === "function")) {
    if (value.__slot !== undefined) return __text_slot(value.__slot);
    if (value.__entity) return __child_view(value.__handle);
  }
  throw new TypeError("child(value) expects an element, a string, or an entity from cx.new(Class, props)");
}

defineMethod("child", function child(value) {
  __attach(this.__id, childId(value));
  return this;
});

defineMethod("children", function children(items) {
  const id = this.__id;
  for (const item of items) __attach(id, childId(item));
  return this;
});

for (const slot of ["content", "trigger", "input", "decrement_button", "increment_button", "image", "fallback",
                    "header", "footer", "panel"]) {
  defineMethod(slot, function (part) {
    __apply(this.__id, slot, [part === null || part === undefined ? undefined : part.__id]);
    return this;
  });
}

for (const [name, message] of [
  ["track_focus", "track_focus(handle) expects a FocusHandle from cx.focus_handle(), not a name or an element"],
  ["track_scroll", "track_scroll(handle) expects a VirtualListScrollHandle from VirtualListScrollHandle.new()"],
  ["content_focus_handle",
   "content_focus_handle(handle) expects a FocusHandle from cx.focus_handle(), not a name or an element"],
]) {
  defineMethod(name, function (handle) {
    __apply(this.__id, name, [handleNumber(handle, message)]);
    return this;
  });
}

for (const state of ["hover", "active", "focus", "range_style", "cell_style", "cell_active_style", "caret_style"]) {
  defineMethod(state, function (declare) {
    declare(element(__state(this.__id, state)));
    return this;
  });
}

// A value converted by String that must be one of `allowed`.
function oneOf(value, allowed, prefix) {
  const text = String(value);
  if (!allowed.includes(text)) throw new TypeError(prefix + shownAsJson(text));
  return text;
}

defineMethod("axis", function axis(value) {
  __apply(this.__id, "axis", [oneOf(value, ["horizontal", "vertical"], "axis(value) must be horizontal or vertical; got ")]);
  return this;
});

defineMethod("mode", function mode(value) {
  const text = oneOf(value, ["scrolling", "hover", "always"], "mode(value) must be scrolling, hover or always; got ");
  __apply(this.__id, "mode", [text]);
  return this;
});

defineMethod("scroll_size", function scroll_size(width, height) {
  checkFiniteNonNegative(width, "scroll_size width");
  checkFiniteNonNegative(height, "scroll_size height");
  __apply(this.__id, "scroll_size", [width, height]);
  return this;
});

const ANCHOR_NAMES = Object.freeze(Array.from(globalThis.__anchorNames));

defineMethod("anchor", function anchor(value) {
  const text = oneOf(value, ANCHOR_NAMES, "anchor(value) must be one of " + ANCHOR_NAMES.join(", ") + "; got ");
  __apply(this.__id, "anchor", [text]);
  return this;
});

defineMethod("frame_budget", function frame_budget(ms) {
  __apply(this.__id, "frame_budget", [checkFinitePositive(ms, "frame_budget")]);
  return this;
});

defineMethod("mouse_button", function mouse_button(value) {
  const text = oneOf(value, ["left", "right", "middle"], "mouse_button(value) must be left, right or middle; got ");
  __apply(this.__id, "mouse_button", [text]);
  return this;
});

for (const name of ["open_delay", "close_delay"]) {
  defineMethod(name, function (ms) {
    __apply(this.__id, name, [checkDuration(ms, name)]);
    return this;
  });
}

defineMethod("size_range", function size_range(min, max) {
  checkFiniteNonNegative(min, "size_range min");
  if (max === undefined || max === null) {
    __apply(this.__id, "size_range", [min]);
  } else {
    checkFiniteNonNegative(max, "size_range max");
    __apply(this.__id, "size_range", [min, max]);
  }
  return this;
});

defineMethod("map", function map(transform) {
  return transform(this);
});

defineMethod("when", function when(condition, branch) {
  if (!condition) return this;
  const result = branch(this);
  if (result === undefined || result === null) throw new Error("when(...) must return the element");
  return result;
});
