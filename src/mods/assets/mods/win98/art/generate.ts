// Writes the desktop's pictures from their drawings: the icons of sheet.ts as SVGs of crisp
// squares, the 52 cards in two looks and their two backs, the assistant, and the PNG pictures
// (splash, banners, clouds, the monitor of the display settings). Run from anywhere:
//   node art/generate.ts
// The outputs are committed; the application never runs this.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");
const sheet = require("./sheet.ts");

const root = path.join(__dirname, "..");
const { K, W, G, D, N, B, T, Y, R, C } = sheet.colours;

function write(file, bytes) {
  const to = path.join(root, file);
  fs.mkdirSync(path.dirname(to), { recursive: true });
  fs.writeFileSync(to, bytes);
}

function rects(list) {
  return list.map(([x, y, w, h, c]) => `  <rect x="${x}" y="${y}" width="${w}" height="${h}" fill="${c}"/>`).join("\n");
}

function pixelSvg(drawing, grid) {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${grid * 2}" height="${grid * 2}" viewBox="0 0 ${grid} ${grid}" ` +
    `shape-rendering="crispEdges">\n${rects(drawing)}\n</svg>\n`;
}

// ---- Icons.

for (const [name, drawing] of Object.entries(sheet.icons())) write(`icons/${name}.svg`, pixelSvg(drawing, name.startsWith("ctl-") ? 8 : 16));

// ---- Cards: suits 0 clubs, 1 diamonds, 2 hearts, 3 spades; ranks 1 (ace) to 13 (king).

const SUITS = ["club", "diamond", "heart", "spade"];
const RANKS = ["", "A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"];

// Where the pips of a number card sit, on a 71 by 96 card.
function pips(rank) {
  const l = 20, m = 35.5, r = 51, rows = [18, 33, 48, 63, 78];
  const at = {
    1: [[m, 48]], 2: [[m, 18], [m, 78]], 3: [[m, 18], [m, 48], [m, 78]],
    4: [[l, 18], [r, 18], [l, 78], [r, 78]], 5: [[l, 18], [r, 18], [m, 48], [l, 78], [r, 78]],
    6: [[l, 18], [r, 18], [l, 48], [r, 48], [l, 78], [r, 78]],
    7: [[l, 18], [r, 18], [m, 33], [l, 48], [r, 48], [l, 78], [r, 78]],
    8: [[l, 18], [r, 18], [m, 33], [l, 48], [r, 48], [m, 63], [l, 78], [r, 78]],
    9: [[l, 18], [r, 18], [l, 38], [r, 38], [m, 48], [l, 58], [r, 58], [l, 78], [r, 78]],
    10: [[l, 18], [r, 18], [m, 28], [l, 38], [r, 38], [l, 58], [r, 58], [m, 68], [l, 78], [r, 78]],
  };
  void rows;
  return at[rank] || [];
}

function pip(suit, x, y, scale, colour) {
  const drawing = sheet.suit(SUITS[suit], colour);
  return `<g transform="translate(${x - 8 * scale} ${y - 8 * scale}) scale(${scale})">${drawing.map(([px, py, w, h, c]) =>
    `<rect x="${px}" y="${py}" width="${w}" height="${h}" fill="${c}"/>`).join("")}</g>`;
}

function card(suit, rank, selected) {
  const ink = suit === 1 || suit === 2 ? R : K;
  const paper = selected ? "#000080" : W;
  const colour = selected ? (ink === R ? C : Y) : ink;
  const parts = [`<rect x="0.5" y="0.5" width="70" height="95" rx="3" fill="${paper}" stroke="${K}"/>`,
    `<text x="5" y="14" font-family="IBM Plex Sans" font-weight="bold" font-size="12" fill="${colour}">${RANKS[rank]}</text>`,
    pip(suit, 9, 22, 0.5, colour),
    `<g transform="rotate(180 35.5 48)"><text x="5" y="14" font-family="IBM Plex Sans" font-weight="bold" font-size="12" ` +
      `fill="${colour}">${RANKS[rank]}</text>${pip(suit, 9, 22, 0.5, colour)}</g>`];
  if (rank <= 10) for (const [x, y] of pips(rank)) parts.push(pip(suit, x, y, rank === 1 ? 2 : 0.9, colour));
  else {
    parts.push(`<rect x="14" y="14" width="43" height="68" fill="none" stroke="${colour}"/>`);
    parts.push(`<text x="35.5" y="58" text-anchor="middle" font-family="IBM Plex Sans" font-weight="bold" font-size="30" ` +
      `fill="${colour}">${RANKS[rank]}</text>`);
    parts.push(pip(suit, 35.5, 30, 0.8, colour));
    parts.push(pip(suit, 35.5, 68, 0.8, colour));
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" width="71" height="96" viewBox="0 0 71 96">\n  ${parts.join("\n  ")}\n</svg>\n`;
}

for (let suit = 0; suit < 4; ++suit)
  for (let rank = 1; rank <= 13; ++rank) {
    write(`img/sol-${suit}-${rank}.svg`, card(suit, rank, false));
    write(`img/sol-select-${suit}-${rank}.svg`, card(suit, rank, true));
  }

function back(which) {
  const [a, b] = which === 0 ? [B, N] : [R, "#800000"];
  const cells = [];
  for (let y = 6; y < 90; y += 6) for (let x = 6; x < 65; x += 6) if (((x + y) / 6) % 2 === 0) cells.push(`<rect x="${x}" y="${y}" width="6" height="6" fill="${b}"/>`);
  return `<svg xmlns="http://www.w3.org/2000/svg" width="71" height="96" viewBox="0 0 71 96">\n` +
    `  <rect x="0.5" y="0.5" width="70" height="95" rx="3" fill="${W}" stroke="${K}"/>\n` +
    `  <rect x="4" y="4" width="63" height="88" fill="${a}"/>\n  ${cells.join("")}\n</svg>\n`;
}
write("img/sol-back-0.svg", back(0));
write("img/sol-back-1.svg", back(1));

// ---- The assistant: a paper clip with eyes, on a 24 by 32 grid.

write("img/clippy.svg", `<svg xmlns="http://www.w3.org/2000/svg" width="48" height="64" viewBox="0 0 24 32">
  <path d="M9 28 V6 a4 4 0 0 1 8 0 V24 a2.5 2.5 0 0 1 -5 0 V9" fill="none" stroke="${D}" stroke-width="2" stroke-linecap="round"/>
  <path d="M9 28 V6 a4 4 0 0 1 8 0 V24 a2.5 2.5 0 0 1 -5 0 V9" fill="none" stroke="${G}" stroke-width="0.8" stroke-linecap="round"/>
  <ellipse cx="9" cy="10" rx="3" ry="3.5" fill="${W}" stroke="${K}" stroke-width="0.6"/>
  <ellipse cx="16" cy="10" rx="3" ry="3.5" fill="${W}" stroke="${K}" stroke-width="0.6"/>
  <circle cx="10" cy="11" r="1.2" fill="${K}"/>
  <circle cx="17" cy="11" r="1.2" fill="${K}"/>
  <path d="M6 5.5 l4 1 M19 5.5 l-4 1" stroke="${K}" stroke-width="0.8"/>
</svg>
`);

// ---- PNG pictures, painted pixel by pixel.

function crcTable() {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
}
const CRC = crcTable();
function crc(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const sum = Buffer.alloc(4);
  sum.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, sum]);
}
function png(width, height, paint) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; ++y) {
    raw[y * (width * 3 + 1)] = 0;
    for (let x = 0; x < width; ++x) {
      const [r, g, b] = paint(x, y);
      const at = y * (width * 3 + 1) + 1 + x * 3;
      raw[at] = r; raw[at + 1] = g; raw[at + 2] = b;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; ihdr[9] = 2; ihdr[10] = 0; ihdr[11] = 0; ihdr[12] = 0;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr),
    chunk("IDAT", zlib.deflateSync(raw, { level: 9 })), chunk("IEND", Buffer.alloc(0))]);
}

function hex(c) {
  return [parseInt(c.slice(1, 3), 16), parseInt(c.slice(3, 5), 16), parseInt(c.slice(5, 7), 16)];
}
function mix(a, b, t) {
  return a.map((v, i) => Math.round(v + (b[i] - v) * t));
}

// Soft white clouds over a sky, from a fixed seed so the picture never changes between runs.
function clouds(width, height) {
  let s = 98;
  const next = () => ((s = (s * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff);
  const puffs = [];
  for (let i = 0; i < 14; ++i) puffs.push([next() * width, next() * height, 18 + next() * 40, 8 + next() * 14]);
  return (x, y) => {
    let cloud = 0;
    for (const [cx, cy, rx, ry] of puffs) {
      const d = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2;
      if (d < 1) cloud = Math.max(cloud, 1 - d);
    }
    const sky = mix(hex("#1a56c8"), hex("#7ab4f0"), y / height);
    return mix(sky, [255, 255, 255], Math.min(1, cloud * 1.6));
  };
}

// The logo's four panes, `size` pixels of the 16 grid each, placed at (ox, oy).
function withLogo(paint, ox, oy, size) {
  const panes = sheet.logo();
  return (x, y) => {
    const gx = Math.floor((x - ox) / size), gy = Math.floor((y - oy) / size);
    if (gx >= 0 && gy >= 0 && gx < 16 && gy < 16)
      for (let i = panes.length - 1; i >= 0; --i) {
        const [px, py, w, h, c] = panes[i];
        if (gx >= px && gx < px + w && gy >= py && gy < py + h) return hex(c);
      }
    return paint(x, y);
  };
}

write("img/clouds.png", png(256, 160, clouds(256, 160)));
write("img/splash.png", png(320, 200, withLogo(clouds(320, 200), 160 - 48, 100 - 48, 6)));
const banner = (scale) => withLogo((x, y) => mix(hex(N), hex("#1084d0"), x / (320 * scale)), 8 * scale, 6 * scale, 3 * scale);
write("img/banner.png", png(320, 60, banner(1)));
write("img/banner@2x.png", png(640, 120, banner(2)));
write("img/about.png", png(96, 96, withLogo((x, y) => mix(hex(T), hex("#004040"), y / 96), 8, 8, 5)));
write("img/monitor.png", png(160, 140, (x, y) => {
  if (x >= 14 && x < 146 && y >= 12 && y < 100) return hex(T);
  if (x >= 4 && x < 156 && y >= 2 && y < 110) return x < 6 || y < 4 ? [255, 255, 255] : x > 153 || y > 107 ? [64, 64, 64] : hex(G);
  if (x >= 60 && x < 100 && y >= 110 && y < 124) return hex(D);
  if (x >= 30 && x < 130 && y >= 124 && y < 136) return hex(G);
  return hex(T);
}));

console.log("pictures written under " + root);
