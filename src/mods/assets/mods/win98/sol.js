// Solitaire (Klondike, one card at a time), as a floating window: click the deck to turn a card,
// click a card and then where it goes; a double click sends a card home to its foundation.
import { div, image } from "zoda";
import { closeOverlay } from "mirvo";
import { C, picture, px, sound, text } from "./kit.js";
import { windowFrame } from "./dialog.js";
import { random } from "./mines.js";

// Cards are {suit 0..3, rank 1..13, up}; suits 0 and 3 are black (clubs, spades), 1 and 2 red.
export function red(card) {
  return card.suit === 1 || card.suit === 2;
}

export function deal(seed) {
  const next = random(seed);
  const deck = [];
  for (let suit = 0; suit < 4; ++suit) for (let rank = 1; rank <= 13; ++rank) deck.push({ suit, rank, up: false });
  for (let i = deck.length - 1; i > 0; --i) {
    const j = Math.floor(next() * (i + 1));
    [deck[i], deck[j]] = [deck[j], deck[i]];
  }
  const piles = [];
  for (let n = 0; n < 7; ++n) {
    const pile = deck.splice(0, n + 1);
    pile[pile.length - 1].up = true;
    piles.push(pile);
  }
  return { stock: deck, waste: [], home: [[], [], [], []], piles };
}

// Whether `card` may go on top of a tableau pile ending in `top` (none: only a king).
export function stacks(card, top) {
  if (!top) return card.rank === 13;
  return top.up && red(top) !== red(card) && top.rank === card.rank + 1;
}

// Whether `card` may go on a foundation pile.
export function founds(card, pile) {
  const top = pile[pile.length - 1];
  return top ? top.suit === card.suit && top.rank + 1 === card.rank : card.rank === 1;
}

export function turn(game) {
  if (game.stock.length) {
    const card = game.stock.pop();
    card.up = true;
    game.waste.push(card);
  } else {
    game.stock = game.waste.reverse().map((c) => ({ ...c, up: false }));
    game.waste = [];
  }
}

// The cards a source names: ["waste"], ["pile", n, index] or ["home", n].
function taken(game, from) {
  if (from[0] === "waste") return game.waste.length ? [game.waste[game.waste.length - 1]] : [];
  if (from[0] === "home") { const p = game.home[from[1]]; return p.length ? [p[p.length - 1]] : []; }
  return game.piles[from[1]].slice(from[2]);
}

function remove(game, from, n) {
  const pile = from[0] === "waste" ? game.waste : from[0] === "home" ? game.home[from[1]] : game.piles[from[1]];
  pile.splice(pile.length - n, n);
  if (from[0] === "pile" && pile.length && !pile[pile.length - 1].up) pile[pile.length - 1].up = true;
}

// Moves from a source to ["pile", n] or ["home", n]; true when the move was allowed.
export function move(game, from, to) {
  const cards = taken(game, from);
  if (!cards.length || !cards[0].up) return false;
  if (to[0] === "home") {
    if (cards.length !== 1 || !founds(cards[0], game.home[to[1]])) return false;
    remove(game, from, 1);
    game.home[to[1]].push(cards[0]);
    return true;
  }
  if (from[0] === "pile" && from[1] === to[1]) return false;
  const pile = game.piles[to[1]];
  if (!stacks(cards[0], pile[pile.length - 1])) return false;
  remove(game, from, cards.length);
  pile.push(...cards);
  return true;
}

export function finished(game) {
  return game.home.every((p) => p.length === 13);
}

const CARD_W = 71;
const CARD_H = 96;
const FAN = 16;

function cardImage(card, selected) {
  if (!card) return div().w(px(CARD_W)).h(px(CARD_H)).border(px(1)).border_color("#004000").rounded(px(3));
  if (!card.up) return image(picture("img/sol-back-0.svg")).w(px(CARD_W)).h(px(CARD_H));
  return image(picture("img/sol-" + (selected ? "select-" : "") + card.suit + "-" + card.rank + ".svg")).w(px(CARD_W)).h(px(CARD_H));
}

export default class Sol {
  constructor(own) {
    this.own = own;
    this.game = deal(Date.now());
    this.held = null;
  }

  same(a, b) {
    return a && b && a[0] === b[0] && a[1] === b[1] && (a[0] !== "pile" || a[2] === b[2]);
  }

  // A click on a card or a place: pick it up, or put what is held there.
  pick(place, cx) {
    if (this.held) {
      const from = this.held;
      this.held = null;
      if (!this.same(from, place) && place[0] !== "waste") move(this.game, from, place[0] === "pile" ? ["pile", place[1]] : place);
    } else if (taken(this.game, place).length && taken(this.game, place)[0].up) {
      this.held = place;
    }
    if (finished(this.game)) sound("tada");
    if (cx) cx.notify();
  }

  home(place, cx) {
    const cards = taken(this.game, place);
    if (cards.length === 1)
      for (let n = 0; n < 4; ++n) if (move(this.game, place, ["home", n])) break;
    this.held = null;
    if (finished(this.game)) sound("tada");
    if (cx) cx.notify();
  }

  slot(id, place, card, selected) {
    return div().id(id).cursor_pointer().child(cardImage(card, selected))
      .on_mouse_down("left", (e, ecx) => {
        if (ecx) ecx.stop_propagation();
        if (e && e.click_count >= 2) this.home(place, ecx);
        else this.pick(place, ecx);
      });
  }

  render(cx) {
    const g = this.game;
    const top = div().flex().flex_row().gap(px(10));
    top.child(div().id("stock").cursor_pointer().child(cardImage(g.stock.length ? g.stock[g.stock.length - 1] : null))
      .on_mouse_down("left", (_e, ecx) => { if (ecx) ecx.stop_propagation(); this.held = null; turn(g); if (ecx) ecx.notify(); }));
    const waste = g.waste[g.waste.length - 1];
    top.child(this.slot("waste", ["waste"], waste, this.same(this.held, ["waste"])));
    top.child(div().w(px(CARD_W)));
    g.home.forEach((pile, n) => top.child(this.slot("home-" + n, ["home", n], pile[pile.length - 1], this.same(this.held, ["home", n]))));
    const table = div().flex().flex_row().gap(px(10));
    g.piles.forEach((pile, n) => {
      const column = div().relative().w(px(CARD_W)).h(px(CARD_H + FAN * 12));
      if (!pile.length) column.child(this.slot("pile-" + n, ["pile", n, 0], null, false));
      pile.forEach((card, i) => {
        const held = this.held && this.held[0] === "pile" && this.held[1] === n && i >= this.held[2];
        column.child(this.slot("pile-" + n + "-" + i, ["pile", n, i], card, held).absolute().top(px(i * FAN)).left(0));
      });
      table.child(column);
    });
    const body = div().flex().flex_col().gap(px(10)).p(px(10)).bg("#008000").overflow_hidden()
      .child(top).child(table);
    if (finished(g)) body.child(text("You won!").text_color(C.white));
    return windowFrame("Solitaire", "sol", body, [["close", () => { if (this.own.overlay) closeOverlay(this.own.overlay); }]]);
  }
}
