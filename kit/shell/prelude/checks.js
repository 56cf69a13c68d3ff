// Argument checks shared by the element methods, the builders and the handles. Each throws at
// the call that broke it, before anything is recorded.

// A value as the messages show it.
function shownAsJson(value) {
  try {
    const text = JSON.stringify(value);
    return text === undefined ? String(value) : text;
  } catch {
    return String(value);
  }
}

function checkFiniteNonNegative(value, label) {
  if (typeof value !== "number" || !Number.isFinite(value) || value < 0)
    throw new TypeError(label + " must be a finite non-negative number");
  return value;
}

function checkFinitePositive(value, label) {
  if (typeof value !== "number" || !Number.isFinite(value) || value <= 0)
    throw new TypeError(label + " must be a finite positive number");
  return value;
}

function checkOneBased(value, label) {
  if (!Number.isInteger(value) || value < 1) throw new TypeError(label + " must be a whole number of at least 1");
  return value;
}

const MAX_DURATION_MS = 86400000;

function checkDuration(value, label) {
  checkFiniteNonNegative(value, label);
  if (value > MAX_DURATION_MS) throw new RangeError(label + " must not exceed 86400000 milliseconds");
  return value;
}

// The `__handle` number of a retained handle, or the TypeError `message`.
function handleNumber(handle, message) {
  const number = handle === null || handle === undefined ? undefined : handle.__handle;
  if (typeof number !== "number") throw new TypeError(message);
  return number;
}
