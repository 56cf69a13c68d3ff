// Motion methods: checked and normalised here, then run natively by the materializer on a clock
// shared by every view, without calling back into script.

const MOTION_PROPERTIES = ["opacity", "width", "height", "left", "top"];
const EASINGS = ["linear", "ease-in", "ease-out", "ease-in-out"];

function motionProperty(property, method) {
  return oneOf(property, MOTION_PROPERTIES,
               method + "(property, policy) supports opacity, width, height, left or top; got ");
}

function easing(value, fallback, method) {
  const name = value === undefined ? fallback : value;
  if (!EASINGS.includes(name))
    throw new TypeError(method + " easing must be linear, ease-in, ease-out or ease-in-out; got " + shownAsJson(name));
  return name;
}

// A missing policy object counts as an empty one.
function policyObject(policy) {
  return policy === undefined || policy === null ? {} : policy;
}

defineMethod("transition", function transition(property, policy) {
  const name = motionProperty(property, "transition");
  const p = typeof policy === "number" ? { duration: policy } : policyObject(policy);
  const duration = p.duration === undefined ? 0 : checkDuration(p.duration, "transition duration");
  const delay = p.delay === undefined ? 0 : checkDuration(p.delay, "transition delay");
  const curve = easing(p.easing, "ease-out", "transition");
  __apply(this.__id, "transition", [name, duration, delay, curve]);
  return this;
});

defineMethod("spring", function spring(property, policy) {
  const name = motionProperty(property, "spring");
  const p = policyObject(policy);
  const response = p.response === undefined ? 250 : checkDuration(p.response, "spring response");
  const damping = p.damping === undefined ? 1 : checkFiniteNonNegative(p.damping, "spring damping");
  const epsilon = p.epsilon === undefined ? 0.001 : checkFinitePositive(p.epsilon, "spring epsilon");
  __apply(this.__id, "spring", [name, response, damping, epsilon]);
  return this;
});

defineMethod("frames", function frames(list, ms) {
  if (!Array.isArray(list) || list.length === 0 || !list.every((item) => typeof item === "string"))
    throw new TypeError("frames(list, ms) expects a non-empty array of strings");
  const interval = ms === undefined ? 100 : checkDuration(ms, "frames interval");
  if (interval < 16) throw new RangeError("frames interval must be at least 16 milliseconds");
  __apply(this.__id, "frames", [interval, ...list]);
  return this;
});

defineMethod("loop", function loop(property, policy) {
  const name = motionProperty(property, "loop");
  const p = policyObject(policy);
  if (typeof p.from !== "number" || typeof p.to !== "number")
    throw new TypeError("loop(property, policy) needs numbers for from and to");
  const period = p.period === undefined ? 1000 : checkDuration(p.period, "loop period");
  if (period < 100) throw new RangeError("loop period must be at least 100 milliseconds");
  const curve = easing(p.easing, "ease-in-out", "loop");
  __apply(this.__id, "loop", [name, p.from, p.to, period, curve]);
  return this;
});

defineMethod("spin", function spin(ms) {
  const period = ms === undefined ? 1000 : checkDuration(ms, "spin period");
  if (period < 100) throw new RangeError("spin period must be at least 100 milliseconds");
  __apply(this.__id, "spin", [period]);
  return this;
});
