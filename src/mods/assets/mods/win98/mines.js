// Minesweeper, beginner's field (9 by 9, 10 mines), as a floating window: a left click opens a
// square (the first one is never a mine), a right click flags it, the face starts over.
import { div } from "zoda";
import { closeOverlay } from "mirvo";
import { C, icon, px, raised, sound, sunken, text, two } from "./kit.js";
import { windowFrame } from "./dialog.js";

export const WIDTH = 9;
export const HEIGHT = 9;
export const MINES = 10;

// A small deterministic generator, so that a seed gives the same field.
export function random(seed) {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13; s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5; s >>>= 0;
    return s / 4294967296;
  };
}

export function neighbours(i, w = WIDTH, h = HEIGHT) {
  const x = i % w, y = Math.floor(i / w), out = [];
  for (let dy = -1; dy <= 1; ++dy)
    for (let dx = -1; dx <= 1; ++dx) {
      if (!dx && !dy) continue;
      const nx = x + dx, ny = y + dy;
      if (nx >= 0 && ny >= 0 && nx < w && ny < h) out.push(ny * w + nx);
    }
  return out;
}

// A field with `mines` mines, none on `safe` nor around it.
export function layMines(seed, safe, w = WIDTH, h = HEIGHT, mines = MINES) {
  const next = random(seed);
  const keep = new Set([safe, ...neighbours(safe, w, h)]);
  const cells = [];
  for (let i = 0; i < w * h; ++i) if (!keep.has(i)) cells.push(i);
  const mine = new Array(w * h).fill(false);
  for (let n = 0; n < Math.min(mines, cells.length); ++n) {
    const pick = n + Math.floor(next() * (cells.length - n));
    [cells[n], cells[pick]] = [cells[pick], cells[n]];
    mine[cells[n]] = true;
  }
  return mine;
}

export function count(mine, i, w = WIDTH, h = HEIGHT) {
  return neighbours(i, w, h).filter((n) => mine[n]).length;
}

// Opens square `i`, and every square around an empty one; true when it was a mine.
export function open(board, i) {
  if (board.shown[i] || board.flagged[i]) return false;
  if (board.mine[i]) { board.shown[i] = true; return true; }
  const todo = [i];
  while (todo.length) {
    const at = todo.pop();
    if (board.shown[at] || board.flagged[at]) continue;
    board.shown[at] = true;
    if (count(board.mine, at, board.w, board.h) === 0)
      for (const n of neighbours(at, board.w, board.h)) if (!board.shown[n] && !board.mine[n]) todo.push(n);
  }
  return false;
}

export function won(board) {
  for (let i = 0; i < board.mine.length; ++i) if (!board.mine[i] && !board.shown[i]) return false;
  return true;
}

/** @type {any[]} */
const NUMBER_COLORS = ["", "#0000ff", "#008000", "#ff0000", "#000080", "#800000", "#008080", "#000000", "#808080"];

export default class Mines {
  constructor(own) {
    this.own = own;
    this.reset();
  }

  reset() {
    const size = WIDTH * HEIGHT;
    this.board = { w: WIDTH, h: HEIGHT, mine: null, shown: new Array(size).fill(false), flagged: new Array(size).fill(false) };
    this.state = "ready";  // ready, playing, lost, won
    this.boom = -1;
    this.seconds = 0;
    this.pressing = false;
  }

  init(cx) {
    cx.timer.every(1000, (tcx) => {
      if (this.state === "playing" && this.seconds < 999) { this.seconds += 1; tcx.notify(); }
    });
  }

  press(i) {
    if (this.state === "lost" || this.state === "won") return;
    if (!this.board.mine) {
      this.board.mine = layMines(Date.now() ^ (i * 2654435761), i);
      this.state = "playing";
    }
    if (open(this.board, i)) {
      this.state = "lost";
      this.boom = i;
      sound("mines-boom");
    } else if (won(this.board)) {
      this.state = "won";
      sound("tada");
    }
  }

  flag(i) {
    if (this.state === "lost" || this.state === "won" || this.board.shown[i]) return;
    this.board.flagged[i] = !this.board.flagged[i];
  }

  counter(value) {
    const shown = value < 0 ? "-" + two(Math.min(99, -value)) : String(Math.min(999, value)).padStart(3, "0");
    return sunken(div().bg(C.dark).px(px(2)).text_color("#ff0000").child(text(shown, 16).font_bold()));
  }

  cell(i) {
    const b = this.board;
    const size = px(16);
    if (!b.shown[i]) {
      const face = div().size(px(12)).bg(C.face).flex().items_center().justify_center();
      if (b.flagged[i]) face.child(icon("mines-flag", 10));
      else if (this.state === "lost" && b.mine && b.mine[i]) face.child(icon("mines-mine", 10));
      return raised(face).id("cell-" + i).size(size)
        .on_mouse_down("left", (_e, ecx) => { if (ecx) ecx.stop_propagation(); this.pressing = true; if (ecx) ecx.notify(); })
        .on_mouse_up("left", (_e, ecx) => { this.pressing = false; this.press(i); if (ecx) ecx.notify(); })
        .on_mouse_down("right", (_e, ecx) => { if (ecx) ecx.stop_propagation(); this.flag(i); if (ecx) ecx.notify(); });
    }
    const square = div().id("cell-" + i).size(size).flex().items_center().justify_center()
      .border_r(px(1)).border_b(px(1)).border_color(C.shadow).bg(i === this.boom ? "#ff0000" : C.face);
    if (b.mine && b.mine[i]) return square.child(icon("mines-mine", 12));
    const n = count(b.mine, i, b.w, b.h);
    if (n) square.child(text(n).font_bold().text_color(NUMBER_COLORS[n]));
    return square;
  }

  render(cx) {
    const flags = this.board.flagged.filter(Boolean).length;
    const face = this.state === "lost" ? "mines-face-dead" : this.state === "won" ? "mines-face-cool"
      : this.pressing ? "mines-face-ooh" : "mines-face-smile";
    const header = sunken(div().flex().flex_row().items_center().justify_between().px(px(4)).py(px(3)).bg(C.face)
      .child(this.counter(MINES - flags))
      .child(raised(div().size(px(20)).bg(C.face).flex().items_center().justify_center().child(icon(face, 16)))
        .id("face").cursor_pointer()
        .on_mouse_down("left", (_e, ecx) => { if (ecx) ecx.stop_propagation(); })
        .on_click((_e, ecx) => { this.reset(); if (ecx) ecx.notify(); }))
      .child(this.counter(this.seconds)));
    const field = div().flex().flex_col();
    for (let y = 0; y < HEIGHT; ++y) {
      const line = div().flex().flex_row();
      for (let x = 0; x < WIDTH; ++x) line.child(this.cell(y * WIDTH + x));
      field.child(line);
    }
    const body = div().flex().flex_col().gap(px(6)).p(px(6)).bg(C.face).child(header).child(sunken(field));
    return windowFrame("Minesweeper", "mines", body, [["close", () => { if (this.own.overlay) closeOverlay(this.own.overlay); }]]);
  }
}
