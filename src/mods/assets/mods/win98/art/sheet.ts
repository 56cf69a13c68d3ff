// The desktop's icons as pixel drawings on a 16 by 16 grid, the way period icons were painted:
// each drawing is a list of filled rectangles [x, y, w, h, colour]. generate.ts writes each one
// as an SVG of crisp squares; the large icons are the same drawing shown twice as big.
"use strict";

const K = "#000000", W = "#ffffff", G = "#c0c0c0", D = "#808080", N = "#000080", B = "#0000ff", T = "#008080",
  Y = "#ffff00", O = "#808000", R = "#ff0000", M = "#800000", E = "#008000", L = "#00ff00", C = "#00ffff";

// A framed box: outline in `edge`, filled with `fill`.
function box(x, y, w, h, fill, edge = K) {
  return [[x, y, w, h, edge], [x + 1, y + 1, w - 2, h - 2, fill]];
}

// A raised face: white above and left, grey and black below and right.
function bevel(x, y, w, h, fill = G) {
  return [[x, y, w, h, K], [x, y, w - 1, h - 1, W], [x + 1, y + 1, w - 2, h - 2, D], [x + 1, y + 1, w - 3, h - 3, fill]];
}

function folder(open) {
  const back = [[1, 3, 6, 2, O], [1, 4, 14, 10, O], [2, 4, 4, 1, Y], [2, 5, 12, 8, Y]];
  return open ? back.concat([[3, 7, 12, 7, O], [4, 8, 10, 5, "#ffff80"]]) : back.concat([[2, 6, 12, 1, W]]);
}

function monitor(screen = T) {
  return [...bevel(2, 1, 12, 10), [4, 3, 8, 6, K], [5, 4, 6, 4, screen], [6, 11, 4, 2, D], [3, 13, 10, 2, G], [3, 14, 10, 1, K]];
}

function computer() {
  return [...monitor(), [12, 13, 2, 1, E]];
}

function circle(cx, cy, r, colour) {
  const out = [];
  for (let y = -r; y <= r; ++y) {
    const half = Math.round(Math.sqrt(r * r - y * y));
    out.push([cx - half, cy + y, half * 2 + 1, 1, colour]);
  }
  return out;
}

function badge(colour, glyph) {
  return [...circle(7, 7, 7, K), ...circle(7, 7, 6, colour), ...glyph];
}

const info = badge(B, [[7, 3, 2, 2, W], [7, 6, 2, 6, W], [6, 11, 4, 1, W]]);
const error = badge(R, [[4, 4, 2, 2, W], [10, 4, 2, 2, W], [6, 6, 4, 4, W], [4, 10, 2, 2, W], [10, 10, 2, 2, W]]);
const question = badge(B, [[5, 3, 6, 2, W], [10, 4, 2, 3, W], [7, 7, 3, 2, W], [7, 9, 2, 1, W], [7, 11, 2, 2, W]]);
const warning = [[7, 1, 2, 2, K], [6, 3, 4, 3, K], [5, 6, 6, 3, K], [4, 9, 8, 3, K], [3, 12, 10, 3, K], [7, 2, 2, 2, Y],
  [6, 4, 4, 3, Y], [5, 7, 6, 3, Y], [4, 10, 8, 4, Y], [7, 5, 2, 5, K], [7, 11, 2, 2, K]];

function face(mouth, eyes) {
  return [...circle(8, 8, 7, K), ...circle(8, 8, 6, Y), ...eyes, ...mouth];
}
const smileEyes = [[5, 5, 2, 2, K], [9, 5, 2, 2, K]];

function suit(kind, colour) {
  if (kind === "heart") return [[3, 4, 4, 3, colour], [9, 4, 4, 3, colour], [2, 5, 12, 4, colour], [3, 9, 10, 2, colour],
    [5, 11, 6, 2, colour], [7, 13, 2, 1, colour]];
  if (kind === "diamond") return [[7, 2, 2, 1, colour], [6, 3, 4, 2, colour], [5, 5, 6, 2, colour], [4, 7, 8, 2, colour],
    [5, 9, 6, 2, colour], [6, 11, 4, 2, colour], [7, 13, 2, 1, colour]];
  if (kind === "spade") return [[7, 2, 2, 1, colour], [6, 3, 4, 2, colour], [4, 5, 8, 2, colour], [3, 7, 10, 3, colour],
    [4, 10, 3, 1, colour], [9, 10, 3, 1, colour], [7, 10, 2, 3, colour], [5, 13, 6, 1, colour]];
  return [...circle(8, 5, 2, colour), ...circle(5, 9, 2, colour), ...circle(11, 9, 2, colour), [7, 8, 2, 5, colour],
    [5, 13, 6, 1, colour]];
}

function speaker(mute) {
  const out = [[2, 6, 3, 4, K], [5, 4, 2, 8, K], [7, 2, 2, 12, K], [3, 7, 2, 2, D], [6, 5, 1, 6, D]];
  if (mute) return out.concat([[10, 5, 1, 1, R], [11, 6, 1, 1, R], [12, 7, 2, 2, R], [11, 9, 1, 1, R], [10, 10, 1, 1, R],
    [14, 6, 1, 1, R], [14, 9, 1, 1, R]]);
  return out.concat([[11, 5, 1, 6, K], [13, 3, 1, 10, K]]);
}

function clock() {
  return [...circle(8, 8, 7, K), ...circle(8, 8, 6, W), [8, 3, 1, 5, K], [8, 8, 4, 1, K], [7, 7, 3, 3, N]];
}

function logo() {
  // Four panes of a window, the Mirvo prompt in the first.
  return [[1, 2, 6, 5, R], [9, 2, 6, 5, L], [1, 9, 6, 5, B], [9, 9, 6, 5, Y], [2, 3, 2, 1, W], [3, 4, 2, 1, W],
    [2, 5, 2, 1, W]];
}

// Every icon by name. A name ending in -sm or -xs is drawn like its large sibling.
const DRAWINGS = {
  "arrow-down": [[2, 5, 12, 1, K], [3, 6, 10, 1, K], [4, 7, 8, 1, K], [5, 8, 6, 1, K], [6, 9, 4, 1, K], [7, 10, 2, 1, K]],
  "arrow-right": [[5, 2, 1, 12, K], [6, 3, 1, 10, K], [7, 4, 1, 8, K], [8, 5, 1, 6, K], [9, 6, 1, 4, K], [10, 7, 1, 2, K]],
  bin: [[4, 2, 8, 1, D], [3, 3, 10, 2, G], [3, 3, 10, 1, K], [4, 5, 8, 10, K], [5, 5, 6, 9, G], [6, 6, 1, 7, D], [9, 6, 1, 7, D],
    [7, 6, 1, 7, W]],
  "check-badge": badge(E, [[4, 7, 2, 2, W], [6, 9, 2, 2, W], [8, 7, 2, 2, W], [10, 5, 2, 2, W]]),
  check: [[2, 7, 2, 3, K], [4, 9, 2, 3, K], [6, 7, 2, 3, K], [8, 5, 2, 3, K], [10, 3, 2, 3, K], [12, 2, 2, 2, K]],
  clippy: [[6, 1, 4, 1, D], [5, 2, 1, 10, D], [10, 2, 1, 12, D], [7, 4, 1, 8, D], [8, 4, 1, 6, D], [6, 12, 4, 1, D],
    [4, 4, 3, 3, W], [9, 4, 3, 3, W], [5, 5, 1, 1, K], [10, 5, 1, 1, K]],
  clock: clock(),
  computer: computer(),
  control: [...monitor(G), [5, 4, 2, 2, R], [8, 4, 2, 2, E], [5, 6, 2, 2, B], [8, 6, 2, 2, Y]],
  "ctl-close": [[1, 1, 2, 1, K], [6, 1, 2, 1, K], [2, 2, 2, 1, K], [5, 2, 2, 1, K], [3, 3, 3, 2, K], [2, 5, 2, 1, K],
    [5, 5, 2, 1, K], [1, 6, 2, 1, K], [6, 6, 2, 1, K]],
  "ctl-help": [[2, 0, 4, 1, K], [1, 1, 2, 1, K], [5, 1, 2, 2, K], [4, 3, 2, 1, K], [3, 4, 2, 1, K], [3, 6, 2, 2, K]],
  "ctl-max": [[0, 0, 8, 2, K], [0, 2, 1, 6, K], [7, 2, 1, 6, K], [0, 7, 8, 1, K]],
  "ctl-min": [[1, 6, 6, 2, K]],
  "ctl-restore": [[2, 0, 6, 1, K], [2, 1, 6, 1, K], [7, 2, 1, 3, K], [0, 3, 6, 2, K], [0, 5, 1, 3, K], [5, 5, 1, 3, K],
    [0, 7, 6, 1, K]],
  display: [...monitor(B), [5, 4, 6, 1, C]],
  documents: [...box(3, 1, 9, 12, W), [5, 4, 5, 1, D], [5, 6, 5, 1, D], [5, 8, 5, 1, D], ...folder(false).map(([x, y, w, h, c]) =>
    [x, y + 6 > 15 ? 15 : y + 6, w, Math.min(h, 16 - (y + 6)), c]).filter((r) => r[3] > 0)],
  dos: [...bevel(1, 2, 14, 12), [2, 3, 12, 2, N], [2, 5, 12, 8, K], [3, 6, 2, 1, G], [5, 7, 1, 1, G], [3, 8, 2, 1, G],
    [7, 8, 3, 1, G]],
  drive: [...bevel(1, 5, 14, 7), [3, 9, 6, 1, K], [11, 9, 2, 1, L]],
  error,
  find: [...circle(6, 6, 5, K), ...circle(6, 6, 4, C), [4, 4, 2, 2, W], [10, 10, 2, 2, K], [11, 11, 2, 2, K], [12, 12, 3, 3, M]],
  "folder-open": folder(true),
  folder: folder(false),
  help: [...box(2, 1, 11, 14, N), [3, 2, 9, 12, B], [5, 4, 5, 2, W], [9, 5, 1, 3, W], [7, 8, 2, 2, W], [7, 11, 2, 2, W]],
  hourglass: [[3, 1, 10, 1, K], [3, 14, 10, 1, K], [4, 2, 8, 2, W], [5, 4, 6, 2, W], [6, 6, 4, 1, Y], [7, 7, 2, 2, Y],
    [6, 9, 4, 1, W], [5, 10, 6, 2, Y], [4, 12, 8, 2, Y]],
  info,
  logoff: [...box(2, 1, 9, 14, G), [4, 3, 5, 10, N], [11, 7, 4, 2, R], [13, 5, 1, 6, R], [8, 8, 1, 1, Y]],
  "mines-face-cool": face([[5, 10, 6, 1, K], [6, 11, 4, 1, K]], [[3, 5, 10, 1, K], [4, 6, 3, 2, K], [9, 6, 3, 2, K]]),
  "mines-face-dead": face([[5, 11, 6, 1, K], [4, 12, 1, 1, K], [11, 12, 1, 1, K]],
    [[4, 4, 1, 1, K], [6, 4, 1, 1, K], [5, 5, 1, 1, K], [4, 6, 1, 1, K], [6, 6, 1, 1, K], [9, 4, 1, 1, K], [11, 4, 1, 1, K],
      [10, 5, 1, 1, K], [9, 6, 1, 1, K], [11, 6, 1, 1, K]]),
  "mines-face-ooh": face([[7, 10, 2, 3, K]], smileEyes),
  "mines-face-smile": face([[4, 10, 1, 1, K], [5, 11, 6, 1, K], [11, 10, 1, 1, K]], smileEyes),
  "mines-flag": [[7, 2, 2, 1, R], [5, 3, 4, 2, R], [7, 5, 2, 1, R], [8, 3, 1, 8, K], [6, 11, 4, 1, K], [4, 12, 8, 2, K]],
  "mines-mine": [...circle(8, 8, 5, K), [7, 1, 2, 14, K], [1, 7, 14, 2, K], [3, 3, 2, 2, K], [11, 3, 2, 2, K], [3, 11, 2, 2, K],
    [11, 11, 2, 2, K], [6, 6, 2, 2, W]],
  "mines-wrong": [...circle(8, 8, 5, K), [7, 1, 2, 14, K], [1, 7, 14, 2, K], [2, 2, 2, 2, R], [4, 4, 2, 2, R], [6, 6, 4, 4, R],
    [10, 10, 2, 2, R], [12, 12, 2, 2, R], [12, 2, 2, 2, R], [10, 4, 2, 2, R], [4, 10, 2, 2, R], [2, 12, 2, 2, R]],
  mines: [...bevel(0, 0, 16, 16), ...circle(8, 8, 4, K), [7, 2, 2, 12, K], [2, 7, 12, 2, K], [6, 6, 2, 2, W]],
  netdrive: [...bevel(1, 3, 14, 7), [3, 7, 6, 1, K], [11, 7, 2, 1, L], [7, 10, 2, 3, K], [2, 13, 12, 1, K]],
  netfolder: [...folder(false), [7, 13, 2, 2, K], [2, 15, 12, 1, K]],
  network: [...monitor(T).map(([x, y, w, h, c]) => [x + 0, y, w, h, c]), [1, 15, 14, 1, K], [7, 13, 2, 2, K]],
  printer: [...box(4, 1, 8, 6, W), ...bevel(1, 6, 14, 6), [3, 12, 10, 3, W], [3, 12, 10, 1, K], [11, 8, 2, 1, L]],
  programs: [...box(1, 2, 14, 12, G), [2, 3, 12, 2, N], [3, 6, 3, 3, R], [7, 6, 3, 3, E], [11, 6, 2, 3, B], [3, 10, 3, 3, Y],
    [7, 10, 3, 3, C]],
  question,
  "radio-off": [...circle(8, 8, 6, D), ...circle(8, 8, 5, W)],
  "radio-on": [...circle(8, 8, 6, D), ...circle(8, 8, 5, W), ...circle(8, 8, 2, K)],
  rename: [...box(1, 4, 14, 8, W), [3, 6, 1, 4, K], [4, 6, 2, 1, K], [4, 9, 2, 1, K], [8, 6, 4, 4, N], [12, 3, 1, 10, K]],
  run: [...bevel(1, 3, 14, 10), [3, 5, 10, 2, N], [3, 8, 6, 3, W], [10, 8, 3, 3, E]],
  settings: [...circle(8, 8, 6, K), ...circle(8, 8, 5, D), ...circle(8, 8, 2, G), [7, 0, 2, 3, K], [7, 13, 2, 3, K],
    [0, 7, 3, 2, K], [13, 7, 3, 2, K]],
  shutdown: [...monitor(N), [6, 4, 4, 1, Y], [7, 5, 2, 3, Y]],
  "sol-club": suit("club", K),
  "sol-diamond": suit("diamond", R),
  "sol-heart": suit("heart", R),
  "sol-spade": suit("spade", K),
  sol: [...box(1, 1, 10, 13, W), ...box(5, 2, 10, 13, W), ...suit("heart", R).map(([x, y, w, h, c]) =>
    [5 + Math.floor(x / 2) + 2, 2 + Math.floor(y / 2) + 3, Math.max(1, Math.ceil(w / 2)), Math.max(1, Math.ceil(h / 2)), c])],
  "speaker-mute": speaker(true),
  speaker: speaker(false),
  start: logo(),
  taskbar: [...bevel(0, 10, 16, 6), [1, 11, 4, 4, G], [2, 12, 2, 2, R], [6, 12, 6, 2, D], [0, 1, 16, 9, T]],
  taskman: [...box(1, 1, 14, 14, G), [2, 2, 12, 2, N], [3, 5, 10, 1, K], [3, 7, 10, 1, K], [3, 9, 10, 1, K], [3, 11, 5, 2, D]],
  update: [...circle(8, 8, 6, E), [7, 3, 2, 7, W], [5, 8, 6, 1, W], [6, 9, 4, 1, W], [7, 10, 2, 1, W], [4, 12, 8, 1, W]],
  "warn-badge": [...warning],
  warning,
};

const SIZED = ["bin", "check-badge", "clippy", "clock", "computer", "control", "display", "documents", "dos", "drive",
  "error", "find", "folder-open", "folder", "help", "hourglass", "info", "logoff", "mines", "netdrive", "netfolder",
  "network", "printer", "programs", "question", "rename", "run", "settings", "shutdown", "sol", "speaker-mute", "speaker",
  "start", "taskbar", "taskman", "update", "warn-badge", "warning"];

// The icon files: name to drawing, with the small (-sm) and badge (-xs) siblings.
function icons() {
  const out = {};
  const skipLarge = new Set(["check-badge", "hourglass", "warn-badge"]);
  for (const [name, drawing] of Object.entries(DRAWINGS)) if (!skipLarge.has(name)) out[name] = drawing;
  for (const name of SIZED) out[name + "-sm"] = DRAWINGS[name];
  for (const name of ["check-badge", "hourglass", "warn-badge"]) out[name + "-xs"] = DRAWINGS[name];
  return out;
}

module.exports = { icons, suit, circle, box, bevel, logo, colours: { K, W, G, D, N, B, T, Y, O, R, M, E, L, C } };
