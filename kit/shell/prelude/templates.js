// Templates: a build function recorded once into a body of its own and copied at every call,
// its parameters written into the copy's slots.

const SENTINEL_MESSAGE = "a template argument can be passed to a builder call but not computed on. " +
  "Format or compare the value where the template is called, and pass the result";

function refuseConversion() {
  throw new TypeError(SENTINEL_MESSAGE);
}

function sentinel(position) {
  return Object.freeze({
    __slot: position,
    toString: refuseConversion,
    valueOf: refuseConversion,
    [Symbol.toPrimitive]: refuseConversion,
  });
}

// A root id the template natives can take; anything else is "no element".
function rootId(root) {
  const id = root === null || root === undefined ? undefined : root.__id;
  return Number.isInteger(id) && id >= 0 && id <= 0xffffffff ? id : undefined;
}

globalThis.__template = function template(build) {
  if (typeof build !== "function") throw new TypeError("template(build) expects a function that builds one element");
  let id = -1;
  return function (...args) {
    if (id < 0) {
      const count = build.length;
      const sentinels = [];
      for (let i = 0; i < count; i++) sentinels.push(sentinel(i));
      __template_begin(count);
      let root;
      try {
        root = rootId(build(...sentinels));
      } catch (error) {
        __template_abort();
        throw error;
      }
      id = __template_end(root);
    }
    return element(__template_instantiate(id, args));
  };
};
