// Views: the base class of script views, constructing and initialising them for the host,
// journaling a view for rollback, and the cached theme.

// Set only while the host constructs a view: `init` then waits for `__initialize`.
let constructingForHost = false;

class View {
  constructor(props) {
    if (!constructingForHost && typeof this.init === "function") this.init(props, __async_cx());
  }
}

globalThis.__construct = function __construct(ViewClass) {
  constructingForHost = true;
  try {
    return new ViewClass();
  } finally {
    constructingForHost = false;
  }
};

globalThis.__initialize = function __initialize(instance, props) {
  if (typeof instance.init === "function") return instance.init(props, __async_cx());
  return undefined;
};

// Taken once, so a script that replaces them cannot change what a rollback restores.
const ownKeys = Reflect.ownKeys;
const ownDescriptor = Reflect.getOwnPropertyDescriptor;
const defineOwn = Object.defineProperty;
const deleteOwn = Reflect.deleteProperty;
const CHECKPOINT_OBJECTS = 10000;
const CHECKPOINT_PROPERTIES = 100000;

globalThis.__checkpoint_view = function __checkpoint_view(instance) {
  const records = [];
  const seen = new Set();
  const work = [instance];
  let properties = 0;
  for (let next = 0; next < work.length; next++) {
    const value = work[next];
    if (value === null || (typeof value !== "object" && typeof value !== "function") || seen.has(value)) continue;
    if (records.length >= CHECKPOINT_OBJECTS)
      throw new RangeError("a nested view update reached the 10,000-object rollback limit");
    seen.add(value);
    const keys = ownKeys(value);
    properties += keys.length;
    if (properties > CHECKPOINT_PROPERTIES)
      throw new RangeError("a nested view update reached the 100,000-property rollback limit");
    const descriptors = keys.map((key) => ownDescriptor(value, key));
    records.push({ value, keys, descriptors });
    for (const descriptor of descriptors) if (descriptor && "value" in descriptor) work.push(descriptor.value);
  }
  return function restore() {
    for (let i = records.length - 1; i >= 0; i--) {
      const { value, keys, descriptors } = records[i];
      const journaled = new Set(keys);
      for (const key of ownKeys(value)) {
        if (journaled.has(key)) continue;
        const now = ownDescriptor(value, key);
        if (now && now.configurable) deleteOwn(value, key);
      }
      keys.forEach((key, k) => {
        if (descriptors[k]) defineOwn(value, key, descriptors[k]);
      });
    }
  };
};

// The theme, parsed only when its text changes and read from the host only when its revision
// moved or it was marked dirty.
let themeText;
let themeObject;
let themeRevision;
// The theme while it is known current, else undefined: an unchanged theme is read with one test.
let themeCurrent;
let themeDirty = true;
// Raised by set_theme (and by tests); raising it also drops the current theme.
Object.defineProperty(globalThis, "__theme_dirty", {
  get() { return themeDirty; },
  set(value) {
    themeDirty = Boolean(value);
    if (themeDirty) themeCurrent = undefined;
  },
});

function freezeTheme(theme) {
  for (const part of ["colors", "spacing", "radius"])
    if (theme[part] !== null && typeof theme[part] === "object") Object.freeze(theme[part]);
  return Object.freeze(theme);
}

globalThis.__prepare_theme = function __prepare_theme() {
  const revision = __theme_revision();
  if (!themeDirty && revision === themeRevision) return;
  const text = __theme_snapshot();
  if (text !== themeText) {
    themeObject = freezeTheme(JSON.parse(text));
    themeText = text;
  }
  themeRevision = revision;
  themeDirty = false;
  themeCurrent = themeObject;
};

// The theme as a script reads it.
function currentTheme() {
  if (themeCurrent !== undefined) return themeCurrent;
  globalThis.__prepare_theme();
  return themeObject;
}
