// Vector paths and their backgrounds: frozen values made in script, drawn by the native path
// element once a path is painted.

const COORDINATE_TEXT = /^-?(\d+(\.\d*)?|\.\d+)%$/;

function checkCoordinate(value, label) {
  if (typeof value === "number" ? Number.isFinite(value) : typeof value === "string" && COORDINATE_TEXT.test(value))
    return value;
  throw new TypeError(label + " must be a finite pixel number or percentage string");
}

function pointCommand(name, count, args) {
  if (args.length < count) throw new TypeError(name + " expects at least " + count + " argument(s)");
  for (let i = 0; i < count; i++) checkCoordinate(args[i], name + " coordinate");
  return Object.freeze([name, ...args]);
}

function arcCommand(args) {
  if (args.length < 7) throw new TypeError("arc_to expects at least 7 argument(s)");
  checkCoordinate(args[0], "arc x radius");
  checkCoordinate(args[1], "arc y radius");
  checkCoordinate(args[5], "arc destination x");
  checkCoordinate(args[6], "arc destination y");
  if (typeof args[2] !== "number" || !Number.isFinite(args[2])) throw new TypeError("arc rotation must be finite");
  return Object.freeze(["arc_to", ...args]);
}

function pathBuilder(fill, width) {
  const commands = [];
  const builder = {
    move_to(...args) { commands.push(pointCommand("move_to", 2, args)); return builder; },
    line_to(...args) { commands.push(pointCommand("line_to", 2, args)); return builder; },
    curve_to(...args) { commands.push(pointCommand("curve_to", 4, args)); return builder; },
    cubic_bezier_to(...args) { commands.push(pointCommand("cubic_bezier_to", 6, args)); return builder; },
    arc_to(...args) { commands.push(arcCommand(args)); return builder; },
    close(...args) { commands.push(Object.freeze(["close", ...args])); return builder; },
    dash_array(values, ...rest) {
      if (fill) throw new TypeError("dash_array is only available on stroke paths");
      if (!Array.isArray(values) ||
          !values.every((v) => typeof v === "number" && Number.isFinite(v) && Math.fround(v) > 0))
        throw new TypeError("dash_array(values) expects positive finite pixel numbers");
      commands.push(Object.freeze(["dash_array", Object.freeze(values.slice()), ...rest]));
      return builder;
    },
    add_polygon(points, closed) {
      if (!Array.isArray(points) || points.length === 0)
        throw new TypeError("add_polygon(points) expects a non-empty array");
      const added = [];
      points.forEach((point, i) => {
        if (!Array.isArray(point) || point.length < 2) throw new TypeError("each polygon point must be [x, y]");
        added.push(pointCommand(i === 0 ? "move_to" : "line_to", 2, point));
      });
      if (closed === undefined || closed) added.push(Object.freeze(["close"]));
      commands.push(...added);
      return builder;
    },
    build() {
      return Object.freeze({ __path: true, fill, width, commands: Object.freeze(commands.slice()) });
    },
  };
  return builder;
}

const PathBuilder = Object.freeze({
  fill() { return pathBuilder(true, 0); },
  stroke(width) { return pathBuilder(false, checkFinitePositive(width, "stroke width")); },
});

const backgroundMethods = Object.freeze({
  opacity(factor) {
    return backgroundValue(this.kind, this.values, checkFiniteNonNegative(factor, "background opacity"), this.colorSpace);
  },
  color_space(space) {
    const name = String(space).toLowerCase();
    if (name !== "srgb" && name !== "oklab") throw new TypeError("background color_space must be srgb or oklab");
    return backgroundValue(this.kind, this.values, this.opacityFactor, name);
  },
});

function backgroundValue(kind, values, opacityFactor, colorSpace) {
  const value = Object.create(backgroundMethods);
  value.__background = true;
  value.kind = kind;
  value.values = Object.isFrozen(values) ? values : Object.freeze(values);
  value.opacityFactor = opacityFactor;
  value.colorSpace = colorSpace;
  return Object.freeze(value);
}

function gradientEnd(value, percentage, label) {
  if (typeof value === "string") return [value, percentage];
  if (value !== null && typeof value === "object" && value.__backgroundStop === true) return [value.color, value.percentage];
  throw new TypeError(label + " must be a color or Background.stop(color, percentage)");
}

const Background = Object.freeze({
  solid(color) { return backgroundValue("solid", [String(color)], 1, "srgb"); },
  stop(color, percentage) {
    if (typeof percentage !== "number" || !Number.isFinite(percentage))
      throw new TypeError("background stop percentage must be finite");
    return Object.freeze({ __backgroundStop: true, color: String(color), percentage });
  },
  linear_gradient(angle, from, to) {
    const degrees = Number(angle);
    if (!Number.isFinite(degrees)) throw new TypeError("linear gradient angle must be finite");
    const [fromColor, fromPercentage] = gradientEnd(from, 0, "gradient from stop");
    const [toColor, toPercentage] = gradientEnd(to, 1, "gradient to stop");
    return backgroundValue("linear-gradient",
                           [String(degrees), fromColor, String(fromPercentage), toColor, String(toPercentage)], 1, "srgb");
  },
  pattern_slash(color, width, interval) {
    checkFinitePositive(width, "pattern width");
    checkFinitePositive(interval, "pattern interval");
    return backgroundValue("pattern-slash", [String(color), String(width), String(interval)], 1, "srgb");
  },
  checkerboard(color, size) {
    checkFinitePositive(size, "checkerboard size");
    return backgroundValue("checkerboard", [String(color), String(size)], 1, "srgb");
  },
});

// Draws a built path: one path node, then every command recorded on it in order. A background
// that is not a Background value is taken as a solid colour.
function paintPath(path, background) {
  if (path === null || typeof path !== "object" || path.__path !== true)
    throw new TypeError("window.paint_path(path, background) expects a Path built by PathBuilder");
  const paint = background !== null && typeof background === "object" && background.__background === true
    ? background
    : Background.solid(background);
  const id = __path(path.fill, paint.kind, paint.values.map(String), paint.opacityFactor, paint.colorSpace, path.width);
  for (const [name, ...args] of path.commands) {
    // A dash array crosses as its numbers.
    __apply(id, name, name === "dash_array" ? Array.from(args[0]) : args);
  }
  return element(id);
}
