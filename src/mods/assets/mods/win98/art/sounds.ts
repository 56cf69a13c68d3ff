// Writes the desktop's sounds as MP3 files under sounds/: each one synthesized with sox and
// encoded with lame (Debian's `sox` and `lame` packages). Run from anywhere:
//   node art/sounds.ts
// The outputs are committed; the application never runs this. Every program gets its arguments
// as a list.
"use strict";

const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const out = path.join(__dirname, "..", "sounds");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "win98-sounds-"));

// sox arguments after the output file: a synth line and its effects.
const SOUNDS = {
  chord: ["synth", "0.5", "pluck", "C4", "pluck", "E4", "pluck", "G4", "fade", "0", "0.5", "0.4", "remix", "-"],
  clippy: ["synth", "0.12", "sine", "880", "sine", "1320", "remix", "-", "repeat", "1", "fade", "0", "0.26", "0.1"],
  ding: ["synth", "0.6", "sine", "1568", "fade", "0", "0.6", "0.55"],
  menu: ["synth", "0.04", "square", "2000", "vol", "0.2"],
  "mines-boom": ["synth", "0.8", "brownnoise", "fade", "0", "0.8", "0.75", "lowpass", "400", "vol", "2"],
  recycle: ["synth", "0.4", "pinknoise", "band", "1200", "600", "fade", "0.05", "0.4", "0.3"],
  shutdown: ["synth", "1.4", "pluck", "G4", "pluck", "D4", "pluck", "G3", "delay", "0", "0.2", "0.4", "remix", "-",
    "fade", "0", "1.4", "0.8"],
  start: ["synth", "0.06", "square", "1200", "vol", "0.15"],
  startup: ["synth", "2.4", "sine", "C4", "sine", "G4", "sine", "E5", "sine", "C5", "delay", "0", "0.3", "0.6", "0.9",
    "remix", "-", "fade", "0.1", "2.4", "1.2", "reverb", "50"],
  tada: ["synth", "1.0", "pluck", "C5", "pluck", "E5", "pluck", "G5", "pluck", "C6", "delay", "0", "0.08", "0.16", "0.24",
    "remix", "-", "fade", "0", "1.0", "0.5"],
};

fs.mkdirSync(out, { recursive: true });
for (const [name, effects] of Object.entries(SOUNDS)) {
  const wav = path.join(work, name + ".wav");
  execFileSync("sox", ["-n", "-r", "22050", "-c", "1", "-b", "16", wav, ...effects, "norm", "-3"], { stdio: "inherit" });
  execFileSync("lame", ["--quiet", "-m", "m", "-b", "48", wav, path.join(out, name + ".mp3")], { stdio: "inherit" });
}
fs.rmSync(work, { recursive: true, force: true });
console.log("sounds written under " + out);
